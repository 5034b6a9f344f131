/*
 * Links, unlinks, walks and frees tree nodes, and stores their contexts beside the tree. A move
 * takes the node out with remove(), which gives up the old parent's reference, then links it in
 * with a new one, so the node has to be pinned in between. After a change under a parent, the
 * first child's mPreviousSibling must again be the last child, and the last child's mNextSibling
 * null. Counts and links are plain fields, so a tree is for one thread at a time; the context
 * table, shared by all trees, has a lock.
 */
#include "dom/tree/MQTreeNode.h"

#include "dom/tree/MQTreeEnumerator.h"

#include <QHash>
#include <QMutex>


namespace {

// Nodes whose last reference went while another node was being freed,
// linked through their next-sibling links (a node with no reference left is
// attached nowhere). Freeing a node releases its children; a child that goes
// with it is queued here instead of being freed inside its parent's
// destructor, so freeing a subtree of any depth takes constant stack.
thread_local bool tFreeing = false;
thread_local MQTreeNode *tPendingFrees = nullptr;

// The contexts of the nodes that have one.
struct ContextTable
{
    QMutex lock;
    // Keyed by node address, so an entry has to go before its node's memory does; the destructor
    // sees to that.
    QHash<const MQTreeNode *, QVariant> contexts;
};

ContextTable &contextTable()
{
    static ContextTable table;
    return table;
}

} // namespace

MQTreeNode::MQTreeNode(const QVariant &context)
{
    setContext(context);
}

MQTreeNode::~MQTreeNode()
{
    // Each child loses the reference this node held; one that is still held elsewhere lives on as
    // a root of its own.
    removeAllChildren();
    if (mHasContext)
        setContext(QVariant());
}

// For a chain A over B over C, the outermost call deletes A, whose destructor releases B and so
// queues it; the loop then deletes B, which queues C, and then C. The destructors run one after
// another instead of nesting.
void MQTreeNode::destroy(MQTreeNode *node)
{
    if (tFreeing) {
        node->mNextSibling = tPendingFrees;
        tPendingFrees = node;
        return;
    }
    tFreeing = true;
    delete node;
    while (MQTreeNode *next = tPendingFrees) {
        // Taken off the list before the delete, because the node's destructor may push its own
        // children onto the same list.
        tPendingFrees = next->mNextSibling;
        next->mNextSibling = nullptr;
        delete next;
    }
    tFreeing = false;
}

QVariant MQTreeNode::context() const
{
    // The mark answers for nodes without a context, so they never take the lock.
    if (!mHasContext)
        return QVariant();
    ContextTable &table = contextTable();
    QMutexLocker locker(&table.lock);
    return table.contexts.value(this);
}

void MQTreeNode::setContext(const QVariant &context)
{
    if (!context.isValid() && !mHasContext)
        return;
    QVariant old;   // given up outside the lock, after the new one is taken
    ContextTable &table = contextTable();
    QMutexLocker locker(&table.lock);
    if (mHasContext)
        old = table.contexts.take(this);
    mHasContext = context.isValid();
    if (mHasContext)
        table.contexts.insert(this, context);
    // QMutex is not recursive. Destroying the old value can run code that comes back to this
    // table, such as freeing another node with a context, and under the lock that would wait for
    // itself.
    locker.unlock();
}

quint32 MQTreeNode::childCount() const
{
    quint32 count = 0;
    for (MQTreeNode *child = mFirstChild; child; child = child->mNextSibling)
        ++count;
    return count;
}

// An index past the end gives null. Each call walks from the first child, so a loop over indexes
// takes quadratic time; following nextSibling() does not.
MQTreeNode *MQTreeNode::childAtIndex(quint32 index) const
{
    MQTreeNode *child = mFirstChild;
    while (child && index > 0) {
        child = child->mNextSibling;
        --index;
    }
    return child;
}

quint32 MQTreeNode::indexOfChild(const MQTreeNode *node) const
{
    // The parent link rules out a foreign node without walking the children.
    if (!node || node->mParent != this)
        return kNotFound;
    quint32 index = 0;
    for (MQTreeNode *child = mFirstChild; child; child = child->mNextSibling, ++index) {
        if (child == node)
            return index;
    }
    return kNotFound;
}

// The list holds a reference to each child, so the nodes in it survive changes made to the tree
// meanwhile.
QList<MQTreeNodeRef<MQTreeNode>> MQTreeNode::children() const
{
    QList<MQTreeNodeRef<MQTreeNode>> list;
    for (MQTreeNode *child = mFirstChild; child; child = child->mNextSibling)
        list.append(MQTreeNodeRef<MQTreeNode>(child));
    return list;
}

