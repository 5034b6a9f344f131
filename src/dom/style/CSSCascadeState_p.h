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

#include <utility>

#include <memory>
#include <unordered_map>
#include <vector>

class CSSParser;
struct SHTMLElementInfo;
struct CSSCascadeChildBase;
class HTMLElementNode;

// A Bloom filter of what an element's ancestors are: their kinds, ids
// and classes, two bits each. A rule whose ancestor steps need a key the
// filter lacks cannot match, and is passed over without walking up.
struct CSSAncestorFilter
{
    static constexpr int kWords = 16;
    quint64 bits[kWords] = {};
    void add(quint32 key)
    {
        bits[(key & 1023) >> 6] |= quint64(1) << (key & 63);
        bits[((key >> 10) & 1023) >> 6] |= quint64(1) << ((key >> 10) & 63);
    }
    bool mayContain(quint32 key) const
    {
        return (bits[(key & 1023) >> 6] & (quint64(1) << (key & 63)))
            && (bits[((key >> 10) & 1023) >> 6] & (quint64(1) << ((key >> 10) & 63)));
    }
    static quint32 kindKey(qint32 kind) { return quint32(kind + 1) * 0x9E3779B1u; }
    static quint32 idKey(const QString &lowerCaseId) { return quint32(qHash(lowerCaseId)) * 0x85EBCA77u ^ 0x27D4EB2Fu; }
    static quint32 classKey(quint32 classHash) { return (classHash ^ 0x165667B1u) * 0xC2B2AE3Du; }
};

// What the cascade derives once from a list of rule sets, shared by every
// page styled with that list (it is kept with the parser): the rule sets
// indexed by the subject of their selectors, and the keys their ancestor
// steps need. Never changed once made.
struct CSSRuleIndex
{
    explicit CSSRuleIndex(const QList<CSSRuleSetRef> &ruleSets);
    // The parser's index of its current list, made when it has none for it.
    static std::shared_ptr<const CSSRuleIndex> forParser(CSSParser *parser, const QList<CSSRuleSetRef> &ruleSets);

    // The list indexed; the parser's own list while it is unchanged (a
    // change to a shared list makes it a new list).
    QList<CSSRuleSetRef> ruleSets;
    // Rule sets whose subject needs an id, a class, a row of the element
    // table (a type selector: «section» and «div» name rows of one kind), an
    // element kind (:link), an attribute («[hidden]»), or none of these.
    QHash<QString, std::vector<int>> byId;
    QHash<quint32, std::vector<int>> byClass;
    std::vector<std::vector<int>> byRow;
    std::vector<std::vector<int>> byKind;
    // By the attribute name as the test writes it; only a few names are
    // kept apart (each is looked for on every element), the rest go to
    // the universal list.
    static constexpr size_t kMostAttributeKeys = 8;
    std::vector<std::pair<QString, std::vector<int>>> byAttribute;
    std::vector<int> universal;
    // The row's place: the element table's rows, then the later elements' rows.
    static int rowOf(const SHTMLElementInfo *info);

    // For each rule set, up to four keys its ancestor steps need.
    struct AncestorKeys
    {
        quint32 keys[4];
        quint8 count = 0;
    };
    std::vector<AncestorKeys> ancestorKeys;
    bool anyAncestorKeys = false;

    // What like siblings must agree on to share their rules' answers. The
    // rules that tell siblings apart (:first-child on the subject, a «+»
    // before it) by what finds them as candidates: every element, or the
    // subject's kind, class or id (lower case); an element that may meet
    // one matches alone.
    bool siblingSensitiveForAll = false;
    std::vector<bool> siblingSensitiveKinds;
    QSet<quint32> siblingSensitiveClasses;
    QSet<QString> siblingSensitiveIds;
    // Those of any subject whose parent step has a kind, class or id
    // («td > :first-child»), by that key: they reach only children of such
    // a parent.
    std::vector<bool> siblingSensitiveParentKinds;
    QSet<quint32> siblingSensitiveParentClasses;
    QSet<QString> siblingSensitiveParentIds;
    // The lower-case names of the attributes that subjects' tests read.
    QSet<QString> testedAttributeNames;
};

class CSSCascadeState
{
public:
    CSSCascadeState(CSSParser *parser, const QList<CSSRuleSetRef> &ruleSets);

