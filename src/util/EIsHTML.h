#pragma once

// The answer of the HTML tests (MQUtility::isHTMLData, the HTTP object's and
// the captured page's isHTML): the stored values of the original tri-state
// (-1, 0, 1), so caches and archives keep meaning the same.
enum class EIsHTML : int {
    Unknown = -1,
    No = 0,
    Yes = 1,
};
