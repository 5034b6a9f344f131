#include "dom/style/HTMLElementStyles.h"

#include "dom/css/CSSParser.h"
#include "dom/css/CSSProperty.h"
#include "dom/css/properties/CSSPropertyFamilies.h"
#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/nodes/HTMLNodeArena.h"
#include "dom/html/nodes/HTMLElementNode.h"
#include "dom/style/CSSCascade.h"
#include "dom/style/CSSCascadeState_p.h"
#include "dom/style/HTMLElementStyleCache_p.h"

#include <QVarLengthArray>

#include <mutex>
#include <vector>

namespace {

// The lock of the element's page (an element of no page has the lock of all
// such elements). Every cache the styles fill is filled under it, so either
// thread may ask; the lock is recursive because computing a style asks for
// the parent's and the BODY's.
std::recursive_mutex &styleMutexFor(const HTMLElementNode *element)
{
    static std::recursive_mutex unowned;
    const HTMLDocumentTree *tree = element->owningDocumentTree();
    if (!tree && element->elementKind() == EHTMLElement_PseudoRoot)
        tree = static_cast<const HTMLDocumentTree *>(element);
    return tree ? tree->styleMutex() : unowned;
}

// Every program that styles elements has the property classes registered
// before main() runs, ahead of the first sheet it parses.
const bool sPropertyFamiliesRegistered = (registerCSSPropertyFamilyClasses(), registerCSSPropertyFamilyNames(), true);

} // namespace

HTMLElementStyleCache::HTMLElementStyleCache() = default;
HTMLElementStyleCache::~HTMLElementStyleCache() = default;

HTMLElementStyleCache &HTMLElementStyleCache::of(const HTMLElementNode *element)
{
    auto *node = const_cast<HTMLElementNode *>(element);
    if (HTMLElementCSSCache *cache = node->cssCache())
        return *static_cast<HTMLElementStyleCache *>(cache);
    // Made under the page's style lock, as every cache is.
    std::unique_ptr<HTMLElementStyleCache> made;
    if (HTMLNodeArena *arena = HTMLNodeArena::arenaOfNode(element)) {
        void *block = nullptr;
        const HTMLDocumentTree *tree = element->owningDocumentTree();
        if (tree && static_cast<const HTMLElementNode *>(tree) != element) {
            // The tree's own cache holds the room for its elements' caches.
            HTMLElementStyleCache &page = of(tree);
            if (page.poolLeft == 0 || page.poolArena != arena) {
                constexpr int kCachesAtOnce = 32;
                page.poolNext = static_cast<char *>(arena->allocateLate(kCachesAtOnce * sizeof(HTMLElementStyleCache)));
                page.poolArena = arena;
                page.poolLeft = page.poolNext ? kCachesAtOnce : 0;
            }
            if (page.poolLeft > 0) {
                block = page.poolNext;
                page.poolNext += sizeof(HTMLElementStyleCache);
                --page.poolLeft;
            }
        } else {
            block = arena->allocateLate(sizeof(HTMLElementStyleCache));
        }
        if (block) {
            made.reset(new (block) HTMLElementStyleCache);
            made->mInArena = true;
        }
    }
    if (!made)
        made = std::make_unique<HTMLElementStyleCache>();
    HTMLElementStyleCache &cache = *made;
    node->setCSSCache(std::move(made));
    return cache;
}

void HTMLElementStyleCache::operator delete(HTMLElementStyleCache *cache, std::destroying_delete_t)
{
    const bool inArena = cache->mInArena;
    cache->~HTMLElementStyleCache();
    if (!inArena)
        ::operator delete(cache);
}

CSSParser *HTMLElementStyles::cssParserForElement(const HTMLElementNode *element)
{
    const HTMLDocumentTree *tree = element ? element->owningDocumentTree() : nullptr;
    if (!tree && element && element->elementKind() == EHTMLElement_PseudoRoot)
        tree = static_cast<const HTMLDocumentTree *>(element);
    if (!tree)
        return nullptr;
    // A parser attached to the tree (a page styled with sheets held
    // elsewhere) wins over the tree's own.
    const HTMLElementCSSCache *cache = tree->cssCache();
    if (CSSParser *attached = cache ? static_cast<const HTMLElementStyleCache *>(cache)->attachedParser : nullptr)
        return attached;
    return tree->cssParser();
}