    // Whether the state was made for the parser's list as it stands.
    bool isStateOf(const CSSParser *parser, const QList<CSSRuleSetRef> &ruleSets) const
    {
        return this->parser == parser && fixedRuleSets.size() == ruleSets.size()
            && fixedRuleSets.constData() == ruleSets.constData();
    }
    // The element's id with ASCII letters lowered, as the index keeps ids;
    // empty when it has none. Read from the page's bytes where it stands
    // there, without a look-up by name.
    static QString lowerCaseIdOf(const HTMLElementNode *element);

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
    // style attribute), by the list; a null result is kept too.
    struct MatchedListHash
    {
        size_t operator()(const std::vector<int> &list) const
        {
            size_t hash = list.size();
            for (int index : list)
                hash = (hash ^ size_t(unsigned(index))) * 0x100000001B3u;
            return hash ^ (hash >> 29);
        }
    };
    std::unordered_map<std::vector<int>, CSSPropertyDictionaryRef, MatchedListHash> explicitByRuleSets;

    // Computed styles by what decides them: the parent's computed
    // properties, the element's explicit properties and its kind.
    struct ComputedKey
    {
        const void *parent;
        const void *explicitProperties;
        qint32 kind;
        bool operator==(const ComputedKey &other) const = default;
    };
    struct ComputedKeyHash
    {
        size_t operator()(const ComputedKey &key) const
        {
            size_t hash = (quintptr(key.parent) >> 4) * 0x9E3779B97F4A7C15u;
            hash = (hash ^ (quintptr(key.explicitProperties) >> 4)) * 0x100000001B3u;
            return hash ^ size_t(unsigned(key.kind)) ^ (hash >> 31);
        }
    };
    std::unordered_map<ComputedKey, CSSPropertyDictionaryRef, ComputedKeyHash> computedByInputs;
    // What the children of a parent (by its computed properties) start from.
    QHash<const void *, std::shared_ptr<CSSCascadeChildBase>> childBases;
    // The same, shared between parents that agree on all a child base is
    // made from: their values of every name that inherits, and the BODY
    // that a child's computing reads (a colour left to the BODY's): the
    // sections, paragraphs and list items of a page mostly differ only in
    // names that do not pass to their children.
    struct PointerListHash
    {
        size_t operator()(const std::vector<const void *> &list) const
        {
            size_t hash = list.size();
            for (const void *pointer : list)
                hash = (hash ^ (quintptr(pointer) >> 4)) * 0x100000001B3u;
            return hash ^ (hash >> 29);
        }
    };
    std::unordered_map<std::vector<const void *>, std::shared_ptr<CSSCascadeChildBase>, PointerListHash>
        childBasesByInherited;

    // On a deep page, computed values and dictionaries are kept once by
    // value: 100,000 nested BLOCKQUOTEs each compute their «1.12em» margins
    // afresh, and without this each level kept a dictionary of its own
    // (8 KB an element). With equal values the same objects, a level that
    // computes as an earlier one gets that one's dictionary, and its
    // children then find their styles in the caches above.
    CSSPropertyDictionaryRef internedDictionary(CSSPropertyDictionary &&dictionary,
                                                const CSSPropertyDictionary *parentProperties);

    const CSSRuleIndex &ruleIndex() const { return *mIndex; }

private:
    CSSPropertyRef internedValue(const CSSPropertyRef &value);
    // The filter of the element's ancestors, through the chain of the
    // elements asked last (elements come mostly in document order).
    const CSSAncestorFilter &filterOfAncestors(const HTMLElementNode *element, const QString &lowerCaseId) const;
    // With the element's id in lower case when it is at hand.
    static void addKeysOfElement(CSSAncestorFilter &filter, const HTMLElementNode *element,
                                 const QString *lowerCaseId = nullptr);

    mutable std::vector<std::pair<const HTMLElementNode *, CSSAncestorFilter>> mChain;

    QHash<QString, CSSPropertyRef> mInternedValues;
    QSet<const void *> mInternedPointers;
    QMultiHash<size_t, CSSPropertyDictionaryRef> mInternedDictionaries;

    std::shared_ptr<const CSSRuleIndex> mIndex;
};

inline size_t qHash(const CSSCascadeState::ComputedKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.parent, key.explicitProperties, key.kind);
}
