#include "kit/undo/UndoManager.h"

#include "kit/strings/LocalizedStrings.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <QUndoCommand>
#include <QtDebug>

#include <utility>
#include <vector>

namespace kit {

namespace {

// One registered record: an action to run, or an applied command to take
// back (forward false: running it calls undo(); true: redo()).
struct Entry {
    const void *target = nullptr;
    UndoManager::Action action;
    std::unique_ptr<QUndoCommand> command;
    bool forward = false;
};

} // namespace

struct UndoManager::Private {
    enum class Mode { Idle, Undoing, Redoing };

    int level = 0;              // logical nesting, the event group included
    bool eventOpen = false;     // the outermost level is this pass's event group
    QUndoCommand *macro = nullptr; // the stack's open macro, made at the first record
    bool groupsByEvent = true;
    QString pendingName;        // named before the group's first record
    int disabled = 0;
    Mode mode = Mode::Idle;
    bool clearWhenIdle = false;
    bool clearing = false;      // the stack deletes its steps: nothing may touch them
    std::vector<Entry> *capture = nullptr; // where a running record's registrations go
    QMetaObject::Connection blockConnection;

    void registerEntry(UndoManager *q, Entry entry);
};

// A step's record, pushed already applied: the push's redo does nothing.
// Running it runs its entries in reverse and keeps what they register as the
// entries of the next run, so undo and redo alternate between the record and
// its opposite.
class UndoRecord : public QUndoCommand
{
public:
    UndoRecord(UndoManager *manager, Entry entry) : manager_m(manager) { entries_m.push_back(std::move(entry)); }

    void undo() override { run(); }
    void redo() override
    {
        if (first_m) {
            first_m = false;
            return;
        }
        run();
    }

    void removeTarget(const void *target)
    {
        std::erase_if(entries_m, [target](const Entry &e) { return e.target == target; });
    }

private:
    void run()
    {
        std::vector<Entry> opposite;
        std::vector<Entry> *saved = manager_m->d->capture;
        manager_m->d->capture = &opposite;
        // The entries leave the list before they run, so a record that
        // removes its own target's actions meanwhile changes nothing here.
        std::vector<Entry> entries = std::move(entries_m);
        entries_m.clear();
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->action) {
                it->action();
            } else if (it->command) {
                if (it->forward)
                    it->command->redo();
                else
                    it->command->undo();
                opposite.push_back(Entry{it->target, {}, std::move(it->command), !it->forward});
            }
        }
        manager_m->d->capture = saved;
        entries_m = std::move(opposite);
    }

    UndoManager *manager_m;
    std::vector<Entry> entries_m;
    bool first_m = true;
};

UndoManager::UndoManager(QObject *parent) : QUndoStack(parent), d(std::make_unique<Private>())
{
    connectDispatcher();
    // QUndoStack::clear() called through the base drops the open macro with
    // everything else: the group is gone then too.
    connect(this, &QUndoStack::indexChanged, this, [this]() {
        if (d->macro && (count() == 0 || command(count() - 1) != d->macro)) {
            d->macro = nullptr;
            d->level = 0;
            d->eventOpen = false;
        }
    });
}

UndoManager::~UndoManager()
{
    disconnect(d->blockConnection);
    // The records go with the stack; none may register while they go.
    d->disabled++;
    if (d->macro) {
        d->macro = nullptr;
        endMacro();
    }
    d->clearing = true;
    QUndoStack::clear();
}

void UndoManager::registerUndo(const void *target, Action action)
{
    if (action)
        d->registerEntry(this, Entry{target, std::move(action), nullptr, false});
}

void UndoManager::registerCommand(QUndoCommand *cmd, const void *target)
{
    std::unique_ptr<QUndoCommand> owned(cmd);
    if (!owned || d->disabled > 0)
        return;
    // As QUndoStack::push does; the command of a change already made does
    // nothing in this first redo.
    owned->redo();
    d->registerEntry(this, Entry{target, {}, std::move(owned), false});
}

void UndoManager::Private::registerEntry(UndoManager *q, Entry entry)
{
    if (disabled > 0 || clearing)
        return;
    if (mode != Mode::Idle) {
        // Undoing or redoing: what a running record registers is its opposite.
        // A registration from anything else (a command pushed straight onto
        // the stack) has nowhere safe to go and is dropped.
        if (capture)
            capture->push_back(std::move(entry));
        return;
    }
    if (level == 0) {
        if (!groupsByEvent) {
            // Outside any group: a step of its own.
            auto *record = new UndoRecord(q, std::move(entry));
            record->setText(std::exchange(pendingName, QString()));
            q->push(record);
            return;
        }
        if (!blockConnection)
            q->connectDispatcher();
        level = 1;
        eventOpen = true;
    }
    if (!macro) {
        q->beginMacro(std::exchange(pendingName, QString()));
        // While a macro is open it is the stack's last command.
        macro = const_cast<QUndoCommand *>(q->command(q->count() - 1));
    }
    q->push(new UndoRecord(q, std::move(entry)));
}

void UndoManager::connectDispatcher()
{
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread()))
        d->blockConnection = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                                     &UndoManager::endEventGroup);
}

void UndoManager::beginUndoGrouping()
{
    if (d->mode != Private::Mode::Idle)
        return;
    if (d->level == 0 && d->groupsByEvent) {
        d->level = 1;
        d->eventOpen = true;
    }
    d->level++;
}

