#include "kit/core/Allocator.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define PF_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PF_SANITIZER_ALLOCATOR 1
#endif

#if defined(__GLIBC__) && !defined(PF_SANITIZER_ALLOCATOR)
#include <malloc.h>
#define PF_GLIBC_MALLOC 1
#endif

namespace kit {

bool allocatorIsTunable()
{
#if defined(PF_GLIBC_MALLOC)
    return true;
#else
    return false;
#endif
}

void tuneAllocator()
{
#if defined(PF_GLIBC_MALLOC)
    // No fast bins. A rendered page or a laid-out document is hundreds of
    // thousands of small blocks, freed together when the page or the
    // document goes. Kept in fast bins, they are all walked and merged again
    // (malloc_consolidate) by the next large request or large free, reading
    // chunk headers long out of the cache: that walk made closing a laid-out
    // document about half as long again, and cost rendering about 2 % more
    // instructions, against merging each block as it is freed.
    mallopt(M_MXFAST, 0);
#endif
}

} // namespace kit
