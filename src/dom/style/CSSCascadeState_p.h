#pragma once

// The cascade's working state for one parser and one page: the plain copy of
// the parser's rule sets made at the first cascade, an index of them by the
// subject of their selectors, and the results shared between elements.

#include "dom/css/CSSPropertyDictionary.h"
#include "dom/css/CSSRuleSet.h"
#include "dom/css/CSS_selector.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>

#include <memory>
#include <vector>

class CSSParser;
struct CSSCascadeChildBase;
class HTMLElementNode;

class CSSCascadeState
{
public:
    CSSCascadeState(CSSParser *parser, const QList<CSSRuleSetRef> &ruleSets);

    // The indices of the rule sets whose selectors match the element, in order.
    void matchingRuleSets(const HTMLElementNode *element, std::vector<int> &matched) const;

    CSSParser *parser;
    QList<CSSRuleSetRef> fixedRuleSets;

    // On a deep page, descendant steps of selectors look the nearest matching
    // ancestor up in a memo instead of walking every ancestor again:
    // «p div» over 100,000 nested DIVs is otherwise ~depth²/2 ancestor tests.
    // Ordinary pages walk (the walk is short and the memo costs more there).
    bool useMatchCache = false;
    mutable CSSSelectorMatchCache matchCache;

    // The cascade of a list of matched rule sets (for elements without a
    // style attribute), by the list's bytes; a null result is kept too.
    QHash<QByteArray, CSSPropertyDictionaryRef> explicitByRuleSets;

    // Computed styles by what decides them: the parent's computed
    // properties, the element's explicit properties and its kind.
    struct ComputedKey
    {
        const void *parent;
        const void *explicitProperties;
        qint32 kind;
        bool operator==(const ComputedKey &other) const = default;
    };
    QHash<ComputedKey, CSSPropertyDictionaryRef> computedByInputs;
    // What the children of a parent (by its computed properties) start from.
    QHash<const void *, std::shared_ptr<CSSCascadeChildBase>> childBases;

    // On a deep page, computed values and dictionaries are kept once by
    // value: 100,000 nested BLOCKQUOTEs each compute their «1.12em» margins
    // afresh, and without this each level kept a dictionary of its own
    // (8 KB an element). With equal values the same objects, a level that
    // computes as an earlier one gets that one's dictionary, and its
    // children then find their styles in the caches above.
    CSSPropertyDictionaryRef internedDictionary(CSSPropertyDictionary &&dictionary,
                                                const CSSPropertyDictionary *parentProperties);

private:
    CSSPropertyRef internedValue(const CSSPropertyRef &value);

    QHash<QString, CSSPropertyRef> mInternedValues;
    QSet<const void *> mInternedPointers;
    QMultiHash<size_t, CSSPropertyDictionaryRef> mInternedDictionaries;

    // Rule sets whose subject needs an id, a class, an element kind, or none of these.
    QHash<QString, std::vector<int>> mById;
    QHash<quint32, std::vector<int>> mByClass;
    std::vector<std::vector<int>> mByKind;
    std::vector<int> mUniversal;
};

inline size_t qHash(const CSSCascadeState::ComputedKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.parent, key.explicitProperties, key.kind);
}
