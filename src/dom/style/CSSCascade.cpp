#include "dom/style/CSSCascade.h"

#include "dom/css/CSSParser.h"
#include "dom/css/CSSProperty.h"
#include "dom/css/CSSSimpleSelectorPortion.h"
#include "dom/css/CSS_selector.h"
#include "dom/css/CSS_simple_selector.h"
#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/HTMLElementInfo.h"
#include "dom/html/nodes/HTMLElementNode.h"
#include "dom/style/CSSCascadeState_p.h"
#include "dom/style/CSSResolvedProperty.h"
#include "dom/style/HTMLElementStyleCache_p.h"
#include "dom/style/HTMLElementStyles.h"

#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <typeinfo>

// ---------------------------------------------------------------- the rule-set index

namespace {

// The text with ASCII letters lowered; the same string when it has none to lower.
QString asciiLower(const QString &text)
{
    qsizetype i = 0;
    const qsizetype size = text.size();
    const QChar *characters = text.constData();
    while (i < size && !(characters[i] >= u'A' && characters[i] <= u'Z'))
        ++i;
    if (i == size)
        return text;
    QString lowered = text;
    QChar *out = lowered.data();
    for (; i < size; ++i) {
        if (out[i] >= u'A' && out[i] <= u'Z')
            out[i] = QChar(out[i].unicode() + 32);
    }
    return lowered;
}

// Pages deeper than this match selectors through the cascade's memo.
constexpr int kDeepPageDepth = 128;
// The memo is dropped (and refilled) beyond this many entries.
constexpr qsizetype kMaxMatchCacheEntries = 4 * 1024 * 1024;

// The key that a subject portion requires of every element it matches, checked
// against a stand-in element so that the index can never leave out a rule set
// that would match.
enum class KeyKind { None, Id, Class, Row, Kind, Attribute };

struct SubjectKey
{
    KeyKind kind = KeyKind::None;
    QString text;   // the id (lower case) or the attribute name (as written)
    quint32 classHash = 0;
    qint32 elementKind = 0;   // of a row too
    int row = -1;
};

SubjectKey keyForPortion(const CSSSimpleSelectorPortion &portion)
{
    SubjectKey key;
    if (dynamic_cast<const CSSSimpleSelectorPortion_link *>(&portion)) {
        // :link matches links only.
        key.kind = KeyKind::Kind;
        key.elementKind = EHTMLElement_A;
        return key;
    }
    if (const auto *name = dynamic_cast<const CSSSimpleSelectorPortion_element_name *>(&portion)) {
        if (!name->isUniversalSelector() && name->elementKind() > EHTMLElement_FlatTreeRoot
            && name->elementKind() < EHTMLElement_Count) {
            // The name matches the elements of its row only.
            const int row = name->elementInfo() ? CSSRuleIndex::rowOf(name->elementInfo()) : -1;
            key.kind = row >= 0 ? KeyKind::Row : KeyKind::Kind;
            key.elementKind = name->elementKind();
            key.row = row;
        }
        return key;
    }
    if (const auto *test = dynamic_cast<const CSSSimpleSelectorPortion_attrib *>(&portion)) {
        // Every test fails on an element without the attribute.
        if (!test->attribute().isEmpty()) {
            key.kind = KeyKind::Attribute;
            key.text = test->attribute();
        }
        return key;
    }
    const bool isId = dynamic_cast<const CSSSimpleSelectorPortion_HASH *>(&portion);
    const bool isClass = dynamic_cast<const CSSSimpleSelectorPortion_class *>(&portion);
    if (!isId && !isClass)
        return key;
    const QString description = portion.description();
    if (description.size() < 2)
        return key;
    const QString value = description.mid(1);
    const QString lowered = asciiLower(value);
    // A stand-in that holds exactly the key must match, or the key is not
    // what the portion tests.
    HTMLAttributes attributes{{isId ? QStringLiteral("id") : QStringLiteral("class"), value}};
    MQTreeNodeRef<HTMLElementNode> standIn = HTMLElementNode::initWithElementKind(EHTMLElement_DIV, attributes);
    if (!standIn || !portion.matchesForElement(standIn.get()))
        return key;
    if (isId) {
        key.kind = KeyKind::Id;
        key.text = lowered;
    } else {
        if (lowered.contains(u' '))
            return key;
        key.kind = KeyKind::Class;
        key.classHash = HTMLElementNode::classNameHash(lowered);
    }
    return key;
}

// How selective a key is: an id, a class, a name, an attribute.
int rankOf(KeyKind kind)
{
    switch (kind) {
    case KeyKind::Id: return 4;
    case KeyKind::Class: return 3;
    case KeyKind::Row:
    case KeyKind::Kind: return 2;
    case KeyKind::Attribute: return 1;
    case KeyKind::None: return 0;
    }
    return 0;
}

// The most selective test of a simple selector: an id, else a class, else
// a name, else an attribute it tests.
SubjectKey keyForSimpleSelector(const CSS_simple_selector &simple)
{
    SubjectKey best;
    for (const CSSSimpleSelectorPortionPtr &portion : simple.portions()) {
        const SubjectKey key = keyForPortion(*portion);
        if (rankOf(key.kind) > rankOf(best.kind))
            best = key;
    }
    return best;
}

// The key as the rules that tell siblings apart are kept: by kind for a
// row, none for an attribute.
SubjectKey siblingKeyOf(SubjectKey key)
{
    if (key.kind == KeyKind::Row)
        key.kind = KeyKind::Kind;
    else if (key.kind == KeyKind::Attribute)
        key = SubjectKey();
    return key;
}

} // namespace

