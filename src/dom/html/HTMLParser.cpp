#include "dom/html/HTMLParser.h"

#include "dom/html/HTMLDocTypeSniffing.h"
#include "dom/html/HTMLScanner.h"
#include "dom/fundamentals/MQStringExtensions.h"
#include "dom/html/nodes/HTMLCommentNode.h"
#include "dom/html/nodes/HTMLPlingNode.h"
#include "dom/html/nodes/HTMLTextNode.h"

#include <array>
#include <vector>

namespace {

// Collects pieces of the page text. While the pieces follow each other in the
// page, the result is a slice of the page's own bytes; only text with a gap
// (a line break left out before an end tag inside a script) gets a copy.
class PageTextCollector
{
public:
    explicit PageTextCollector(const QByteArray &page) : mPage(page) {}

    void append(qsizetype start, qsizetype end)
    {
        if (end <= start)
            return;
        if (mCopied) {
            mCopy.append(mPage.constData() + start, end - start);
        } else if (mStart < 0) {
            mStart = start;
            mEnd = end;
        } else if (start == mEnd) {
            mEnd = end;
        } else {
            mCopied = true;
            mCopy = QByteArray(mPage.constData() + mStart, mEnd - mStart);
            mCopy.append(mPage.constData() + start, end - start);
        }
    }
    bool isEmpty() const { return mCopied ? mCopy.isEmpty() : mStart < 0; }
    MQTreeNodeRef<HTMLTextNode> makeTextNode() const
    {
        if (mCopied)
            return makeTreeNode<HTMLTextNode>(mCopy);
        return makeTreeNode<HTMLTextNode>(mPage, quint32(mStart), quint32(mEnd - mStart));
    }

private:
    const QByteArray &mPage;
    qsizetype mStart = -1;
    qsizetype mEnd = -1;
    bool mCopied = false;
    QByteArray mCopy;
};

bool nameIs(QByteArrayView name, const char *lowerCase)
{
    qsizetype i = 0;
    for (; lowerCase[i]; ++i) {
        if (i >= name.size() || MQToLowerASCII(name.at(i)) != lowerCase[i])
            return false;
    }
    return i == name.size();
}

// What stays out of the flat list: the content of a TEMPLATE (inert markup
// that is never shown), and inside an SVG drawing every tag and all text but
// that of its text elements («<svg><style>.a{}</style><text>Label</text>»
// keeps "Label" only). A start tag of an HTML block or text-level element
// ends the drawing, as browsers end it, so that an unclosed SVG cannot hide
// the rest of the page.
class ForeignContent
{
public:
    enum Action { kRead, kDrop, kEndSVG };

    bool keepsText() const { return mTemplateDepth == 0 && (mSVGDepth == 0 || mTextDepth > 0); }
    bool keepsMarkup() const { return mTemplateDepth == 0 && mSVGDepth == 0; }
    bool endedByTag() const { return mEndedByTag; }

    // `isSelfClosing` answers whether the tag ends with «/>» (asked only of
    // the few tags whose content this class tracks).
    template <typename SelfClosing>
    Action tag(QByteArrayView name, const SHTMLElementInfo *info, bool endTag, const SelfClosing &isSelfClosing)
    {
        mEndedByTag = false;
        if (mTemplateDepth == 0 && mSVGDepth == 0) {
            // The common case: a tag of the page itself. A name of the
            // element table other than SPAN's kind is neither SVG nor
            // TEMPLATE (which has no row), so its name needs no compare.
            if (info && info->infoElement != EHTMLElement_SPAN)
                return kRead;
            if (!info && !nameIs(name, "template"))
                return kRead;
        }
        if (nameIs(name, "template")) {
            if (!endTag && !isSelfClosing())
                ++mTemplateDepth;
            else if (endTag && mTemplateDepth > 0)
                --mTemplateDepth;
            return kDrop;
        }
        if (mTemplateDepth > 0)
            return kDrop;
        const bool svg = nameIs(name, "svg");
        if (mSVGDepth == 0) {
            if (svg && !endTag && !isSelfClosing())
                mSVGDepth = 1;
            // «<svg/>» is an element with nothing in it.
            return svg && endTag ? kDrop : kRead;
        }
        if (svg) {
            if (!endTag) {
                if (!isSelfClosing())
                    ++mSVGDepth;
                return kDrop;
            }
            if (--mSVGDepth > 0)
                return kDrop;
            mTextDepth = 0;
            return kEndSVG;
        }
        if (!endTag && info && endsDrawing(info->infoElement)) {
            mSVGDepth = 0;
            mTextDepth = 0;
            mEndedByTag = true;
            return kEndSVG;
        }
        if (nameIs(name, "text") || nameIs(name, "tspan") || nameIs(name, "textpath")) {
            if (!endTag && !isSelfClosing())
                ++mTextDepth;
            else if (endTag && mTextDepth > 0)
                --mTextDepth;
        }
        return kDrop;
    }

private:
    static bool endsDrawing(qint32 kind)
    {
        switch (kind) {
        case EHTMLElement_B: case EHTMLElement_BIG: case EHTMLElement_BLOCKQUOTE: case EHTMLElement_BODY:
        case EHTMLElement_BR: case EHTMLElement_CENTER: case EHTMLElement_CODE: case EHTMLElement_DD:
        case EHTMLElement_DIV: case EHTMLElement_DL: case EHTMLElement_DT: case EHTMLElement_EM:
        case EHTMLElement_EMBED: case EHTMLElement_H1: case EHTMLElement_H2: case EHTMLElement_H3:
        case EHTMLElement_H4: case EHTMLElement_H5: case EHTMLElement_H6: case EHTMLElement_HEAD:
        case EHTMLElement_HR: case EHTMLElement_I: case EHTMLElement_IMG: case EHTMLElement_LI:
        case EHTMLElement_MENU: case EHTMLElement_META: case EHTMLElement_NOBR: case EHTMLElement_OL:
        case EHTMLElement_P: case EHTMLElement_PRE: case EHTMLElement_S: case EHTMLElement_SMALL:
        case EHTMLElement_SPAN: case EHTMLElement_STRIKE: case EHTMLElement_STRONG: case EHTMLElement_SUB:
        case EHTMLElement_SUP: case EHTMLElement_TABLE: case EHTMLElement_TT: case EHTMLElement_U:
        case EHTMLElement_UL: case EHTMLElement_VAR:
            return true;
        default:
            return false;
        }
    }

