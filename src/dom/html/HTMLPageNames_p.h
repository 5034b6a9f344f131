#pragma once

// Look-ups of names as a page writes them, in either case, for the scanner.
// Each reads HTMLShortNameTable's longest name of bytes from `name` whatever
// the length: the caller makes sure that they are there.

#include <cstddef>

struct SHTMLElementInfo;

// The bytes each look-up reads from the name (the longest name).
inline constexpr std::size_t kPageNameBytes = 12;

// The row of the element table for the name upper-cased; null for none.
const SHTMLElementInfo *ElementInfoForPageName(const char *name, std::size_t length);