void HTMLElementStyles::setCSSParserForDocumentTree(HTMLDocumentTree *tree, CSSParser *parser)
{
    if (tree) {
        const std::lock_guard<std::recursive_mutex> lock(tree->styleMutex());
        HTMLElementStyleCache::of(tree).attachedParser = parser;
    }
}

namespace {

// The element's inline rule set, its page's lock held.
const CSSRuleSetRef &inlineRuleSetLocked(const HTMLElementNode *element, HTMLElementStyleCache &cache)
{
    if (cache.inlineState != HTMLElementStyleCache::kNotYet)
        return cache.inlineRuleSet;
    cache.inlineState = HTMLElementStyleCache::kEmpty;
    // Read from the page's bytes where the attribute stands there: most
    // elements have none, found without a look-up by name.
    QByteArrayView bytes;
    QString style;
    switch (element->attributes().pageStyleValue(&bytes)) {
    case HTMLAttributes::kAbsent:
        return cache.inlineRuleSet;
    case HTMLAttributes::kPageBytes:
        style = QString::fromLatin1(bytes.data(), bytes.size());
        break;
    case HTMLAttributes::kNotBytes:
        style = element->attributeForKey(u"style");
        break;
    }
    if (style.isNull())
        return cache.inlineRuleSet;
    QUrl baseURL;
    if (const HTMLDocumentTree *tree = element->owningDocumentTree())
        baseURL = tree->baseURL();
    CSSParser parser;
    parser.parseInlineRuleSetForProperties(style, baseURL);
    if (parser.ruleSets().size() == 1) {
        cache.inlineRuleSet = parser.ruleSets().first();
        cache.inlineState = HTMLElementStyleCache::kValue;
    }
    return cache.inlineRuleSet;
}

} // namespace

CSSRuleSetRef HTMLElementStyles::inlineCSSRuleSet(const HTMLElementNode *element)
{
    if (!element)
        return nullptr;
    const std::lock_guard<std::recursive_mutex> lock(styleMutexFor(element));
    return inlineRuleSetLocked(element, HTMLElementStyleCache::of(element));
}

namespace {

// Compared in line: the names asked are short and mostly differ early.
template <qsizetype N>
bool is(QStringView name, const char16_t (&literal)[N])
{
    if (name.size() != N - 1)
        return false;
    for (qsizetype i = 0; i < N - 1; ++i) {
        if (name[i].unicode() != literal[i])
            return false;
    }
    return true;
}

// Only cells and rows take attribute values from an ancestor (their table's
// cellpadding and bordercolor); every other presentational mapping reads one
// of these attributes of the element itself, so an element without any of
// them (most carry only class, id, href and the like) gets none.
// align, background, bgcolor, border, bordercolor, cellspacing, color, dir,
// face, height, size, text, type, width: told apart by length first, as
// every element's attributes are asked.
bool isMappedAttributeName(QStringView name)
{
    switch (name.size()) {
    case 3: return is(name, u"dir");
    case 4: return is(name, u"face") || is(name, u"size") || is(name, u"text") || is(name, u"type");
    case 5: return is(name, u"align") || is(name, u"color") || is(name, u"width");
    case 6: return is(name, u"border") || is(name, u"height");
    case 7: return is(name, u"bgcolor");
    case 10: return is(name, u"background");
    case 11: return is(name, u"bordercolor") || is(name, u"cellspacing");
    default: return false;
    }
}

bool mayHaveAttributeProperties(const HTMLElementNode *element)
{
    const qint32 kind = element->elementKind();
    if (kind == EHTMLElement_TD || kind == EHTMLElement_TH || kind == EHTMLElement_TR)
        return true;
    // Names only: decoding every value would cost a string per attribute.
    const HTMLAttributes &attributes = element->attributes();
    const qsizetype count = attributes.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView common = attributes.commonNameAt(i);
        if (common.isNull() ? isMappedAttributeName(attributes.nameAt(i)) : isMappedAttributeName(common))
            return true;
    }
    return false;
}

