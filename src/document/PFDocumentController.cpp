/*
 * Keeps the list of open documents and carries out the commands that create, open, save, revert
 * and close them, along with the menus of recent files and windows. A document enters through
 * addDocument, which connects its signals, makes its window and installs the close handler;
 * closeDocument takes it off the list before closing it and deleting it later. Commands find their
 * document by walking up the sender's parents, with the current document as the fall-back. The
 * question about unsaved changes is canCloseDocument, and callers that have already asked close
 * without asking again. Questions, panels and alerts can be replaced by process-wide hooks.
 */
#include "document/PFDocumentController.h"

#include "document/PFApplicationServices.h"
#include "document/PFDocument.h"
#include "document/PFDocumentWindow.h"
#include "document/PFMenuTable.h"
#include "kit/defaults/UserDefaults.h"
#include "kit/strings/LocalizedStrings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QSessionManager>

namespace {

// The defaults key under which the recent paths are kept as a list of strings, newest first.
const QString recentKey = QStringLiteral("RecentDocumentPaths");

// Being a QPointer, the slot reads as null once the controller is destroyed, so shared() can't
// return a dangling pointer.
QPointer<PFDocumentController> &sharedSlot()
{
    static QPointer<PFDocumentController> controller;
    return controller;
}

// The hooks below are function statics, made on first use and empty until set. An empty hook means
// the built-in dialog or action; a set one replaces it completely.
PFDocumentController::UnsavedChangesQuestion &unsavedQuestion()
{
    static PFDocumentController::UnsavedChangesQuestion question;
    return question;
}

PFDocumentController::RevertQuestion &revertQuestion()
{
    static PFDocumentController::RevertQuestion question;
    return question;
}

PFDocumentController::OpenPanel &openPanel()
{
    static PFDocumentController::OpenPanel panel;
    return panel;
}

PFDocumentController::Alert &alertHook()
{
    static PFDocumentController::Alert alert;
    return alert;
}

PFDocumentController::QuitHandler &quitHandler()
{
    static PFDocumentController::QuitHandler handler;
    return handler;
}

// Makes paths comparable as strings: absolute, with "." and ".." resolved, so "/a/b/../c" becomes
// "/a/c". Symbolic links are not followed, so a link and its target count as two files. An empty
// path stays empty, which callers read as no file.
QString cleanPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

PFDocumentController::UnsavedAnswer askUnsaved(PFDocument *document, QWidget *parent)
{
    if (unsavedQuestion())
        return unsavedQuestion()(document);
    QMessageBox box(parent);
    box.setWindowModality(Qt::WindowModal);
    box.setIcon(QMessageBox::Warning);
    box.setText(kit::localizedString(QStringLiteral("UnsavedChangesTitle")).arg(document->displayName()));
    box.setInformativeText(kit::localizedString(QStringLiteral("UnsavedChangesMessage")));
    QPushButton *save = box.addButton(kit::localizedString(QStringLiteral("UnsavedChangesSave")), QMessageBox::AcceptRole);
    QPushButton *discard =
        box.addButton(kit::localizedString(QStringLiteral("UnsavedChangesDontSave")), QMessageBox::DestructiveRole);
    box.addButton(kit::localizedString(QStringLiteral("UnsavedChangesCancel")), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.exec();
    if (box.clickedButton() == save)
        return PFDocumentController::UnsavedAnswer::Save;
    if (box.clickedButton() == discard)
        return PFDocumentController::UnsavedAnswer::DontSave;
    // Whatever is neither Save nor Don't Save ends here, including the dialog being dismissed with
    // Escape, so unsaved changes are given up only on an explicit click.
    return PFDocumentController::UnsavedAnswer::Cancel;
}

void showAlert(QWidget *parent, const QString &title, const QString &message)
{
    if (alertHook()) {
        alertHook()(parent, title, message);
        return;
    }
    QMessageBox box(parent);
    // A window-modal box needs a window to block; without a parent the box blocks the whole
    // application instead.
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box.setIcon(QMessageBox::Warning);
    box.setText(title);
    box.setInformativeText(message);
    box.addButton(kit::localizedString(QStringLiteral("OK")), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace

PFDocumentController::PFDocumentController(QObject *parent) : QObject(parent)
{
    // The first controller keeps the slot; one made later doesn't take it over.
    if (!sharedSlot())
        sharedSlot() = this;
    // The menus that every window's menu bar fills as they open.
    PFMenuTable::setMenuFiller(PFMenuTag::OpenRecent, [](QMenu *menu, QWidget *window) {
        // Looked up when the menu opens instead of capturing this, because the filler is held by
        // the menu table and can outlive the controller.
        if (PFDocumentController *controller = PFDocumentController::shared())
            controller->fillOpenRecentMenu(menu, window);
    });
    PFMenuTable::setMenuFiller(PFMenuTag::WindowList, [](QMenu *menu, QWidget *window) {
        if (PFDocumentController *controller = PFDocumentController::shared())
            controller->fillWindowMenu(menu, window);
    });
    // The desktop session ending asks each document too; a cancel keeps the
    // session.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
            // allowsInteraction is asked first: without that permission the user may not be shown
            // a question, so no document is closed here and the session end is not held up.
            if (manager.allowsInteraction() && !closeAllDocuments())
                manager.cancel();
        });
    }
}

PFDocumentController::~PFDocumentController()
{
    // Works on a copy, since closeDocument removes from documents_m. Nothing is asked at this
    // point, so edits not saved earlier are dropped.
    const QList<PFDocument *> open = documents_m;
    for (PFDocument *document : open)
        closeDocument(document, false);
    // A controller that never held the slot must not empty it for the one that does.
    if (sharedSlot() == this)
        sharedSlot() = nullptr;
}

PFDocumentController *PFDocumentController::shared()
{
    return sharedSlot().data();
}

QList<PFDocument *> PFDocumentController::documents() const
{
    return documents_m;
}

// The document of the active window wins. When none is active, as while a dialog or another
// application is in front, the last one that was current is used, provided it is still open.
PFDocument *PFDocumentController::currentDocument() const
{
    for (PFDocument *document : documents_m) {
        if (PFDocumentWindow *window = document->theWindow(); window && window->isActiveWindow())
            return document;
    }
    if (lastCurrent_m && documents_m.contains(lastCurrent_m.data()))
        return lastCurrent_m.data();
    return nullptr;
}

// Both sides are cleaned the same way, so a relative spelling still finds its document. An
// untitled document cleans to an empty path and can't match, as an empty request has already
// returned.
PFDocument *PFDocumentController::documentForFileName(const QString &path) const
{
    const QString clean = cleanPath(path);
    if (clean.isEmpty())
        return nullptr;
    for (PFDocument *document : documents_m)
        if (cleanPath(document->fileName()) == clean)
            return document;
    return nullptr;
}

PFDocument *PFDocumentController::documentForSender(QObject *sender) const
{
    // Climbs from the sender through its parents until it meets a document window or a document,
    // so an action owned by a window's menu acts on that window. A null sender goes straight to
    // the current document.
    for (QObject *object = sender; object; object = object->parent()) {
        if (auto *window = qobject_cast<PFDocumentWindow *>(object)) {
            for (PFDocument *document : documents_m)
                if (document->theWindow() == window)
                    return document;
        }
        // A document already closed but not yet deleted is no longer in the list and is passed
        // over.
        if (auto *document = qobject_cast<PFDocument *>(object); document && documents_m.contains(document))
            return document;
    }
    return currentDocument();
}

QWidget *PFDocumentController::windowOf(PFDocument *document)
{
    return document ? document->theWindow() : nullptr;
}

// With untitled documents 1 and 3 open the answer is 2. Documents that have a file are not
// counted, so saving "Untitled" frees number 1 again. A missing number reads as 0 and blocks
// nothing.
int PFDocumentController::nextUntitledNumber() const
{
    // The lowest number no open untitled document has: "Untitled",
    // "Untitled 2", ...
    QList<int> used;
    for (PFDocument *document : documents_m)
        if (document->fileName().isEmpty())
            used.append(document->property("pfUntitledNumber").toInt());
    int number = 1;
    while (used.contains(number))
        ++number;
    return number;
}

// Connects the document before its window is made, so that changes signalled while the window is
// built are not missed. A new path, as after a first save, updates the title and goes into the
// recent files.
void PFDocumentController::addDocument(PFDocument *document, bool display)
{
    documents_m.append(document);
    connect(document, &PFDocument::documentEditedChanged, this, [this, document] { updateWindowTitle(document); });
    connect(document, &PFDocument::fileNameChanged, this, [this, document](const QString &path) {
        updateWindowTitle(document);
        noteNewRecentDocumentPath(path);
    });
    // When destroyed is emitted only the QObject part is left, so the pointer is compared and
    // never used.
    connect(document, &QObject::destroyed, this, [this, document] { documents_m.removeAll(document); });
    document->makeWindowControllers(this);
    if (PFDocumentWindow *window = document->theWindow()) {
        connect(window, &PFDocumentWindow::activationChanged, this,
                [this, document](bool active) { documentWindowActivated(document, active); });
        // A result of true lets the window close, false keeps it. A document already off the list
        // has nothing left to ask.
        window->setCloseHandler([this, document] {
            // The window's own close button: the same question as File >
            // Close, then the document goes with its window.
            if (!documents_m.contains(document))
                return true;
            if (!document->shouldCloseWindowController())
                return false;
            if (!canCloseDocument(document))
                return false;
            // Queued, because closeDocument replaces this very handler and sends the window off
            // for deletion, which must wait until the window's own close has finished. If the
            // document has gone by then, closeDocument finds it missing from the list and does
            // nothing.
            QMetaObject::invokeMethod(
                this, [this, document] { closeDocument(document, false); }, Qt::QueuedConnection);
            return true;
        });
        updateWindowTitle(document);
        if (display) {
            window->show();
            window->raise();
            window->activateWindow();
        }
    }
    // A new document counts as the last current one at once, even when it is not displayed or its
    // window is not active yet.
    lastCurrent_m = document;
    emit documentAdded(document);
}

void PFDocumentController::removeDocument(PFDocument *document)
{
    // Nothing removed means the document had already left, so documentRemoved is emitted once per
    // document.
    if (!documents_m.removeAll(document))
        return;
    // The most recently added of the remaining documents becomes the fall-back for
    // currentDocument.
    if (lastCurrent_m == document)
        lastCurrent_m = documents_m.isEmpty() ? nullptr : documents_m.last();
    emit documentRemoved(document);
}

void PFDocumentController::documentWindowActivated(PFDocument *document, bool active)
{
    // Losing activation is ignored on purpose: lastCurrent_m must still name the document while
    // another window or application is in front.
    if (active) {
        lastCurrent_m = document;
        emit currentDocumentChanged(document);
    }
}

void PFDocumentController::updateWindowTitle(PFDocument *document)
{
    PFDocumentWindow *window = document->theWindow();
    if (!window)
        return;
    window->setDisplayName(document->displayName());
    window->setWindowFilePath(document->fileName());
    window->setWindowModified(document->isDocumentEdited());
}

PFDocument *PFDocumentController::openUntitledDocument(bool display)
{
    auto *document = new PFDocument(this);
    const int number = nextUntitledNumber();
    // The number is kept twice, as the property that nextUntitledNumber reads and in the document
    // itself; the two must stay equal.
    document->setProperty("pfUntitledNumber", number);
    document->setUntitledNumber(number);
    document->setFileType(PFDocument::nativeType());
    addDocument(document, display);
    return document;
}

// Decides in three steps: the native extension in upper or lower case, then the header of a binary
// property list, then the MIME database. The extension settles it without the file being opened,
// so a native type is no proof that the contents can be read; readFromFile finds that out.
QString PFDocumentController::typeForFile(const QString &path)
{
    if (QFileInfo(path).suffix().compare(PFDocument::nativeExtension(), Qt::CaseInsensitive) == 0)
        return PFDocument::nativeType();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.read(8) == QByteArrayLiteral("bplist00"))
        return PFDocument::nativeType();
    return QMimeDatabase().mimeTypeForFile(path).name();
}

