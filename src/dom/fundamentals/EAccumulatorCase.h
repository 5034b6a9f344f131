#pragma once

// How an accumulator changes the case of what it collects. Only the ASCII
// letters A-Z and a-z ever change.
enum EAccumulatorCase : int {
    kAccumulatorCaseAsIs = 0,
    kAccumulatorCaseLower = 1,
    kAccumulatorCaseUpper = 2,
    // On an append: use the accumulator's own case. As an accumulator's own
    // case it means "as is".
    kAccumulatorCaseOwn = 3,
};
