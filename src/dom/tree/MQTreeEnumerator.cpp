/*
 * Hands out one node per call, stepping on from the node returned last through its links, so that
 * node must stay alive and in place until the next call.
 */
#include "dom/tree/MQTreeEnumerator.h"

MQTreeEnumerator::MQTreeEnumerator(MQTreeNode *root, qint32 traversal)
    : mStartNode(root), mTraversal(traversal)
{
}

MQTreeNode *MQTreeEnumerator::nextObject()
{
    if (mAwaitingFirstUse) {
        mAwaitingFirstUse = false;
        mCurNode = mStartNode.get();
        return mCurNode;
    }
    if (!mCurNode)
        return nullptr;
    switch (mTraversal) {
    case MQTreeNode::DepthFirst:
        mCurNode = mCurNode->nextDepthFirstNodeWithRoot(mStartNode.get());
        break;
    case MQTreeNode::BreadthFirst:
        mCurNode = mCurNode->nextBreadthFirstNodeWithRoot(mStartNode.get());
        break;
    // An unknown code gives the root alone.
    default:
        mCurNode = nullptr;
        break;
    }
    if (!mCurNode)
        mStartNode.reset();
    return mCurNode;
}
