/*
 * Checks reference-counted tree nodes: how they are linked, who keeps them alive, how they are
 * walked and how they describe themselves. The tests build small trees of named nodes, change
 * them, then compare the names met on a walk with an expected string, so order and membership are
 * checked at once. Ownership is checked through a count of living nodes, which tests compare with
 * its value at their start. The last two tests build very deep chains to show that walking,
 * describing and freeing do not depend on the depth of the call stack.
 */
#include "dom/tree/MQTreeEnumerator.h"
#include "dom/tree/MQTreeNode.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

namespace {

using Ref = MQTreeNodeRef<MQTreeNode>;

// A node that names itself and counts how many of its kind are alive.
class NamedNode : public MQTreeNode
{
public:
    explicit NamedNode(QString name) : mName(std::move(name)) { ++sAlive; }
    ~NamedNode() override { --sAlive; }
    QString nodeDescription() const override { return mName; }
    QString closingDescription() const override { return mClose; }
    void setClosing(const QString &text) { mClose = text; }
    // Shared by all tests in the program and counted for derived classes too, since their
    // constructors run this one. Tests therefore save the count first and compare with that, not
    // with zero.
    static inline int sAlive = 0;

private:
    QString mName;
    QString mClose;
};

// The returned handle holds one reference. In a call such as appendChild(node("X").get()) the
// temporary handle lives until the end of the full expression, by which time the parent has taken
// its own reference, so the node survives.
MQTreeNodeRef<NamedNode> node(const char *name)
{
    return makeTreeNode<NamedNode>(QString::fromLatin1(name));
}

// Joins with single spaces, so an empty list gives an empty string and the names themselves must
// hold no spaces for the result to be readable.
QString names(const QList<MQTreeNode *> &nodes)
{
    QStringList list;
    for (MQTreeNode *n : nodes)
        list << n->nodeDescription();
    return list.join(QLatin1Char(' '));
}

// Traversal 0 gives each node before its children; 1 gives all children of a node before going
// down into any of them; 2 gives the root alone.
QString walk(MQTreeNode *root, qint32 traversal)
{
    QList<MQTreeNode *> seen;
    auto enumerator = root->nodeEnumeratorWithTraversal(traversal);
    while (MQTreeNode *n = enumerator->nextObject())
        seen << n;
    // Asking once more after the end must give null again: a finished enumerator does not start
    // over.
    EXPECT_EQ(enumerator->nextObject(), nullptr);
    return names(seen);
}

// R with A (A1 (X), A2) and B (B1 (Y)).
struct ExampleTree
{
    // Handles to every node are kept here, so a test can go on using any node whatever happens to
    // the links between them.
    MQTreeNodeRef<NamedNode> r = node("R"), a = node("A"), b = node("B"), a1 = node("A1"), a2 = node("A2"),
                             x = node("X"), b1 = node("B1"), y = node("Y");
    ExampleTree()
    {
        r->appendChild(a.get());
        r->appendChild(b.get());
        a->appendChild(a1.get());
        a->appendChild(a2.get());
        a1->appendChild(x.get());
        b->appendChild(b1.get());
        b1->appendChild(y.get());
    }
};

} // namespace

TEST(MQTreeNode, LeafAnswersAndIndexing)
{
    auto leaf = node("leaf");
    EXPECT_TRUE(leaf->isLeaf());
    EXPECT_EQ(leaf->childCount(), 0u);
    EXPECT_TRUE(leaf->children().isEmpty());
    EXPECT_EQ(leaf->childAtIndex(0), nullptr);
    EXPECT_EQ(leaf->findFirstChildlessDescendantOfFirstChildren(), leaf.get());
    EXPECT_EQ(leaf->findRoot(), leaf.get());

    ExampleTree t;
    EXPECT_EQ(t.r->childCount(), 2u);
    EXPECT_EQ(t.r->childAtIndex(1), t.b.get());
    EXPECT_EQ(t.r->childAtIndex(2), nullptr);
    // Indexes count from 0 among the siblings only: B is child 1 of R. A1 lies below R but is not
    // its child, so it is not found.
    EXPECT_EQ(t.r->indexOfChild(t.b.get()), 1u);
    // A node of another parent is refused without walking anything.
    EXPECT_EQ(t.r->indexOfChild(t.a1.get()), MQTreeNode::kNotFound);
    EXPECT_EQ(t.r->indexOfChild(nullptr), MQTreeNode::kNotFound);
    EXPECT_EQ(t.x->findRoot(), t.r.get());
    // The level counts the steps up to the root, which itself is at 0: X, A1, A, R makes 3.
    EXPECT_EQ(t.x->nestingLevel(), 3u);
    // Follows first children down from R through A and A1 to X, which has none. For a leaf, as
    // above, the answer is the node itself.
    EXPECT_EQ(t.r->findFirstChildlessDescendantOfFirstChildren(), t.x.get());
    EXPECT_EQ(t.r->children().size(), 2);
    EXPECT_EQ(t.r->nestedFindConsistencyFaults(), 0);
}

