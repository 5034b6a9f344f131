#pragma once

// What the style code keeps on each element through the element's CSS hook.
// Only the style code makes and reads it.

#include "dom/css/CSSPropertyDictionary.h"
#include "dom/css/CSSRuleSet.h"
#include "dom/html/nodes/HTMLElementCSSCache.h"

#include <memory>
#include <new>

class CSSCascadeState;
class CSSParser;
class HTMLElementNode;
class HTMLNodeArena;

class HTMLElementStyleCache final : public HTMLElementCSSCache
{
public:
    // Each value: not yet worked out, worked out and empty, or worked out.
    enum State : quint8 { kNotYet = 0, kEmpty = 1, kValue = 2 };

    HTMLElementStyleCache();
    ~HTMLElementStyleCache() override;

    // The element's cache, made on first use: from the element's page arena
    // when it has one (the memory goes with the page), else a heap block.
    static HTMLElementStyleCache &of(const HTMLElementNode *element);
    // Ends the cache and frees its memory unless the arena holds it.
    static void operator delete(HTMLElementStyleCache *cache, std::destroying_delete_t);

    State inlineState = kNotYet;
    State explicitState = kNotYet;
    State computedState = kNotYet;
    CSSRuleSetRef inlineRuleSet;
    CSSPropertyDictionaryRef explicitProperties;
    CSSPropertyDictionaryRef computedProperties;

    // On the document tree only: the parser given to style a tree that has
    // none of its own, and the cascade's working state for its parser.
    CSSParser *attachedParser = nullptr;
    std::unique_ptr<CSSCascadeState> cascade;
    // On the document tree only: room for its elements' caches, taken from
    // its arena a few dozen at a time (one look into the arena for them).
    HTMLNodeArena *poolArena = nullptr;
    char *poolNext = nullptr;
    int poolLeft = 0;

private:
    bool mInArena = false;
};
