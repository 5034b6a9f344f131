#pragma once

#include <QString>
#include <QUndoStack>

#include <functional>
#include <memory>

class QUndoCommand;

namespace kit {

// The undo manager of a document: a QUndoStack whose steps are groups of
// records of changes that were already made.
//
// A caller makes a change, then registers how to take it back: an action
// (registerUndo) or a QUndoCommand that is already applied (registerCommand). Undoing a record runs it; whatever the record
// registers while it runs is kept as its opposite, and redoing runs that
// opposite (whose own registrations become the record again). So a handler
// that undoes a rename by renaming back, which registers a rename in turn,
// serves as undo and redo at once.
//
// Grouping: every record registered during one pass of the event loop falls
// into one group, one undo step; the group closes when the thread's event
// dispatcher is about to block (or at the next undo or redo, or at
// endEventGroup()). beginUndoGrouping/endUndoGrouping nest explicit groups
// inside or outside that. A group's text is its action name (setActionName);
// the records of a group are undone in the reverse order of registration.
//
// Commands pushed straight onto the QUndoStack (push()) while a group is open
// join it; outside a group they are a step of their own, and pushed while the
// stack undoes they would take the place of the redo step: register them
// through registerCommand instead.
class UndoManager : public QUndoStack
{
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit UndoManager(QObject *parent = nullptr);
    ~UndoManager() override;

    // Registers the undo of a change just made. `target` names what the
    // record acts on, for removeAllActions(target); it is never dereferenced
    // (nullptr: none). Nothing happens while registration is disabled.
    void registerUndo(const void *target, Action action);
    // The same for a member function with one argument, bound by value:
    // registerUndo(document, &PFDocument::undoRenameEntry, QVariantList{...}).
    template <class T, class M, class A>
    void registerUndo(T *target, M method, A &&argument)
    {
        registerUndo(static_cast<const void *>(target),
                     [target, method, argument = std::forward<A>(argument)]() { (target->*method)(argument); });
    }
    // Registers a command whose change is already made: undo() takes it back,
    // redo() makes it again. As with QUndoStack::push, its redo() is called
    // once now, which such a command lets pass (the usual first-redo flag).
    // Unlike push(), it joins the event group and is safe from inside an undo
    // or redo, where it becomes part of the running step's opposite. The
    // manager owns it (deleted at once, never run, while registration is
    // disabled).
    void registerCommand(QUndoCommand *command, const void *target = nullptr);

    // Explicit groups; they nest. The outermost one is one undo step.
    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const;
    // Whether a pass of the event loop makes a group (the default).
    bool groupsByEvent() const;
    void setGroupsByEvent(bool groupsByEvent);
    // Closes the group the current event-loop pass opened, as the event
    // dispatcher does when it is about to block.
    void endEventGroup();

    // Names the group being built (or, before its first record in this pass,
    // the group this pass is about to open); ignored while undoing or redoing.
    void setActionName(const QString &name);
    QString undoActionName() const;
    QString redoActionName() const;
    // "Undo Rename", or "Undo" alone for a nameless step (localised).
    QString undoMenuItemTitle() const;
    QString redoMenuItemTitle() const;
    static QString undoMenuTitleForUndoActionName(const QString &name);
    static QString redoMenuTitleForUndoActionName(const QString &name);

    // Whether a step (closed, or the open group with records) can be undone.
    bool canUndo() const;
    bool canRedo() const;
    bool isUndoing() const;
    bool isRedoing() const;

    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const;

    // Empties both stacks (an open group is closed and dropped); from inside
    // an undo or redo, once that is over. clear() does the same.
    void removeAllActions();
    void clear();
    // Makes every record registered with `target` do nothing.
    void removeAllActions(const void *target);

public Q_SLOTS:
    // Closes an open event group, then undoes (redoes) one step.
    void undo();
    void redo();

private:
    // Undo or redo one step, closing this pass's group first.
    void step(bool undoing);
    void connectDispatcher();

    friend class UndoRecord;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kit