// Returns the document, or null on failure. With an error pointer the message goes to the caller
// and no alert appears; without one the user sees the alert.
PFDocument *PFDocumentController::openDocumentWithContentsOfFile(const QString &path, bool display, QString *error)
{
    const QString clean = cleanPath(path);
    const QFileInfo info(clean);
    if (clean.isEmpty() || !info.exists() || !info.isReadable()) {
        const QString message = kit::localizedString(QStringLiteral("OpenFileMissingMessage")).arg(path);
        if (error)
            *error = message;
        else
            showAlert(windowOf(currentDocument()), kit::localizedString(QStringLiteral("Can Not Open Document")),
                      message);
        return nullptr;
    }
    // A file already open comes to the front instead of opening twice.
    if (PFDocument *open = documentForFileName(clean)) {
        // With display false the open document is returned without its window being touched.
        if (PFDocumentWindow *window = open->theWindow(); window && display) {
            window->show();
            window->raise();
            window->activateWindow();
        }
        return open;
    }
    const QString type = typeForFile(clean);
    PFApplicationServices *services = PFApplicationServices::shared();
    auto *document = new PFDocument(this);
    // 0 stands for no untitled number.
    document->setProperty("pfUntitledNumber", 0);
    bool read = false;
    if (services)
        services->setIsLoadingDocument(true);
    read = document->readFromFile(clean, type);
    if (!read) {
        // A failed open never leaves the application thinking a document is
        // still being read.
        if (services)
            services->setIsLoadingDocument(false);
        // Deleted directly and not through closeDocument, which would refuse it: the document has
        // not been added, so it is in no list and has no window from addDocument.
        delete document;
        const QString message = kit::localizedString(QStringLiteral("This Pageforager document could not be opened."));
        if (error)
            *error = message;
        else
            showAlert(windowOf(currentDocument()), kit::localizedString(QStringLiteral("Can Not Open Document")),
                      message);
        return nullptr;
    }
    if (type != PFDocument::nativeType()) {
        // Another kind of file becomes the first entry of an untitled document.
        const int number = nextUntitledNumber();
        document->setProperty("pfUntitledNumber", number);
        document->setUntitledNumber(number);
    }
    addDocument(document, display);
    if (type == PFDocument::nativeType())
        noteNewRecentDocumentPath(clean);
    return document;
}

