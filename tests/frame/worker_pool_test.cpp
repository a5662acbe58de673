// The frame's worker pool: every chunk of every pass runs once, what the caller wrote before a
// pass is seen by its chunks and what they wrote is seen after it, and resizing between passes
// works.
#include "frame/worker_pool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Counts {
    std::vector<int> perPart;
    int input = 0;
};

void AddInput(void* context, int32_t chunk)
{
    Counts& counts = *static_cast<Counts*>(context);
    counts.perPart[static_cast<size_t>(chunk)] += counts.input;
}

TEST(WorkerPoolTest, EveryChunkOfEveryPassRunsOnceAcrossResizes)
{
    WorkerPool pool;
    EXPECT_EQ(pool.Threads(), 1);
    for (int32_t threads : {3, 3, 1, 4, 2}) {
        SCOPED_TRACE(threads);
        pool.Resize(threads);
        ASSERT_EQ(pool.Threads(), threads);
        for (int32_t chunks : {1, 2, 7, 40}) {
            Counts counts;
            counts.perPart.assign(static_cast<size_t>(chunks), 0);
            for (int pass = 1; pass <= 100; ++pass) {
                counts.input = pass; // written between passes, read by every chunk
                pool.Run(AddInput, &counts, chunks);
            }
            for (int total : counts.perPart) {
                EXPECT_EQ(total, 100 * 101 / 2) << chunks << " chunks";
            }
        }
    }
    pool.Resize(0);
    EXPECT_EQ(pool.Threads(), 1) << "at least the caller's thread";
}

} // namespace
