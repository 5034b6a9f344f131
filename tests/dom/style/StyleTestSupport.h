#pragma once

// Small pages for the style tests: a document tree built by hand with its own
// CSS parser, and typed look-ups in computed styles.

#include "dom/css/CSSParser.h"
#include "dom/css/properties/CSSPropertyFamilies.h"
#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/nodes/HTMLElementNode.h"
#include "dom/style/HTMLElementStyles.h"

#include <memory>

namespace styletest {

// The property classes are registered before any test looks a name up.
inline const bool kFamiliesRegistered = (registerCSSPropertyFamilyClasses(), registerCSSPropertyFamilyNames(), true);

// A document tree with an HTML element, a BODY and whatever the test adds;
// its parser holds the sheets the test gives.
class Page
{
public:
    explicit Page(const QString &authorSheet = QString(), const QString &userAgentSheet = QString())
        : tree(std::make_unique<HTMLDocumentTree>(false))
    {
        HTMLElementStyles::setCSSParserForDocumentTree(tree.get(), &parser);
        if (!userAgentSheet.isEmpty())
            parser.parseSheet(userAgentSheet, 0);
        if (!authorSheet.isEmpty())
            parser.parseSheet(authorSheet, 3);
        html = add(tree.get(), EHTMLElement_HTML);
        body = add(html, EHTMLElement_BODY);
    }

    HTMLElementNode *add(HTMLElementNode *parent, qint32 kind, const HTMLAttributes &attributes = {})
    {
        MQTreeNodeRef<HTMLElementNode> element = HTMLElementNode::initWithElementKind(kind, attributes);
        HTMLElementNode *raw = element.get();
        parent->appendChild(raw);
        raw->setOwningDocumentTree(tree.get());
        return raw;
    }

    CSSParser parser;
    std::unique_ptr<HTMLDocumentTree> tree;
    HTMLElementNode *html = nullptr;
    HTMLElementNode *body = nullptr;
};

template <class T>
const T *computed(const HTMLElementNode *element, const char *name)
{
    const CSSPropertyDictionaryRef properties = HTMLElementStyles::computedCSSProperties(element);
    if (!properties)
        return nullptr;
    return dynamic_cast<const T *>(properties->property(QString::fromLatin1(name)).get());
}

} // namespace styletest
