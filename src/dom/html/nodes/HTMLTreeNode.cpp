#include "dom/html/nodes/HTMLTreeNode.h"

void HTMLTreeNode::setOwningDocumentTree(HTMLDocumentTree *tree)
{
    if (!tree || (mSubclassFlags & kOwnedByTree))
        return;
    HTMLNodeArena *arena = HTMLNodeArena::arenaOfNodeMakingOne(this);
    if (!arena->documentTree())
        arena->setDocumentTree(tree);
    // A node made in one parse and put into another parse's tree keeps no
    // owner: its arena names the tree of its own parse.
    if (arena->documentTree() == tree)
        mSubclassFlags |= kOwnedByTree;
}

HTMLTreeNode *HTMLTreeNode::firstChildEntityOfKind(qint32 entity) const
{
    if (entity == EHTMLEntity_None)
        return nullptr;
    if (entity == EHTMLEntity_StartTag) {
        for (HTMLTreeNode *node = firstChildNode(); node; node = node->nextSiblingNode()) {
            if (node->isElement())
                return node;
        }
        return nullptr;
    }
    for (HTMLTreeNode *node = firstChildNode(); node; node = node->nextSiblingNode()) {
        if (node->entityKind() == entity)
            return node;
    }
    return nullptr;
}

HTMLTreeNode *HTMLTreeNode::nextSiblingEntityOfKind(qint32 entity) const
{
    if (entity == EHTMLEntity_None)
        return nullptr;
    if (entity == EHTMLEntity_StartTag) {
        for (HTMLTreeNode *node = nextSiblingNode(); node; node = node->nextSiblingNode()) {
            if (node->isElement())
                return node;
        }
        return nullptr;
    }
    for (HTMLTreeNode *node = nextSiblingNode(); node; node = node->nextSiblingNode()) {
        if (node->entityKind() == entity)
            return node;
    }
    return nullptr;
}

HTMLTreeNode *HTMLTreeNode::lastChildEntityOfKind(qint32 entity) const
{
    if (entity == EHTMLEntity_None)
        return nullptr;
    if (entity == EHTMLEntity_StartTag) {
        for (HTMLTreeNode *node = lastChildNode(); node; node = node->previousSiblingNode()) {
            if (node->isElement())
                return node;
        }
        return nullptr;
    }
    for (HTMLTreeNode *node = lastChildNode(); node; node = node->previousSiblingNode()) {
        if (node->entityKind() == entity)
            return node;
    }
    return nullptr;
}

HTMLTreeNode *HTMLTreeNode::previousSiblingEntityOfKind(qint32 entity) const
{
    if (entity == EHTMLEntity_None)
        return nullptr;
    if (entity == EHTMLEntity_StartTag) {
        for (HTMLTreeNode *node = previousSiblingNode(); node; node = node->previousSiblingNode()) {
            if (node->isElement())
                return node;
        }
        return nullptr;
    }
    for (HTMLTreeNode *node = previousSiblingNode(); node; node = node->previousSiblingNode()) {
        if (node->entityKind() == entity)
            return node;
    }
    return nullptr;
}

void HTMLTreeNode::appendHTMLStringToString(QString &out) const
{
    const HTMLTreeNode *node = this;
    node->appendOpeningHTML(out);
    while (true) {
        if (node->firstChild()) {
            node = node->firstChildNode();
            node->appendOpeningHTML(out);
            continue;
        }
        node->appendClosingHTML(out);
        while (node != this && !node->nextSibling()) {
            node = node->parentNode();
            node->appendClosingHTML(out);
        }
        if (node == this)
            return;
        node = node->nextSiblingNode();
        node->appendOpeningHTML(out);
    }
}

QString HTMLTreeNode::htmlString() const
{
    QString text;
    appendHTMLStringToString(text);
    return text;
}

QByteArray HTMLTreeNode::htmlData() const
{
    const QString text = htmlString();
    QByteArray bytes;
    bytes.resize(text.size());
    char *out = bytes.data();
    for (QChar c : text) {
        if (c.unicode() > 255)
            return QByteArray();
        *out++ = char(c.unicode());
    }
    return bytes;
}

QString HTMLTreeNode::nodeDescription() const
{
    return QStringLiteral("HTMLTreeNode");
}