CSSRuleIndex::CSSRuleIndex(const QList<CSSRuleSetRef> &ruleSetsIn)
    : ruleSets(ruleSetsIn),
      byRow(size_t(EHTMLElement_Count + kHTMLElementAliasCount)),
      byKind(EHTMLElement_Count),
      siblingSensitiveKinds(EHTMLElement_Count, false),
      siblingSensitiveParentKinds(EHTMLElement_Count, false)
{
    using Filter = CSSAncestorFilter;
    ancestorKeys.resize(size_t(ruleSets.size()));
    QHash<QString, size_t> attributePlaces;
    for (qsizetype i = 0; i < ruleSets.size(); ++i) {
        const int index = int(i);
        const CSS_selector &selector = ruleSets.at(i)->selector();
        // A selector with a part that never matches (a pseudo-element, a
        // dynamic pseudo-class such as :hover) matches no element at all.
        bool neverMatches = selector.simpleSelectors().empty();
        for (const std::unique_ptr<CSS_simple_selector> &simple : selector.simpleSelectors()) {
            for (const CSSSimpleSelectorPortionPtr &portion : simple->portions()) {
                if (dynamic_cast<const CSSSimpleSelectorPortion_pseudo *>(portion.get())
                    || dynamic_cast<const CSSSimpleSelectorPortion_InlineStyle *>(portion.get()))
                    neverMatches = true;
                // A name the element table does not know («video», «template»
                // on an older table) names no element's kind.
                if (const auto *name = dynamic_cast<const CSSSimpleSelectorPortion_element_name *>(portion.get())) {
                    const qint32 kind = name->elementKind();
                    if (!name->isUniversalSelector()
                        && (kind == 0 || kind == EHTMLElement_PseudoRoot || kind == EHTMLElement_FlatTreeRoot))
                        neverMatches = true;
                }
            }
        }
        if (neverMatches)
            continue;
        // The most selective test of the subject.
        const SubjectKey best = keyForSimpleSelector(*selector.simpleSelectors().back());
        // The keys of the steps above the subject that are its ancestors:
        // those reached through a descendant or a child combinator.
        AncestorKeys &keysOfRule = ancestorKeys[size_t(i)];
        const auto &simples = selector.simpleSelectors();
        for (size_t step = simples.size(); step-- > 1 && keysOfRule.count < 4;) {
            const int combinator = simples[step]->combinator();
            if (combinator != CSS_simple_selector::kDescendant && combinator != CSS_simple_selector::kChild)
                continue;
            for (const CSSSimpleSelectorPortionPtr &portion : simples[step - 1]->portions()) {
                if (keysOfRule.count >= 4)
                    break;
                quint32 key = 0;
                if (const auto *name = dynamic_cast<const CSSSimpleSelectorPortion_element_name *>(portion.get())) {
                    if (name->isUniversalSelector() || name->elementKind() <= EHTMLElement_FlatTreeRoot)
                        continue;
                    key = Filter::kindKey(name->elementKind());
                } else if (const auto *id = dynamic_cast<const CSSSimpleSelectorPortion_HASH *>(portion.get())) {
                    key = Filter::idKey(asciiLower(id->id()));
                } else if (const auto *cls = dynamic_cast<const CSSSimpleSelectorPortion_class *>(portion.get())) {
                    key = Filter::classKey(cls->classHash());
                } else {
                    continue;
                }
                keysOfRule.keys[keysOfRule.count++] = key;
                anyAncestorKeys = true;
            }
        }
        // The subject's own tests: where it stands among its siblings, and
        // the attributes it reads.
        bool siblingSensitive = simples.back()->combinator() == CSS_simple_selector::kAdjacentSibling;
        for (const CSSSimpleSelectorPortionPtr &portion : simples.back()->portions()) {
            if (dynamic_cast<const CSSSimpleSelectorPortion_first_child *>(portion.get()))
                siblingSensitive = true;
            else if (const auto *test = dynamic_cast<const CSSSimpleSelectorPortion_attrib *>(portion.get()))
                testedAttributeNames.insert(asciiLower(test->attribute()));
        }
        if (siblingSensitive) {
            const auto keep = [](const SubjectKey &key, QSet<QString> &ids, QSet<quint32> &classes,
                                 std::vector<bool> &kinds) {
                switch (key.kind) {
                case KeyKind::Id: ids.insert(key.text); break;
                case KeyKind::Class: classes.insert(key.classHash); break;
                case KeyKind::Kind: kinds[size_t(key.elementKind)] = true; break;
                default: break;
                }
            };
            const SubjectKey subject = siblingKeyOf(best);
            // A subject of any element reached from its parent is kept by the parent's key.
            const SubjectKey parent =
                subject.kind == KeyKind::None && simples.size() >= 2
                        && simples.back()->combinator() == CSS_simple_selector::kChild
                    ? siblingKeyOf(keyForSimpleSelector(*simples[simples.size() - 2]))
                    : SubjectKey();
            if (subject.kind != KeyKind::None)
                keep(subject, siblingSensitiveIds, siblingSensitiveClasses, siblingSensitiveKinds);
            else if (parent.kind != KeyKind::None)
                keep(parent, siblingSensitiveParentIds, siblingSensitiveParentClasses, siblingSensitiveParentKinds);
            else
                siblingSensitiveForAll = true;
        }
        switch (best.kind) {
        case KeyKind::Id: byId[best.text].push_back(index); break;
        case KeyKind::Class: byClass[best.classHash].push_back(index); break;
        case KeyKind::Row: byRow[size_t(best.row)].push_back(index); break;
        case KeyKind::Kind: byKind[size_t(best.elementKind)].push_back(index); break;
        case KeyKind::Attribute: {
            const auto place = attributePlaces.constFind(best.text);
            if (place != attributePlaces.constEnd()) {
                byAttribute[*place].second.push_back(index);
            } else {
                attributePlaces.insert(best.text, byAttribute.size());
                byAttribute.push_back({best.text, {index}});
            }
            break;
        }
        case KeyKind::None: universal.push_back(index); break;
        }
    }
    if (byAttribute.size() > kMostAttributeKeys) {
        for (const auto &[name, list] : byAttribute)
            universal.insert(universal.end(), list.begin(), list.end());
        std::sort(universal.begin(), universal.end());
        byAttribute.clear();
    }
}

int CSSRuleIndex::rowOf(const SHTMLElementInfo *info)
{
    if (info >= kHTMLElementInfo && info < kHTMLElementInfo + EHTMLElement_Count)
        return int(info - kHTMLElementInfo);
    if (info >= kHTMLElementAliasInfo && info < kHTMLElementAliasInfo + kHTMLElementAliasCount)
        return EHTMLElement_Count + int(info - kHTMLElementAliasInfo);
    return -1;
}

namespace {

bool sameRuleSets(const QList<CSSRuleSetRef> &a, const QList<CSSRuleSetRef> &b)
{
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i))
            return false;
    }
    return true;
}

// Indices shared between parsers whose lists hold the same rule sets: the
// pages of a site read the same shared sheets in the same order. A few
// lists are kept, the one used longest ago going first.
class SharedRuleIndices
{
public:
    static constexpr size_t kMaxIndices = 32;

