#pragma once

// A page parsed from HTML text for the DOM utilities and inspector tests,
// optionally styled by a user-agent sheet (and the page's own STYLE sheets).

#include "dom/css/CSSParser.h"
#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/HTMLParser.h"
#include "dom/html/nodes/HTMLElementNode.h"

#include <memory>

namespace domtest {

// The block and hidden elements of a browser's own sheet, as far as the tests need.
inline const char *const kUserAgentSheet =
    "html, body, p, div, ul, ol, h1, table, form, address, blockquote { display: block }"
    " li { display: list-item } table { display: table } tr { display: table-row }"
    " tbody { display: table-row-group } td, th { display: table-cell }"
    " head, script, style, title, link, meta, noframes { display: none }";

struct Page
{
    // With a null sheet the page is not styled at all.
    explicit Page(const char *html, const char *userAgentSheet = kUserAgentSheet)
        : parser(std::make_shared<HTMLParser>(QByteArray(html)))
    {
        tree = parser->documentTree();
        if (userAgentSheet) {
            tree->cssParser()->parseSheet(QString::fromLatin1(userAgentSheet), 0);
            tree->parseCSS();
        }
    }

    // The n-th element of a kind in document order (from 0), or null.
    HTMLElementNode *element(qint32 kind, int n = 0) const
    {
        for (MQTreeNode *walk = tree->nextDepthFirstNodeWithRoot(tree); walk; walk = walk->nextDepthFirstNodeWithRoot(tree)) {
            auto *node = static_cast<HTMLTreeNode *>(walk);
            if (node->entityKind() == EHTMLEntity_StartTag && node->elementKind() == kind && n-- == 0)
                return static_cast<HTMLElementNode *>(node);
        }
        return nullptr;
    }
    // The first node of an entity kind in document order.
    HTMLTreeNode *entity(qint32 entityKind) const
    {
        for (MQTreeNode *walk = tree->nextDepthFirstNodeWithRoot(tree); walk; walk = walk->nextDepthFirstNodeWithRoot(tree)) {
            auto *node = static_cast<HTMLTreeNode *>(walk);
            if (node->entityKind() == entityKind)
                return node;
        }
        return nullptr;
    }

    std::shared_ptr<HTMLParser> parser;
    HTMLDocumentTree *tree = nullptr;
};

} // namespace domtest
