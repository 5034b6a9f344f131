/*
 * Implements the root of a page's element tree: it gathers the page's own style sheets from HEAD
 * and hands them to the CSS parser, finds or makes the structural elements, and maps byte offsets
 * to nodes. The base URL and the encodings have to be set before parseCSS, which reads both while
 * it goes through the sheets. The two offset lookups remember their last hit and search outwards
 * from it, each with its own pair of cache fields.
 */
#include "dom/html/HTMLDocumentTree.h"

#include "dom/css/CSSParser.h"
#include "dom/html/nodes/HTMLTextNode.h"

namespace {
constexpr int kOriginAuthor = 3;
}

HTMLDocumentTree::HTMLDocumentTree(bool quirksMode)
    : HTMLElementNode(ElementInfoForElement(EHTMLElement_PseudoRoot)),
      mCSS(std::make_unique<CSSParser>()),
      mQuirksMode(quirksMode)
{
}

// Defined here because the header only declares CSSParser, and unique_ptr needs the complete type
// to delete it.
HTMLDocumentTree::~HTMLDocumentTree() = default;

void HTMLDocumentTree::setBaseURL(const QUrl &url)
{
    if (url == mURL)
        return;
    // The stored form is normalised, so a path "/a/../b/" is kept as "/b/"; the test above
    // compares the caller's form with that.
    mURL = url.adjusted(QUrl::NormalizePathSegments);
}

QList<HTMLDocumentTree::StyleSheetSource> HTMLDocumentTree::styleSheetSources() const
{
    QList<StyleSheetSource> sources;
    // The cast only gets past the non-const finder: with false it adds nothing to the tree, and a
    // page without HEAD gives an empty list.
    HTMLElementNode *head = const_cast<HTMLDocumentTree *>(this)->findHEADElementCreatingIfNeeded(false);
    if (!head)
        return sources;
    // Sees direct children of HEAD only, in document order, which matters because later sheets win
    // over earlier ones in the cascade.
    for (HTMLElementNode *e = head->firstChildElement(); e; e = e->nextSiblingElement()) {
        const qint32 kind = e->elementKind();
        if (kind != EHTMLElement_STYLE && kind != EHTMLElement_LINK)
            continue;
        if (kind == EHTMLElement_LINK) {
            const QString rel = e->attributeForKey(u"rel");
            // The whole value has to match, so a LINK without rel or with "alternate stylesheet"
            // is passed over.
            if (rel.isNull() || rel.compare(QLatin1StringView("stylesheet"), Qt::CaseInsensitive) != 0)
                continue;
        }
        const QString type = e->attributeForKey(u"type");
        if (!type.isNull() && type.compare(QLatin1StringView("text/css"), Qt::CaseInsensitive) != 0)
            continue;
        // A missing media attribute passes; otherwise the list must name the screen.
        if (!CSSParser::mediaAttributeIsValidForMedia(e->attributeForKey(u"media"), u"screen"))
            continue;
        if (kind == EHTMLElement_STYLE) {
            // Only the first text child is used; a STYLE without text gives no source.
            auto *text = static_cast<HTMLTextNode *>(e->firstChildEntityOfKind(EHTMLEntity_Text));
            if (text)
                sources.append({e, text->content(), QUrl()});
        } else {
            const QString href = e->URLStringAttributeForKey(u"href");
            if (href.isNull())
                continue;
            const QUrl relative(href);
            const QUrl resolved = mURL.isEmpty() ? relative : mURL.resolved(relative);
            sources.append({e, QByteArray(), resolved});
        }
    }
    return sources;
}

void HTMLDocumentTree::parseCSS()
{
    for (const StyleSheetSource &source : styleSheetSources()) {
        // styleSheetSources leaves the URL empty for a STYLE element, whose text goes in with the
        // page's encoding and base URL.
        if (source.url.isEmpty())
            mCSS->parseSheetData(source.text, preferredStringEncoding(), kOriginAuthor, mURL);
        else
            mCSS->parseSheetFromURL(source.url, kOriginAuthor);
    }
}

HTMLElementNode *HTMLDocumentTree::findMainAncestorElementOfKind(qint32 kind, bool create)
{
    HTMLElementNode *parent = nullptr;
    switch (kind) {
    case EHTMLElement_PseudoRoot:
        return this;
    case EHTMLElement_HTML:
        parent = this;
        break;
    case EHTMLElement_HEAD:
    case EHTMLElement_BODY:
    case EHTMLElement_FRAMESET:
        // These stand under HTML, so with create set a missing HTML is made first: asking an empty
        // tree for BODY adds HTML, then BODY.
        parent = findMainAncestorElementOfKind(EHTMLElement_HTML, create);
        if (!parent)
            return nullptr;
        break;
    default:
        return nullptr;
    }
    HTMLElementNode *found = parent->firstChildElementOfKind(kind);
    if (!found && create) {
        // Holds the new node until it is in the tree. It goes behind the parent's existing
        // children, so a HEAD made after BODY follows it.
        MQTreeNodeRef<HTMLElementNode> made = HTMLElementNode::initWithElementKind(kind);
        parent->appendChild(made.get());
        found = made.get();
    }
    return found;
}

