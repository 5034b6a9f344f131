#pragma once

// The application's documents: the ordered list of open documents (oldest
// first), the commands that make, open, save, revert and close them, the
// question asked before unsaved changes are lost, the list behind File >
// Open Recent, and quitting, which asks each document in turn.
//
// One controller serves the application (shared()); tests make their own.
// What needs a person (the file dialogs, the unsaved-changes question, the
// alerts) goes through hooks that tests replace; by default they are the
// desktop's QFileDialog and window-modal QMessageBox.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class PFDocument;
class PFDocumentWindow;
class QWidget;

class PFDocumentController : public QObject
{
    Q_OBJECT

public:
    explicit PFDocumentController(QObject *parent = nullptr);
    ~PFDocumentController() override;

    // The application's controller: the first one made (and still alive).
    static PFDocumentController *shared();

    // Open documents, oldest first.
    QList<PFDocument *> documents() const;
    // The document whose window is the active window, else the one whose
    // window was active last, else null.
    PFDocument *currentDocument() const;
    // The open document of that file (absolute, cleaned path), or null.
    PFDocument *documentForFileName(const QString &path) const;
    // The document whose window holds `object` (a menu action, a widget),
    // else the current document.
    PFDocument *documentForSender(QObject *sender) const;

    // Making and opening. Each new document gets its window (set up and,
    // with `display`, shown) and joins the list. Null when it could not be
    // opened; the reason was shown (or, for tests, is in `error`).
    PFDocument *openUntitledDocument(bool display = true);
    PFDocument *openDocumentWithContentsOfFile(const QString &path, bool display = true, QString *error = nullptr);
    // The type a file is read as: our own documents (by the ".forage"
    // extension or the "bplist00" magic), else the file's MIME type name.
    static QString typeForFile(const QString &path);

    // Closing. canCloseDocument asks the unsaved-changes question when the
    // document is edited (saving when asked to); closeDocument then closes
    // it and its window. Both false when the user cancelled.
    bool canCloseDocument(PFDocument *document);
    bool closeDocument(PFDocument *document, bool ask = true);
    // Asks each document, newest first, and closes it; stops at the first
    // cancel (false). Quitting runs it.
    bool closeAllDocuments();

    // Whether a command the controller answers is possible now, for the
    // document of the sender's window (revert needs a saved file, save a
    // document, ...).
    Q_INVOKABLE bool validateCommand(const QByteArray &command, QObject *sender) const;

    // Revert: reads the document's file again, after asking when edited.
    bool revertDocument(PFDocument *document);

    // Open Recent: most recent first, at most maximumRecentDocumentCount,
    // kept in the user defaults. Files that are gone are left out.
    static constexpr int maximumRecentDocumentCount = 10;
    QStringList recentDocumentPaths() const;
    void noteNewRecentDocumentPath(const QString &path);
    void clearRecentDocuments();

    // Hooks -----------------------------------------------------------------
    enum class UnsavedAnswer { Save, DontSave, Cancel };
    // The question for an edited document ("Do you want to save the changes
    // made to the document “%1”?"); the default is a window-modal message box.
    using UnsavedChangesQuestion = std::function<UnsavedAnswer(PFDocument *)>;
    static void setUnsavedChangesQuestion(UnsavedChangesQuestion question);
    // Whether to revert an edited document; default a message box.
    using RevertQuestion = std::function<bool(PFDocument *)>;
    static void setRevertQuestion(RevertQuestion question);
    // The files to open (none: cancelled); default QFileDialog.
    using OpenPanel = std::function<QStringList(QWidget *parent)>;
    static void setOpenPanel(OpenPanel panel);
    // An error to show (title key, message); default a message box.
    using Alert = std::function<void(QWidget *parent, const QString &title, const QString &message)>;
    static void setAlert(Alert alert);
    // Called on quit after every document closed; default QApplication::quit.
    using QuitHandler = std::function<void()>;
    static void setQuitHandler(QuitHandler handler);

public slots:
    // Menu commands.
    void newDocument(QObject *sender = nullptr);
    void openDocument(QObject *sender = nullptr);
    void saveDocument(QObject *sender = nullptr);
    void saveDocumentAs(QObject *sender = nullptr);
    void revertDocumentToSaved(QObject *sender = nullptr);
    void terminate(QObject *sender = nullptr);

signals:
    void documentAdded(PFDocument *document);
    void documentRemoved(PFDocument *document);
    // The active document window changed (null: none is active).
    void currentDocumentChanged(PFDocument *document);
    void recentDocumentsChanged();

private:
    void addDocument(PFDocument *document, bool display);
    void removeDocument(PFDocument *document);
    void documentWindowActivated(PFDocument *document, bool active);
    void updateWindowTitle(PFDocument *document);
    void fillOpenRecentMenu(class QMenu *menu, QWidget *window);
    void fillWindowMenu(class QMenu *menu, QWidget *window);
    int nextUntitledNumber() const;
    static QWidget *windowOf(PFDocument *document);

    QList<PFDocument *> documents_m;
    QPointer<PFDocument> lastCurrent_m;
    bool closingAll_m = false;
};
