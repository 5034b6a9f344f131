/*
 * Checks how a root table keeps its name and page-start flags through creation, copying and
 * archiving, and how layout drives the progress panel. The first tests work on single tables and
 * compare the live page-start flag with its saved twin, and the stored name with the answered one.
 * The progress tests go through static state of PFRootTable that outlives a single table, so they
 * reset the layout time before any text is laid. A controllable clock then decides when the panel
 * opens, and the panel records the calls it gets as strings.
 */
#include "LayoutPagesTestSupport.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/plist/PropertyList.h"
#include "page/table/MQTableObject.h"

#include <gtest/gtest.h>

using namespace pftest;

TEST(PFRootTable, FreshTableFromARenderedTable)
{
    MQTableObject rendered;
    auto table = PFRootTable::makeTableFromTableObject(rendered, nullptr);
    ASSERT_TRUE(table);
    // The live flag is on from the start, while the saved one stays off until
    // saveTheStateOfStartOnNewPage() copies the live value into it.
    EXPECT_TRUE(table->rootTableStartsOnNewPage());
    EXPECT_FALSE(table->savedStartOnNewPage());
    EXPECT_FALSE(table->suppressBackgrounds());
    EXPECT_EQ(table->name(), QStringLiteral("Untitled"));
    // name() answers a placeholder for a table without a name; storedName() stays null, so the
    // placeholder is not written back.
    EXPECT_TRUE(table->storedName().isNull());
    table->saveTheStateOfStartOnNewPage();
    EXPECT_TRUE(table->savedStartOnNewPage());
    table->setName(QStringLiteral("Entry"));
    EXPECT_EQ(table->name(), QStringLiteral("Entry"));
}

TEST(PFRootTable, ContainerIsTheLayoutController)
{
    PFLayoutController controller;
    setLetterPaper(controller);
    // The table is built with no container, so the controller found below can only come from
    // insertRootTable().
    auto table = std::make_shared<PFRootTable>(1, 1, nullptr);
    controller.insertRootTable(table, 0);
    EXPECT_EQ(table->layoutController(), &controller);
    EXPECT_EQ(table->layoutController_p(), &controller);
    EXPECT_EQ(table->rootTable(), table.get());
}

TEST(PFRootTable, CopiesKeepAnUnsetNameUnset)
{
    PFRootTable table(1, 1, nullptr);
    table.setStartOnNewPage(true);
    table.setSuppressBackgrounds(true);
    std::unique_ptr<PFRootTable> copy = table.copyRootTable();
    EXPECT_TRUE(copy->storedName().isNull());
    EXPECT_EQ(copy->name(), QStringLiteral("Untitled"));
    EXPECT_TRUE(copy->rootTableStartsOnNewPage());
    // saveTheStateOfStartOnNewPage() was not called on the source, yet the copy has its saved flag
    // on: copying carries the page-start flag into both. The suppressed backgrounds are not
    // carried over.
    EXPECT_TRUE(copy->savedStartOnNewPage());
    EXPECT_FALSE(copy->suppressBackgrounds());

    table.setName(QStringLiteral("Kept"));
    std::unique_ptr<PFTableContent> again = table.copyTable();
    // copyTable() returns the base type, so the cast proves that the copy is still a root table
    // and has not been cut down to plain content.
    auto *root = dynamic_cast<PFRootTable *>(again.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->storedName(), QStringLiteral("Kept"));
}

TEST(PFRootTable, ArchiveRoundTripsFlagsAndName)
{
    struct Row
    {
        bool startOnNewPage;
        QString name;
        // What name() must answer after decoding, which differs from the name that was set where
        // the placeholder steps in.
        QString answeredName;
    };
    const Row rows[] = {
        {true, QStringLiteral("Front page"), QStringLiteral("Front page")},
        {false, QString(), QStringLiteral("Untitled")},
        // The empty name is stored as it is and answered as the placeholder.
        {true, QStringLiteral(""), QStringLiteral("Untitled")},
    };
    for (const Row &row : rows) {
        PFRootTable table(2, 1, nullptr);
        table.setStartOnNewPage(row.startOnNewPage);
        table.setName(row.name);
        const QByteArray data = table.archivedData();
        ASSERT_FALSE(data.isEmpty());
        QString error;
        auto decoded = PFRootTable::rootTableFromArchive(data, &error);
        ASSERT_TRUE(decoded) << error.toStdString();
        EXPECT_EQ(decoded->rootTableStartsOnNewPage(), row.startOnNewPage);
        EXPECT_EQ(decoded->savedStartOnNewPage(), row.startOnNewPage);
        EXPECT_EQ(decoded->name(), row.answeredName);
        // name() gives the same placeholder for more than one row, so only the stored name shows
        // whether a null name came back as null.
        EXPECT_EQ(decoded->storedName().isNull(), row.name.isNull());
    }
}