    int mTemplateDepth = 0;
    int mSVGDepth = 0;
    int mTextDepth = 0;
    bool mEndedByTag = false;
};

// The most styles that one end tag re-opens.
constexpr int kMaxResidualStyleCopies = 20;

inline bool hasRuleFlag(const HTMLElementNode *element, quint32 flag)
{
    return element->elementInfo()->hasFlag(flag);
}

// Whether an element of the row belongs in HEAD: its main ancestor depends
// on the row's first allowed parent only, so the answer is kept per parent.
bool rowBelongsInHEAD(const SHTMLElementInfo *info)
{
    static const std::array<bool, EHTMLElement_Count> byParent = [] {
        std::array<bool, EHTMLElement_Count> inHead{};
        for (int parent = 0; parent < EHTMLElement_Count; ++parent) {
            SHTMLElementInfo row{};
            row.allowedParents[0] = EHTMLElement(parent);
            inHead[size_t(parent)] = MainAncestorForElementInfo(&row) == EHTMLElement_HEAD;
        }
        return inHead;
    }();
    const qint32 parent = info->allowedParents[0];
    return parent >= 0 && parent < EHTMLElement_Count && byParent[size_t(parent)];
}

} // namespace

HTMLParser::HTMLParser(const QByteArray &data) : mData(data), mArena(new HTMLNodeArena)
{
    // The nodes' text and attributes are ranges of these bytes.
    mArena->keepBytes(mData);
    mArena->expectPageSize(std::size_t(mData.size()));
}

HTMLParser::~HTMLParser()
{
    mFlatEntityTree.reset();
    mPseudoRoot.reset();
    mArena->release();
}

const HTMLFlatEntityList *HTMLParser::flatEntityTree()
{
    parseFlatEntityTree();
    return mFlatEntityTree.get();
}

HTMLDocumentTree *HTMLParser::documentTree()
{
    flatEntityTreeToDocumentTree();
    return mPseudoRoot.get();
}

// ---------------------------------------------------------------------------
// The flat entity list

void HTMLParser::parseFlatEntityTree()
{
    if (mFlatEntityTree)
        return;
    HTMLNodeArena::Scope arena(mArena);
    mFlatEntityTree = std::make_unique<HTMLFlatEntityList>();
    HTMLFlatEntityList *list = mFlatEntityTree.get();
    mScanner = std::make_unique<HTMLScanner>(mData);
    HTMLScanner &scanner = *mScanner;
    scanner.setAttributeArena(mArena);

    bool sniffing = true;
    qsizetype previousEnd = 0;
    ForeignContent foreign;
    while (!scanner.isAtEnd()) {
        const qsizetype pass = scanner.scanLocation();
        qsizetype start = previousEnd;
        qint32 kind = scanner.peekEntity();
        if (kind == EHTMLEntity_Text) {
            qsizetype textEnd = start;
            const bool moved = scanner.scanUpToNextTagRange(&kind, &textEnd);
            if (moved && textEnd > start && foreign.keepsText()) {
                auto text = makeTreeNode<HTMLTextNode>(mData, quint32(start), quint32(textEnd - start));
                text->setRange(quint32(start), quint32(scanner.scanLocation() - start));
                list->append(text.get());
                start = scanner.scanLocation();
            }
        }
        MQTreeNodeRef<HTMLTreeNode> node;
        qint32 endTagKind = EHTMLElement_Unknown;   // an end tag to list instead of a node
        bool closeAtOnce = false;
        switch (kind) {
        case EHTMLEntity_Comment: {
            qsizetype end = 0;
            qsizetype body = 0;
            bool terminated = false;
            const qsizetype commentStart = scanner.scanLocation();
            if (scanner.scanCommentRange(&end, &terminated, &body) && foreign.keepsMarkup()) {
                if (terminated) {
                    node = makeTreeNode<HTMLCommentNode>(mData, quint32(commentStart), quint32(end - commentStart));
                } else {
                    QByteArray text("<!--");
                    text.append(mData.constData() + body, end - body);
                    text.append("-->");
                    node = makeTreeNode<HTMLCommentNode>(text);
                }
            }
            break;
        }
        case EHTMLEntity_StartTag:
        case EHTMLEntity_EndTag: {
            qint32 elementKind = 0;
            char nameFirst = 0;
            bool endTag = false;
            HTMLAttributes attributes;
            const SHTMLElementInfo *info = nullptr;
            QByteArrayView name;
            if (!scanner.scanElementTag(&elementKind, &nameFirst, &attributes, &endTag, &info, &name))
                break;
            if (sniffing)
                sniffing = nameFirst == '?';
            const auto selfClosing = [&] { return tagIsSelfClosing(start, scanner.scanLocation()); };
            switch (foreign.tag(name, info, endTag, selfClosing)) {
            case ForeignContent::kDrop:
                break;
            case ForeignContent::kEndSVG:
                // The drawing ends here; an HTML block tag inside it also
                // ends it and is then read as usual.
                if (!foreign.endedByTag()) {
                    endTagKind = EHTMLElement_SPAN;
                    break;
                }
                list->appendEndTag(EHTMLElement_SPAN, {quint32(start), 0});
                [[fallthrough]];
            case ForeignContent::kRead:
                if (elementKind == EHTMLElement_Unknown)
                    break;   // not an element: the tag is dropped
                if (!endTag) {
                    MQTreeNodeRef<HTMLElementNode> element =
                        HTMLElementNode::initWithElementInfo(info, std::move(attributes));
                    if (element->elementInfo()->rawContentMode != kRawContentNone) {
                        element->setRange(quint32(start), quint32(scanner.scanLocation() - start));
                        dealWithSpecialHandlingElement(element.get());
                    }
                    node = element;
                    // «<svg/>» holds nothing: its end follows at once.
                    closeAtOnce = nameIs(name, "svg") && tagIsSelfClosing(start, scanner.scanLocation());
                } else {
                    endTagKind = elementKind;
                }
                break;
            }
            break;
        }
        case EHTMLEntity_Declaration: {
            qsizetype contentsStart = 0;
            qsizetype contentsEnd = 0;
            if (scanner.scanPlingTagContentsRange(&contentsStart, &contentsEnd) && foreign.keepsMarkup()) {
                const QByteArrayView contents(mData.constData() + contentsStart, contentsEnd - contentsStart);
                if (sniffing)
                    sniffing = !parseDOCTYPE(contents);
                node = makeTreeNode<HTMLPlingNode>(mData, quint32(contentsStart), quint32(contentsEnd - contentsStart));
            }
            break;
        }
        default:
            break;
        }
        previousEnd = scanner.scanLocation();
        if (node) {
            if (!node->hasRange())
                node->setRange(quint32(start), quint32(previousEnd - start));
            list->append(node.get());
            if (closeAtOnce)
                list->appendEndTag(node->elementKind(), {quint32(previousEnd), 0});
        } else if (endTagKind != EHTMLElement_Unknown) {
            list->appendEndTag(endTagKind, {quint32(start), quint32(previousEnd - start)});
        }
        if (scanner.scanLocation() == pass)
            break;
    }
    mScanner.reset();
    list->squeeze();
}