    std::shared_ptr<const CSSRuleIndex> indexFor(const QList<CSSRuleSetRef> &ruleSets)
    {
        size_t hash = size_t(ruleSets.size());
        for (const CSSRuleSetRef &ruleSet : ruleSets)
            hash = hash * 1099511628211u ^ std::hash<const void *>()(ruleSet.get());
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            for (Entry &entry : mEntries) {
                if (entry.hash == hash && sameRuleSets(entry.index->ruleSets, ruleSets)) {
                    entry.lastUse = ++mUses;
                    return entry.index;
                }
            }
        }
        auto made = std::make_shared<const CSSRuleIndex>(ruleSets);
        const std::lock_guard<std::mutex> lock(mMutex);
        if (mEntries.size() >= kMaxIndices) {
            mEntries.erase(std::min_element(mEntries.begin(), mEntries.end(), [](const Entry &a, const Entry &b) {
                return a.lastUse < b.lastUse;
            }));
        }
        mEntries.push_back({hash, made, ++mUses});
        return made;
    }

    static SharedRuleIndices &shared()
    {
        static SharedRuleIndices *indices = new SharedRuleIndices;
        return *indices;
    }

private:
    struct Entry
    {
        size_t hash;
        std::shared_ptr<const CSSRuleIndex> index;
        quint64 lastUse;
    };
    std::mutex mMutex;
    std::vector<Entry> mEntries;
    quint64 mUses = 0;
};

} // namespace

std::shared_ptr<const CSSRuleIndex> CSSRuleIndex::forParser(CSSParser *parser, const QList<CSSRuleSetRef> &ruleSets)
{
    if (!parser)
        return std::make_shared<const CSSRuleIndex>(ruleSets);
    auto cached = std::static_pointer_cast<const CSSRuleIndex>(parser->cascadeIndex());
    // The index holds a copy of a list of the same rule sets; any change to
    // the parser's list since has given the parser a list of its own.
    if (cached && sameRuleSets(cached->ruleSets, ruleSets))
        return cached;
    auto made = SharedRuleIndices::shared().indexFor(ruleSets);
    parser->setCascadeIndex(made);
    return made;
}

CSSCascadeState::CSSCascadeState(CSSParser *parserIn, const QList<CSSRuleSetRef> &ruleSets)
    : parser(parserIn),
      fixedRuleSets(ruleSets),
      mIndex(CSSRuleIndex::forParser(parserIn, ruleSets))
{
}

QString CSSCascadeState::lowerCaseIdOf(const HTMLElementNode *element)
{
    QByteArrayView bytes;
    switch (element->attributes().pageIdValue(&bytes)) {
    case HTMLAttributes::kAbsent:
        return QString();
    case HTMLAttributes::kPageBytes: {
        // One character a byte, as the attribute's value reads them.
        QString id(bytes.size(), Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(id.data());
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const uchar c = uchar(bytes[i]);
            out[i] = c >= 'A' && c <= 'Z' ? char16_t(c + 32) : char16_t(c);
        }
        return id;
    }
    case HTMLAttributes::kNotBytes:
        break;
    }
    return asciiLower(element->attributeForKey(u"id"));
}

void CSSCascadeState::matchingRuleSets(const HTMLElementNode *element, std::vector<int> &matched) const
{
    matched.clear();
    // The id in lower case, read once for the index and the filter.
    const bool filtered = mIndex->anyAncestorKeys && !useMatchCache;
    const QString id = filtered || !mIndex->byId.isEmpty() ? lowerCaseIdOf(element) : QString();
    // Deep pages have the memo instead (a chain of filters as deep as the
    // page would cost more than it saves).
    const CSSAncestorFilter *filter = filtered ? &filterOfAncestors(element, id) : nullptr;
    CSSSelectorMatchCache *cache = useMatchCache ? &matchCache : nullptr;

    // Each rule set is kept in one list of the index, under its subject's
    // most selective key, so the lists that hold candidates for the element
    // are tested one after another with no rule set met twice; the few
    // that match are put in the page's order at the end.
    int lists = 0;
    const auto test = [&](const std::vector<int> &list) {
        if (list.empty())
            return;
        ++lists;
        for (int index : list) {
            if (filter) {
                const CSSRuleIndex::AncestorKeys &needed = mIndex->ancestorKeys[size_t(index)];
                bool possible = true;
                for (int k = 0; k < needed.count && possible; ++k)
                    possible = filter->mayContain(needed.keys[k]);
                if (!possible)
                    continue;
            }
            if (fixedRuleSets.at(index)->selector().matchesForElement(element, cache))
                matched.push_back(index);
        }
    };
    test(mIndex->universal);
    const qint32 kind = element->elementKind();
    if (kind >= 0 && kind < EHTMLElement_Count)
        test(mIndex->byKind[size_t(kind)]);
    if (const int row = CSSRuleIndex::rowOf(element->elementInfo()); row >= 0)
        test(mIndex->byRow[size_t(row)]);
    if (!mIndex->byAttribute.empty()) {
        const HTMLAttributes &attributes = element->attributes();
        if (!attributes.isEmpty()) {
            for (const auto &[name, list] : mIndex->byAttribute) {
                if (attributes.contains(name))
                    test(list);
            }
        }
    }
    if (!mIndex->byId.isEmpty() && !id.isEmpty()) {
        const auto it = mIndex->byId.constFind(id);
        if (it != mIndex->byId.constEnd())
            test(*it);
    }
    if (!mIndex->byClass.isEmpty()) {
        // The element's class hashes, worked out once with its classes, in
        // hash order: a name listed twice comes twice in a row.
        const qsizetype count = element->classHashCount();
        quint32 previous = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const quint32 hash = element->classHashAt(i);
            if (i > 0 && hash == previous)
                continue;
            previous = hash;
            const auto it = mIndex->byClass.constFind(hash);
            if (it != mIndex->byClass.constEnd())
                test(*it);
        }
    }
    if (lists > 1)
        std::sort(matched.begin(), matched.end());
    // The memo only saves work: dropping it when it grows large bounds its
    // memory on a hostile page and changes no answer.
    if (useMatchCache && matchCache.size() > kMaxMatchCacheEntries)
        matchCache.clear();
}

