/*
 * Instantiates the accumulator once for UTF-16 and once for bytes.
 */
#include "dom/fundamentals/StAccumulator.h"

template class StAccumulator<char16_t>;
template class StAccumulator<char>;