bool HTMLParser::tagIsSelfClosing(qsizetype start, qsizetype end) const
{
    // The scanner takes the line break after a start tag with it.
    while (end > start && (mData.at(end - 1) == '\n' || mData.at(end - 1) == '\r'))
        --end;
    return end - start >= 3 && mData.at(end - 1) == '>' && mData.at(end - 2) == '/';
}

bool HTMLParser::parseDOCTYPE(QByteArrayView contents)
{
    QByteArray declaration;
    declaration.reserve(contents.size() + 3);
    declaration.append("<!").append(contents).append('>');
    bool quirks = true;
    bool found = false;
    DoDocTypeSniffing(declaration, &quirks, &found);
    setQuirksMode(quirks);
    return found;
}

void HTMLParser::dealWithSpecialHandlingElement(HTMLElementNode *element)
{
    switch (element->elementInfo()->rawContentMode) {
    case kRawContentText:
        dealWithRawTextScanToEndTagElement(element);
        break;
    case kRawContentTextSkippingComments:
        dealWithRawTextCommentScanToEndTagElement(element);
        break;
    default:
        break;
    }
}

void HTMLParser::dealWithRawTextScanToEndTagElement(HTMLElementNode *element)
{
    HTMLScanner &scanner = *mScanner;
    const qsizetype start = scanner.scanLocation();
    element->setEndTagRange(HTMLRange::kNotFound, 0);
    PageTextCollector text(mData);
    const QByteArrayView prefix(element->elementInfo()->endTagPrefix);
    qsizetype end = -1;
    while (!scanner.isAtEnd()) {
        const qsizetype pass = scanner.scanLocation();
        const bool caseSensitive = scanner.caseSensitive();
        scanner.setCaseSensitive(false);
        const qsizetype from = scanner.scanLocation();
        scanner.scanUpToString(prefix);
        scanner.setCaseSensitive(caseSensitive);
        text.append(from, scanner.scanLocation());
        const qsizetype tagStart = scanner.scanLocation();
        qint32 kind = 0;
        char first = 0;
        bool endTag = false;
        if (scanner.scanElementTag(&kind, &first, nullptr, &endTag) && endTag && kind == element->elementKind()) {
            element->setEndTagRange(quint32(tagStart), quint32(scanner.scanLocation() - tagStart));
            end = tagStart;
            break;
        }
        scanner.setScanLocation(tagStart);
        if (!scanner.isAtEnd()) {
            scanner.skipCharacter();
            text.append(tagStart, tagStart + 1);
        }
        if (scanner.scanLocation() == pass)
            break;
    }
    if (end < 0)
        end = scanner.scanLocation();
    if (!text.isEmpty()) {
        auto node = text.makeTextNode();
        node->setRange(quint32(start), quint32(end - start));
        element->appendChild(node.get());
    }
}

