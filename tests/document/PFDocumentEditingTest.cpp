// The document's side of editing the laid-out text: the layout's reports of
// clicks and edits reach the entries.

#include "DocumentEntriesTestSupport.h"

#include "layout/pages/PFRootTable.h"

#include <gtest/gtest.h>

TEST(PFDocumentEditing, ClicksAndEditsInTheLayoutReachTheirEntries)
{
    EntriesFixture fixture;
    PFDocument &document = fixture.document;
    for (const char *name : {"a", "b", "c"})
        fixture.render(fixture.add(QString::fromLatin1(name), PFEntry::SourceFile));
    ASSERT_EQ(fixture.layoutOrder(), (QStringList{"a", "b", "c"}));
    document.clearChangeCount();
    document.setSelectedEntryIndices({0});

    // An index no entry has marks no entry and selects none.
    document.editedItemInLayoutAtIndex(7);
    document.mouseClickInLayoutAtIndex(7);
    for (const PFEntryRef &entry : document.pfEntries())
        EXPECT_FALSE(entry->hasBeenEdited());
    EXPECT_EQ(document.selectedEntryIndices(), QList<int>{0});
    document.clearChangeCount();

    document.editedItemInLayoutAtIndex(1);
    EXPECT_TRUE(document.isDocumentEdited());
    const QList<PFEntryRef> &entries = document.pfEntries();
    EXPECT_FALSE(entries.at(0)->hasBeenEdited());
    EXPECT_TRUE(entries.at(1)->hasBeenEdited());
    EXPECT_FALSE(entries.at(2)->hasBeenEdited());

    document.mouseClickInLayoutAtIndex(2);
    EXPECT_EQ(document.selectedEntryIndices(), QList<int>{2});
}

// The layout's own report of an edit goes through the same way: the edit
// of a root table's text marks its entry.
TEST(PFDocumentEditing, AnEditOfTheLayoutsTextMarksItsEntryEdited)
{
    EntriesFixture fixture;
    PFDocument &document = fixture.document;
    for (const char *name : {"first", "second"})
        fixture.render(fixture.add(QString::fromLatin1(name), PFEntry::SourceFile));
    document.clearChangeCount();
    PFLayoutController *layout = document.theLayout();
    PFRootTable *table = document.pfEntries().at(1)->bodyRootTable().get();
    ASSERT_NE(table, nullptr);
    layout->rootTableHasBeenEdited(table);
    EXPECT_TRUE(document.pfEntries().at(1)->hasBeenEdited());
    EXPECT_FALSE(document.pfEntries().at(0)->hasBeenEdited());
    EXPECT_TRUE(document.isDocumentEdited());
}