TEST(MQTreeNode, ReferencesKeepNodesAliveAndRemovalFreesSubtrees)
{
    const int before = NamedNode::sAlive;
    {
        auto parent = node("P");
        auto other = node("O");
        {
            auto child = node("C");
            child->appendChild(node("grandchild").get());
            parent->appendChild(child.get());
            // One reference is the local handle, the other belongs to the parent.
            EXPECT_EQ(child->retainCount(), 2u);
            // Gives up the parent's reference and leaves the handle's, so the node is still there
            // to be attached to another parent. Without the handle, this call would have freed it.
            child->remove();
            other->appendChild(child.get());
            EXPECT_EQ(child->parent(), other.get());
        }
        // P, O, C and the grandchild. The handle to C is gone by now, so O holds the only
        // reference to it.
        EXPECT_EQ(NamedNode::sAlive, before + 4);
        other->firstChild()->remove();   // nobody else holds it: it and its child go
        EXPECT_EQ(NamedNode::sAlive, before + 2);
        // remove() on a root gives no reference up.
        parent->remove();
        EXPECT_EQ(parent->retainCount(), 1u);
    }
    EXPECT_EQ(NamedNode::sAlive, before);
}

// A node that holds a tree of its own (not among its children), as a page's
// node holds what it made for its styles.
class HoldingNode : public NamedNode
{
public:
    // The held tree is released when this node is destroyed. As it is no child, walks and child
    // counts do not see it, and only the member keeps it alive.
    HoldingNode(QString name, Ref held) : NamedNode(std::move(name)), mHeld(std::move(held)) {}

private:
    Ref mHeld;
};

TEST(MQTreeNode, FreeingATreeSparesHeldNodesAndFreesWhatItsNodesHold)
{
    const int before = NamedNode::sAlive;
    MQTreeNodeRef<NamedNode> keptA2;
    MQTreeNode *x = nullptr;
    {
        // R with A (A1, A2 (X)) and B, which alone holds S (S1, S2 (S3)).
        auto s = node("S");
        s->appendChild(node("S1").get());
        auto s2 = node("S2");
        s2->appendChild(node("S3").get());
        s->appendChild(s2.get());
        auto r = node("R");
        auto a = node("A");
        auto a2 = node("A2");
        // The new Ref takes a reference of its own beside the local handle s, so S stays alive
        // until both are gone.
        auto b = makeTreeNode<HoldingNode>(QStringLiteral("B"), Ref(s.get()));
        a->appendChild(node("A1").get());
        a->appendChild(a2.get());
        a2->appendChild(node("X").get());
        r->appendChild(a.get());
        r->appendChild(b.get());
        // A second handle to A2, declared outside the block, is the one reference that outlasts
        // the tree.
        keptA2 = a2;
        // A plain pointer, which stays valid only because A2 is kept and A2 in turn holds X.
        x = a2->firstChild();
        // Six nodes in the main tree (R, A, A1, A2, X, B) and four in the held one (S, S1, S2,
        // S3).
        EXPECT_EQ(NamedNode::sAlive, before + 10);
    }
    // Only A2 and X outlive the tree, whole and attached nowhere.
    EXPECT_EQ(NamedNode::sAlive, before + 2);
    // A1, A and R are freed by now, so links from A2 to them would point at freed memory. Freeing
    // the parent has to clear them on a child that survives, while the link down to X stays.
    EXPECT_EQ(keptA2->parent(), nullptr);
    EXPECT_EQ(keptA2->nextSibling(), nullptr);
    EXPECT_EQ(keptA2->previousSibling(), nullptr);
    EXPECT_EQ(keptA2->firstChild(), x);
    EXPECT_EQ(x->parent(), keptA2.get());
    EXPECT_EQ(keptA2->nestedFindConsistencyFaults(), 0);
    // The last reference to A2 goes here, and X goes with it.
    keptA2.reset();
    EXPECT_EQ(NamedNode::sAlive, before);
}

