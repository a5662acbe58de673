// The frame's worker pool: every part of every pass runs once, what the caller wrote before a pass
// is seen by its parts and what they wrote is seen after it, and resizing between passes works.
#include "backends/software/worker_pool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Counts {
    std::vector<int> perPart;
    int input = 0;
};

void AddInput(void* context, int32_t part)
{
    Counts& counts = *static_cast<Counts*>(context);
    counts.perPart[static_cast<size_t>(part)] += counts.input;
}

TEST(WorkerPoolTest, EveryPartOfEveryPassRunsOnceAcrossResizes)
{
    WorkerPool pool;
    EXPECT_EQ(pool.Parts(), 1);
    for (int32_t parts : {3, 3, 1, 4, 2}) {
        SCOPED_TRACE(parts);
        pool.Resize(parts);
        ASSERT_EQ(pool.Parts(), parts);
        Counts counts;
        counts.perPart.assign(static_cast<size_t>(parts), 0);
        for (int pass = 1; pass <= 200; ++pass) {
            counts.input = pass; // written between passes, read by every part
            pool.Run(AddInput, &counts);
        }
        for (int total : counts.perPart) {
            EXPECT_EQ(total, 200 * 201 / 2);
        }
    }
    pool.Resize(0);
    EXPECT_EQ(pool.Parts(), 1) << "at least the caller's part";
}

} // namespace
