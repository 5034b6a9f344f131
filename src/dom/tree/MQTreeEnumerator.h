#pragma once

// Walks a subtree, root first, depth-first (pre-order) or breadth-first; holds
// a reference to the root until the walk ends.

#include "dom/tree/MQTreeNode.h"

class MQTreeEnumerator
{
public:
    MQTreeEnumerator(MQTreeNode *root, qint32 traversal);

    // The next node, or null at the end (and from then on).
    MQTreeNode *nextObject();

private:
    MQTreeNodeRef<MQTreeNode> mStartNode;
    MQTreeNode *mCurNode = nullptr;
    bool mAwaitingFirstUse = true;
    qint32 mTraversal = MQTreeNode::DepthFirst;
};
