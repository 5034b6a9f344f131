#pragma once

// The base of every node of a parsed page: its byte range in the page data and
// the document tree it belongs to.

#include "dom/html/HTMLElementInfo.h"
#include "dom/html/HTMLRange.h"
#include "dom/html/nodes/HTMLNodeArena.h"
#include "dom/tree/MQTreeNode.h"

#include <QByteArray>

class HTMLDocumentTree;

class HTMLTreeNode : public MQTreeNode
{
public:
    HTMLTreeNode() = default;

    HTMLRange range() const { return mRange; }
    void setRange(quint32 location, quint32 length) { mRange = {location, length}; }
    void setRange(HTMLRange range) { mRange = range; }
    bool hasRange() const { return mRange.length != 0 && mRange.location != HTMLRange::kNotFound; }

    virtual qint32 entityKind() const { return EHTMLEntity_None; }
    virtual qint32 elementKind() const { return EHTMLElement_Unknown; }
    // Whether entityKind() is EHTMLEntity_StartTag, without the virtual call:
    // asked of every parent and sibling that a walk among elements passes.
    bool isElement() const { return mSubclassFlags & kIsElement; }

    HTMLDocumentTree *owningDocumentTree() const
    {
        return (mSubclassFlags & kOwnedByTree) ? HTMLNodeArena::arenaOfNode(this)->documentTree() : nullptr;
    }
    // Takes effect only while no owner is set: the first owner stays. The
    // nodes of one parse share their owner through their arena.
    void setOwningDocumentTree(HTMLDocumentTree *tree);
    // The same for a node of a parse whose arena's tree is `tree`: most of
    // its tree's nodes are the arena's own, told by their header alone.
    void setOwningDocumentTreeOfArena(HTMLDocumentTree *tree, const HTMLNodeArena *treeArena)
    {
        if (HTMLNodeArena::arenaOfNode(this) == treeArena)
            mSubclassFlags |= kOwnedByTree;
        else
            setOwningDocumentTree(tree);
    }

    // Typed navigation.
    HTMLTreeNode *parentNode() const { return static_cast<HTMLTreeNode *>(parent()); }
    HTMLTreeNode *firstChildNode() const { return static_cast<HTMLTreeNode *>(firstChild()); }
    HTMLTreeNode *lastChildNode() const { return static_cast<HTMLTreeNode *>(lastChild()); }
    HTMLTreeNode *nextSiblingNode() const { return static_cast<HTMLTreeNode *>(nextSibling()); }
    HTMLTreeNode *previousSiblingNode() const { return static_cast<HTMLTreeNode *>(previousSibling()); }

    // The first child, next sibling, last child or previous sibling of an
    // entity kind; null for kind 0 or no match.
    HTMLTreeNode *firstChildEntityOfKind(qint32 entity) const;
    HTMLTreeNode *nextSiblingEntityOfKind(qint32 entity) const;
    HTMLTreeNode *lastChildEntityOfKind(qint32 entity) const;
    HTMLTreeNode *previousSiblingEntityOfKind(qint32 entity) const;

    // Re-serialises the node and its subtree as HTML (walked without recursion).
    void appendHTMLStringToString(QString &out) const;
    QString htmlString() const;
    // The same text as bytes, one byte per character; null when a character is above 255.
    QByteArray htmlData() const;

    virtual QString descriptionForDOMInspector() const { return description(); }
    QString nodeDescription() const override;

    // Nodes made while a parser runs come from its arena.
    static void *operator new(std::size_t size) { return HTMLNodeArena::allocateNode(size); }
    static void operator delete(void *node) { HTMLNodeArena::freeNode(node); }

protected:
    // The node's own markup before and after its children.
    virtual void appendOpeningHTML(QString &) const {}
    virtual void appendClosingHTML(QString &) const {}

    // Marks of mSubclassFlags: the arena's document tree owns the node; the
    // node is an element (set by the element's constructor).
    static constexpr quint8 kOwnedByTree = 1;
    static constexpr quint8 kIsElement = 2;

private:
    HTMLRange mRange;
};
