#pragma once

// The layout's side of the shared progress panel and the clock its rules run
// on. A long re-layout opens the panel after half a second and moves its
// indicator at most every tenth of a second; the document plugs in the
// application's panel, tests a recording stand-in and a clock they drive.

#include <QString>

class QWidget;

class PFLayoutProgressPanel
{
public:
    virtual ~PFLayoutProgressPanel();

    // Whether the panel already shows a task (the layout then leaves it be).
    virtual bool isInUse() const = 0;
    // Shows the panel with a title and a message; with no window it is a
    // modal panel of its own.
    virtual void invokeWithTaskTitle(const QString &title, const QString &message, QWidget *window) = 0;
    // The indicator becomes determinate with this maximum.
    virtual void setIndicatorMaximum(double maximum) = 0;
    // The indicator shows the value and is redrawn at once.
    virtual void setIndicatorValue(double value) = 0;
    // Closes the panel the sender opened.
    virtual void endProgress(const void *sender) = 0;
};

class PFLayoutClock
{
public:
    virtual ~PFLayoutClock();

    // Seconds on a clock that never goes back.
    virtual double now() const = 0;

    // The steady clock of the machine.
    static PFLayoutClock &systemClock();
};