void HTMLParser::dealWithRawTextCommentScanToEndTagElement(HTMLElementNode *element)
{
    HTMLScanner &scanner = *mScanner;
    const qsizetype start = scanner.scanLocation();
    element->setEndTagRange(HTMLRange::kNotFound, 0);
    PageTextCollector text(mData);
    qsizetype end = -1;
    while (!scanner.isAtEnd()) {
        const qsizetype pass = scanner.scanLocation();
        const qsizetype from = scanner.scanLocation();
        qint32 next = 0;
        qsizetype textEnd = from;
        scanner.scanUpToNextTagRange(&next, &textEnd);
        text.append(from, textEnd);
        const qsizetype tagStart = scanner.scanLocation();
        const qint32 entity = scanner.peekEntity();
        bool collectOne = true;
        if (entity == EHTMLEntity_Comment) {
            qsizetype commentEnd = 0;
            bool terminated = false;
            scanner.scanCommentRange(&commentEnd, &terminated);
            if (terminated) {
                text.append(tagStart, commentEnd);
                collectOne = false;
            }
        } else if (entity == EHTMLEntity_EndTag) {
            qint32 kind = 0;
            char first = 0;
            bool endTag = false;
            if (scanner.scanElementTag(&kind, &first, nullptr, &endTag) && kind == element->elementKind()) {
                element->setEndTagRange(quint32(tagStart), quint32(scanner.scanLocation() - tagStart));
                end = tagStart;
                break;
            }
        }
        if (collectOne) {
            scanner.setScanLocation(tagStart);
            if (!scanner.isAtEnd()) {
                scanner.skipCharacter();
                text.append(tagStart, tagStart + 1);
            }
        }
        if (scanner.scanLocation() == pass)
            break;
    }
    if (end < 0)
        end = scanner.scanLocation();
    if (!text.isEmpty()) {
        auto node = text.makeTextNode();
        node->setRange(quint32(start), quint32(end - start));
        element->appendChild(node.get());
    }
}

// ---------------------------------------------------------------------------
// Tree building

void HTMLParser::flatEntityTreeToDocumentTree()
{
    if (mPseudoRoot)
        return;
    parseFlatEntityTree();
    HTMLNodeArena::Scope arena(mArena);
    mPseudoRoot = makeTreeNode<HTMLDocumentTree>(mQuirksMode);
    mArena->setDocumentTree(mPseudoRoot.get());
    mPath.rebuild(mPseudoRoot.get());

    // The tree is built of the list's own nodes: each start tag, text,
    // comment and declaration goes to its place in the tree as it is. Only
    // HTML, HEAD, BODY and FRAMESET are copies: the tree's takes the
    // attributes of repeated tags of its kind («<frameset cols=..><frameset
    // rows=..>»), while the list keeps each tag's own for the frameset.
    const HTMLFlatEntityList &list = *mFlatEntityTree;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (HTMLTreeNode *node = list.nodeAt(i)) {
            if (node->isElement() && ElementIsAMainAncestor(node->elementKind())) {
                auto *flat = static_cast<HTMLElementNode *>(node);
                MQTreeNodeRef<HTMLElementNode> copy =
                    HTMLElementNode::initWithElementInfo(flat->elementInfo(), flat->attributes());
                copy->setRange(flat->range());
                copy->setEndTagRange(flat->endTagRange());
                addEntity(copy.get());
            } else {
                addEntity(node);
            }
            continue;
        }
        const qint32 kind = list.elementKindAt(i) & ~kHTMLEndTagKindBit;
        const HTMLRange range = list.rangeAt(i);
        if (!closeElement(kind, range) && kind == EHTMLElement_P) {
            // A stray "</p>" leaves an empty P where it stands.
            MQTreeNodeRef<HTMLElementNode> p = HTMLElementNode::initWithElementKind(EHTMLElement_P);
            addEntity(p.get());
            closeElement(EHTMLElement_P, range);
        }
    }
    postProcess();
    mPath.rebuild(mPseudoRoot.get());
}

void HTMLParser::addEntity(HTMLTreeNode *node)
{
    switch (node->entityKind()) {
    case EHTMLEntity_StartTag: {
        auto *element = static_cast<HTMLElementNode *>(node);
        if (prepareToAddElement(element)) {
            currentElement()->appendChild(element);
            const SHTMLElementInfo *info = element->elementInfo();
            if (info->endTagClass != kEndTagEmpty && info->rawContentMode == kRawContentNone)
                mPath.push(element);
        }
        break;
    }
    case EHTMLEntity_Comment:
    case EHTMLEntity_Declaration:
    case EHTMLEntity_Text:
        currentElement()->appendChild(node);
        break;
    default:
        break;
    }
}

bool HTMLParser::elementBelongsInHEAD(HTMLElementNode *element) const
{
    return rowBelongsInHEAD(element->elementInfo());
}

void HTMLParser::addOutOfPlaceChildToHEADElement(HTMLElementNode *element)
{
    if (HTMLElementNode *head = mPseudoRoot->findHEADElementCreatingIfNeeded(true))
        head->appendChild(element);
}