CSSPropertyRef CSSCascadeState::internedValue(const CSSPropertyRef &value)
{
    if (mInternedPointers.contains(value.get()))
        return value;
    // Everything that tells two values of one name apart.
    const CSSProperty &property = *value;
    const QString key = property.name() + QChar(0) + QLatin1String(typeid(property).name()) + QChar(0)
        + property.valueDescription() + QChar(0) + QString::number(property.origin())
        + (property.important() ? u'!' : u' ') + (property.inherited() ? u'i' : u' ') + QChar(0)
        + property.baseURL().toString();
    const auto it = mInternedValues.constFind(key);
    if (it != mInternedValues.constEnd())
        return *it;
    mInternedValues.insert(key, value);
    mInternedPointers.insert(value.get());
    return value;
}

CSSPropertyDictionaryRef CSSCascadeState::internedDictionary(CSSPropertyDictionary &&dictionary,
                                                             const CSSPropertyDictionary *parentProperties)
{
    size_t hash = 0;
    thread_local std::vector<CSSPropertyRef> replacements;
    replacements.clear();
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        CSSPropertyRef value = it.value();
        // The parent's values are interned already.
        const CSSPropertyRef parentValue = parentProperties ? parentProperties->property(it.key()) : nullptr;
        // (A value stored under another name than its own is left as it is.)
        if (value != parentValue && value->name() == it.key()) {
            const CSSPropertyRef canonical = internedValue(value);
            if (canonical != value) {
                replacements.push_back(canonical);
                value = canonical;
            }
        }
        hash += size_t(value->nameKey()) * 31 + std::hash<const void *>()(value.get());
    }
    // Stored under their own names, which are the names they replace.
    for (const CSSPropertyRef &canonical : replacements)
        dictionary.addProperty(canonical);
    replacements.clear();
    for (auto it = mInternedDictionaries.constFind(hash); it != mInternedDictionaries.constEnd() && it.key() == hash;
         ++it) {
        // Both in the order of their names: equal entry by entry.
        if (**it == dictionary)
            return *it;
    }
    auto result = std::make_shared<const CSSPropertyDictionary>(std::move(dictionary));
    mInternedDictionaries.insert(hash, result);
    return result;
}

void CSSCascadeState::addKeysOfElement(CSSAncestorFilter &filter, const HTMLElementNode *element,
                                       const QString *lowerCaseId)
{
    using Filter = CSSAncestorFilter;
    filter.add(Filter::kindKey(element->elementKind()));
    const QString id = lowerCaseId ? *lowerCaseId : lowerCaseIdOf(element);
    if (!id.isEmpty())
        filter.add(Filter::idKey(id));
    const qsizetype count = element->classHashCount();
    for (qsizetype i = 0; i < count; ++i)
        filter.add(Filter::classKey(element->classHashAt(i)));
}

const CSSAncestorFilter &CSSCascadeState::filterOfAncestors(const HTMLElementNode *element,
                                                             const QString &lowerCaseId) const
{
    static const CSSAncestorFilter kEmpty;
    const HTMLElementNode *parent = element->parentElement();
    const HTMLElementNode *grandparent = parent ? parent->parentElement() : nullptr;
    while (!mChain.empty() && mChain.back().first != parent && (!grandparent || mChain.back().first != grandparent))
        mChain.pop_back();
    if (parent && !mChain.empty() && mChain.back().first != parent) {
        // The parent matched no rules of its own (it took a like sibling's
        // answers): it joins the chain here.
        CSSAncestorFilter filter = mChain.back().second;
        addKeysOfElement(filter, parent);
        mChain.emplace_back(parent, filter);
    }
    if (parent && mChain.empty()) {
        // Out of order: the chain is made again from the top.
        thread_local std::vector<const HTMLElementNode *> ancestors;
        ancestors.clear();
        for (const HTMLElementNode *at = parent; at; at = at->parentElement())
            ancestors.push_back(at);
        CSSAncestorFilter filter;
        for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
            addKeysOfElement(filter, *it);
            mChain.emplace_back(*it, filter);
        }
    }
    // The element goes on the chain for its children.
    CSSAncestorFilter own = mChain.empty() ? CSSAncestorFilter() : mChain.back().second;
    addKeysOfElement(own, element, &lowerCaseId);
    mChain.emplace_back(element, own);
    return mChain.size() >= 2 ? mChain[mChain.size() - 2].second : kEmpty;
}

namespace {

// Whether any node lies more than `limit` levels below `root`; walked without
// recursion, stopping at the first such node.
bool treeDepthExceeds(const MQTreeNode *root, int limit)
{
    int depth = 0;
    const MQTreeNode *node = root;
    while (node) {
        if (const MQTreeNode *child = node->firstChild()) {
            node = child;
            if (++depth > limit)
                return true;
            continue;
        }
        while (node && node != root && !node->nextSibling()) {
            node = node->parent();
            --depth;
        }
        if (!node || node == root)
            return false;
        node = node->nextSibling();
    }
    return false;
}

// The cascade state of the element's page for the parser: kept on the
// document tree, made at the first cascade that finds rule sets, and made
// again if the parser's list has changed since.
CSSCascadeState *cascadeStateFor(CSSParser *parser, const HTMLElementNode *element,
                                 std::unique_ptr<CSSCascadeState> &scratch)
{
    static const QList<CSSRuleSetRef> kNoRuleSets;
    const QList<CSSRuleSetRef> &ruleSets = parser ? parser->ruleSets() : kNoRuleSets;
    const HTMLDocumentTree *tree = element->owningDocumentTree();
    if (!tree) {
        if (ruleSets.isEmpty())
            return nullptr;
        scratch = std::make_unique<CSSCascadeState>(parser, ruleSets);
        return scratch.get();
    }
    HTMLElementStyleCache &cache = HTMLElementStyleCache::of(tree);
    if (!cache.cascade || cache.cascade->parser != parser || cache.cascade->fixedRuleSets.size() != ruleSets.size()
        || cache.cascade->fixedRuleSets.constData() != ruleSets.constData()) {
        cache.cascade = std::make_unique<CSSCascadeState>(parser, ruleSets);
        cache.cascade->useMatchCache = treeDepthExceeds(tree, kDeepPageDepth);
    }
    return cache.cascade.get();
}

} // namespace

CSSCascadeState *CSSCascade::cascadeStateOfPage(CSSParser *parser, const HTMLElementNode *element)
{
    if (!element || !element->owningDocumentTree())
        return nullptr;
    std::unique_ptr<CSSCascadeState> scratch;
    return cascadeStateFor(parser, element, scratch);
}

// ---------------------------------------------------------------- explicit properties

