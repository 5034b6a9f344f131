/*
 * Ties nodes to their document tree, searches siblings by entity kind and writes a subtree back as
 * HTML. The four searches share one loop and differ in starting node and direction. Writing
 * follows the node links and leaves each node's own markup to the virtual appendOpeningHTML and
 * appendClosingHTML.
 */
#include "dom/html/nodes/HTMLTreeNode.h"

void HTMLTreeNode::setOwningDocumentTree(HTMLDocumentTree *tree)
{
    if (!tree || (mSubclassFlags & kOwnedByTree))
        return;
    HTMLNodeArena *arena = HTMLNodeArena::arenaOfNodeMakingOne(this);
    // The first tree given to any node of the arena holds for the whole arena; a later, different
    // tree does not replace it.
    if (!arena->documentTree())
        arena->setDocumentTree(tree);
    // A node made in one parse and put into another parse's tree keeps no
    // owner: its arena names the tree of its own parse.
    if (arena->documentTree() == tree)
        mSubclassFlags |= kOwnedByTree;
}

namespace {

// `node` or the first node after it along `next` of the entity kind; none
// for EHTMLEntity_None. Elements are told by their flag, without the
// virtual call.
template <class Next>
HTMLTreeNode *firstOfEntityKind(HTMLTreeNode *node, qint32 entity, Next next)
{
    if (entity == EHTMLEntity_None)
        return nullptr;
    const bool element = entity == EHTMLEntity_StartTag;
    for (; node; node = next(node)) {
        if (element ? node->isElement() : node->entityKind() == entity)
            return node;
    }
    return nullptr;
}

HTMLTreeNode *nextOf(HTMLTreeNode *node)
{
    return node->nextSiblingNode();
}

HTMLTreeNode *previousOf(HTMLTreeNode *node)
{
    return node->previousSiblingNode();
}

} // namespace

HTMLTreeNode *HTMLTreeNode::firstChildEntityOfKind(qint32 entity) const
{
    return firstOfEntityKind(firstChildNode(), entity, nextOf);
}

HTMLTreeNode *HTMLTreeNode::nextSiblingEntityOfKind(qint32 entity) const
{
    return firstOfEntityKind(nextSiblingNode(), entity, nextOf);
}

HTMLTreeNode *HTMLTreeNode::lastChildEntityOfKind(qint32 entity) const
{
    return firstOfEntityKind(lastChildNode(), entity, previousOf);
}

HTMLTreeNode *HTMLTreeNode::previousSiblingEntityOfKind(qint32 entity) const
{
    return firstOfEntityKind(previousSiblingNode(), entity, previousOf);
}

void HTMLTreeNode::appendHTMLStringToString(QString &out) const
{
    const HTMLTreeNode *node = this;
    node->appendOpeningHTML(out);
    // Walks depth first without recursion, so deep nesting uses no call stack. A DIV holding a
    // text and an empty B opens DIV, opens and closes the text, then B, and closes DIV last.
    while (true) {
        if (node->firstChild()) {
            node = node->firstChildNode();
            node->appendOpeningHTML(out);
            continue;
        }
        node->appendClosingHTML(out);
        // Climbs while there is no next sibling, closing each parent on the way; stopping at this
        // keeps the start node's own siblings out.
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
        // Each character must fit one byte, so a single one above 255 makes the whole result null
        // instead of cutting it short.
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