bool HTMLParser::prepareToAddElement(HTMLElementNode *element)
{
    const SHTMLElementInfo *info = element->elementInfo();
    const qint32 kind = element->elementKind();

    // 1. A new element closes the current one it auto-closes: «<p>a<p>b».
    while (mPath.currentIndex() > 0 && info->AutoClosesElement(currentElement()->elementKind()))
        mPath.popTo(mPath.currentIndex() - 1);

    // 2. A repeated HTML, HEAD, BODY or FRAMESET gives its attributes to the first.
    if (ElementIsAMainAncestor(kind)) {
        if (HTMLElementNode *existing = mPseudoRoot->findMainAncestorElementOfKind(kind, false)) {
            existing->mergeAttributes(element->attributes());
            return false;
        }
    }

    // 3. BASE, LINK, META, STYLE and TITLE go to HEAD wherever they stand.
    if (elementBelongsInHEAD(element)) {
        if (kind == EHTMLElement_META) {
            if (element->lowercaseAttributeForKey(u"http-equiv") == QLatin1StringView("content-type"))
                parseHTTPEquiv(element->lowercaseAttributeForKey(u"content"));
            // «<meta charset=utf-8>» declares the encoding as the http-equiv form does.
            const QString charset = element->attributeForKey(u"charset");
            if (!charset.isNull())
                mPseudoRoot->addStringEncodingForIANACharSet(charset.trimmed());
        }
        addOutOfPlaceChildToHEADElement(element);
        return false;
    }

    // 4. At most 20 directly nested elements of a limited kind: «<b>» 25 deep.
    if (info->hasFlag(kHTMLRuleNestingLimit)) {
        int count = 0;
        for (int i = mPath.currentIndex(); i >= 0 && mPath.at(i)->elementKind() == kind && count < 20; --i)
            ++count;
        if (count == 20)
            return false;
    }

    // 5. An allowed parent is open.
    const bool parentMustBeCurrent = info->hasFlag(kHTMLRuleParentMustBeCurrent);
    for (EHTMLElement parentKind : info->allowedParents) {
        if (parentKind == EHTMLElement_Unknown)
            break;
        const int ancestor = mPath.nearest(parentKind);
        if (ancestor < 0)
            continue;
        if (!parentMustBeCurrent || ancestor == mPath.currentIndex())
            return true;
        if (kind == EHTMLElement_TD || kind == EHTMLElement_TH) {
            // The cells of an open row close what is still open in the previous
            // cell, unless the row belongs to an outer table.
            if (mPath.nearest(EHTMLElement_TABLE) < ancestor) {
                mPath.popTo(ancestor);
                return true;
            }
        }
        if (parentKind == EHTMLElement_TABLE
            && (kind == EHTMLElement_THEAD || kind == EHTMLElement_TBODY || kind == EHTMLElement_TFOOT)) {
            // «<table><thead><tr><td>a<tbody><tr><td>b»: a row group closes the
            // open cell, row and row group of its own (the nearest) table
            // instead of nesting in the cell, which made tables thousands of
            // levels deep.
            mPath.popTo(ancestor);
            return true;
        }
    }

    // 6. Build the missing ancestors.
    return createNecessaryAncestorsForElement(element);
}

MQTreeNodeRef<HTMLElementNode> HTMLParser::treeOfMinimalAncestorsForElementInfo(const SHTMLElementInfo *info)
{
    if (!info)
        return {};
    MQTreeNodeRef<HTMLElementNode> top;
    qint32 kind = info->allowedParents[0];
    // The chains of the table are at most seven long; the bound only keeps
    // the loop finite.
    for (int depth = 0; kind != EHTMLElement_Unknown && depth < 32; ++depth) {
        MQTreeNodeRef<HTMLElementNode> level = HTMLElementNode::initWithElementKind(kind);
        if (!level)
            break;
        if (top)
            level->appendChild(top.get());
        top = level;
        kind = level->elementInfo()->allowedParents[0];
    }
    return top;
}

MQTreeNodeRef<HTMLElementNode> HTMLParser::treeOfMinimalAncestorsForElement(HTMLElementNode *element)
{
    return treeOfMinimalAncestorsForElementInfo(element ? element->elementInfo() : nullptr);
}

bool HTMLParser::createNecessaryAncestorsForElement(HTMLElementNode *element)
{
    MQTreeNodeRef<HTMLElementNode> chain = treeOfMinimalAncestorsForElement(element);
    if (!chain)
        return false;
    auto *innermost = static_cast<HTMLElementNode *>(chain->findFirstChildlessDescendantOfFirstChildren());
    // «<p><textarea>x</textarea>y</p>z»: a FORM (or FIELDSET) made up for a
    // form control would never be closed and would swallow the rest of the
    // page. Inside BODY the control stays where it stands; before any BODY
    // only the BODY and what it needs are made for it.
    auto isFormLevel = [](const HTMLElementNode *e) {
        return e->elementKind() == EHTMLElement_FORM || e->elementKind() == EHTMLElement_FIELDSET;
    };
    if (isFormLevel(innermost)) {
        if (mPath.nearest(EHTMLElement_BODY) >= 0)
            return true;
        while (isFormLevel(innermost) && innermost->parentElement())
            innermost = innermost->parentElement();
        innermost->removeAllChildren();
    }
    for (HTMLElementNode *level = innermost; level; level = level->parentElement()) {
        const int ancestor = mPath.nearest(level->elementKind());
        bool counts = ancestor >= 0;
        if (counts && hasRuleFlag(level, kHTMLRuleParentMustBeCurrent) && ancestor != mPath.currentIndex())
            counts = false;
        if (counts) {
            if (level != innermost) {
                auto *moved = static_cast<HTMLElementNode *>(level->firstChild());
                moved->becomeLastChildOfNode(mPath.at(ancestor));
                mPath.popTo(ancestor);
                pushChain(moved, innermost);
            }
            return true;
        }
        if (hasRuleFlag(level, kHTMLRuleBarrier))
            return false;
    }
    return false;
}