CSSPropertyDictionaryRef CSSCascade::calculateExplicitPropertiesForElement(CSSParser *parser,
                                                                           const HTMLElementNode *element)
{
    if (!element)
        return nullptr;
    std::unique_ptr<CSSCascadeState> scratch;
    CSSCascadeState *state = cascadeStateFor(parser, element, scratch);
    return calculateExplicitPropertiesForElement(state, element, HTMLElementStyles::inlineCSSRuleSet(element));
}

CSSPropertyDictionaryRef CSSCascade::calculateExplicitPropertiesForElement(CSSCascadeState *state,
                                                                           const HTMLElementNode *element,
                                                                           const CSSRuleSetRef &inlineRuleSet)
{
    if (!element || ((!state || state->fixedRuleSets.isEmpty()) && !inlineRuleSet))
        return nullptr;

    thread_local std::vector<int> matched;
    matched.clear();
    if (state)
        state->matchingRuleSets(element, matched);

    // The list of matched rule sets is the key of the results shared by
    // elements without a style attribute.
    const bool shared = !inlineRuleSet && state;
    if (shared) {
        const auto it = state->explicitByRuleSets.find(matched);
        if (it != state->explicitByRuleSets.end())
            return it->second;
    }

    thread_local std::vector<CSSResolvedProperty> resolved;
    resolved.clear();
    // In the order of the page's list (matched comes in that order), the
    // style attribute after every sheet: a later declaration wins a tie.
    quint32 order = 0;
    for (int index : matched) {
        const CSSRuleSet &ruleSet = *state->fixedRuleSets.at(index);
        ++order;
        for (const CSSPropertyRef &property : ruleSet.properties())
            resolved.emplace_back(&ruleSet.selector(), property.get(), order);
    }
    if (inlineRuleSet) {
        ++order;
        for (const CSSPropertyRef &property : inlineRuleSet->properties())
            resolved.emplace_back(&inlineRuleSet->selector(), property.get(), order);
    }

    CSSPropertyDictionaryRef result;
    if (!resolved.empty()) {
        std::stable_sort(resolved.begin(), resolved.end());
        CSSPropertyDictionary dictionary;
        for (const CSSResolvedProperty &entry : resolved)
            dictionary.addProperty(entry.property()->shared_from_this());
        result = std::make_shared<const CSSPropertyDictionary>(std::move(dictionary));
    }
    if (shared)
        state->explicitByRuleSets.emplace(matched, result);
    return result;
}

// ---------------------------------------------------------------- computed properties

namespace {

// The snapshot of longhands as a list, made once per snapshot and thread,
// with what each class answers about inheritance: always, never, or by the
// element's kind (text-align does not pass into tables). The property classes
// decide inheritance by nothing finer than the element's kind.
struct LonghandPlan
{
    struct Entry
    {
        QString name;
        quint32 key;   // the name's key in dictionaries
        const PropertyClassHolder *holder;
        bool inheritsByDefault;   // for an element of the representative kind
        bool dependsOnKind;
        std::vector<bool> inheritsForKind;   // when it depends on the kind
    };
    std::shared_ptr<const CSSRegisteredPropertyClasses> snapshot;
    std::vector<Entry> entries;
    // Every shared initial value, stored as a child base stores them: the
    // start of every child base, which then only replaces what it inherits.
    CSSPropertyDictionary initials;
    // False when a shared initial value is not stored under its entry's name
    // (a child base is then built value by value, as the template would not
    // hold each entry under its own name).
    bool initialsByName = true;
    // Counts the times the entries were made, so that a child base made
    // from earlier entries is known.
    quint64 generation = 0;
    std::vector<size_t> kindDependent;   // indices into entries
    std::vector<size_t> freshInitial;    // classes without a shared initial property
    // The entries in the order of their keys, when every entry has a key of
    // its own and its initial value is stored under its name: a child base
    // is then made in one pass beside the parent's dictionary (which is in
    // the same order) instead of a search for each entry. Empty otherwise.
    std::vector<size_t> byKey;
};

constexpr qint32 kRepresentativeKind = EHTMLElement_DIV;

const LonghandPlan &longhandPlan()
{
    thread_local LonghandPlan plan;
    std::shared_ptr<const CSSRegisteredPropertyClasses> snapshot = CSSProperty::registeredPropertyClasses();
    if (plan.snapshot != snapshot && plan.snapshot && snapshot->size() == plan.snapshot->size()) {
        // The registry grew by names without a class: the same longhands.
        plan.snapshot = snapshot;
    } else if (plan.snapshot != snapshot) {
        plan.snapshot = snapshot;
        plan.entries.clear();
        plan.kindDependent.clear();
        plan.freshInitial.clear();
        plan.initials = CSSPropertyDictionary();
        plan.initialsByName = true;
        plan.byKey.clear();
        static std::atomic<quint64> generations{0};
        plan.generation = ++generations;
        // One stand-in element of each kind to ask the classes with.
        std::vector<MQTreeNodeRef<HTMLElementNode>> standIns(EHTMLElement_Count);
        for (qint32 kind = EHTMLElement_A; kind < EHTMLElement_Count; ++kind)
            standIns[size_t(kind)] = HTMLElementNode::initWithElementKind(kind);
        for (auto it = snapshot->constBegin(); it != snapshot->constEnd(); ++it) {
            LonghandPlan::Entry entry{it.key(), CSSPropertyNameKeys::keyForName(it.key()), it.value(), false, false, {}};
            const CSSPropertyClass *propertyClass = entry.holder->mPropertyClass;
            entry.inheritsByDefault =
                propertyClass->implicitlyInheritedForElement(standIns[kRepresentativeKind].get());
            std::vector<bool> byKind(EHTMLElement_Count, entry.inheritsByDefault);
            for (qint32 kind = EHTMLElement_A; kind < EHTMLElement_Count; ++kind) {
                if (standIns[size_t(kind)])
                    byKind[size_t(kind)] = propertyClass->implicitlyInheritedForElement(standIns[size_t(kind)].get());
                if (byKind[size_t(kind)] != entry.inheritsByDefault)
                    entry.dependsOnKind = true;
            }
            if (entry.dependsOnKind) {
                entry.inheritsForKind = std::move(byKind);
                plan.kindDependent.push_back(plan.entries.size());
            }
            if (!entry.holder->mImmutableInitialProperty)
                plan.freshInitial.push_back(plan.entries.size());
            else if (entry.holder->mImmutableInitialProperty->name() != entry.name)
                plan.initialsByName = false;
            plan.initials.addProperty(entry.holder->mImmutableInitialProperty);
            plan.entries.push_back(std::move(entry));
        }
        bool ownKeys = plan.initialsByName;
        for (size_t i = 0; i < plan.entries.size() && ownKeys; ++i) {
            const quint32 key = plan.entries[i].key;
            ownKeys = key != CSSPropertyNameKeys::kOverflowKey && key != CSSPropertyNameKeys::kNoKey;
            plan.byKey.push_back(i);
        }
        std::sort(plan.byKey.begin(), plan.byKey.end(),
                  [&](size_t a, size_t b) { return plan.entries[a].key < plan.entries[b].key; });
        for (size_t i = 1; i < plan.byKey.size() && ownKeys; ++i)
            ownKeys = plan.entries[plan.byKey[i - 1]].key != plan.entries[plan.byKey[i]].key;
        if (!ownKeys)
            plan.byKey.clear();
    }
    return plan;
}

bool inheritsForElement(const LonghandPlan::Entry &entry, const HTMLElementNode *element)
{
    if (!entry.dependsOnKind)
        return entry.inheritsByDefault;
    const qint32 kind = element->elementKind();
    if (kind > EHTMLElement_FlatTreeRoot && kind < EHTMLElement_Count)
        return entry.inheritsForKind[size_t(kind)];
    return entry.holder->mPropertyClass->implicitlyInheritedForElement(element);
}

// The dictionary's value of the plan entry's name, found by its key.
const CSSPropertyRef &valueOfEntry(const CSSPropertyDictionary &dictionary, const LonghandPlan::Entry &entry)
{
    if (entry.key != CSSPropertyNameKeys::kOverflowKey)
        return dictionary.propertyForKey(entry.key);
    static const CSSPropertyRef kNone;
    const auto it = dictionary.find(entry.name);
    return it == dictionary.end() ? kNone : *it;
}

bool holdsEntry(const CSSPropertyDictionary *dictionary, const LonghandPlan::Entry &entry)
{
    return dictionary && valueOfEntry(*dictionary, entry);
}

// The parent's value of a name where it can be inherited: present and not
// itself marked "inherit".
CSSPropertyRef inheritableValue(const CSSPropertyDictionary *parentProperties, const LonghandPlan::Entry &entry)
{
    if (!parentProperties)
        return nullptr;
    const CSSPropertyRef &value = valueOfEntry(*parentProperties, entry);
    if (!value || value->inherited())
        return nullptr;
    return value;
}

CSSPropertyRef inheritableValue(const CSSPropertyDictionary *parentProperties, const QString &name)
{
    if (!parentProperties)
        return nullptr;
    const auto it = parentProperties->find(name);
    if (it == parentProperties->end() || (*it)->inherited())
        return nullptr;
    return *it;
}

// Dependencies are declared by the property classes and form no cycle; the
// bound only guards against a class that would declare one.
constexpr int kMaxDependencyDepth = 16;

} // namespace

