#pragma once

// Stand-ins for the page tests: a root table that lays out slices of given
// heights (one element each) without cells, a delegate that records what it
// is told, a progress panel that records its calls and a clock the test
// moves.

#include "layout/elements/PFTableElement.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFLayoutControllerDelegate.h"
#include "layout/pages/PFLayoutProgress.h"
#include "layout/pages/PFPage.h"
#include "layout/pages/PFRootTable.h"

#include <QStringList>

namespace pftest {

// Letter paper in points, as the tests lay pages out.
inline void setLetterPaper(PFLayoutController &controller)
{
    controller.setPaperSize(QSizeF(612, 792));
}

class FakeRootTable : public PFRootTable
{
public:
    explicit FakeRootTable(QList<float> heights = {}) : PFRootTable(1, 1, nullptr), sliceHeights(std::move(heights))
    {
    }
    ~FakeRootTable() override
    {
        removeContentFromDisplay_p();
        qDeleteAll(arrayOfTableElements_m);
        arrayOfTableElements_m.clear();
    }

    // Each slice asks for its whole height as the minimum, so it goes to
    // the next page when it does not fit.
    void displayContent_p() override
    {
        ++displayCount;
        while (arrayOfTableElements_m.size() > sliceHeights.size()) {
            delete arrayOfTableElements_m.last();
            arrayOfTableElements_m.removeLast();
        }
        for (qsizetype i = 0; i < sliceHeights.size(); ++i) {
            if (i == arrayOfTableElements_m.size()) {
                auto *slice = new PFTableElement(1);
                slice->setTableData(this);
                arrayOfTableElements_m.append(slice);
            }
            PFTableElement *slice = arrayOfTableElements_m.at(i);
            const float height = sliceHeights.at(i);
            container_p()->displayElement_p(slice, QSizeF(100, height));
            const QRectF frame = slice->frame();
            if (frame.height() > height)
                slice->setElementFrame_p(QRectF(frame.topLeft(), QSizeF(frame.width(), height)));
        }
    }
    void removeContentFromDisplay_p() override
    {
        for (PFTableElement *slice : std::as_const(arrayOfTableElements_m))
            MQParentView::removeFromSuperview(slice);
    }
    bool isFlowActive_p() const override { return active; }
    QList<PFTextElement *> flattenElementsIncludingInactive_p(bool) override { return {}; }
    int lengthOfContent_p() const override { return 100; }

    QList<PFTableElement *> slices() const { return arrayOfTableElements(); }

    QList<float> sliceHeights;
    int displayCount = 0;
    bool active = true;
};

inline std::shared_ptr<FakeRootTable> fakeTable(QList<float> heights, bool startsOnNewPage = true)
{
    auto table = std::make_shared<FakeRootTable>(std::move(heights));
    table->setStartOnNewPage(startsOnNewPage);
    return table;
}

class RecordingDelegate : public PFLayoutControllerDelegate
{
public:
    void thumbnailsBecameDirty(PFLayoutController *) override { ++thumbnailNotices; }
    bool isEntrySelectedForBodyTableObject(PFRootTable *) override { return false; }
    void activateEntryForBodyTableObject(PFRootTable *table) override { activated.append(table); }
    void deactivateEntryForBodyTableObject(PFRootTable *table) override { deactivated.append(table); }
    void scrollDocumentViewToFirstSelectedEntry() override {}

    int thumbnailNotices = 0;
    QList<PFRootTable *> activated;
    QList<PFRootTable *> deactivated;
};

class ManualClock : public PFLayoutClock
{
public:
    double now() const override { return time; }
    double time = 1000.0;
};

class RecordingPanel : public PFLayoutProgressPanel
{
public:
    bool isInUse() const override { return open; }
    void invokeWithTaskTitle(const QString &title, const QString &message, QWidget *) override
    {
        open = true;
        ++invocations;
        calls << QStringLiteral("invoke %1 | %2").arg(title, message);
    }
    void setIndicatorMaximum(double maximum) override { calls << QStringLiteral("max %1").arg(maximum); }
    void setIndicatorValue(double value) override { calls << QStringLiteral("value %1").arg(value); }
    void endProgress(const void *) override
    {
        open = false;
        calls << QStringLiteral("end");
    }
    bool open = false;
    int invocations = 0;
    QStringList calls;
};

// Installs a panel and a clock for the life of the object.
struct ProgressSt
{
    ManualClock clock;
    RecordingPanel panel;
    ProgressSt()
    {
        PFRootTable::setLayoutClock(&clock);
        PFRootTable::setProgressPanel(&panel);
        PFRootTable::setInitiatedProgressIndicator(false);
    }
    ~ProgressSt()
    {
        PFRootTable::setProgressPanel(nullptr);
        PFRootTable::setLayoutClock(nullptr);
        PFRootTable::setInitiatedProgressIndicator(false);
    }
};

} // namespace pftest