TEST(MQTreeNode, InsertionAndMovesKeepLinksConsistent)
{
    auto p = node("P");
    auto only = node("only");
    p->appendChild(only.get());
    auto older = node("older");
    // The new node goes in front of the one called on. As that was the first child, the parent's
    // first-child link must change too, while its last-child link must not.
    only->insertOlderSibling(older.get());
    EXPECT_EQ(p->firstChild(), older.get());
    EXPECT_EQ(p->lastChild(), only.get());
    EXPECT_EQ(p->nestedFindConsistencyFaults(), 0);

    auto first = node("first");
    p->prependChild(first.get());
    auto after = node("after");
    first->insertSibling(after.get());
    EXPECT_EQ(walk(p.get(), 0), "P first after older only");

    // A move takes the node out of its place and puts it in again under the same parent; no
    // separate remove() is needed.
    only->moveBeforeSibling(first.get());
    EXPECT_EQ(walk(p.get(), 0), "P only first after older");
    only->moveAfterSibling(older.get());
    EXPECT_EQ(walk(p.get(), 0), "P first after older only");

    auto q = node("Q");
    after->becomeFirstChildOfNode(q.get());
    older->becomeLastChildOfNode(q.get());
    EXPECT_EQ(walk(q.get(), 0), "Q after older");
    // The moved children go after those already in Q and keep their order: "after older" and
    // "first only" become "after older first only".
    p->moveAllChildrenToNode(q.get());
    EXPECT_EQ(walk(q.get(), 0), "Q after older first only");
    EXPECT_TRUE(p->isLeaf());
    EXPECT_EQ(q->nestedFindConsistencyFaults(), 0);

    // Appending a node that is still attached moves it.
    p->appendChild(older.get());
    EXPECT_EQ(walk(q.get(), 0), "Q after first only");
    EXPECT_EQ(q->nestedFindConsistencyFaults() + p->nestedFindConsistencyFaults(), 0);

    q->removeAllChildren();
    EXPECT_TRUE(q->isLeaf());
    // The handle keeps this node alive after its removal, so its cleared links can still be read.
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(first->nextSibling(), nullptr);
}

