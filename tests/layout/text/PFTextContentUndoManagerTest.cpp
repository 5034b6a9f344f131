#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "layout/table/PFCellData.h"
#include "layout/text/PFTextContent.h"

#include "kit/undo/UndoManager.h"

#include <gtest/gtest.h>

namespace {

// The document's undo manager: an edit's text record and the position of the
// in-line table it moved are one step, and the undo that replays the edit
// keeps the position's record as part of the redo.
TEST(PFTextContentUndoManagerTest, InLinePositionsJoinTheEditsStep)
{
    PFLayoutController controller;
    kit::UndoManager undo;
    controller.setUndoManager(&undo);
    auto root = std::make_shared<PFRootTable>(1, 1, &controller);
    PFCellData *cell = root->cellInRow(1, 1);
    ASSERT_NE(cell, nullptr);
    cell->setTable(root.get());
    auto content = PFTextContent::textContentWithString(kit::AttributedString(QString(30, u'x')), cell);
    auto table = std::make_shared<PFTableContent>(1, 1, nullptr);
    auto inner = std::make_shared<PFCellData>(kit::AttributedString(QStringLiteral("t")));
    inner->setCellTableCoordianates({0, 0, 1, 1});
    table->setCellData(inner, 1, 1);
    table->setSelfForAllCellsAsContainingTable();
    table->setInLinePosition(10);
    content->setArrayOfInLineTables({table});
    content->setContainer_p(cell);

    // The edit: 3 characters deleted at 5; its text record replays it the
    // other way round when undone (3 inserted at 5), and so on.
    std::function<void(int)> edit = [&](int length) {
        content->setEditedIndex(5, length);
        undo.registerUndo(content.get(), [&edit, length]() { edit(-length); });
    };
    edit(-3);
    EXPECT_EQ(table->inLinePosition(), 7);
    undo.endEventGroup();
    EXPECT_EQ(undo.count(), 1);

    undo.undo();
    EXPECT_EQ(table->inLinePosition(), 10);
    EXPECT_EQ(undo.count(), 1);
    undo.redo();
    EXPECT_EQ(table->inLinePosition(), 7);
    undo.undo();
    EXPECT_EQ(table->inLinePosition(), 10);
    EXPECT_EQ(undo.count(), 1);
}

} // namespace
