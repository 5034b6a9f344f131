/*
 * Checks how changes registered with the undo manager become steps, and how those steps are named,
 * undone, redone and dropped. Most tests make a change through a small helper, either a setter
 * that registers its own reverse or a ready-made command, then look at the value and the manager's
 * state. With grouping by event, which is how a new manager starts, the first record opens a group
 * that later ones join until the event dispatcher is about to block, endEventGroup() is called or
 * an undo begins. Tests that need several steps without running an event loop therefore call
 * endEventGroup() themselves.
 */
#include "kit/undo/UndoManager.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <QUndoCommand>

#include <utility>

namespace {

// A named value whose setter registers its own undo, the way a document's
// rename does: undoing renames back, which registers the rename again.
struct Renamable {
    // Must be set before the first rename, which uses it unchecked; `log` may stay null.
    kit::UndoManager *undo = nullptr;
    QString name;
    QStringList *log = nullptr;

    // The old name is copied and registered before it is overwritten, since it is what the undo
    // passes back in. Renaming A to B registers "A"; undoing calls rename("A"), which registers
    // "B", and that becomes the redo.
    void rename(const QString &newName)
    {
        const QString old = name;
        undo->registerUndo(this, &Renamable::rename, old);
        name = newName;
        if (log)
            log->append(newName);
    }
};

// A change applied before it is pushed, the way QUndoStack's users write
// one: the push's redo passes, later undo() and redo() count.
class CountingCommand : public QUndoCommand
{
public:
    explicit CountingCommand(int *value) : value_m(value) {}
    void undo() override { --*value_m; }
    void redo() override
    {
        // QUndoStack calls redo() as it takes a command, when the change is already in the value.
        // Starting from 1, the push leaves 1, undo gives 0, and the next redo, with the flag now
        // down, gives 1.
        if (std::exchange(first_m, false))
            return;
        ++*value_m;
    }

private:
    // Points at the test's own variable, which has to live as long as a command that may still
    // run.
    int *value_m;
    bool first_m = true;
};

} // namespace

TEST(UndoManagerTest, RecordAndItsOppositeAlternate)
{
    kit::UndoManager undo;
    Renamable entry{&undo, QStringLiteral("A")};
    entry.rename(QStringLiteral("B"));
    // The name goes to the group the rename has just opened; other tests set it ahead of the
    // record, and both orders work.
    undo.setActionName(QStringLiteral("Rename"));
    EXPECT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo Rename"));

    // The direction to go, then the state expected after it. Going round twice shows that each
    // undo builds a working redo and the reverse, not just the first time.
    struct Row {
        bool undoing;
        QString name;
        bool canUndo;
        bool canRedo;
    };
    const Row rows[] = {
        {true, QStringLiteral("A"), false, true},
        {false, QStringLiteral("B"), true, false},
        {true, QStringLiteral("A"), false, true},
        {false, QStringLiteral("B"), true, false},
    };
    for (const Row &row : rows) {
        if (row.undoing)
            undo.undo();
        else
            undo.redo();
        EXPECT_EQ(entry.name, row.name);
        EXPECT_EQ(undo.canUndo(), row.canUndo);
        EXPECT_EQ(undo.canRedo(), row.canRedo);
        EXPECT_FALSE(undo.isUndoing());
        EXPECT_FALSE(undo.isRedoing());
    }
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo Rename"));
    undo.undo();
    EXPECT_EQ(undo.redoMenuItemTitle(), QStringLiteral("Redo Rename"));
    // With nothing left to undo, the title falls back to the bare word instead of keeping the last
    // name.
    EXPECT_EQ(undo.undoMenuItemTitle(), QStringLiteral("Undo"));
}