// What the children of one parent start from: for every longhand of the
// representative kind, the parent's value where it inherits, else the shared
// initial value; and the names whose value there still needs computing.
struct CSSCascadeChildBase
{
    CSSPropertyDictionary dictionary;
    std::vector<QString> needingComputing;
    // The keys of those names, in the same order.
    std::vector<quint32> needingKeys;
    // For each of the plan's classes without a shared initial value, whether
    // the dictionary holds a value of it (inherited from the parent).
    std::vector<bool> freshInitialHeld;
    quint64 planGeneration = 0;
    // The names whose values the computing of those depends on, with them
    // (a handful: looked through without hashing), by their keys; the few
    // without a key of their own by their text.
    std::vector<quint32> dependencyKeys;
    std::vector<QString> dependencyNames;
    bool dependsOn(quint32 key, const QString &name) const
    {
        if (key != CSSPropertyNameKeys::kOverflowKey && key != CSSPropertyNameKeys::kNoKey)
            return std::find(dependencyKeys.begin(), dependencyKeys.end(), key) != dependencyKeys.end();
        for (const QString &dependency : dependencyNames) {
            if (dependency.size() == name.size() && dependency == name)
                return true;
        }
        return false;
    }
    // The dictionary with those values computed, made for the first child
    // that sets none of the names above (its values are then the same for
    // every such child of the parent).
    bool computedReady = false;
    CSSPropertyDictionary computed;
};