// The name at `index`: a view of the common name, else the string made of
// it, kept in `made`.
QStringView attributeNameAt(const HTMLAttributes &attributes, qsizetype index, QString &made)
{
    const QStringView common = attributes.commonNameAt(index);
    if (!common.isNull())
        return common;
    made = attributes.nameAt(index);
    return made;
}

// Whether the values at `a` and `b` are the same, compared as the page's
// bytes where both stand there (one character a byte: equal bytes are
// equal strings).
bool sameValueAt(const HTMLAttributes &ours, qsizetype a, const HTMLAttributes &theirs, qsizetype b)
{
    QByteArrayView ourBytes, theirBytes;
    if (ours.pageValueAt(a, &ourBytes) == HTMLAttributes::kPageBytes
        && theirs.pageValueAt(b, &theirBytes) == HTMLAttributes::kPageBytes)
        return ourBytes == theirBytes;
    return ours.valueAt(a) == theirs.valueAt(b);
}

// Previous siblings looked at for one that styles alike: enough for runs of
// list items, table cells and rows, and for DT and DD taking turns.
constexpr int kSiblingsCompared = 4;

// Whether the element has a kind, class or id among those given.
bool hasKeyAmong(const HTMLElementNode *element, const std::vector<bool> &kinds, const QSet<quint32> &classes,
                 const QSet<QString> &ids)
{
    const qint32 kind = element->elementKind();
    if (kind >= 0 && kind < EHTMLElement_Count && kinds[size_t(kind)])
        return true;
    if (!classes.isEmpty()) {
        const qsizetype count = element->classHashCount();
        for (qsizetype i = 0; i < count; ++i) {
            if (classes.contains(element->classHashAt(i)))
                return true;
        }
    }
    if (!ids.isEmpty()) {
        // Ids are told apart ignoring ASCII case, as the index keeps them.
        const QString id = CSSCascadeState::lowerCaseIdOf(element);
        if (!id.isEmpty() && ids.contains(id))
            return true;
    }
    return false;
}

// Whether a rule that tells siblings apart (:first-child, «h1 + p») may
// apply to the element, which must then match its rules alone.
bool mayMeetSiblingRules(const HTMLElementNode *element, const CSSRuleIndex &index)
{
    if (index.siblingSensitiveForAll)
        return true;
    if (hasKeyAmong(element, index.siblingSensitiveKinds, index.siblingSensitiveClasses, index.siblingSensitiveIds))
        return true;
    const HTMLElementNode *parent = element->parentElement();
    return parent
        && hasKeyAmong(parent, index.siblingSensitiveParentKinds, index.siblingSensitiveParentClasses,
                       index.siblingSensitiveParentIds);
}

// The place of the next attribute at or after `from` that rules test or
// mappings read; -1 for a style attribute (an element with one matches
// alone), the count when there is none.
qsizetype nextReadAttribute(const HTMLAttributes &attributes, qsizetype from, const CSSRuleIndex &index)
{
    const qsizetype count = attributes.size();
    QString made;
    for (; from < count; ++from) {
        const QStringView name = attributeNameAt(attributes, from, made);
        if (is(name, u"style"))
            return -1;
        if (is(name, u"id") || is(name, u"class") || is(name, u"href") || isMappedAttributeName(name))
            return from;
        if (!index.testedAttributeNames.isEmpty()
            && index.testedAttributeNames.contains(QString::fromRawData(name.data(), name.size())))
            return from;
    }
    return count;
}