void HTMLParser::parseHTTPEquiv(const QString &content)
{
    if (content.size() <= 18)
        return;
    HTMLScanner scanner(content.toLatin1());
    if (!scanner.hasStringAtScanLocation("text/html;"))
        return;
    scanner.skipCharacters(10);
    scanner.skipTagInternalWhitespace();
    if (!scanner.hasStringAtScanLocation("charset"))
        return;
    scanner.skipCharacters(7);
    scanner.skipTagInternalWhitespace();
    if (scanner.peekCharacter() != '=')
        return;
    scanner.skipCharacter();
    scanner.skipTagInternalWhitespace();
    const qsizetype nameStart = scanner.scanLocation();
    while (!scanner.isAtEnd() && scanner.peekCharacter() >= '!' && scanner.peekCharacter() <= '~')
        scanner.skipCharacter();
    const qsizetype nameEnd = scanner.scanLocation();
    if (nameEnd > nameStart)
        mPseudoRoot->addStringEncodingForIANACharSet(content.mid(nameStart, nameEnd - nameStart));
}

// ---------------------------------------------------------------------------
// End tags and residual style

void HTMLParser::pushChain(HTMLElementNode *outermost, HTMLElementNode *innermost)
{
    for (HTMLElementNode *e = outermost; e; e = e->firstChildElement()) {
        mPath.push(e);
        if (e == innermost)
            break;
    }
}

bool HTMLParser::closeElement(qint32 kind, HTMLRange rangeOfEndTag)
{
    const int targetIndex = mPath.nearest(kind);
    if (targetIndex <= 0)
        return false;   // «</i>» with no I open changes nothing
    HTMLElementNode *target = mPath.at(targetIndex);
    const int highest = mPath.maxPriorityBelow(targetIndex);

    const SHTMLElementInfo *info = target->elementInfo();
    if (info->closePriority < highest) {
        // A stronger element is open inside: «<b><p>x</b>y».
        if (!info->hasFlag(kHTMLRuleResidualStyle) || !handleResidualStyleCloseTagAcrossBlockUpToElement(target))
            return false;
        target->setEndTagRange(rangeOfEndTag);
        return true;
    }
    if (info->hasFlag(kHTMLRuleResidualStyle) || info->hasFlag(kHTMLRuleBlock)) {
        // «<b><i>x</b>y»: y goes on in a copy of I after B.
        HTMLElementNode *bottom = nullptr;
        MQTreeNodeRef<HTMLElementNode> copies = newResidualStyleTreeFromDescendant(currentElement(), target, &bottom);
        if (copies) {
            target->setEndTagRange(rangeOfEndTag);
            target->insertSibling(copies.get());
            mPath.popTo(targetIndex - 1);
            pushChain(copies.get(), bottom);
            return true;
        }
    }
    target->setEndTagRange(rangeOfEndTag);
    mPath.popTo(targetIndex - 1);
    return true;
}

MQTreeNodeRef<HTMLElementNode> HTMLParser::newResidualStyleTreeFromDescendant(HTMLElementNode *descendant,
                                                                              HTMLElementNode *ancestor,
                                                                              HTMLElementNode **bottomOfTree)
{
    *bottomOfTree = nullptr;
    MQTreeNodeRef<HTMLElementNode> outermost;
    int copies = 0;
    for (HTMLElementNode *e = descendant; e && e != ancestor; e = e->parentElement()) {
        if (!hasRuleFlag(e, kHTMLRuleResidualStyle))
            continue;
        // «<div>» + «<b><i>» n times, then «<div></div>» m times would
        // otherwise re-open all 2n styles m times over; the innermost ones
        // carry on, up to a bound.
        if (++copies > kMaxResidualStyleCopies)
            break;
        MQTreeNodeRef<HTMLElementNode> copy = HTMLElementNode::initWithElementInfo(e->elementInfo(), e->attributes());
        if (!copy) {
            *bottomOfTree = nullptr;
            return {};
        }
        if (!outermost)
            *bottomOfTree = copy.get();
        else
            copy->appendChild(outermost.get());
        outermost = copy;
    }
    return outermost;
}

bool HTMLParser::handleResidualStyleCloseTagAcrossBlockUpToElement(HTMLElementNode *target)
{
    const int targetIndex = mPath.nearest(target->elementKind());
    bool another = false;
    const int blockIndex = mPath.deepestAbovePriority(targetIndex, target->elementInfo()->closePriority, &another);
    if (blockIndex < 0 || another)
        return false;   // no stronger element between, or two of them
    HTMLElementNode *block = mPath.at(blockIndex);
    if (!(hasRuleFlag(block, kHTMLRuleResidualStyle) || hasRuleFlag(block, kHTMLRuleBlock)))
        return false;   // a table part, a form or an object between: the end tag is ignored

    // The block's content is wrapped in the target's style.
    MQTreeNodeRef<HTMLElementNode> wrapper =
        HTMLElementNode::initWithElementInfo(target->elementInfo(), target->attributes());
    block->moveAllChildrenToNode(wrapper.get());
    block->appendChild(wrapper.get());

    // The styles open inside the block go on after the end tag, without the
    // target. With none to carry on, what follows goes into the block itself,
    // not into the wrapped copy of the closed element.
    MQTreeNodeRef<HTMLElementNode> inner;
    HTMLElementNode *innerBottom = nullptr;
    if (currentElement() != block) {
        inner = newResidualStyleTreeFromDescendant(currentElement(), wrapper.get(), &innerBottom);
        if (inner)
            wrapper->insertSibling(inner.get());
    }

    HTMLElementNode *outerBottom = nullptr;
    MQTreeNodeRef<HTMLElementNode> outer = newResidualStyleTreeFromDescendant(block, target, &outerBottom);
    if (!outer) {
        block->moveAfterSibling(target);
    } else {
        block->becomeFirstChildOfNode(outerBottom);
        target->insertSibling(outer.get());
    }

    // The open elements are now those above the target, the copies around
    // the block, the block, and the copies inside it.
    mPath.popTo(targetIndex - 1);
    if (outer)
        pushChain(outer.get(), outerBottom);
    mPath.push(block);
    if (inner)
        pushChain(inner.get(), innerBottom);
    return true;
}