TEST(PFRootTable, ArchiveThatIsNoRootTableIsRefused)
{
    PFTableContent plain(1, 1, nullptr);
    // The table lives on the stack, so the reference gets a deleter that does nothing; a normal
    // one would delete it a second time.
    const kit::ArchivableRef self(&plain, [](kit::Archivable *) {});
    const QByteArray data = kit::KeyedArchiver::archivedDataWithRootObject(kit::variantFromArchivable(self));
    QString error;
    // This archive is well formed but its root object is plain table content, so it is refused for
    // its type. The bytes further down fail earlier, as they are no archive.
    EXPECT_FALSE(PFRootTable::rootTableFromArchive(data, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(PFRootTable::rootTableFromArchive(QByteArray("not an archive"), &error));
}

TEST(PFRootTable, ProgressPanelOpensAfterHalfASecondAndMovesEveryTenth)
{
    ProgressSt progress;
    PFRootTable::resetLayoutTime();
    PFRootTable::setLengthOfTextToBeLaid(1000);
    PFRootTable::setTotalTextLaid(0);
    // 0.3 s of layout: no panel.
    for (int step = 1; step <= 3; ++step) {
        // Three steps of 0.1001 s reach 0.3003 s, still short of the half second.
        progress.clock.time += 0.1001;
        PFRootTable::addToTotalTextLaid(10);
    }
    EXPECT_EQ(progress.panel.invocations, 0);
    EXPECT_FALSE(PFRootTable::initiatedProgressIndicator());
    EXPECT_EQ(PFRootTable::totalTextLaid(), 30);
    // On to 2 s: the panel opens once, just after 0.5 s, then updates at
    // most every 0.1 s.
    int updatesAfterOpening = 0;
    for (int step = 4; step <= 40; ++step) {
        // Steps of 0.05 s go on from 0.3003 s, so the half second is first passed at step 7, at
        // 0.5003 s.
        progress.clock.time += 0.05;
        PFRootTable::addToTotalTextLaid(10);
        if (progress.panel.invocations == 1)
            ++updatesAfterOpening;
    }
    EXPECT_EQ(progress.panel.invocations, 1);
    EXPECT_TRUE(PFRootTable::initiatedProgressIndicator());
    ASSERT_FALSE(progress.panel.calls.isEmpty());
    EXPECT_EQ(progress.panel.calls.first(), QStringLiteral("invoke Pageforager | Laying out the document…"));
    EXPECT_EQ(progress.panel.calls.at(1), QStringLiteral("max 1000"));
    const qsizetype values = progress.panel.calls.filter(QStringLiteral("value")).size();
    // After step 7 there remain 33 steps. An update every second step gives 16, and one every
    // third step, should rounding leave two steps just under 0.1 s, gives 11. The bounds leave
    // room for both.
    EXPECT_GE(values, 10);
    EXPECT_LE(values, 17);
    PFRootTable::endProgressIfInitiated(nullptr);
    EXPECT_EQ(progress.panel.calls.last(), QStringLiteral("end"));
    EXPECT_FALSE(PFRootTable::initiatedProgressIndicator());
}

namespace {

// A clock that moves on a second each time it is read, so that the panel
// opens at the first text a display places.
class TickingClock : public PFLayoutClock
{
public:
    // Reading the clock changes it, which is why time is mutable: the first read gives 1001.0, the
    // next 1002.0. Any two reads are thus further apart than the half second the panel waits for.
    double now() const override { return time += 1.0; }
    mutable double time = 1000.0;
};

} // namespace

TEST(PFRootTable, ProgressMaximumIsTheLengthOfTheTextOfTheEntryBeingLaidOut)
{
    struct Row
    {
        const char *name;
        // Chooses whether the panel is already up when the display starts; the maximum must reach
        // it in both cases.
        bool openBeforeTheDisplay;
    };
    const Row rows[] = {{"panel opening during the display", false}, {"panel open before it", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ProgressSt progress;
        TickingClock clock;
        PFRootTable::setLayoutClock(&clock);
        PFRootTable::resetLayoutTime();
        PFLayoutController controller;
        setLetterPaper(controller);
        MQTableObject rendered;
        rendered.addNewCell(0, 0)->MAString()->append(QStringLiteral("alpha beta"));
        rendered.addNewCell(1, 0)->MAString()->append(QStringLiteral("gamma"));
        rendered.addNewCell(0, 1)->MAString()->append(QStringLiteral("delta epsilon zeta"));
        rendered.indexTable();
        auto table = PFRootTable::makeTableFromTableObject(rendered, nullptr);
        controller.insertRootTable(table, 0);
        if (row.openBeforeTheDisplay) {
            // The panel and the static flag must agree, or the layout would take the panel as not
            // yet opened.
            progress.panel.open = true;
            PFRootTable::setInitiatedProgressIndicator(true);
        }
        controller.relayOutRootTablesNeedingDisplay();
        const QString maximum = QStringLiteral("max %1").arg(table->lengthOfContent_p());
        // The three cells hold 10, 5 and 18 characters, 33 in all; the bound is a minimum, so the
        // table may count further characters of its own.
        EXPECT_GE(table->lengthOfContent_p(), 33);
        EXPECT_EQ(progress.panel.calls.count(maximum), 1) << progress.panel.calls.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(progress.panel.calls.filter(QStringLiteral("max")).size(), 1);
        // Outside a display nothing is being laid out.
        EXPECT_EQ(PFRootTable::lengthOfTextToBeLaid(), 0);
        // The ticking clock dies at the end of this pass, so the static clock pointer is set back
        // to one that outlives it.
        PFRootTable::setLayoutClock(&progress.clock);
    }
}