HTMLElementNode *HTMLDocumentTree::findHEADElementCreatingIfNeeded(bool create)
{
    return findMainAncestorElementOfKind(EHTMLElement_HEAD, create);
}

HTMLElementNode *HTMLDocumentTree::findBODYElementCreatingIfNeeded(bool create)
{
    return findMainAncestorElementOfKind(EHTMLElement_BODY, create);
}

HTMLTreeNode *HTMLDocumentTree::findNodeForLocation(quint32 offset)
{
    // Before the first hit this also matches kNotFound, and the answer is the null cache.
    if (offset == mDataPosCache)
        return mNodeCache;
    auto holds = [offset](const HTMLTreeNode *node) { return node->range().containsLocation(offset); };
    HTMLTreeNode *found = nullptr;
    if (mNodeCache) {
        // Goes forward from the last hit, that node included, and only then backward, so a
        // neighbouring offset is found in few steps.
        for (MQTreeNode *n = mNodeCache; n && !found; n = n->nextDepthFirstNodeWithRoot(this)) {
            if (holds(static_cast<HTMLTreeNode *>(n)))
                found = static_cast<HTMLTreeNode *>(n);
        }
        for (MQTreeNode *n = mNodeCache->previousDepthFirstNodeWithRoot(this); n && !found;
             n = n->previousDepthFirstNodeWithRoot(this)) {
            if (holds(static_cast<HTMLTreeNode *>(n)))
                found = static_cast<HTMLTreeNode *>(n);
        }
    } else {
        for (MQTreeNode *n = this; n && !found; n = n->nextDepthFirstNodeWithRoot(this)) {
            if (holds(static_cast<HTMLTreeNode *>(n)))
                found = static_cast<HTMLTreeNode *>(n);
        }
    }
    // A miss keeps the last hit as the next starting point.
    if (found) {
        mNodeCache = found;
        mDataPosCache = offset;
    }
    return found;
}

HTMLElementNode *HTMLDocumentTree::findElementNodeForLocation(quint32 offset)
{
    // The node found may be text, so climb to the nearest StartTag node, which can be the found
    // node itself.
    for (HTMLTreeNode *node = findNodeForLocation(offset); node; node = node->parentNode()) {
        if (node->entityKind() == EHTMLEntity_StartTag)
            return static_cast<HTMLElementNode *>(node);
    }
    return nullptr;
}

HTMLElementNode *HTMLDocumentTree::findElementForEndTagLocation(quint32 offset)
{
    if (offset == mEndTagDataPosCache)
        return mEndTagNodeCache;
    auto holds = [offset](const MQTreeNode *n) {
        const auto *node = static_cast<const HTMLTreeNode *>(n);
        // Only elements have an end-tag range, so the kind is tested before the cast.
        return node->entityKind() == EHTMLEntity_StartTag
            && static_cast<const HTMLElementNode *>(node)->endTagRange().containsLocation(offset);
    };
    MQTreeNode *found = nullptr;
    if (mEndTagNodeCache) {
        for (MQTreeNode *n = mEndTagNodeCache; n && !found; n = n->nextDepthFirstNodeWithRoot(this)) {
            if (holds(n))
                found = n;
        }
        for (MQTreeNode *n = mEndTagNodeCache->previousDepthFirstNodeWithRoot(this); n && !found;
             n = n->previousDepthFirstNodeWithRoot(this)) {
            if (holds(n))
                found = n;
        }
    } else {
        for (MQTreeNode *n = this; n && !found; n = n->nextDepthFirstNodeWithRoot(this)) {
            if (holds(n))
                found = n;
        }
    }
    if (found) {
        mEndTagNodeCache = static_cast<HTMLElementNode *>(found);
        mEndTagDataPosCache = offset;
    }
    return static_cast<HTMLElementNode *>(found);
}

void HTMLDocumentTree::addStringEncoding(kit::StringEncoding encoding)
{
    // A repeated encoding keeps its earlier place, which matters because the first entry is the
    // preferred one.
    if (!mStringEncodings.contains(encoding))
        mStringEncodings.append(encoding);
}

void HTMLDocumentTree::addStringEncodingForIANACharSet(const QString &name)
{
    if (name.isEmpty())
        return;
    const kit::StringEncoding encoding = kit::encodingForIANACharsetName(name);
    // An unknown name is dropped, so it can't take first place ahead of a valid one that follows.
    if (encoding == kit::kStringEncodingInvalid)
        return;
    addStringEncoding(encoding);
}

kit::StringEncoding HTMLDocumentTree::preferredStringEncoding() const
{
    return mStringEncodings.isEmpty() ? kit::StringEncodingWindowsLatin1 : mStringEncodings.first();
}