// Whether two siblings of one row (so with the same ancestors) agree on all
// the cascade and the attribute mappings read of them: their classes and the
// attributes that rules test or mappings read, in their order (href by its
// presence alone: :link asks no more). «<li class=x><a href=1>» and «<li
// class=x><a href=2>» agree.
bool stylesAlike(const HTMLElementNode *element, const HTMLElementNode *sibling, const CSSRuleIndex &index)
{
    const qsizetype classes = element->classHashCount();
    if (sibling->classHashCount() != classes)
        return false;
    for (qsizetype i = 0; i < classes; ++i) {
        if (element->classHashAt(i) != sibling->classHashAt(i))
            return false;
    }
    const HTMLAttributes &ours = element->attributes();
    const HTMLAttributes &theirs = sibling->attributes();
    qsizetype a = nextReadAttribute(ours, 0, index);
    qsizetype b = nextReadAttribute(theirs, 0, index);
    QString ourMade, theirMade;
    while (a >= 0 && b >= 0 && a < ours.size() && b < theirs.size()) {
        const QStringView name = attributeNameAt(ours, a, ourMade);
        if (name != attributeNameAt(theirs, b, theirMade) || (!is(name, u"href") && !sameValueAt(ours, a, theirs, b)))
            return false;
        a = nextReadAttribute(ours, a + 1, index);
        b = nextReadAttribute(theirs, b + 1, index);
    }
    return a >= 0 && b >= 0 && a == ours.size() && b == theirs.size();
}

// The explicit properties of a sibling a few places back that styles alike,
// when it has them already; none when there is no such sibling.
const HTMLElementStyleCache *likeSiblingStyles(const HTMLElementNode *element, const CSSRuleIndex &index)
{
    if (!element->parentElement())
        return nullptr;
    const HTMLElementNode *sibling = element->previousSiblingElement();
    for (int looked = 0; sibling && looked < kSiblingsCompared; ++looked, sibling = sibling->previousSiblingElement()) {
        const auto *other = static_cast<const HTMLElementStyleCache *>(sibling->cssCache());
        if (!other || other->explicitState == HTMLElementStyleCache::kNotYet
            || sibling->elementInfo() != element->elementInfo() || !stylesAlike(element, sibling, index))
            continue;
        return mayMeetSiblingRules(element, index) ? nullptr : other;
    }
    return nullptr;
}

// The element's explicit properties, its page's lock held; `state` is the
// page's cascade state for the element's parser (none outside a page).
const CSSPropertyDictionaryRef &explicitPropertiesLocked(const HTMLElementNode *element, HTMLElementStyleCache &cache,
                                                         CSSParser *parser, CSSCascadeState *state)
{
    if (cache.explicitState != HTMLElementStyleCache::kNotYet)
        return cache.explicitProperties;
    cache.explicitState = HTMLElementStyleCache::kEmpty;

    // A sibling a few places back that agrees on everything the cascade
    // reads has the same explicit properties.
    if (state) {
        if (const HTMLElementStyleCache *sibling = likeSiblingStyles(element, state->ruleIndex())) {
            cache.explicitProperties = sibling->explicitProperties;
            cache.explicitState = sibling->explicitState;
            return cache.explicitProperties;
        }
    }

    std::optional<CSSPropertyDictionary> attributes;
    if (mayHaveAttributeProperties(element))
        attributes = CSSProperty::propertiesFromHTMLAttributesForElement(element);
    const CSSPropertyDictionaryRef rules =
        state ? CSSCascade::calculateExplicitPropertiesForElement(state, element, inlineRuleSetLocked(element, cache))
              : CSSCascade::calculateExplicitPropertiesForElement(parser, element);

    CSSPropertyDictionaryRef result;
    if (!attributes || attributes->isEmpty()) {
        // The cascade's own dictionary, shared with elements of the same rules.
        result = rules;
    } else {
        CSSPropertyDictionary merged = std::move(*attributes);
        if (rules) {
            // A rule replaces an attribute's value only when it is important
            // or comes from the page: «<font color=red>» beats a user-agent
            // colour, an author rule beats the attribute.
            for (const CSSPropertyRef &property : *rules) {
                if (property->important() || property->origin() > kCSSOriginHTMLAttribute
                    || !merged.contains(property->name()))
                    merged.addProperty(property);
            }
        }
        result = std::make_shared<const CSSPropertyDictionary>(std::move(merged));
    }
    if (result && !result->isEmpty()) {
        cache.explicitProperties = result;
        cache.explicitState = HTMLElementStyleCache::kValue;
    }
    return cache.explicitProperties;
}