namespace {

std::shared_ptr<CSSCascadeChildBase> makeChildBase(const LonghandPlan &plan,
                                                   const CSSPropertyDictionary *parentProperties)
{
    auto base = std::make_shared<CSSCascadeChildBase>();
    if (!plan.byKey.empty()) {
        // In the order of the keys, beside the parent's values: the parent's
        // value where it inherits, else the shared initial value.
        base->dictionary.reserve(qsizetype(plan.entries.size()));
        thread_local std::vector<size_t> needing;
        needing.clear();
        CSSPropertyDictionary::const_iterator parentAt, parentEnd;
        if (parentProperties) {
            parentAt = parentProperties->begin();
            parentEnd = parentProperties->end();
        }
        for (size_t index : plan.byKey) {
            const LonghandPlan::Entry &entry = plan.entries[index];
            const CSSPropertyRef *value = nullptr;
            if (entry.inheritsByDefault && parentProperties) {
                while (parentAt != parentEnd && (*parentAt)->nameKey() < entry.key)
                    ++parentAt;
                if (parentAt != parentEnd && (*parentAt)->nameKey() == entry.key && !(*parentAt)->inherited())
                    value = &*parentAt;
            }
            if (!value && entry.holder->mImmutableInitialProperty)
                value = &entry.holder->mImmutableInitialProperty;
            if (!value)
                continue;   // made afresh for each element
            if ((*value)->mightNeedComputing())
                needing.push_back(index);
            base->dictionary.appendInKeyOrder(*value);
        }
        // In the order of the entries, as the values are computed.
        std::sort(needing.begin(), needing.end());
        base->needingComputing.reserve(needing.size());
        base->needingKeys.reserve(needing.size());
        for (size_t index : needing) {
            base->needingComputing.push_back(plan.entries[index].name);
            base->needingKeys.push_back(plan.entries[index].key);
        }
    } else {
        // Starting from the shared initial values, only the inherited values
        // that differ from them are stored.
        const bool fromInitials = plan.initialsByName;
        if (fromInitials)
            base->dictionary = plan.initials;
        for (const LonghandPlan::Entry &entry : plan.entries) {
            const CSSPropertyRef &initial = entry.holder->mImmutableInitialProperty;
            CSSPropertyRef value;
            if (entry.inheritsByDefault)
                value = inheritableValue(parentProperties, entry);
            if (!value)
                value = initial;
            if (!value)
                continue;   // made afresh for each element
            if (value->mightNeedComputing()) {
                base->needingComputing.push_back(entry.name);
                base->needingKeys.push_back(entry.key);
            }
            if (!fromInitials || value != initial)
                base->dictionary.addProperty(value);
        }
    }
    base->planGeneration = plan.generation;
    base->freshInitialHeld.reserve(plan.freshInitial.size());
    for (size_t index : plan.freshInitial)
        base->freshInitialHeld.push_back(holdsEntry(&base->dictionary, plan.entries[index]));
    // The closure of the declared dependencies, through the base's values.
    // A name gets its key here if it has none yet, so that a value of that
    // name made later (a style attribute read later) is known by it.
    thread_local std::vector<std::pair<quint32, QString>> pending;
    pending.clear();
    for (size_t i = 0; i < base->needingComputing.size(); ++i)
        pending.emplace_back(base->needingKeys[i], base->needingComputing[i]);
    base->dependencyKeys.reserve(pending.size() + 4);
    while (!pending.empty()) {
        const auto [key, name] = std::move(pending.back());
        pending.pop_back();
        if (base->dependsOn(key, name))
            continue;
        if (key != CSSPropertyNameKeys::kOverflowKey && key != CSSPropertyNameKeys::kNoKey)
            base->dependencyKeys.push_back(key);
        else
            base->dependencyNames.push_back(name);
        if (const CSSPropertyRef &value = base->dictionary.propertyForKey(key, name)) {
            for (const QString &dependency : value->keysOfSiblingPropertiesNeededToCompute())
                pending.emplace_back(CSSPropertyNameKeys::keyForName(dependency), dependency);
        }
    }
    return base;
}

// What a child base of the parent is made from: the parent's value of each
// name that inherits (the plan's entries, in the order makeChildBase reads
// them), then the BODY whose colour a child's computing may read, then the
// plan's generation. Parents with the same list have the same child base:
// computing reads of the parent only names that inherit (font-size,
// font-weight, text-decoration), and of the element only its BODY.
void childBaseInputs(const LonghandPlan &plan, const HTMLElementNode *element,
                     const CSSPropertyDictionary *parentProperties, std::vector<const void *> &inputs)
{
    inputs.clear();
    inputs.reserve(plan.entries.size() + 2);
    if (parentProperties) {
        if (!plan.byKey.empty()) {
            auto parentAt = parentProperties->begin();
            const auto parentEnd = parentProperties->end();
            for (size_t index : plan.byKey) {
                const LonghandPlan::Entry &entry = plan.entries[index];
                if (!entry.inheritsByDefault)
                    continue;
                while (parentAt != parentEnd && (*parentAt)->nameKey() < entry.key)
                    ++parentAt;
                inputs.push_back(parentAt != parentEnd && (*parentAt)->nameKey() == entry.key ? parentAt->get()
                                                                                            : nullptr);
            }
        } else {
            for (const LonghandPlan::Entry &entry : plan.entries) {
                if (entry.inheritsByDefault)
                    inputs.push_back(valueOfEntry(*parentProperties, entry).get());
            }
        }
    } else {
        inputs.push_back(nullptr);
    }
    const HTMLElementNode *parent = element->parentElement();
    inputs.push_back(parent ? parent->ancestorElementOfKind(EHTMLElement_BODY) : nullptr);
    inputs.push_back(reinterpret_cast<const void *>(quintptr(plan.generation)));
}

// The child base of the parent on the state's page: kept by the parent's
// computed properties, and shared between parents that agree on its inputs.
const std::shared_ptr<CSSCascadeChildBase> &childBaseFor(CSSCascadeState &state, const LonghandPlan &plan,
                                                        const HTMLElementNode *element,
                                                        const CSSPropertyDictionary *parentProperties)
{
    std::shared_ptr<CSSCascadeChildBase> &cached = state.childBases[parentProperties];
    if (!cached) {
        thread_local std::vector<const void *> inputs;
        childBaseInputs(plan, element, parentProperties, inputs);
        std::shared_ptr<CSSCascadeChildBase> &shared = state.childBasesByInherited[inputs];
        if (!shared)
            shared = makeChildBase(plan, parentProperties);
        cached = shared;
    }
    return cached;
}

} // namespace

void CSSCascade::ensurePropertyDictionary(CSSPropertyDictionary &dictionary, const CSSProperty &property,
                                          const HTMLElementNode *element,
                                          const CSSPropertyDictionary *parentProperties, int nestingLevel)
{
    const QStringList keys = property.keysOfSiblingPropertiesNeededToCompute();
    if (keys.isEmpty() || nestingLevel > kMaxDependencyDepth)
        return;
    for (const QString &key : keys) {
        if (key == property.name())
            continue;
        // Found by the name's key; held (the dictionary changes below) only
        // when it needs computing.
        const quint32 nameKey = CSSPropertyNameKeys::existingKeyForName(key);
        if (nameKey == CSSPropertyNameKeys::kNoKey)
            continue;
        const CSSPropertyRef &found = dictionary.propertyForKey(nameKey, key);
        if (!found || !found->mightNeedComputing())
            continue;
        const CSSPropertyRef sibling = found;
        ensurePropertyDictionary(dictionary, *sibling, element, parentProperties, nestingLevel + 1);
        const CSSPropertyRef computed = sibling->computedPropertyForElement(element, dictionary, parentProperties);
        if (computed && computed != sibling)
            dictionary.addProperty(computed);
    }
}

CSSPropertyDictionaryRef CSSCascade::calculateComputedPropertiesForElement(CSSParser *parser,
                                                                           const HTMLElementNode *element)
{
    if (!element || element->elementKind() == EHTMLElement_PseudoRoot)
        return nullptr;

    const CSSPropertyDictionaryRef explicitProperties = HTMLElementStyles::explicitCSSProperties(element);
    const HTMLElementNode *parent = element->parentElement();
    const CSSPropertyDictionaryRef parentRef = parent && parent->elementKind() != EHTMLElement_PseudoRoot
                                                   ? HTMLElementStyles::computedCSSProperties(parent)
                                                   : nullptr;
    std::unique_ptr<CSSCascadeState> scratch;
    CSSCascadeState *state = element->owningDocumentTree() ? cascadeStateFor(parser, element, scratch) : nullptr;
    return calculateComputedPropertiesForElement(state, element, explicitProperties, parentRef.get());
}

