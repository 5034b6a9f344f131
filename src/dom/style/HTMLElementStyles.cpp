#include "dom/style/HTMLElementStyles.h"

#include "dom/css/CSSParser.h"
#include "dom/css/CSSProperty.h"
#include "dom/css/properties/CSSPropertyFamilies.h"
#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/nodes/HTMLElementNode.h"
#include "dom/style/CSSCascade.h"
#include "dom/style/CSSCascadeState_p.h"
#include "dom/style/HTMLElementStyleCache_p.h"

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
    if (!node->cssCache())
        node->setCSSCache(std::make_unique<HTMLElementStyleCache>());
    return *static_cast<HTMLElementStyleCache *>(node->cssCache());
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

CSSRuleSetRef HTMLElementStyles::inlineCSSRuleSet(const HTMLElementNode *element)
{
    if (!element)
        return nullptr;
    const std::lock_guard<std::recursive_mutex> lock(styleMutexFor(element));
    HTMLElementStyleCache &cache = HTMLElementStyleCache::of(element);
    if (cache.inlineState != HTMLElementStyleCache::kNotYet)
        return cache.inlineRuleSet;
    cache.inlineState = HTMLElementStyleCache::kEmpty;
    const QString style = element->attributeForKey(u"style");
    if (style.isNull())
        return nullptr;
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

namespace {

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
    case 3: return name == u"dir";
    case 4: return name == u"face" || name == u"size" || name == u"text" || name == u"type";
    case 5: return name == u"align" || name == u"color" || name == u"width";
    case 6: return name == u"border" || name == u"height";
    case 7: return name == u"bgcolor";
    case 10: return name == u"background";
    case 11: return name == u"bordercolor" || name == u"cellspacing";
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
        if (isMappedAttributeName(attributes.nameAt(i)))
            return true;
    }
    return false;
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
    cache.explicitState = HTMLElementStyleCache::kEmpty;

    std::optional<CSSPropertyDictionary> attributes;
    if (mayHaveAttributeProperties(element))
        attributes = CSSProperty::propertiesFromHTMLAttributesForElement(element);
    const CSSPropertyDictionaryRef rules =
        CSSCascade::calculateExplicitPropertiesForElement(cssParserForElement(element), element);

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

CSSPropertyDictionaryRef HTMLElementStyles::computedCSSProperties(const HTMLElementNode *element)
{
    registerCSSPropertyFamilyNames();
    if (!element || element->elementKind() == EHTMLElement_PseudoRoot || !element->owningDocumentTree())
        return nullptr;
    const std::lock_guard<std::recursive_mutex> lock(styleMutexFor(element));
    HTMLElementStyleCache &cache = HTMLElementStyleCache::of(element);
    if (cache.computedState != HTMLElementStyleCache::kNotYet)
        return cache.computedProperties;

    // The ancestors still to work out, nearest first; worked out from the
    // top down, each finds its parent's style cached: no recursion, however
    // deep the page.
    std::vector<const HTMLElementNode *> chain{element};
    for (const HTMLElementNode *ancestor = element->parentElement();
         ancestor && ancestor->elementKind() != EHTMLElement_PseudoRoot && ancestor->owningDocumentTree();
         ancestor = ancestor->parentElement()) {
        if (HTMLElementStyleCache::of(ancestor).computedState != HTMLElementStyleCache::kNotYet)
            break;
        chain.push_back(ancestor);
    }
    CSSParser *parser = cssParserForElement(element);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        HTMLElementStyleCache &own = HTMLElementStyleCache::of(*it);
        own.computedProperties = CSSCascade::calculateComputedPropertiesForElement(parser, *it);
        own.computedState = own.computedProperties ? HTMLElementStyleCache::kValue : HTMLElementStyleCache::kEmpty;
    }
    return cache.computedProperties;
}
