// The document's feedback sheet: the entries it offers, the first selected
// one preselected, and the sheet shown filled from the menu command.

#include "DocumentEntriesTestSupport.h"

#include "util/PFFeedbackController.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

TEST(DocumentFeedbackTest, TheEntriesAreOfferedWithTheFirstSelectedPreselected)
{
    EntriesFixture fixture;
    fixture.add(QStringLiteral("alpha"));
    fixture.add(QStringLiteral("beta"));
    fixture.add(QStringLiteral("gamma"));
    struct Row {
        QList<int> selected;
        int preselect;
    };
    for (const Row &row : { Row { {}, -1 }, Row { { 2 }, 2 }, Row { { 2, 1 }, 1 } }) {
        fixture.document.setSelectedEntryIndices(row.selected);
        QStringList urls;
        QStringList descs;
        int preselect = -2;
        fixture.document.feedbackPages(&urls, &descs, &preselect);
        EXPECT_EQ(descs, (QStringList { QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma") }));
        EXPECT_EQ(urls.value(2), QStringLiteral("http://example.org/gamma"));
        EXPECT_EQ(preselect, row.preselect) << row.selected.size();
    }

    // The command fills the sheet and shows it until it is dismissed.
    QString shownAddress;
    bool wasVisible = false;
    QTimer::singleShot(0, [&] {
        PFFeedbackController *sheet = fixture.document.feedbackController();
        wasVisible = sheet->thePanel()->isVisible() && sheet->isSheetVisible();
        shownAddress = sheet->addressField->text();
        // Asked again while it is up: nothing more happens.
        fixture.document.invokeBugFeedbackSheet(nullptr);
        sheet->doCancel();
    });
    fixture.document.invokeBugFeedbackSheet(nullptr);
    EXPECT_TRUE(wasVisible);
    EXPECT_EQ(shownAddress, QStringLiteral("http://example.org/beta"));
    EXPECT_FALSE(fixture.document.feedbackController()->isSheetVisible());
}
