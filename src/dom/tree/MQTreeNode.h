#pragma once

// An ordered tree node that knows its parent, its first and last child and its
// two neighbours; no index and no child array, every operation is a short walk
// over the links. The last child is kept as the first child's previous
// sibling (the backward links of a family close into a ring), which saves a
// link in every node: a page has about sixty thousand nodes per megabyte. A
// parent holds one reference to each child; a node is freed when its last
// reference goes, and freeing a subtree never recurses, however deep the
// subtree is.

#include "dom/tree/MQTreeNodeRef.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class MQTreeEnumerator;

class MQTreeNode
{
public:
    // Traversal codes of the enumerator.
    enum ETraversal : qint32 { DepthFirst = 0, BreadthFirst = 1 };
    static constexpr quint32 kNotFound = 2147483647u;

    MQTreeNode() = default;
    explicit MQTreeNode(const QVariant &context);
    MQTreeNode(const MQTreeNode &) = delete;
    MQTreeNode &operator=(const MQTreeNode &) = delete;
    virtual ~MQTreeNode();

    // References.
    void retain() const { ++mRefCount; }
    // Most releases leave the node alive (a parent or the flat list still
    // holds it): that case is a decrement at the caller.
    void release() const
    {
        if (--mRefCount == 0)
            destroy(const_cast<MQTreeNode *>(this));
    }
    quint32 retainCount() const { return mRefCount; }

    // The context: an arbitrary value owned by the node (invalid for none).
    QVariant context() const;
    void setContext(const QVariant &context);

    // Navigation.
    MQTreeNode *parent() const { return mParent; }
    MQTreeNode *firstChild() const { return mFirstChild; }
    MQTreeNode *lastChild() const { return mFirstChild ? mFirstChild->mPreviousSibling : nullptr; }
    MQTreeNode *nextSibling() const { return mNextSibling; }
    MQTreeNode *previousSibling() const
    {
        return mParent && mParent->mFirstChild == this ? nullptr : mPreviousSibling;
    }
    bool isLeaf() const { return mFirstChild == nullptr; }
    quint32 childCount() const;
    MQTreeNode *childAtIndex(quint32 index) const;
    quint32 indexOfChild(const MQTreeNode *node) const;   // kNotFound when it is not a child
    QList<MQTreeNodeRef<MQTreeNode>> children() const;     // empty when there are none
    MQTreeNode *findRoot() const;
    quint32 nestingLevel() const;
    MQTreeNode *findFirstChildlessDescendantOfFirstChildren() const;

    // Changing the tree; each does nothing for a null node. A node that is
    // still attached somewhere is detached before it is inserted.
    void prependChild(MQTreeNode *node);
    void appendChild(MQTreeNode *node);
    void insertSibling(MQTreeNode *node);        // directly after this node
    void insertOlderSibling(MQTreeNode *node);   // directly before this node
    void remove();
    void removeAllChildren();
    void moveAllChildrenToNode(MQTreeNode *node);
    void moveBeforeSibling(MQTreeNode *node);
    void moveAfterSibling(MQTreeNode *node);
    void becomeFirstChildOfNode(MQTreeNode *node);
    void becomeLastChildOfNode(MQTreeNode *node);

    // Walking; each step stays inside the subtree of root and gives null at its end.
    MQTreeNode *nextDepthFirstNodeWithRoot(const MQTreeNode *root) const;
    MQTreeNode *previousDepthFirstNodeWithRoot(const MQTreeNode *root) const;
    MQTreeNode *nextSiblingOrSiblingOfAncestorWithRoot(const MQTreeNode *root) const;
    MQTreeNode *nextBreadthFirstNodeWithRoot(const MQTreeNode *root) const;
    std::unique_ptr<MQTreeEnumerator> nodeEnumeratorWithTraversal(qint32 traversal);
    std::unique_ptr<MQTreeEnumerator> depthFirstNodeEnumerator();
    std::unique_ptr<MQTreeEnumerator> breadthFirstNodeEnumerator();

    // Checking and describing.
    qint32 findConsistencyFaults() const;
    qint32 nestedFindConsistencyFaults() const;
    virtual QString nodeDescription() const;
    virtual QString closingDescription() const;   // null for none
    virtual QString description() const;
    QString nestedDescription() const { return nestedDescriptionAtLevel(0); }
    QString nestedDescriptionAtLevel(quint32 level) const;
    QString stringForT3LoggingWithParam(const QVariant &ignored) const;

private:
    // Frees a node whose last reference went; one freed while another is
    // being freed (a child of it) waits its turn in a list linked through
    // its own next-sibling link, which a freed node no longer needs.
    static void destroy(MQTreeNode *node);
    void linkAsLastChildOf(MQTreeNode *parent);
    void detachIfAttached();

    MQTreeNode *mParent = nullptr;
    MQTreeNode *mFirstChild = nullptr;
    // The previous sibling; for a first child, the last child of its parent.
    MQTreeNode *mPreviousSibling = nullptr;
    MQTreeNode *mNextSibling = nullptr;
    mutable quint32 mRefCount = 0;
    // Few nodes have a context, so contexts live in a side table and the
    // node keeps only this mark.
    bool mHasContext = false;

protected:
    // Bits that a subclass may use for itself (the HTML nodes keep their
    // element kind and marks here), filling what would be padding.
    quint8 mSubclassFlags = 0;
    quint16 mSubclassBits = 0;
};