// ---------------------------------------------------------------------------
// Repair passes

void HTMLParser::postProcess()
{
    fixMainAncestors();
    fixPlingsAtRoot();
    fixMisplacedEntitiesInTables();
    setAllElementsOwningDocumentTree();
}

void HTMLParser::fixTextEntitiesInElement(HTMLElementNode *element)
{
    const qint32 kind = element->elementKind();
    if (kind != EHTMLElement_HTML && kind != EHTMLElement_HEAD && kind != EHTMLElement_PseudoRoot)
        return;
    HTMLTreeNode *child = element->firstChildNode();
    while (child) {
        HTMLTreeNode *next = child->nextSiblingNode();
        if (child->entityKind() == EHTMLEntity_Text) {
            MQTreeNodeRef<HTMLElementNode> body = HTMLElementNode::initWithElementKind(EHTMLElement_BODY);
            MQTreeNodeRef<HTMLElementNode> wrapper = body;
            if (kind == EHTMLElement_PseudoRoot) {
                wrapper = HTMLElementNode::initWithElementKind(EHTMLElement_HTML);
                wrapper->appendChild(body.get());
            }
            child->becomeLastChildOfNode(body.get());
            if (kind == EHTMLElement_HEAD && element->parent())
                element->insertOlderSibling(wrapper.get());
            else if (next)
                next->insertOlderSibling(wrapper.get());
            else
                element->appendChild(wrapper.get());
        }
        child = next;
    }
}

void HTMLParser::fixMainAncestors()
{
    HTMLDocumentTree *tree = mPseudoRoot.get();
    fixTextEntitiesInElement(tree);
    for (HTMLElementNode *html = tree->firstChildElementOfKind(EHTMLElement_HTML); html;
         html = html->nextSiblingElementOfKind(EHTMLElement_HTML)) {
        fixTextEntitiesInElement(html);
        for (HTMLElementNode *head = html->firstChildElementOfKind(EHTMLElement_HEAD); head;
             head = head->nextSiblingElementOfKind(EHTMLElement_HEAD))
            fixTextEntitiesInElement(head);
    }
    HTMLElementNode *html = tree->mergeAllChildElementsOfKind(EHTMLElement_HTML);
    if (!html)
        return;
    HTMLElementNode *head = html->mergeAllChildElementsOfKind(EHTMLElement_HEAD);
    HTMLElementNode *body = html->mergeAllChildElementsOfKind(EHTMLElement_BODY);
    HTMLElementNode *frameset = html->mergeAllChildElementsOfKind(EHTMLElement_FRAMESET);
    if (!head)
        return;
    const quint32 headIndex = html->indexOfChild(head);
    const quint32 bodyIndex = html->indexOfChild(body);
    const quint32 framesetIndex = html->indexOfChild(frameset);
    const quint32 first = qMin(bodyIndex, framesetIndex);
    if (first != MQTreeNode::kNotFound && first < headIndex)
        head->moveBeforeSibling(bodyIndex < framesetIndex ? body : frameset);
}

void HTMLParser::fixPlingsAtRoot()
{
    HTMLDocumentTree *tree = mPseudoRoot.get();
    auto *first = static_cast<HTMLPlingNode *>(tree->firstChildPling());
    if (!first)
        return;
    if (tree->firstChild() != first)
        first->becomeFirstChildOfNode(tree);
    HTMLPlingNode *previous = first;
    while (HTMLPlingNode *next = previous->nextSiblingPling()) {
        if (previous->nextSibling() != next)
            next->moveAfterSibling(previous);
        previous = next;
    }
}

void HTMLParser::moveEntity(HTMLTreeNode *node, HTMLElementNode *table, QList<MQTreeNodeRef<HTMLTreeNode>> *moved)
{
    node->moveBeforeSibling(table);
    moved->append(MQTreeNodeRef<HTMLTreeNode>(node));
}

