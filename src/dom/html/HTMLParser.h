#pragma once

// Turns the bytes of one page into the flat entity list (every tag, text run,
// comment and declaration in source order, with its byte range) and a
// repaired document tree. Lazy: nothing is parsed until one of the two is
// asked for, and each is built once. Parsing never fails.

#include "dom/html/HTMLDocumentTree.h"
#include "dom/html/HTMLFlatEntityList.h"
#include "dom/html/HTMLOpenElementPath.h"
#include "dom/html/nodes/HTMLElementNode.h"

#include <QByteArray>

#include <memory>

class HTMLScanner;

class HTMLParser
{
public:
    explicit HTMLParser(const QByteArray &data);
    ~HTMLParser();
    HTMLParser(const HTMLParser &) = delete;
    HTMLParser &operator=(const HTMLParser &) = delete;

    const QByteArray &data() const { return mData; }
    // The page's entities in source order; its nodes are the document
    // tree's own once the tree is built.
    const HTMLFlatEntityList *flatEntityTree();
    HTMLDocumentTree *documentTree();
    HTMLDocumentTree *parse() { return documentTree(); }
    // True until a DOCTYPE says otherwise; final once the flat list is parsed.
    bool quirksMode() const { return mQuirksMode; }
    void setQuirksMode(bool quirksMode) { mQuirksMode = quirksMode; }

    // Whether the bytes look like HTML: a known start tag, or the end tag of
    // an element whose start tag is optional.
    static bool dataIsProbablyHTML(const QByteArray &data);

private:
    // The flat entity list.
    void parseFlatEntityTree();
    void dealWithSpecialHandlingElement(HTMLElementNode *element);
    void dealWithRawTextScanToEndTagElement(HTMLElementNode *element);
    void dealWithRawTextCommentScanToEndTagElement(HTMLElementNode *element);
    bool parseDOCTYPE(QByteArrayView contents);
    // Whether the tag between the offsets ends with «/>».
    bool tagIsSelfClosing(qsizetype start, qsizetype end) const;

    // Tree building.
    void flatEntityTreeToDocumentTree();
    void addEntity(HTMLTreeNode *node);
    bool prepareToAddElement(HTMLElementNode *element);
    bool elementBelongsInHEAD(HTMLElementNode *element) const;
    void addOutOfPlaceChildToHEADElement(HTMLElementNode *element);
    void parseHTTPEquiv(const QString &content);
    MQTreeNodeRef<HTMLElementNode> treeOfMinimalAncestorsForElementInfo(const SHTMLElementInfo *info);
    MQTreeNodeRef<HTMLElementNode> treeOfMinimalAncestorsForElement(HTMLElementNode *element);
    bool createNecessaryAncestorsForElement(HTMLElementNode *element);

    // End tags and residual style.
    bool closeElement(qint32 kind, HTMLRange rangeOfEndTag);
    MQTreeNodeRef<HTMLElementNode> newResidualStyleTreeFromDescendant(HTMLElementNode *descendant,
                                                                      HTMLElementNode *ancestor,
                                                                      HTMLElementNode **bottomOfTree);
    bool handleResidualStyleCloseTagAcrossBlockUpToElement(HTMLElementNode *element);

    // Repair passes.
    void postProcess();
    void fixTextEntitiesInElement(HTMLElementNode *element);
    void fixMainAncestors();
    void fixPlingsAtRoot();
    void fixMisplacedEntitiesInTables();
    void fixMisplacedEntitiesInTable(HTMLElementNode *table, QList<MQTreeNodeRef<HTMLTreeNode>> *moved);
    void moveEntity(HTMLTreeNode *node, HTMLElementNode *table, QList<MQTreeNodeRef<HTMLTreeNode>> *moved);
    void setAllElementsOwningDocumentTree();

    HTMLElementNode *currentElement() const { return mPath.current(); }
    void pushChain(HTMLElementNode *outermost, HTMLElementNode *innermost);

    QByteArray mData;
    HTMLNodeArena *mArena;   // one reference; every node holds another
    std::unique_ptr<HTMLScanner> mScanner;
    MQTreeNodeRef<HTMLDocumentTree> mPseudoRoot;
    // The current element (the element into which the next node goes) and
    // its ancestors, while the document tree is built.
    HTMLOpenElementPath mPath;
    std::unique_ptr<HTMLFlatEntityList> mFlatEntityTree;
    bool mQuirksMode = true;
};