MQTreeNode *MQTreeNode::findRoot() const
{
    const MQTreeNode *node = this;
    while (node->mParent)
        node = node->mParent;
    return const_cast<MQTreeNode *>(node);
}

quint32 MQTreeNode::nestingLevel() const
{
    quint32 level = 0;
    for (const MQTreeNode *node = mParent; node; node = node->mParent)
        ++level;
    return level;
}

MQTreeNode *MQTreeNode::findFirstChildlessDescendantOfFirstChildren() const
{
    const MQTreeNode *node = this;
    while (node->mFirstChild)
        node = node->mFirstChild;
    return const_cast<MQTreeNode *>(node);
}

void MQTreeNode::detachIfAttached()
{
    if (mParent)
        remove();   // the caller holds a reference, so the node survives
}

// The caller must have detached the node and taken the new parent's reference. With children A and
// B, A's mPreviousSibling leads straight to B, so C is linked after B without a walk and A's
// mPreviousSibling becomes C. An only child points back to itself.
void MQTreeNode::linkAsLastChildOf(MQTreeNode *parent)
{
    mParent = parent;
    mNextSibling = nullptr;
    if (MQTreeNode *first = parent->mFirstChild) {
        MQTreeNode *last = first->mPreviousSibling;
        last->mNextSibling = this;
        mPreviousSibling = last;
        first->mPreviousSibling = this;
    } else {
        parent->mFirstChild = this;
        mPreviousSibling = this;
    }
}

void MQTreeNode::appendChild(MQTreeNode *node)
{
    if (!node || node == this)
        return;
    // For a node held just by its old parent the count goes from 1 to 2 here, to 1 on detaching,
    // to 2 on retain() and back to 1 when hold ends. Without hold, detaching would free the node.
    MQTreeNodeRef<MQTreeNode> hold(node);
    node->detachIfAttached();
    node->retain();
    node->linkAsLastChildOf(this);
}

void MQTreeNode::prependChild(MQTreeNode *node)
{
    if (!node || node == this)
        return;
    MQTreeNodeRef<MQTreeNode> hold(node);
    // Detached before mFirstChild is read, since the node may itself be the first child here.
    node->detachIfAttached();
    node->retain();
    node->mParent = this;
    node->mNextSibling = mFirstChild;
    if (mFirstChild) {
        node->mPreviousSibling = mFirstChild->mPreviousSibling;   // the last child
        mFirstChild->mPreviousSibling = node;
    } else {
        node->mPreviousSibling = node;
    }
    mFirstChild = node;
}

void MQTreeNode::insertSibling(MQTreeNode *node)
{
    if (!node || node == this)
        return;
    MQTreeNodeRef<MQTreeNode> hold(node);
    // This has to come before mNextSibling is read: when the node already is the next sibling,
    // detaching it changes that link, and the old value would link the node to itself.
    node->detachIfAttached();
    node->retain();
    node->mNextSibling = mNextSibling;
    node->mParent = mParent;
    if (mNextSibling)
        mNextSibling->mPreviousSibling = node;
    else if (mParent)
        mParent->mFirstChild->mPreviousSibling = node;   // the new last child
    mNextSibling = node;
    node->mPreviousSibling = this;
}

void MQTreeNode::insertOlderSibling(MQTreeNode *node)
{
    if (!node || node == this)
        return;
    if (!mParent) {
        // Siblings without a parent: link the node in front directly.
        MQTreeNodeRef<MQTreeNode> hold(node);
        node->retain();
        node->mParent = nullptr;
        node->mNextSibling = this;
        node->mPreviousSibling = mPreviousSibling;
        if (mPreviousSibling)
            mPreviousSibling->mNextSibling = node;
        mPreviousSibling = node;
        return;
    }
    MQTreeNodeRef<MQTreeNode> hold(node);
    // The node may be this one's previous sibling or the parent's first child, so the links below
    // are read only once it is out.
    node->detachIfAttached();
    node->retain();
    node->mParent = mParent;
    node->mNextSibling = this;
    node->mPreviousSibling = mPreviousSibling;   // for a first child, the last child
    if (mParent->mFirstChild == this)
        mParent->mFirstChild = node;
    else
        mPreviousSibling->mNextSibling = node;
    mPreviousSibling = node;
}

