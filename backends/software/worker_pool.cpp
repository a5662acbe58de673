// A pass goes out by bumping the generation under the mutex and waking every worker; each runs
// its part and counts itself off. Workers and the caller spin a little before they sleep, since
// the passes of one frame follow each other within microseconds.
#include "backends/software/worker_pool.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace {

// Polls before blocking: about the time of a few thousand pause instructions.
constexpr int SPIN_POLLS = 4000;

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

void WorkerPool::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
    threads.clear();
    stopping = false;
    parts = 1;
}

void WorkerPool::Resize(int32_t newParts)
{
    newParts = newParts < 1 ? 1 : newParts;
    if (newParts == parts) {
        return;
    }
    Stop();
    parts = newParts;
    for (int32_t part = 1; part < parts; ++part) {
        threads.emplace_back(&WorkerPool::Work, this, part, generation.load(std::memory_order_relaxed));
    }
}

void WorkerPool::Run(void (*task)(void* context, int32_t part), void* context)
{
    if (parts > 1) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            currentTask = task;
            currentContext = context;
            pending.store(parts - 1, std::memory_order_relaxed);
            generation.fetch_add(1, std::memory_order_release);
        }
        wake.notify_all();
    }
    task(context, 0);
    if (parts > 1) {
        for (int i = 0; i < SPIN_POLLS && pending.load(std::memory_order_acquire) != 0; ++i) {
            Pause();
        }
        if (pending.load(std::memory_order_acquire) != 0) {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait(lock, [this] { return pending.load(std::memory_order_acquire) == 0; });
        }
    }
}

void WorkerPool::Work(int32_t part, uint64_t seen)
{
    for (;;) {
        for (int i = 0; i < SPIN_POLLS && generation.load(std::memory_order_acquire) == seen; ++i) {
            Pause();
        }
        void (*task)(void*, int32_t) = nullptr;
        void* context = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this, seen] { return stopping || generation.load(std::memory_order_acquire) != seen; });
            if (stopping) {
                return;
            }
            seen = generation.load(std::memory_order_acquire);
            task = currentTask;
            context = currentContext;
        }
        task(context, part);
        if (pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(mutex);
            finished.notify_one();
        }
    }
}