void HTMLParser::fixMisplacedEntitiesInTable(HTMLElementNode *table, QList<MQTreeNodeRef<HTMLTreeNode>> *moved)
{
    HTMLTreeNode *lastCaption = nullptr;
    auto captionRule = [&](HTMLTreeNode *caption) {
        if (!lastCaption)
            caption->becomeFirstChildOfNode(table);
        else if (caption != lastCaption)
            caption->moveAfterSibling(lastCaption);
        lastCaption = caption;
    };
    auto isRowGroup = [](qint32 kind) {
        return kind == EHTMLElement_THEAD || kind == EHTMLElement_TBODY || kind == EHTMLElement_TFOOT;
    };

    HTMLTreeNode *child = table->firstChildNode();
    while (child) {
        HTMLTreeNode *next = child->nextSiblingNode();
        const qint32 entity = child->entityKind();
        if (entity == EHTMLEntity_Text) {
            moveEntity(child, table, moved);
        } else if (entity == EHTMLEntity_StartTag) {
            auto *element = static_cast<HTMLElementNode *>(child);
            const qint32 kind = element->elementKind();
            if (isRowGroup(kind)) {
                HTMLTreeNode *member = element->firstChildNode();
                while (member) {
                    HTMLTreeNode *memberNext = member->nextSiblingNode();
                    const qint32 memberEntity = member->entityKind();
                    if (memberEntity == EHTMLEntity_Text) {
                        moveEntity(member, table, moved);
                    } else if (memberEntity == EHTMLEntity_StartTag) {
                        const qint32 memberKind = member->elementKind();
                        if (memberKind == EHTMLElement_CAPTION) {
                            captionRule(member);
                        } else if (memberKind == EHTMLElement_TR) {
                            HTMLTreeNode *cell = member->firstChildNode();
                            while (cell) {
                                HTMLTreeNode *cellNext = cell->nextSiblingNode();
                                const qint32 cellKind = cell->elementKind();
                                if (cellKind == EHTMLElement_CAPTION)
                                    captionRule(cell);
                                else if (cellKind != EHTMLElement_TD && cellKind != EHTMLElement_TH)
                                    moveEntity(cell, table, moved);
                                cell = cellNext;
                            }
                        } else {
                            moveEntity(member, table, moved);
                        }
                    }
                    member = memberNext;
                }
            } else if (kind == EHTMLElement_CAPTION) {
                captionRule(element);
            } else if (kind == EHTMLElement_FORM) {
                // «<table><form><input></form>...»: the FORM stays, emptied; its
                // content follows it and is handled in turn.
                while (HTMLTreeNode *last = element->lastChildNode())
                    last->moveAfterSibling(element);
                next = element->nextSiblingNode();
            } else {
                // Row groups inside a stray element stay in the table; the
                // element itself goes before it.
                for (HTMLTreeNode *inner = element->lastChildNode(); inner;) {
                    HTMLTreeNode *previous = inner->previousSiblingNode();
                    if (isRowGroup(inner->elementKind()))
                        inner->moveAfterSibling(element);
                    inner = previous;
                }
                next = element->nextSiblingNode();
                moveEntity(element, table, moved);
            }
        }
        child = next;
    }
}

void HTMLParser::fixMisplacedEntitiesInTables()
{
    HTMLElementNode *body = mPseudoRoot->findBODYElementCreatingIfNeeded(false);
    if (!body)
        return;
    // Every TABLE below BODY is fixed; ancestors before descendants. What a
    // fix moves out of a table (tables among it) is walked in turn, so the
    // whole pass is a walk with a list of subtrees still to visit instead of
    // a recursion as deep as the page nests tables.
    std::vector<MQTreeNodeRef<HTMLTreeNode>> roots;
    roots.push_back(MQTreeNodeRef<HTMLTreeNode>(body));
    QList<MQTreeNodeRef<HTMLTreeNode>> moved;
    while (!roots.empty()) {
        MQTreeNodeRef<HTMLTreeNode> root = roots.back();
        roots.pop_back();
        for (MQTreeNode *n = root.get(); n; n = n->nextDepthFirstNodeWithRoot(root.get())) {
            auto *node = static_cast<HTMLTreeNode *>(n);
            if (node->entityKind() != EHTMLEntity_StartTag || node->elementKind() != EHTMLElement_TABLE)
                continue;
            moved.clear();
            fixMisplacedEntitiesInTable(static_cast<HTMLElementNode *>(node), &moved);
            for (qsizetype i = moved.size() - 1; i >= 0; --i) {
                if (moved.at(i)->firstChild() || moved.at(i)->elementKind() == EHTMLElement_TABLE)
                    roots.push_back(moved.at(i));
            }
        }
    }
}

void HTMLParser::setAllElementsOwningDocumentTree()
{
    HTMLDocumentTree *tree = mPseudoRoot.get();
    if (mArena->documentTree() != tree) {
        for (MQTreeNode *n = tree->nextDepthFirstNodeWithRoot(tree); n; n = n->nextDepthFirstNodeWithRoot(tree))
            static_cast<HTMLTreeNode *>(n)->setOwningDocumentTree(tree);
        return;
    }
    // Every node below the tree, in document order, walked over the links.
    MQTreeNode *n = tree->firstChild();
    while (n) {
        static_cast<HTMLTreeNode *>(n)->setOwningDocumentTreeOfArena(tree, mArena);
        if (MQTreeNode *child = n->firstChild()) {
            n = child;
            continue;
        }
        while (n != tree && !n->nextSibling())
            n = n->parent();
        n = n == tree ? nullptr : n->nextSibling();
    }
}

// ---------------------------------------------------------------------------
// Content test

bool HTMLParser::dataIsProbablyHTML(const QByteArray &data)
{
    if (data.isEmpty())
        return false;
    HTMLScanner scanner(data);
    while (!scanner.isAtEnd()) {
        const qsizetype pass = scanner.scanLocation();
        qint32 kind = scanner.peekEntity();
        if (kind == EHTMLEntity_Text) {
            qsizetype textEnd = 0;
            scanner.scanUpToNextTagRange(&kind, &textEnd);
        }
        switch (kind) {
        case EHTMLEntity_Comment:
            scanner.scanCommentIntoString(nullptr);
            break;
        case EHTMLEntity_Declaration:
            scanner.scanPlingTagContentsIntoString(nullptr);
            break;
        case EHTMLEntity_StartTag:
        case EHTMLEntity_EndTag: {
            qint32 elementKind = 0;
            char first = 0;
            bool endTag = false;
            if (scanner.scanElementTag(&elementKind, &first, nullptr, &endTag) && elementKind != 0) {
                if (!endTag)
                    return true;
                if (ElementInfoForElement(elementKind)->startTagClass == kStartTagOptional)
                    return true;
            }
            break;
        }
        default:
            break;
        }
        if (scanner.scanLocation() == pass)
            break;
    }
    return false;
}