CSSPropertyDictionaryRef CSSCascade::calculateComputedPropertiesForElement(
    CSSCascadeState *state, const HTMLElementNode *element, const CSSPropertyDictionaryRef &explicitProperties,
    const CSSPropertyDictionary *parentProperties)
{
    if (!element || element->elementKind() == EHTMLElement_PseudoRoot)
        return nullptr;
    // Elements of one kind under one parent with the same explicit
    // properties compute alike: the sibling items of a list share one style.
    const CSSCascadeState::ComputedKey key{parentProperties, explicitProperties.get(), element->elementKind()};
    if (state) {
        const auto it = state->computedByInputs.find(key);
        if (it != state->computedByInputs.end())
            return it->second;
    }

    // First pass: the explicit value, the parent's where the property
    // inherits, else the initial value. The children of one parent share
    // the part that does not depend on their own rules. (The plan is asked
    // for only here: it takes the registry's lock.)
    const LonghandPlan &plan = longhandPlan();
    std::shared_ptr<CSSCascadeChildBase> base;
    if (state) {
        base = childBaseFor(*state, plan, element, parentProperties);
    } else {
        base = makeChildBase(plan, parentProperties);
    }

    // The names this element sets itself, besides the base's values.
    thread_local std::vector<size_t> placed;
    placed.clear();
    bool touchesDependencies = false;
    for (size_t index : plan.kindDependent) {
        const LonghandPlan::Entry &entry = plan.entries[index];
        if (inheritsForElement(entry, element) != entry.inheritsByDefault
            && !holdsEntry(explicitProperties.get(), entry)) {
            placed.push_back(index);
            touchesDependencies = touchesDependencies || base->dependsOn(entry.key, entry.name);
        }
    }
    const bool heldKnown = base->planGeneration == plan.generation;
    for (size_t i = 0; i < plan.freshInitial.size(); ++i) {
        const size_t index = plan.freshInitial[i];
        const LonghandPlan::Entry &entry = plan.entries[index];
        const bool held = heldKnown ? base->freshInitialHeld[i] : holdsEntry(&base->dictionary, entry);
        if (!held
            && !holdsEntry(explicitProperties.get(), entry)) {
            placed.push_back(index);
            touchesDependencies = touchesDependencies || base->dependsOn(entry.key, entry.name);
        }
    }
    if (explicitProperties && !touchesDependencies) {
        for (const CSSPropertyRef &own : *explicitProperties) {
            if (base->dependsOn(own->nameKey(), own->name())) {
                touchesDependencies = true;
                break;
            }
        }
    }

    // The values still to work out, by their names' keys (and names, for
    // the key that names without one of their own share), in the order they
    // are worked out: the base's, the defaults placed, the element's own.
    struct Pending
    {
        quint32 key;
        const QString *name;
    };
    QVarLengthArray<Pending, 32> toCompute;
    const auto valueOf = [](const CSSPropertyDictionary &dictionary, const Pending &pending) -> CSSPropertyRef {
        return dictionary.propertyForKey(pending.key, *pending.name);
    };
    CSSPropertyDictionary dictionary;
    const CSSPropertyDictionary *start = &base->dictionary;
    if (!touchesDependencies) {
        if (!base->computedReady) {
            CSSPropertyDictionary computedBase = base->dictionary;
            for (size_t i = 0; i < base->needingComputing.size(); ++i) {
                const CSSPropertyRef property = valueOf(computedBase, {base->needingKeys[i], &base->needingComputing[i]});
                if (!property || !property->mightNeedComputing())
                    continue;
                ensurePropertyDictionary(computedBase, *property, element, parentProperties, 0);
                const CSSPropertyRef computed =
                    property->computedPropertyForElement(element, computedBase, parentProperties);
                if (computed && computed != property)
                    computedBase.addProperty(computed);
            }
            base->computed = std::move(computedBase);
            base->computedReady = true;
        }
        start = &base->computed;
    } else {
        for (size_t i = 0; i < base->needingComputing.size(); ++i)
            toCompute.push_back({base->needingKeys[i], &base->needingComputing[i]});
    }

    // The element's own values, in the order of its dictionary: merged with
    // the base's in one pass.
    QVarLengthArray<CSSPropertyRef, 32> own;
    if (explicitProperties) {
        own.reserve(explicitProperties->size());
        for (const CSSPropertyRef &value : *explicitProperties) {
            CSSPropertyRef chosen;
            if (value->inherited())
                chosen = inheritableValue(parentProperties, value->name());
            // A value marked inherit whose parent has none usable stays as it
            // is; the children then fall back to their own defaults.
            if (!chosen)
                chosen = value;
            own.push_back(std::move(chosen));
        }
    }
    dictionary.assignWithOverrides(*start, own.constData(), own.size());

    // The defaults placed take names the element does not set itself.
    for (size_t index : placed) {
        const LonghandPlan::Entry &entry = plan.entries[index];
        CSSPropertyRef value = inheritsForElement(entry, element) ? inheritableValue(parentProperties, entry) : nullptr;
        if (!value)
            value = entry.holder->mImmutableInitialProperty;
        if (!value)
            value = CSSProperty::initialPropertyWithName(entry.name, kCSSOriginUserAgent);
        if (value) {
            dictionary.addProperty(value);
            if (value->mightNeedComputing())
                toCompute.push_back({entry.key, &entry.name});
        }
    }
    for (const CSSPropertyRef &value : own) {
        if (value->mightNeedComputing())
            toCompute.push_back({value->nameKey(), &value->name()});
    }

    // Second pass: relative values resolved, dependencies first. Only the
    // values that may need it are visited; the inherited ones are computed.
    for (const Pending &pending : toCompute) {
        const CSSPropertyRef property = valueOf(dictionary, pending);
        if (!property || !property->mightNeedComputing())
            continue;
        ensurePropertyDictionary(dictionary, *property, element, parentProperties, 0);
        const CSSPropertyRef computed = property->computedPropertyForElement(element, dictionary, parentProperties);
        if (computed && computed != property)
            dictionary.addProperty(computed);
    }

    CSSPropertyDictionaryRef result;
    if (state && state->useMatchCache)
        result = state->internedDictionary(std::move(dictionary), parentProperties);
    else
        result = std::make_shared<const CSSPropertyDictionary>(std::move(dictionary));
    if (state)
        state->computedByInputs.emplace(key, result);
    return result;
}
