// A pass goes out by bumping the generation under the mutex and waking every worker; each takes
// chunks until none is left. The caller and the workers spin a little before they sleep, since
// the passes of one frame follow each other within microseconds.
#include "frame/worker_pool.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace {

// Polls before blocking: about the time of a few thousand pause instructions.
constexpr int SPIN_POLLS = 2000;

// On targets without SSE2 this does nothing, so the spin loops just poll.
inline void Pause()
{
#if defined(__SSE2__) || defined(_M_X64)
    _mm_pause();
#endif
}

} // namespace

WorkerPool::~WorkerPool()
{
    Stop();
}

// stopping is set under the mutex so that a worker between its predicate check and its wait cannot
// miss the wake. Clearing stopping and setting threadCount to 1 afterwards let Resize start a
// fresh set of workers.
void WorkerPool::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& worker : workers) {
        worker.join();
    }
    workers.clear();
    stopping = false;
    threadCount = 1;
}

void WorkerPool::Resize(int32_t threads)
{
    threads = threads < 1 ? 1 : threads;
    if (threads == threadCount) {
        return;
    }
    Stop();
    threadCount = threads;
    for (int32_t i = 1; i < threadCount; ++i) {
        // Each worker starts with the current generation as already seen, so it waits for the next
        // pass rather than taking an old one.
        workers.emplace_back(&WorkerPool::Work, this, generation.load(std::memory_order_relaxed));
    }
}

void WorkerPool::TakeChunks(uint32_t pass, void (*task)(void*, int32_t), void* context, int32_t chunkCount)
{
    const uint64_t chunks = static_cast<uint64_t>(chunkCount);
    uint64_t next = nextChunk.load(std::memory_order_acquire);
    for (;;) {
        // A stale pass number or a used-up chunk index both end the loop, so a late thread takes
        // nothing.
        if (static_cast<uint32_t>(next >> 32) != pass || (next & 0xFFFFFFFFu) >= chunks) {
            return;
        }
        if (!nextChunk.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel)) {
            continue; // next now holds the value another thread left
        }
        task(context, static_cast<int32_t>(next & 0xFFFFFFFFu));
        // The thread that finishes the last chunk notifies under the mutex, so Run cannot check
        // chunksLeft and then miss the signal before it blocks.
        if (chunksLeft.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(mutex);
            finished.notify_all();
        }
        next = nextChunk.load(std::memory_order_acquire);
    }
}

void WorkerPool::Run(void (*task)(void* context, int32_t chunk), void* context, int32_t chunks)
{
    if (chunks <= 0) {
        return;
    }
    // Work is run inline and no worker is woken.
    if (threadCount == 1 || chunks == 1) {
        for (int32_t chunk = 0; chunk < chunks; ++chunk) {
            task(context, chunk);
        }
        return;
    }
    uint32_t pass;
    {
        std::lock_guard<std::mutex> lock(mutex);
        currentTask = task;
        currentContext = context;
        currentChunks = chunks;
        chunksLeft.store(chunks, std::memory_order_relaxed);
        // nextChunk is stored before generation is bumped, so a worker that sees the new
        // generation finds its chunks. For example, generation 5 gives pass 6, and chunks are
        // taken from 6 << 32 upwards.
        pass = static_cast<uint32_t>(generation.load(std::memory_order_relaxed) + 1);
        nextChunk.store(static_cast<uint64_t>(pass) << 32, std::memory_order_release);
        generation.fetch_add(1, std::memory_order_release);
    }
    wake.notify_all();
    TakeChunks(pass, task, context, chunks);
    // Passes follow each other closely, so Run spins briefly before it sleeps on finished.
    for (int i = 0; i < SPIN_POLLS && chunksLeft.load(std::memory_order_acquire) != 0; ++i) {
        Pause();
    }
    if (chunksLeft.load(std::memory_order_acquire) != 0) {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [this] { return chunksLeft.load(std::memory_order_acquire) == 0; });
    }
}

void WorkerPool::Work(uint64_t seen)
{
    for (;;) {
        for (int i = 0; i < SPIN_POLLS && generation.load(std::memory_order_acquire) == seen; ++i) {
            Pause();
        }
        void (*task)(void*, int32_t) = nullptr;
        void* context = nullptr;
        int32_t chunks = 0;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this, seen] { return stopping || generation.load(std::memory_order_acquire) != seen; });
            if (stopping) {
                return;
            }
            seen = generation.load(std::memory_order_acquire);
            task = currentTask;
            context = currentContext;
            chunks = currentChunks;
        }
        // If generation has moved on twice, the pass does not match nextChunk and TakeChunks
        // returns at once.
        TakeChunks(static_cast<uint32_t>(seen), task, context, chunks);
    }
}
