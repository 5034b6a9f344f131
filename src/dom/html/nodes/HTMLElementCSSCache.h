#pragma once

// The element's lazily worked-out CSS results (the rule set of its "style"
// attribute, its explicit and its computed properties) live behind this hook,
// owned by the element; the style code derives its cache from it.

class HTMLElementCSSCache
{
public:
    virtual ~HTMLElementCSSCache() = default;
};
