#include "DocumentFileTestSupport.h"

#include "document/PFDocument.h"
#include "kit/undo/UndoManager.h"
#include "layout/pages/PFLayoutController.h"

#include <gtest/gtest.h>


using namespace doctest;

namespace {

TEST(PFDocument, ANewDocumentIsUntitledUnchangedWithItsPageSetUp)
{
    PFDocument document;
    EXPECT_TRUE(document.fileName().isEmpty());
    EXPECT_EQ(document.displayName(), QStringLiteral("Untitled"));
    document.setUntitledNumber(3);
    EXPECT_EQ(document.displayName(), QStringLiteral("Untitled 3"));
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_EQ(document.theLayout()->delegate(), &document);
    EXPECT_EQ(document.theLayout()->undoManager(), document.undoManager());
    for (float margin : {document.theLayout()->leftMargin(), document.theLayout()->topMargin()})
        EXPECT_NEAR(margin, 69.6f, 1e-4);
    document.setFileName(QStringLiteral("/tmp/My Pages.forage"));
    // The name shown drops both the folder and the extension, and it replaces the numbered
    // untitled name.
    EXPECT_EQ(document.displayName(), QStringLiteral("My Pages"));
}

TEST(PFDocument, ChangeCountTable)
{
    struct Row {
        QList<PFDocument::ChangeType> changes;
        bool edited;
    } rows[] = {
        {{PFDocument::ChangeDone}, true},
        {{PFDocument::ChangeDone, PFDocument::ChangeUndone}, false},
        {{PFDocument::ChangeDone, PFDocument::ChangeDone, PFDocument::ChangeUndone}, true},
        {{PFDocument::ChangeDone, PFDocument::ChangeDone, PFDocument::ChangeCleared}, false},
        // Undoing past the saved state is a change too.
        {{PFDocument::ChangeCleared, PFDocument::ChangeUndone}, true},
    };
    for (const Row &row : rows) {
        PFDocument document;
        const quint64 before = document.changeGeneration();
        // Done counts up, Undone counts down and Cleared returns to zero; any count but zero means
        // edited. Done, Done, Undone leaves 1, and Cleared, Undone leaves -1, so both are edited.
        // The generation instead grows by one for each change of whatever kind: three changes make
        // it three higher.
        for (auto change : row.changes)
            document.updateChangeCount(change);
        EXPECT_EQ(document.isDocumentEdited(), row.edited);
        EXPECT_EQ(document.changeGeneration(), before + quint64(row.changes.size()));
    }
}

TEST(PFDocument, IdentityStringsAreComparedNeverFollowed)
{
    FakeServices services;
    PFDocument a, b;
    services.open = {&a, &b};
    EXPECT_EQ(services.documentObjectFromPointerString(b.pointerString()), &b);
    EXPECT_EQ(services.documentObjectFromPointerString(a.pointerString()), &a);
    // A document that has gone, a forged address, text that is no address.
    QString gone;
    {
        // The string outlives its document, which is destroyed at the end of this block.
        PFDocument c;
        gone = c.pointerString();
    }
    for (const QString &text : {gone, QStringLiteral("0x1"), QStringLiteral("0xdeadbeef"), QStringLiteral("junk"), QString()})
        EXPECT_EQ(services.documentObjectFromPointerString(text), nullptr) << text.toStdString();
}

} // namespace