void MQTreeNode::remove()
{
    MQTreeNode *parent = mParent;
    if (!parent)
        return;
    // With children A, B and C, removing A makes B the first child with C as its mPreviousSibling;
    // removing C makes A's mPreviousSibling B. If one child is left, it ends up pointing back to
    // itself.
    MQTreeNode *first = parent->mFirstChild;
    if (first == this) {
        parent->mFirstChild = mNextSibling;
        if (mNextSibling)
            mNextSibling->mPreviousSibling = mPreviousSibling;   // the last child
    } else {
        mPreviousSibling->mNextSibling = mNextSibling;
        if (mNextSibling)
            mNextSibling->mPreviousSibling = mPreviousSibling;
        else
            first->mPreviousSibling = mPreviousSibling;   // the new last child
    }
    mParent = nullptr;
    mPreviousSibling = nullptr;
    mNextSibling = nullptr;
    // Comes last because it may free this node; no member may be touched afterwards.
    release();
}

void MQTreeNode::removeAllChildren()
{
    MQTreeNode *child = mFirstChild;
    mFirstChild = nullptr;
    while (child) {
        // Read before the release, after which the child may be gone. Its links are cleared first
        // too, as a queued child uses mNextSibling for the list of pending frees.
        MQTreeNode *next = child->mNextSibling;
        child->mParent = nullptr;
        child->mPreviousSibling = nullptr;
        child->mNextSibling = nullptr;
        child->release();
        child = next;
    }
}

void MQTreeNode::moveAllChildrenToNode(MQTreeNode *node)
{
    if (!node || node == this)
        return;
    MQTreeNode *child = mFirstChild;
    while (child) {
        // Saved first, because the move gives the child's mNextSibling a new meaning in the other
        // family.
        MQTreeNode *next = child->mNextSibling;
        child->becomeLastChildOfNode(node);
        child = next;
    }
}

void MQTreeNode::moveBeforeSibling(MQTreeNode *node)
{
    if (!node || node == this)
        return;
    // Without this reference remove() could free the very node that is being moved. The three
    // moves below pin it for the same reason.
    MQTreeNodeRef<MQTreeNode> hold(this);
    remove();
    node->insertOlderSibling(this);
}

void MQTreeNode::moveAfterSibling(MQTreeNode *node)
{
    if (!node || node == this)
        return;
    MQTreeNodeRef<MQTreeNode> hold(this);
    remove();
    node->insertSibling(this);
}

void MQTreeNode::becomeFirstChildOfNode(MQTreeNode *node)
{
    if (!node || node == this)
        return;
    MQTreeNodeRef<MQTreeNode> hold(this);
    remove();
    node->prependChild(this);
}

void MQTreeNode::becomeLastChildOfNode(MQTreeNode *node)
{
    if (!node || node == this)
        return;
    MQTreeNodeRef<MQTreeNode> hold(this);
    remove();
    node->appendChild(this);
}

MQTreeNode *MQTreeNode::nextDepthFirstNodeWithRoot(const MQTreeNode *root) const
{
    if (mFirstChild)
        return mFirstChild;
    return nextSiblingOrSiblingOfAncestorWithRoot(root);
}

// Skips whatever lies below this node, so a walk can use it to pass over a whole subtree.
MQTreeNode *MQTreeNode::nextSiblingOrSiblingOfAncestorWithRoot(const MQTreeNode *root) const
{
    // The root may have siblings of its own, which lie outside the walk.
    if (this == root)
        return nullptr;
    if (mNextSibling)
        return mNextSibling;
    // The climb stops at root before looking at its siblings. A null parent ends it too, when root
    // is not an ancestor.
    for (const MQTreeNode *ancestor = mParent; ancestor && ancestor != root; ancestor = ancestor->mParent) {
        if (ancestor->mNextSibling)
            return ancestor->mNextSibling;
    }
    return nullptr;
}

MQTreeNode *MQTreeNode::previousDepthFirstNodeWithRoot(const MQTreeNode *root) const
{
    if (this == root)
        return nullptr;
    // The accessor is needed here: the raw link of a first child leads to the last child, not to a
    // node before it.
    MQTreeNode *node = previousSibling();
    if (!node)
        return mParent;
    // In pre-order the last node of a subtree is found by following last children down, and that
    // node comes directly before this one.
    while (MQTreeNode *last = node->lastChild())
        node = last;
    return node;
}

// Goes family by family: the next sibling, then the children of the first family member that has
// any, then those of an ancestor's later siblings. With R over B and C, B over D and E, and C over
// F, the order is R, B, C, D, E, F; a child of D would come before F.
MQTreeNode *MQTreeNode::nextBreadthFirstNodeWithRoot(const MQTreeNode *root) const
{
    if (this == root)
        return mFirstChild;
    if (mNextSibling)
        return mNextSibling;
    const MQTreeNode *member = mParent ? mParent->mFirstChild : this;
    for (; member; member = member->mNextSibling) {
        if (member->mFirstChild)
            return member->mFirstChild;
    }
    if (!mParent || mParent == root)
        return nullptr;
    // Only later siblings are searched, because a family is entered from its first member with
    // children, so the earlier ones are done.
    for (const MQTreeNode *ancestor = mParent; ancestor && ancestor != root; ancestor = ancestor->mParent) {
        for (const MQTreeNode *later = ancestor->mNextSibling; later; later = later->mNextSibling) {
            if (later->mFirstChild)
                return later->mFirstChild;
        }
    }
    return nullptr;
}