// Every change to a family keeps its backward links (last child, previous
// siblings) the mirror of its forward ones: the children of P, which starts
// with a, b, c and d, read the same both ways after each change.
TEST(MQTreeNode, BackwardLinksMirrorForwardOnesAfterEveryChange)
{
    // Built anew for each row, so no change carries over to the next. Q starts empty and e
    // unattached; the handles keep removed nodes alive for the checks at the end of the loop.
    struct Family
    {
        MQTreeNodeRef<NamedNode> p = node("P"), q = node("Q"), e = node("e");
        MQTreeNodeRef<NamedNode> a = node("a"), b = node("b"), c = node("c"), d = node("d");
        Family()
        {
            for (MQTreeNode *child : {a.get(), b.get(), c.get(), d.get()})
                p->appendChild(child);
        }
    };
    // The children string is what P must hold afterwards, in order; an empty string means none are
    // left.
    struct Row
    {
        const char *change;
        std::function<void(Family &)> apply;
        const char *children;
    };
    const Row rows[] = {
        {"remove the first", [](Family &f) { f.a->remove(); }, "b c d"},
        {"remove the last", [](Family &f) { f.d->remove(); }, "a b c"},
        {"remove a middle one", [](Family &f) { f.b->remove(); }, "a c d"},
        {"remove all but the last", [](Family &f) { f.a->remove(); f.b->remove(); f.c->remove(); }, "d"},
        {"remove all but the first", [](Family &f) { f.d->remove(); f.c->remove(); f.b->remove(); }, "a"},
        {"prepend", [](Family &f) { f.p->prependChild(f.e.get()); }, "e a b c d"},
        {"append", [](Family &f) { f.p->appendChild(f.e.get()); }, "a b c d e"},
        {"insert after the last", [](Family &f) { f.d->insertSibling(f.e.get()); }, "a b c d e"},
        {"insert after the first", [](Family &f) { f.a->insertSibling(f.e.get()); }, "a e b c d"},
        {"insert before the first", [](Family &f) { f.a->insertOlderSibling(f.e.get()); }, "e a b c d"},
        {"insert before a middle one", [](Family &f) { f.c->insertOlderSibling(f.e.get()); }, "a b e c d"},
        {"move the last before the first", [](Family &f) { f.d->moveBeforeSibling(f.a.get()); }, "d a b c"},
        {"move the first after the last", [](Family &f) { f.a->moveAfterSibling(f.d.get()); }, "b c d a"},
        {"move a middle one after the last", [](Family &f) { f.b->moveAfterSibling(f.d.get()); }, "a c d b"},
        {"move the first to the end", [](Family &f) { f.a->becomeLastChildOfNode(f.p.get()); }, "b c d a"},
        {"move the last to the front", [](Family &f) { f.d->becomeFirstChildOfNode(f.p.get()); }, "d a b c"},
        {"append a child that is there", [](Family &f) { f.p->appendChild(f.b.get()); }, "a c d b"},
        {"prepend a child that is there", [](Family &f) { f.p->prependChild(f.d.get()); }, "d a b c"},
        {"take in the children of another", [](Family &f) {
             // Here e is first made a child of Q, so that Q has something to hand over; P keeps
             // its own four in front.
             f.q->appendChild(f.e.get());
             f.q->moveAllChildrenToNode(f.p.get());
         }, "a b c d e"},
        {"give the children away", [](Family &f) { f.p->moveAllChildrenToNode(f.q.get()); }, ""},
        {"remove all", [](Family &f) { f.p->removeAllChildren(); }, ""},
    };
    auto forward = [](const MQTreeNode *parent) {
        QStringList list;
        for (MQTreeNode *n = parent->firstChild(); n; n = n->nextSibling())
            list << n->nodeDescription();
        return list.join(QLatin1Char(' '));
    };
    // Follows the links from last to first but prepends each name, so the result reads in the same
    // order as the forward list and both can be compared with one expected string.
    auto backward = [](const MQTreeNode *parent) {
        QStringList list;
        for (MQTreeNode *n = parent->lastChild(); n; n = n->previousSibling())
            list.prepend(n->nodeDescription());
        return list.join(QLatin1Char(' '));
    };
    for (const Row &row : rows) {
        Family f;
        row.apply(f);
        EXPECT_EQ(forward(f.p.get()), QString::fromLatin1(row.children)) << row.change;
        EXPECT_EQ(backward(f.p.get()), QString::fromLatin1(row.children)) << row.change;
        EXPECT_EQ(f.p->nestedFindConsistencyFaults() + f.q->nestedFindConsistencyFaults(), 0) << row.change;
        // The walk backwards from the last node of the subtree meets every node.
        QStringList back;
        // Goes down through last children to the final node of the subtree. When P has lost its
        // children the loop does not run and the walk starts, and ends, at P.
        MQTreeNode *n = f.p.get();
        while (n->lastChild())
            n = n->lastChild();
        for (; n; n = n->previousDepthFirstNodeWithRoot(f.p.get()))
            back.prepend(n->nodeDescription());
        // With no children left the expected text would be "P " with a space at its end; trimming
        // makes it "P", as the walk gives.
        EXPECT_EQ(back.join(QLatin1Char(' ')), (QStringLiteral("P ") + QString::fromLatin1(row.children)).trimmed())
            << row.change;
        // A node taken out of the family has no neighbours left.
        for (MQTreeNode *member : {f.a.get(), f.b.get(), f.c.get(), f.d.get(), f.e.get()}) {
            // Members that still have a parent are skipped, whether it is P or Q, as their
            // neighbours are legitimate.
            if (!member->parent()) {
                EXPECT_TRUE(!member->previousSibling() && !member->nextSibling()) << row.change;
            }
        }
    }
}