void UndoManager::endUndoGrouping()
{
    if (d->mode != Private::Mode::Idle)
        return;
    if (d->level == 0 || (d->eventOpen && d->level == 1)) {
        qWarning("UndoManager: endUndoGrouping without a matching beginUndoGrouping");
        return;
    }
    if (--d->level == 0) {
        d->eventOpen = false;
        if (d->macro) {
            d->macro = nullptr;
            endMacro();
        }
    }
}

int UndoManager::groupingLevel() const
{
    return d->level;
}

bool UndoManager::groupsByEvent() const
{
    return d->groupsByEvent;
}

void UndoManager::setGroupsByEvent(bool groupsByEvent)
{
    d->groupsByEvent = groupsByEvent;
}

void UndoManager::endEventGroup()
{
    if (d->mode != Private::Mode::Idle)
        return;
    if (d->level == 0)
        d->pendingName.clear();
    // An explicit group still open (a modal loop inside it blocks) keeps the
    // event group open until it ends.
    if (!d->eventOpen || d->level != 1)
        return;
    d->level = 0;
    d->eventOpen = false;
    d->pendingName.clear();
    if (d->macro) {
        d->macro = nullptr;
        endMacro();
    }
}

void UndoManager::setActionName(const QString &name)
{
    if (d->mode != Private::Mode::Idle)
        return;
    if (d->macro)
        d->macro->setText(name);
    else
        d->pendingName = name;
}

QString UndoManager::undoActionName() const
{
    return d->macro ? d->macro->text() : undoText();
}

QString UndoManager::redoActionName() const
{
    return d->macro ? QString() : redoText();
}

QString UndoManager::undoMenuTitleForUndoActionName(const QString &name)
{
    const QString undo = localizedString(QStringLiteral("Undo"));
    return name.isEmpty() ? undo : undo + QLatin1Char(' ') + name;
}

QString UndoManager::redoMenuTitleForUndoActionName(const QString &name)
{
    const QString redo = localizedString(QStringLiteral("Redo"));
    return name.isEmpty() ? redo : redo + QLatin1Char(' ') + name;
}

QString UndoManager::undoMenuItemTitle() const
{
    return undoMenuTitleForUndoActionName(undoActionName());
}

QString UndoManager::redoMenuItemTitle() const
{
    return redoMenuTitleForUndoActionName(redoActionName());
}

bool UndoManager::canUndo() const
{
    if (d->macro)
        return d->eventOpen && d->level == 1;
    return QUndoStack::canUndo();
}

bool UndoManager::canRedo() const
{
    return !d->macro && QUndoStack::canRedo();
}

bool UndoManager::isUndoing() const
{
    return d->mode == Private::Mode::Undoing;
}

bool UndoManager::isRedoing() const
{
    return d->mode == Private::Mode::Redoing;
}

void UndoManager::disableUndoRegistration()
{
    d->disabled++;
}

void UndoManager::enableUndoRegistration()
{
    if (d->disabled > 0)
        d->disabled--;
    else
        qWarning("UndoManager: enableUndoRegistration without a matching disableUndoRegistration");
}

bool UndoManager::isUndoRegistrationEnabled() const
{
    return d->disabled == 0;
}

void UndoManager::removeAllActions()
{
    if (d->clearing)
        return;
    if (d->mode != Private::Mode::Idle) {
        // The running step would be deleted under itself: clear after it.
        d->clearWhenIdle = true;
        return;
    }
    d->level = 0;
    d->eventOpen = false;
    d->pendingName.clear();
    if (d->macro) {
        d->macro = nullptr;
        endMacro();
    }
    // What the records hold goes with them, and may call back (an entry's
    // owner removing its actions): those calls find nothing to do.
    d->clearing = true;
    QUndoStack::clear();
    d->clearing = false;
}

void UndoManager::clear()
{
    removeAllActions();
}

namespace {

void removeTargetFrom(const QUndoCommand *cmd, const void *target)
{
    if (!cmd)
        return;
    if (auto *record = dynamic_cast<const UndoRecord *>(cmd))
        const_cast<UndoRecord *>(record)->removeTarget(target);
    for (int i = 0; i < cmd->childCount(); ++i)
        removeTargetFrom(cmd->child(i), target);
}

} // namespace

void UndoManager::removeAllActions(const void *target)
{
    if (d->clearing)
        return;
    for (int i = 0; i < count(); ++i)
        removeTargetFrom(command(i), target);
    if (d->capture)
        std::erase_if(*d->capture, [target](const Entry &e) { return e.target == target; });
}

void UndoManager::undo()
{
    step(true);
}

void UndoManager::redo()
{
    step(false);
}

void UndoManager::step(bool undoing)
{
    if (d->mode != Private::Mode::Idle || d->clearing)
        return;
    if (d->eventOpen && d->level == 1)
        endEventGroup();
    if (d->level > 0) {
        qWarning("UndoManager: %s with an explicit group open", undoing ? "undo" : "redo");
        return;
    }
    d->mode = undoing ? Private::Mode::Undoing : Private::Mode::Redoing;
    if (undoing)
        QUndoStack::undo();
    else
        QUndoStack::redo();
    d->mode = Private::Mode::Idle;
    if (std::exchange(d->clearWhenIdle, false))
        removeAllActions();
}

} // namespace kit
