#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;

// The application's one progress panel for long operations (saving, reading,
// exporting, laying out): a title, a message line and a bar from 0 to 100
// that the caller drives itself, ending the panel when it is done.
//
// Shown for a window that has no sheet yet, it is a window-modal sheet on
// it; otherwise (no window, or one that already shows a sheet) it is a panel
// centred on the primary screen, above other windows, application-modal.
// Nothing runs an event loop: the work goes on in the caller while the panel
// shows, so the panel redraws itself at once (repaint()) when its message
// changes, and callers repaint the bar after they set it.
class PFProgressController : public QDialog
{
    Q_OBJECT
public:
    // The shared panel, made on first use.
    static PFProgressController *sharedInstance();

    explicit PFProgressController(QWidget *parent = nullptr);
    ~PFProgressController() override;

    // Whether the panel is shown.
    bool isInUse() const;
    // Whether it is shown as a sheet (else as the floating panel), and
    // whether it runs the application-modal state of the floating panel.
    bool isSheet() const;
    bool hasModalSession() const;

    // Sets the title and message, puts the bar at 0 of 100 and shows the
    // panel: a sheet on `window` when that has no sheet, else floating.
    // Shown again while floating, it only updates its texts and bar.
    void invokeWithTaskTitle(const QString &title, const QString &message, QWidget *attachToWindow);
    // Changes the message line and redraws it at once.
    void setMessage(const QString &message);
    QString message() const;
    // The bar; callers set its value, maximum or busy state directly.
    QProgressBar *indicator() const;
    // Hides the panel and ends its sheet or its modal state. Nothing else
    // happens when it is not shown.
    void endProgress(QObject *sender = nullptr);

    // Whether `window` shows a window-modal dialog (a sheet) now.
    static bool windowHasSheet(const QWidget *window);

private:
    QLabel *theMessage = nullptr;
    QProgressBar *theIndicator = nullptr;
    bool mIsSheet = false;
    bool mCurrentSession = false;
};