TEST(MQTreeNode, StepFunctionsStayInsideTheirSubtree)
{
    ExampleTree t;
    EXPECT_EQ(walk(t.r.get(), 0), "R A A1 X A2 B B1 Y");
    // This is not level order. The children of a node come out together, then the family of each
    // of them in turn: A and B, then A1 and A2, then X, and only then B1 and Y. So X at level 3
    // comes before B1 at level 2.
    EXPECT_EQ(walk(t.r.get(), 1), "R A B A1 A2 X B1 Y");
    // The walk ends with A2 and does not go on to B, the sibling of its own root.
    EXPECT_EQ(walk(t.a.get(), 0), "A A1 X A2");
    EXPECT_EQ(walk(t.x.get(), 0), "X");
    EXPECT_EQ(walk(t.r.get(), 2), "R");

    // From the last node of A's subtree there is no next node, though A has a sibling.
    EXPECT_EQ(t.a2->nextDepthFirstNodeWithRoot(t.a.get()), nullptr);
    EXPECT_EQ(t.a1->nextSiblingOrSiblingOfAncestorWithRoot(t.r.get()), t.a2.get());
    // X has no sibling, so the search climbs to A1 and takes the sibling of that.
    EXPECT_EQ(t.x->nextSiblingOrSiblingOfAncestorWithRoot(t.r.get()), t.a2.get());
    EXPECT_EQ(t.r->nextSiblingOrSiblingOfAncestorWithRoot(t.r.get()), nullptr);
    EXPECT_EQ(t.a->previousDepthFirstNodeWithRoot(t.r.get()), t.r.get());
    // The node before B is not its sibling A but the last node inside A's subtree. For A, a first
    // child, it is the parent.
    EXPECT_EQ(t.b->previousDepthFirstNodeWithRoot(t.r.get()), t.a2.get());
    EXPECT_EQ(t.r->previousDepthFirstNodeWithRoot(t.r.get()), nullptr);

    // Walking backward from the last node gives the forward order reversed.
    QList<MQTreeNode *> backward;
    for (MQTreeNode *n = t.y.get(); n; n = n->previousDepthFirstNodeWithRoot(t.r.get()))
        backward.prepend(n);
    EXPECT_EQ(names(backward), "R A A1 X A2 B B1 Y");
}

TEST(MQTreeNode, NestedDescriptionIndentsChildrenAndClosesParents)
{
    auto root = node("root");
    root->appendChild(node("one").get());
    root->appendChild(node("two").get());
    // Each level below the root adds one caret in front of the name. A closing line appears only
    // once a node has closing text, and comes after its children.
    EXPECT_EQ(root->nestedDescription(), "root\n^one\n^two\n");
    root->setClosing(QStringLiteral("/root"));
    EXPECT_EQ(root->nestedDescription(), "root\n^one\n^two\n/root\n");

    auto withContext = makeTreeNode<MQTreeNode>(QVariant(QStringLiteral("ctx")));
    EXPECT_EQ(withContext->description(), "MQTreeNode {Context:ctx}");
    // An invalid QVariant counts as no context, so the braces disappear as well.
    withContext->setContext(QVariant());
    EXPECT_EQ(withContext->description(), "MQTreeNode");
}

// A walk or a release that called itself once for each level would need about 100000 nested calls
// here and could exhaust the stack. Freeing is tested by the closing brace of the block, where the
// root's handle goes.
TEST(MQTreeNode, HundredThousandNestedNodesWalkDescribeAndFree)
{
    const int before = NamedNode::sAlive;
    {
        auto root = node("n");
        MQTreeNode *deepest = root.get();
        for (int i = 0; i < 100000; ++i) {
            auto child = node("n");
            deepest->appendChild(child.get());
            // The handle ends with each turn of the loop, but the parent now holds the child, so
            // the plain pointer stays valid as long as the root lives.
            deepest = child.get();
        }
        int count = 0;
        for (MQTreeNode *n = root.get(); n; n = n->nextDepthFirstNodeWithRoot(root.get()))
            ++count;
        EXPECT_EQ(count, 100001);
        EXPECT_EQ(deepest->nestingLevel(), 100000u);
        EXPECT_EQ(root->nestedFindConsistencyFaults(), 0);
        // The names have one letter each, so 100001 letters with 100000 spaces between them make
        // 200001 characters.
        EXPECT_EQ(walk(root.get(), 1).size(), 100001 * 2 - 1);
    }
    EXPECT_EQ(NamedNode::sAlive, before);
}

TEST(MQTreeNode, DeepNestedDescriptionTakesNoStack)
{
    // The indent grows with the depth, so the text is quadratic: a few
    // thousand levels are enough to show that the walk does not recurse.
    auto root = node("n");
    MQTreeNode *deepest = root.get();
    for (int i = 0; i < 3000; ++i) {
        auto child = node("n");
        deepest->appendChild(child.get());
        deepest = child.get();
    }
    const QString text = root->nestedDescription();
    // One line for each of the 3001 nodes; none of them has closing text. The carets alone number
    // 3000 * 3001 / 2, about 4.5 million.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 3001);
    EXPECT_TRUE(text.endsWith(QString(3000, QLatin1Char('^')) + QStringLiteral("n\n")));
}
