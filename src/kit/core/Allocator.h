#pragma once

// The heap every program of ours runs on: the application, the tests and the
// benchmarks all call this once at start-up, before their work begins, so
// that what the benchmarks measure is what the application does. Sanitizer
// builds keep the sanitizer's own allocator and change nothing.

namespace kit {

// Sets glibc's malloc up for the program: freed small blocks that the
// per-thread cache does not keep go straight back into the heap, merged with
// their free neighbours, instead of waiting in fast bins. Calling it again
// changes nothing.
void tuneAllocator();

// Whether tuneAllocator() can act in this build (glibc's malloc, no
// sanitizer's in its place).
bool allocatorIsTunable();

} // namespace kit
