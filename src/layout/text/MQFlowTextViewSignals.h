#pragma once

// What a text view needs a QObject for, apart from the view: most of the
// views a layout makes are never clicked, connected to or watched, and a
// QObject for each would cost an allocation and its first touch per view.

#include <QFont>
#include <QObject>
#include <QPointer>

class MQFlowTextView;

// The QObject side of a text view, made the first time something asks for
// it: of the many views a layout makes, only the few a user works in ever
// need one. It sends the view's signals, is the context of the view's caret
// timer and guards the pointers held to a view that may go
// (MQFlowTextViewPointer). It goes first when its view goes.
class MQFlowTextViewSignals : public QObject
{
    Q_OBJECT

public:
    explicit MQFlowTextViewSignals(MQFlowTextView *view) : mView(view) {}
    MQFlowTextView *view() const { return mView; }

signals:
    void selectionChanged();
    // The font panel should show `font` (the selection's font).
    void fontPanelUpdate(const QFont &font);

private:
    MQFlowTextView *mView;
};

// A pointer to a text view that turns null when the view goes, as a
// QPointer does for a QObject (the view's signals object is the guard, made
// when the first such pointer is).
template <typename View>
class MQFlowTextViewPointer
{
public:
    MQFlowTextViewPointer() = default;
    MQFlowTextViewPointer(View *view) : mGuard(view ? view->viewSignals() : nullptr), mView(view) {}
    MQFlowTextViewPointer &operator=(View *view) { return *this = MQFlowTextViewPointer(view); }

    View *data() const { return mGuard.isNull() ? nullptr : mView; }
    View *get() const { return data(); }
    operator View *() const { return data(); }
    View *operator->() const { return data(); }
    View &operator*() const { return *data(); }
    bool isNull() const { return mGuard.isNull(); }
    void clear() { *this = MQFlowTextViewPointer(); }

private:
    QPointer<MQFlowTextViewSignals> mGuard;
    View *mView = nullptr;
};