TEST(UndoManagerTest, GroupUndoesInReverseAndRedoesInOrder)
{
    kit::UndoManager undo;
    QStringList log;
    Renamable a{&undo, QStringLiteral("a0"), &log};
    Renamable b{&undo, QStringLiteral("b0"), &log};
    a.rename(QStringLiteral("a1"));
    b.rename(QStringLiteral("b1"));
    a.rename(QStringLiteral("a2"));
    // Drops the entries of the three renames themselves, so what follows in the log is the work of
    // the undo alone.
    log.clear();

    undo.undo();
    // The renames were a0 to a1, b0 to b1 and a1 to a2. Taken backwards they restore a1, then b0,
    // then a0.
    EXPECT_EQ(log, (QStringList{QStringLiteral("a1"), QStringLiteral("b0"), QStringLiteral("a0")}));
    // An undone step still counts: QUndoStack's count covers the steps waiting to be redone.
    EXPECT_EQ(undo.count(), 1);
    log.clear();
    undo.redo();
    EXPECT_EQ(log, (QStringList{QStringLiteral("a1"), QStringLiteral("b1"), QStringLiteral("a2")}));
}

TEST(UndoManagerTest, AboutToBlockClosesTheGroupOfOnePass)
{
    kit::UndoManager undo;
    QStringList log;
    Renamable entry{&undo, QStringLiteral("0"), &log};
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    ASSERT_NE(dispatcher, nullptr);

    // Pass 1 renames twice and posts pass 2, which renames once; the
    // dispatcher's about-to-block comes between every two passes.
    QEventLoop loop;
    int blocks = 0;
    int blocksAtFirst = -1;
    int blocksAtSecond = -1;
    // Context object for the connection and the posted calls. Declared after the counters, it is
    // destroyed before them, and the connection that writes to them goes with it.
    QObject guard;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &guard, [&]() { ++blocks; });
    QMetaObject::invokeMethod(&guard, [&]() {
        blocksAtFirst = blocks;
        undo.setActionName(QStringLiteral("Two"));
        entry.rename(QStringLiteral("1"));
        entry.rename(QStringLiteral("2"));
        QMetaObject::invokeMethod(&guard, [&]() {
            blocksAtSecond = blocks;
            entry.rename(QStringLiteral("3"));
            undo.setActionName(QStringLiteral("Third"));
            // Posted instead of called, so the loop goes round once more and the second pass's
            // group is closed as well; the grouping level of 0 below depends on it.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    loop.exec();

    // Confirms the premise: without a block between the passes, all three renames would rightly
    // form one step.
    ASSERT_GT(blocksAtSecond, blocksAtFirst);
    EXPECT_EQ(undo.groupingLevel(), 0);
    // Three renames, two steps: 0 to 2 under "Two" and 2 to 3 under "Third".
    ASSERT_EQ(undo.count(), 2);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Third"));
    undo.undo();
    EXPECT_EQ(entry.name, QStringLiteral("2"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Two"));
    undo.undo();
    EXPECT_EQ(entry.name, QStringLiteral("0"));
    EXPECT_EQ(undo.redoMenuItemTitle(), QStringLiteral("Redo Two"));
}

TEST(UndoManagerTest, ExplicitGroupsNestInsideTheEventGroup)
{
    kit::UndoManager undo;
    Renamable entry{&undo, QStringLiteral("0")};
    undo.beginUndoGrouping();
    undo.beginUndoGrouping();
    // Two explicit groups plus the event group that the first of them opened around itself.
    EXPECT_EQ(undo.groupingLevel(), 3);
    entry.rename(QStringLiteral("1"));
    undo.endUndoGrouping();
    entry.rename(QStringLiteral("2"));
    // The dispatcher blocking inside an explicit group (a modal loop) leaves it open.
    undo.endEventGroup();
    EXPECT_EQ(undo.groupingLevel(), 2);
    undo.undo(); // refused while an explicit group is open
    EXPECT_EQ(entry.name, QStringLiteral("2"));
    undo.endUndoGrouping();
    undo.endUndoGrouping(); // unbalanced: the event group is not the caller's to end
    EXPECT_EQ(undo.groupingLevel(), 1);
    // Closes the event group and undoes it whole: both renames belong to one step, so the name
    // goes from 2 through 1 to 0.
    undo.undo();
    EXPECT_EQ(entry.name, QStringLiteral("0"));
    EXPECT_EQ(undo.count(), 1);
}

TEST(UndoManagerTest, WithoutEventGroupingEachRecordIsAStep)
{
    kit::UndoManager undo;
    undo.setGroupsByEvent(false);
    Renamable entry{&undo, QStringLiteral("0")};
    // The name waits for the next record and is used up by it. After both undos the next redo is
    // that first step, hence "First" at the end.
    undo.setActionName(QStringLiteral("First"));
    entry.rename(QStringLiteral("1"));
    entry.rename(QStringLiteral("2"));
    EXPECT_EQ(undo.count(), 2);
    undo.undo();
    EXPECT_EQ(entry.name, QStringLiteral("1"));
    undo.undo();
    EXPECT_EQ(entry.name, QStringLiteral("0"));
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("First"));
}

TEST(UndoManagerTest, NewChangeAfterUndoDropsTheRedoSteps)
{
    kit::UndoManager undo;
    Renamable entry{&undo, QStringLiteral("0")};
    entry.rename(QStringLiteral("1"));
    undo.undo();
    ASSERT_TRUE(undo.canRedo());
    // A group opened without a record keeps the redo step.
    undo.beginUndoGrouping();
    // Pushing onto a QUndoStack deletes the undone steps, so the redo survives only because an
    // empty group pushes nothing.
    undo.endUndoGrouping();
    undo.endEventGroup();
    EXPECT_TRUE(undo.canRedo());
    entry.rename(QStringLiteral("x"));
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    EXPECT_EQ(entry.name, QStringLiteral("0"));
}

TEST(UndoManagerTest, DisabledRegistrationRecordsNothing)
{
    kit::UndoManager undo;
    Renamable entry{&undo, QStringLiteral("0")};
    int value = 1;
    undo.disableUndoRegistration();
    // Disabling is counted: two calls need two enables, so one enable leaves registration off for
    // the command below.
    undo.disableUndoRegistration();
    // The rename still takes effect; what is skipped is the record of it.
    entry.rename(QStringLiteral("1"));
    undo.enableUndoRegistration();
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    undo.registerCommand(new CountingCommand(&value));
    undo.enableUndoRegistration();
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(value, 1);
}

TEST(UndoManagerTest, AppliedCommandsSkipTheirFirstRedo)
{
    kit::UndoManager undo;
    int value = 1; // the change is already made
    undo.registerCommand(new CountingCommand(&value));
    EXPECT_EQ(value, 1);
    undo.undo();
    EXPECT_EQ(value, 0);
    // This redo counts only because registering ran the first one. Had it not, the command would
    // swallow this call and the value would stay 0.
    undo.redo();
    EXPECT_EQ(value, 1);
    undo.undo();
    EXPECT_EQ(value, 0);
}

TEST(UndoManagerTest, CommandsPushedStraightOntoTheStackJoinTheOpenGroup)
{
    kit::UndoManager undo;
    Renamable entry{&undo, QStringLiteral("0")};
    int value = 1; // the change is already made
    entry.rename(QStringLiteral("1"));
    // QUndoStack::push is not virtual, so a push through the base pointer bypasses the manager. It
    // can join the rename only if the group is open in the stack itself.
    QUndoStack *stack = &undo; // as the layout holds it
    stack->push(new CountingCommand(&value));
    EXPECT_EQ(value, 1);
    undo.endEventGroup();
    EXPECT_EQ(undo.count(), 1);
    undo.undo();
    EXPECT_EQ(value, 0);
    EXPECT_EQ(entry.name, QStringLiteral("0"));
}

TEST(UndoManagerTest, RemovingActions)
{
    kit::UndoManager undo;
    QStringList log;
    Renamable a{&undo, QStringLiteral("a0"), &log};
    Renamable b{&undo, QStringLiteral("b0"), &log};
    a.rename(QStringLiteral("a1"));
    b.rename(QStringLiteral("b1"));
    undo.endEventGroup();
    a.rename(QStringLiteral("a2"));

    // a goes away: its records (also in the open group) do nothing.
    undo.removeAllActions(&a);
    // The first undo takes the open group, which held just a's record, and so changes nothing; the
    // second reaches the closed group and restores b alone.
    undo.undo();
    undo.undo();
    // Entries 0 to 2 are the original renames, so mid(3) is what the two undos did.
    EXPECT_EQ(log.mid(3), QStringList{QStringLiteral("b0")});
    EXPECT_EQ(a.name, QStringLiteral("a2"));
    undo.redo();
    EXPECT_EQ(b.name, QStringLiteral("b1"));

    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(undo.groupingLevel(), 0);
}

TEST(UndoManagerTest, ClearingFromInsideAnUndoWaitsForTheStepToEnd)
{
    kit::UndoManager undo;
    bool ran = false;
    undo.registerUndo(nullptr, [&]() {
        ran = true;
        undo.removeAllActions(); // a reload's handler empties the history
        // Made after the clear was asked for but within the same undo, so it goes too: no step and
        // no redo may be left once the undo ends.
        undo.registerUndo(nullptr, []() {});
        EXPECT_TRUE(undo.isUndoing());
    });
    undo.undo();
    EXPECT_TRUE(ran);
    EXPECT_EQ(undo.count(), 0);
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManagerTest, ActionNamesDuringUndoKeepTheStepsName)
{
    kit::UndoManager undo;
    undo.setActionName(QStringLiteral("Delete Entry"));
    undo.registerUndo(nullptr, [&]() { undo.setActionName(QStringLiteral("Other")); });
    undo.undo();
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Delete Entry"));
    // A name set in a pass without records is forgotten with the pass.
    undo.setActionName(QStringLiteral("Isolate"));
    // Ends a pass that had a name but no record, so the record that follows must come out unnamed.
    undo.endEventGroup();
    undo.registerUndo(nullptr, []() {});
    EXPECT_EQ(undo.undoActionName(), QString());
}

TEST(UndoManagerTest, CommandsRegisteredDuringAnUndoBecomeItsOpposite)
{
    kit::UndoManager undo;
    int value = 1;
    int other = 0;
    // Undoing the record sets `value` back and, as an edit replayed by an undo
    // does, registers the command of a change it made to `other`.
    undo.registerUndo(nullptr, [&]() {
        value = 0;
        ++other;
        // Since `other` was raised before registering, the command stands for a change already
        // made. It becomes the redo step, so redoing runs its undo() and takes `other` from 1 to
        // 0, and undoing again brings it back to 1.
        undo.registerCommand(new CountingCommand(&other));
    });
    undo.endEventGroup();
    undo.undo();
    EXPECT_EQ(value, 0);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(undo.count(), 1);
    ASSERT_TRUE(undo.canRedo());
    undo.redo();
    EXPECT_EQ(other, 0);
    undo.undo();
    EXPECT_EQ(other, 1);
}

TEST(UndoManagerTest, ClearingThroughTheStackDropsTheOpenGroup)
{
    kit::UndoManager undo;
    Renamable entry{&undo, QStringLiteral("0")};
    entry.rename(QStringLiteral("1"));
    ASSERT_EQ(undo.groupingLevel(), 1);
    // clear() is not virtual either, so the manager's group level has to follow the stack without
    // the manager being called.
    static_cast<QUndoStack &>(undo).clear();
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_FALSE(undo.canUndo());
    undo.setActionName(QStringLiteral("After"));
    entry.rename(QStringLiteral("2"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("After"));
    undo.undo();
    // The name goes back to 1 and not 0, because the record of the first rename went with the
    // cleared group.
    EXPECT_EQ(entry.name, QStringLiteral("1"));
}

// A record's captures go with the history; one whose owner, going with it,
// removes its own actions from the manager finds nothing left to touch.
TEST(UndoManagerTest, RecordsThatCallBackWhileTheHistoryGoes)
{
    // Calls back into the manager from its destructor, which runs while the manager is deleting
    // the record that held it.
    struct Owner {
        kit::UndoManager *undo;
        ~Owner() { undo->removeAllActions(this); }
    };
    for (bool destroyManager : {false, true}) {
        auto undo = std::make_unique<kit::UndoManager>();
        for (int i = 0; i < 3; ++i) {
            // The temporary passed to make_shared is destroyed as well, so its destructor asks the
            // manager to remove actions for an address that has none.
            auto owner = std::make_shared<Owner>(Owner{undo.get()});
            // The capture becomes the last reference once this pass of the loop ends, so deleting
            // the record is what destroys the owner.
            undo->registerUndo(owner.get(), [owner]() {});
            undo->endEventGroup();
        }
        if (destroyManager)
            undo.reset();
        else
            undo->removeAllActions();
        EXPECT_TRUE(!undo || undo->count() == 0);
    }
}
