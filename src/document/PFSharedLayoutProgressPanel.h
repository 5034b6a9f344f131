#pragma once

// The layout's progress panel in the application: the shared progress panel
// every long task shows. A layout that runs past half a second opens it and
// moves its bar by the characters laid; it ends only the panel it opened, so
// a task that showed the panel first keeps it.

#include "layout/pages/PFLayoutProgress.h"

class PFProgressController;

class PFSharedLayoutProgressPanel final : public PFLayoutProgressPanel
{
public:
    // `panel` null: the application's shared panel.
    explicit PFSharedLayoutProgressPanel(PFProgressController *panel = nullptr);

    bool isInUse() const override;
    void invokeWithTaskTitle(const QString &title, const QString &message, QWidget *window) override;
    void setIndicatorMaximum(double maximum) override;
    void setIndicatorValue(double value) override;
    void endProgress(const void *sender) override;

private:
    PFProgressController *panel() const;

    PFProgressController *mPanel;
    bool mOpened = false;   // the panel shows what this layout opened
};
