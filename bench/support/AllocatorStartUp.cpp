// Every benchmark runs on the heap the application runs on. This object is
// linked into each benchmark program and tunes the heap before main()
// begins, since most of them take Google Benchmark's own main().

#include "kit/core/Allocator.h"

namespace {

[[maybe_unused]] const bool tuned = (kit::tuneAllocator(), true);

} // namespace
