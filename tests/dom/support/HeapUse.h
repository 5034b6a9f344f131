#pragma once

// The bytes of heap in use, for tests that check what an input costs in
// memory: the sanitizer's count when the tests run under AddressSanitizer
// (whose allocator glibc's statistics do not see), glibc's otherwise.

#include <cstddef>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define PF_TEST_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PF_TEST_SANITIZED_HEAP 1
#endif
#endif

#ifdef PF_TEST_SANITIZED_HEAP
// From the sanitizer's runtime (GCC ships no header that declares it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace domtest {

inline std::size_t heapBytesInUse()
{
#ifdef PF_TEST_SANITIZED_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

} // namespace domtest