// The parser that styles the page of `tree` and the cascade's state for it,
// the page's lock held: both read from the tree's cache in one look.
CSSCascadeState *pageCascadeLocked(const HTMLDocumentTree *tree, const HTMLElementNode *element, CSSParser **parser)
{
    HTMLElementStyleCache &page = HTMLElementStyleCache::of(tree);
    CSSParser *css = page.attachedParser ? page.attachedParser : tree->cssParser();
    *parser = css;
    if (CSSCascadeState *state = page.cascade.get()) {
        static const QList<CSSRuleSetRef> kNoRuleSets;
        if (state->isStateOf(css, css ? css->ruleSets() : kNoRuleSets))
            return state;
    }
    return CSSCascade::cascadeStateOfPage(css, element);
}

} // namespace

CSSPropertyDictionaryRef HTMLElementStyles::explicitCSSProperties(const HTMLElementNode *element)
{
    registerCSSPropertyFamilyNames();
    if (!element)
        return nullptr;
    const std::lock_guard<std::recursive_mutex> lock(styleMutexFor(element));
    HTMLElementStyleCache &cache = HTMLElementStyleCache::of(element);
    if (cache.explicitState != HTMLElementStyleCache::kNotYet)
        return cache.explicitProperties;
    const HTMLDocumentTree *tree = element->owningDocumentTree();
    if (!tree) {
        CSSParser *parser = cssParserForElement(element);
        return explicitPropertiesLocked(element, cache, parser, CSSCascade::cascadeStateOfPage(parser, element));
    }
    CSSParser *parser = nullptr;
    CSSCascadeState *state = pageCascadeLocked(tree, element, &parser);
    return explicitPropertiesLocked(element, cache, parser, state);
}

CSSPropertyDictionaryRef HTMLElementStyles::computedCSSProperties(const HTMLElementNode *element)
{
    registerCSSPropertyFamilyNames();
    if (!element || element->elementKind() == EHTMLElement_PseudoRoot || !element->owningDocumentTree())
        return nullptr;
    const std::lock_guard<std::recursive_mutex> lock(styleMutexFor(element));
    HTMLElementStyleCache &cache = HTMLElementStyleCache::of(element);
    if (cache.computedState != HTMLElementStyleCache::kNotYet)
        return cache.computedProperties;

    // The ancestors still to work out, nearest first, with their caches;
    // worked out from the top down, each from its parent's style (cached,
    // or worked out just before): no recursion, however deep the page.
    struct Pending
    {
        const HTMLElementNode *element;
        HTMLElementStyleCache *cache;
    };
    QVarLengthArray<Pending, 32> chain{{element, &cache}};
    const CSSPropertyDictionary *parentProperties = nullptr;
    for (const HTMLElementNode *ancestor = element->parentElement();
         ancestor && ancestor->elementKind() != EHTMLElement_PseudoRoot && ancestor->owningDocumentTree();
         ancestor = ancestor->parentElement()) {
        HTMLElementStyleCache &own = HTMLElementStyleCache::of(ancestor);
        if (own.computedState != HTMLElementStyleCache::kNotYet) {
            parentProperties = own.computedProperties.get();
            break;
        }
        chain.push_back({ancestor, &own});
    }
    CSSParser *parser = nullptr;
    CSSCascadeState *state = pageCascadeLocked(element->owningDocumentTree(), element, &parser);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        HTMLElementStyleCache &own = *it->cache;
        const CSSPropertyDictionaryRef &explicitProperties = explicitPropertiesLocked(it->element, own, parser, state);
        own.computedProperties =
            CSSCascade::calculateComputedPropertiesForElement(state, it->element, explicitProperties, parentProperties);
        own.computedState = own.computedProperties ? HTMLElementStyleCache::kValue : HTMLElementStyleCache::kEmpty;
        parentProperties = own.computedProperties.get();
    }
    return cache.computedProperties;
}