// Asks but never closes; the caller closes on true. No document, or one without unsaved changes,
// passes without a question.
bool PFDocumentController::canCloseDocument(PFDocument *document)
{
    if (!document || !document->isDocumentEdited())
        return true;
    // The window comes forward first, so that the user sees which document the question is about.
    if (PFDocumentWindow *window = document->theWindow()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    switch (askUnsaved(document, windowOf(document))) {
    case UnsavedAnswer::Save:
        // Saving can still fail or be cancelled in its own dialog; then the
        // document stays open.
        return document->saveDocument() && !document->isDocumentEdited();
    case UnsavedAnswer::DontSave:
        return true;
    case UnsavedAnswer::Cancel:
        break;
    }
    return false;
}

// False means the document is still open or was not in the list. Passing ask as false discards
// unsaved changes, so the caller must have asked or mean to drop them.
bool PFDocumentController::closeDocument(PFDocument *document, bool ask)
{
    if (!document || !documents_m.contains(document))
        return false;
    if (ask && !canCloseDocument(document))
        return false;
    PFDocumentWindow *window = document->theWindow();
    // Off the list before close(), so that a look-up made while it closes no longer finds it.
    removeDocument(document);
    document->close();
    if (window) {
        // The handler holds a plain pointer to the document, so it is emptied before the document
        // can be deleted.
        window->setCloseHandler({});
        window->hide();
        window->deleteLater();
    }
    // Deletion waits for the event loop, since this may run inside a signal from the document, its
    // window or one of the window's menus.
    document->deleteLater();
    return true;
}

bool PFDocumentController::closeAllDocuments()
{
    const QList<PFDocument *> open = documents_m;
    // Goes from the newest to the oldest and stops at the first cancel; documents closed by then
    // stay closed. With A, B and C open, an unedited C and a cancel for B, C is gone and A and B
    // remain.
    for (auto it = open.crbegin(); it != open.crend(); ++it) {
        PFDocument *document = *it;
        // The questions run an event loop, in which a document later in the copied list can be
        // closed by other means.
        if (!documents_m.contains(document))
            continue;
        if (!canCloseDocument(document))
            return false;
        closeDocument(document, false);
    }
    return true;
}

bool PFDocumentController::validateCommand(const QByteArray &command, QObject *sender) const
{
    if (command == "saveDocument" || command == "saveDocumentAs")
        return documentForSender(sender) != nullptr;
    if (command == "revertDocumentToSaved") {
        PFDocument *document = documentForSender(sender);
        // Revert needs both a file to go back to and changes to give up; an untitled document has
        // no saved state.
        return document && !document->fileName().isEmpty() && document->isDocumentEdited();
    }
    // Commands not named above are always available, such as new and open, which need no document.
    return true;
}

bool PFDocumentController::revertDocument(PFDocument *document)
{
    if (!document || document->fileName().isEmpty())
        return false;
    // Copied now, as the document is closed before the path is used again.
    const QString path = document->fileName();
    // Without unsaved changes nothing can be lost, so the file is read again without a question.
    if (document->isDocumentEdited()) {
        bool revert = false;
        if (revertQuestion()) {
            revert = revertQuestion()(document);
        } else {
            QMessageBox box(windowOf(document));
            box.setWindowModality(Qt::WindowModal);
            box.setIcon(QMessageBox::Warning);
            box.setText(kit::localizedString(QStringLiteral("RevertTitle")).arg(document->displayName()));
            box.setInformativeText(kit::localizedString(QStringLiteral("RevertMessage")));
            QPushButton *yes = box.addButton(kit::localizedString(QStringLiteral("RevertButton")), QMessageBox::AcceptRole);
            box.addButton(kit::localizedString(QStringLiteral("UnsavedChangesCancel")), QMessageBox::RejectRole);
            box.exec();
            // Dismissing the box without the revert button leaves the document as it is.
            revert = box.clickedButton() == yes;
        }
        if (!revert)
            return false;
    }
    // The saved file is read into a new document that takes the old one's
    // place on the screen; the old one goes without a question.
    const QRect geometry = document->theWindow() ? document->theWindow()->geometry() : QRect();
    // The old document has to go first: while it is listed, opening the same path would find it by
    // file name and return it instead of reading the file.
    closeDocument(document, false);
    PFDocument *reverted = openDocumentWithContentsOfFile(path, true);
    // The rectangle is invalid when the old document had no window; the new window then keeps its
    // own place.
    if (reverted && reverted->theWindow() && geometry.isValid())
        reverted->theWindow()->setGeometry(geometry);
    return reverted != nullptr;
}

// Filters on reading: values that are not strings, empty paths, files that no longer exist and
// repeats drop out. The stored list itself is not changed here, but noteNewRecentDocumentPath
// writes the filtered one back, so a missing file is then forgotten for good.
QStringList PFDocumentController::recentDocumentPaths() const
{
    QStringList stored;
    for (const QVariant &value : kit::UserDefaults::standardUserDefaults().arrayForKey(recentKey))
        if (value.typeId() == QMetaType::QString)
            stored.append(value.toString());
    QStringList paths;
    for (const QString &path : stored)
        if (!path.isEmpty() && QFileInfo::exists(path) && !paths.contains(path))
            paths.append(path);
    // Cut after the filter, so missing files take no places from existing ones.
    while (paths.size() > maximumRecentDocumentCount)
        paths.removeLast();
    return paths;
}

void PFDocumentController::noteNewRecentDocumentPath(const QString &path)
{
    const QString clean = cleanPath(path);
    if (clean.isEmpty())
        return;
    QStringList paths = recentDocumentPaths();
    // Removing before prepending moves a known path to the front: noting C in A, B, C gives C, A,
    // B. The cut below then drops the oldest path if a new one made the list too long.
    paths.removeAll(clean);
    paths.prepend(clean);
    while (paths.size() > maximumRecentDocumentCount)
        paths.removeLast();
    kit::UserDefaults &defaults = kit::UserDefaults::standardUserDefaults();
    defaults.setObject(QVariant(QVariantList(paths.cbegin(), paths.cend())), recentKey);
    defaults.synchronize();
    emit recentDocumentsChanged();
}

void PFDocumentController::clearRecentDocuments()
{
    kit::UserDefaults &defaults = kit::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(recentKey);
    defaults.synchronize();
    emit recentDocumentsChanged();
}

void PFDocumentController::fillOpenRecentMenu(QMenu *menu, QWidget *window)
{
    Q_UNUSED(window);
    // The menu is built anew on each opening, so files deleted in the meantime disappear from it.
    menu->clear();
    const QStringList paths = recentDocumentPaths();
    for (const QString &path : paths) {
        QAction *action = menu->addAction(QFileInfo(path).fileName());
        action->setToolTip(path);
        action->setData(QVariant());
        action->setProperty("pfPath", path);
        // The path is captured by value and opened through the usual route, so a file already open
        // just comes to the front.
        connect(action, &QAction::triggered, this, [this, path] { openDocumentWithContentsOfFile(path, true); });
    }
    if (!paths.isEmpty())
        menu->addSeparator();
    QAction *clear = menu->addAction(kit::localizedString(QStringLiteral("MenuClearRecent")));
    // The clear command is there even for an empty list, but greyed out.
    clear->setEnabled(!paths.isEmpty());
    connect(clear, &QAction::triggered, this, [this] { clearRecentDocuments(); });
}

void PFDocumentController::fillWindowMenu(QMenu *menu, QWidget *window)
{
    // The table's own rows stay; the list of windows after them is made anew.
    const QList<QAction *> actions = menu->actions();
    // Only rows marked with this property on an earlier opening are deleted; deleting a QAction
    // also takes it out of its menu.
    for (QAction *action : actions)
        if (action->property("pfWindowItem").toBool())
            delete action;
    for (PFDocument *document : std::as_const(documents_m)) {
        PFDocumentWindow *docWindow = document->theWindow();
        if (!docWindow)
            continue;
        QAction *action = menu->addAction(document->displayName());
        action->setProperty("pfWindowItem", true);
        action->setCheckable(true);
        // The check mark goes to the window whose menu is being opened.
        action->setChecked(docWindow == window);
        // The row lives until the menu is next filled and the window may be deleted before that,
        // so the pointer is tested when the row is chosen.
        QPointer<PFDocumentWindow> target = docWindow;
        connect(action, &QAction::triggered, this, [target] {
            if (!target)
                return;
            target->showNormal();
            target->raise();
            target->activateWindow();
        });
    }
}

// This and the setters after it act on the whole process, not on one controller. Passing an empty
// function brings the built-in behaviour back.
void PFDocumentController::setUnsavedChangesQuestion(UnsavedChangesQuestion question)
{
    unsavedQuestion() = std::move(question);
}

void PFDocumentController::setRevertQuestion(RevertQuestion question)
{
    revertQuestion() = std::move(question);
}

void PFDocumentController::setOpenPanel(OpenPanel panel)
{
    openPanel() = std::move(panel);
}

void PFDocumentController::setAlert(Alert alert)
{
    alertHook() = std::move(alert);
}

void PFDocumentController::setQuitHandler(QuitHandler handler)
{
    quitHandler() = std::move(handler);
}

void PFDocumentController::newDocument(QObject *sender)
{
    Q_UNUSED(sender);
    openUntitledDocument(true);
}

void PFDocumentController::openDocument(QObject *sender)
{
    QWidget *parent = windowOf(documentForSender(sender));
    QStringList paths;
    if (openPanel()) {
        paths = openPanel()(parent);
    } else {
        const QString filter = kit::localizedString(QStringLiteral("OpenPanelFilter"));
        paths = QFileDialog::getOpenFileNames(parent, kit::localizedString(QStringLiteral("OpenPanelTitle")), QString(),
                                              filter);
    }
    // A cancelled panel gives an empty list and nothing happens. Each file is opened on its own,
    // so one that fails shows its alert and the rest still open.
    for (const QString &path : std::as_const(paths))
        openDocumentWithContentsOfFile(path, true);
}

void PFDocumentController::saveDocument(QObject *sender)
{
    if (PFDocument *document = documentForSender(sender))
        document->saveDocument();
}

void PFDocumentController::saveDocumentAs(QObject *sender)
{
    if (PFDocument *document = documentForSender(sender))
        document->saveDocumentAs();
}

void PFDocumentController::revertDocumentToSaved(QObject *sender)
{
    revertDocument(documentForSender(sender));
}

void PFDocumentController::terminate(QObject *sender)
{
    Q_UNUSED(sender);
    // The questions asked while closing run an event loop, so a second quit command can arrive in
    // the middle; it is ignored instead of starting another round.
    if (closingAll_m)
        return;
    closingAll_m = true;
    const bool closed = closeAllDocuments();
    // Reset after a cancel too, or quitting would never work again.
    closingAll_m = false;
    if (!closed)
        return;
    // Reached only when every document agreed to close. A set handler takes the place of
    // QApplication::quit.
    if (quitHandler())
        quitHandler()();
    else
        QApplication::quit();
}
