// The heap the tests run on is the application's: the shared test main tunes
// it as the application's main does, so small blocks freed past the
// per-thread cache are merged back into the heap at once and never wait in
// fast bins.

#include "kit/core/Allocator.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <vector>

namespace {

TEST(Allocator, SmallBlocksFreedPastTheThreadCacheWaitInNoFastBin)
{
    if (!kit::allocatorIsTunable())
        GTEST_SKIP() << "a sanitizer's allocator or not glibc's";
    // Sizes of each fast bin; far more blocks of each than the per-thread
    // cache keeps (seven of a size).
    for (const size_t size : {16, 24, 40, 56, 72}) {
        std::vector<void *> blocks;
        for (int i = 0; i < 200; ++i)
            blocks.push_back(malloc(size));
        for (void *block : blocks)
            free(block);
        const struct mallinfo2 info = mallinfo2();
        EXPECT_EQ(info.fsmblks, 0u) << "blocks of " << size << " bytes";
        EXPECT_EQ(info.smblks, 0u) << "blocks of " << size << " bytes";
    }
}

} // namespace
