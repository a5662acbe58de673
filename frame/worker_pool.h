// The software frame's worker threads: a fixed set started once and kept for every frame. A pass
// is cut into chunks that the caller and the workers take one at a time, so a worker the system
// has not scheduled yet holds up no one: the caller finishes the chunks it leaves.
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

    // Threads taking part from now on, the caller's included (at least 1): starts or ends
    // workers only when the count changes.
    void Resize(int32_t threads);
    int32_t Threads() const { return threadCount; }

    // Calls task(context, chunk) once for every chunk from 0 to chunks - 1, on the caller's
    // thread and the workers', and returns once every call has returned. Everything written
    // before the call is visible to the chunks, and everything they wrote is visible after it.
    void Run(void (*task)(void* context, int32_t chunk), void* context, int32_t chunks);

private:
    // Takes and runs chunks of pass `pass` until none is left.
    void TakeChunks(uint32_t pass, void (*task)(void*, int32_t), void* context, int32_t chunks);
    void Work(uint64_t seen);
    void Stop();

    int32_t threadCount = 1;
    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::atomic<uint64_t> generation{0}; // one more for every pass handed out
    // The pass number (high 32 bits) and the next chunk to take (low 32 bits), so a worker that
    // wakes late can never take a chunk of a later pass for an earlier one.
    std::atomic<uint64_t> nextChunk{0};
    std::atomic<int32_t> chunksLeft{0};  // chunks of the current pass not yet finished
    bool stopping = false;               // guarded by mutex
    void (*currentTask)(void*, int32_t) = nullptr;
    void* currentContext = nullptr;
    int32_t currentChunks = 0;
};
