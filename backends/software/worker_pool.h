// The software frame's worker threads: a fixed set started once and kept for every frame, each
// pass handed to all of them at once. The caller's thread takes part 0, so a pool of one part has
// no thread at all.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    // Parts from now on (at least 1): starts or ends threads only when the count changes.
    void Resize(int32_t parts);
    int32_t Parts() const { return parts; }

    // Calls task(context, part) for every part from 0 to Parts() - 1, part 0 on the caller's
    // thread, and returns once every part has returned. Everything written before the call is
    // visible to the parts, and everything they wrote is visible after it.
    void Run(void (*task)(void* context, int32_t part), void* context);

private:
    // A worker's loop; seen is the generation before its first pass (a thread may start after
    // that pass has gone out).
    void Work(int32_t part, uint64_t seen);
    void Stop();

    int32_t parts = 1;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::atomic<uint64_t> generation{0}; // one more for every pass handed out
    std::atomic<int32_t> pending{0};     // parts of the current pass still running on workers
    bool stopping = false;               // guarded by mutex
    void (*currentTask)(void*, int32_t) = nullptr;
    void* currentContext = nullptr;
};