// The enumerator takes a reference to this node, so a node that nobody else holds is freed when
// the enumerator lets go.
std::unique_ptr<MQTreeEnumerator> MQTreeNode::nodeEnumeratorWithTraversal(qint32 traversal)
{
    return std::make_unique<MQTreeEnumerator>(this, traversal);
}

std::unique_ptr<MQTreeEnumerator> MQTreeNode::depthFirstNodeEnumerator()
{
    return nodeEnumeratorWithTraversal(DepthFirst);
}

std::unique_ptr<MQTreeEnumerator> MQTreeNode::breadthFirstNodeEnumerator()
{
    return nodeEnumeratorWithTraversal(BreadthFirst);
}

// Checks the links around this node from both ends and counts at most four faults: two for the
// children, one for each side. A bad link between two siblings can be counted at both of them.
qint32 MQTreeNode::findConsistencyFaults() const
{
    qint32 faults = 0;
    if (mFirstChild) {
        if (mFirstChild->mParent != this)
            ++faults;
        MQTreeNode *last = mFirstChild->mPreviousSibling;
        if (!last || last->mParent != this || last->mNextSibling)
            ++faults;
    }
    if (MQTreeNode *previous = previousSibling()) {
        if (previous->mNextSibling != this)
            ++faults;
    } else if (mParent && mParent->mFirstChild != this) {
        ++faults;
    }
    if (mNextSibling) {
        if (mNextSibling->previousSibling() != this)
            ++faults;
    } else if (mParent && mParent->lastChild() != this) {
        ++faults;
    }
    return faults;
}

qint32 MQTreeNode::nestedFindConsistencyFaults() const
{
    qint32 faults = 0;
    for (const MQTreeNode *node = this; node; node = node->nextDepthFirstNodeWithRoot(this))
        faults += node->findConsistencyFaults();
    return faults;
}

QString MQTreeNode::nodeDescription() const
{
    return QStringLiteral("MQTreeNode");
}

QString MQTreeNode::closingDescription() const
{
    return QString();
}

QString MQTreeNode::description() const
{
    if (mHasContext) {
        const QString contextText = context().toString();
        // A context that has no text form gives a null string and is left out, while an empty text
        // is still shown. Both arguments go in through one arg() call, so a "%2" inside the node's
        // description is not replaced.
        if (!contextText.isNull())
            return QStringLiteral("%1 {Context:%2}").arg(nodeDescription(), contextText);
    }
    return nodeDescription();
}

QString MQTreeNode::nestedDescriptionAtLevel(quint32 level) const
{
    // Pre-order lines on the way down, closing lines on the way back up,
    // walked over the links so that a deep tree takes no stack.
    QString text;
    auto openLine = [&text](const MQTreeNode *node, quint32 depth) {
        text += QString(qsizetype(depth), QLatin1Char('^'));
        text += node->description();
        // One reference is normal for an attached node, so only extra holders are reported.
        if (node->mRefCount > 1)
            text += QStringLiteral(" *** rc:%1 ***").arg(node->mRefCount);
        text += QLatin1Char('\n');
    };
    auto closeLine = [&text](const MQTreeNode *node, quint32 depth) {
        if (!node->mFirstChild)
            return;
        const QString closing = node->closingDescription();
        if (!closing.isNull()) {
            text += QString(qsizetype(depth), QLatin1Char('^'));
            text += closing;
            text += QLatin1Char('\n');
        }
    };
    const MQTreeNode *node = this;
    quint32 depth = level;
    openLine(node, depth);
    while (true) {
        if (node->mFirstChild) {
            node = node->mFirstChild;
            ++depth;
            openLine(node, depth);
            continue;
        }
        // Leaf: climb until a next sibling, closing the nodes left behind.
        while (node != this && !node->mNextSibling) {
            // The climb ends at the starting node, whose own siblings are not part of the text.
            // Each parent reached has had its last child written, so its closing line goes here,
            // at the parent's depth.
            node = node->mParent;
            --depth;
            closeLine(node, depth);
        }
        if (node == this)
            break;
        node = node->mNextSibling;
        openLine(node, depth);
    }
    return text;
}

QString MQTreeNode::stringForT3LoggingWithParam(const QVariant &) const
{
    return nestedDescription();
}
