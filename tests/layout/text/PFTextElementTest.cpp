/*
 * Checks how text elements, used as the views of a layout manager's containers, measure, cache and
 * place the text they show. The fixture joins a run of elements to one content, so text that
 * overflows the first container continues in the next. A test gives an element its frame before
 * asking for ranges or heights, since the frame sizes the container that lines are laid out in.
 * Measuring records an optimum height, which a separate call then applies to the frame. Later
 * tests follow selection, cell spacing and the lifetime of elements placed in a graphics scene.
 */
#include "layout/text/PFTextElement.h"

#include "layout/text/TextContentFakes.h"
#include "layout/text/TextTestSupport.h"

#include "kit/text/LayoutManager.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "page/table/MQImageDataCell.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>

#include <gtest/gtest.h>

#include <cmath>

using namespace pftest;

namespace {

// A content holding `text` in 10-point type with `count` elements joined
// to its layout manager.
struct Elements
{
    // The content is handed raw pointers to these two members. They are declared before it so that
    // they are destroyed after it.
    FakeSurroundings surroundings;
    FakeCell cell;
    std::shared_ptr<PFTextContent> content;
    // Raw pointers that the fixture does not delete. Once an element is destroyed along with its
    // parent item, its entry here dangles and must not be used.
    QList<PFTextElement *> elements;

    // Elements join in list order, so at(0) takes the start of the text and at(1) whatever does
    // not fit in it.
    Elements(const kit::AttributedString &text, int count)
    {
        content = PFTextContent::textContentWithString(text, &cell);
        content->setSurroundings(&surroundings);
        for (int i = 0; i < count; ++i) {
            PFTextElement *element = PFTextElement::makePFTextElement();
            content->addTextElementToLayout(element);
            elements.append(element);
        }
    }
    Elements(const QString &text, int count) : Elements(textInFont(text, 10.0), count) {}
    kit::LayoutManager *manager() const { return content->layoutManager(); }
};

TEST(PFTextElementTest, ANewElement)
{
    std::unique_ptr<PFTextElement> element(PFTextElement::makePFTextElement());
    EXPECT_EQ(element->elementFrame(), QRectF());
    // The container starts with a size of its own although the frame is still empty; the two
    // correspond once a frame is set.
    EXPECT_EQ(element->textContainer()->size(), QSizeF(100, 1));
    EXPECT_EQ(element->textContainer()->lineFragmentPadding(), 0.0);
    // The link runs both ways: the container names the element as its text view, and the static
    // lookup goes from the container back to the element.
    EXPECT_EQ(element->textContainer()->textView(), element.get());
    EXPECT_EQ(PFTextElement::textElement(element->textContainer()), element.get());
    EXPECT_EQ(element->optimumHeight(), PFLayout::Unset_k);
    EXPECT_EQ(element->virtualY(), PFLayout::Unset_k);
    EXPECT_EQ(element->heightAdjuster(), 0.0f);
    EXPECT_EQ(element->addintionalHeightAvailable_p(), 0.0f);
    EXPECT_EQ(element->size(), QSizeF(PFLayout::Unset_k, PFLayout::Unset_k));
    EXPECT_TRUE(element->flowIsActive());
    EXPECT_FALSE(element->active());
    EXPECT_FALSE(element->flowIsDirty());
    EXPECT_FALSE(element->drawsBackground());
    EXPECT_TRUE(element->isElementFullDisplayWidth_p());
    EXPECT_EQ(element->hostTextContent(), nullptr);
    EXPECT_EQ(element->hostContainer_p(), nullptr);
    EXPECT_EQ(element->layoutController_p(), nullptr);
    EXPECT_EQ(element->parentRootTable(), nullptr);
    EXPECT_EQ(element->elementItem(), element.get());
    // Outside a layout manager it shows nothing.
    EXPECT_EQ(element->textRange(), kit::Range(0, 0));
    EXPECT_EQ(PFTextElement::textElement(nullptr), nullptr);
}

TEST(PFTextElementTest, VirtualRect)
{
    std::unique_ptr<PFTextElement> element(PFTextElement::makePFTextElement());
    element->setElementFrame_p(QRectF(10, 100, 200, 50));
    // While the virtual y is unset, the virtual rectangle is the frame itself.
    EXPECT_EQ(element->virtualRect_p(), QRectF(10, 100, 200, 50));
    element->setVirtualY_p(80);
    element->setHeightAdjuster_p(3);
    element->addToHeightAdjuster_p(2);
    // A virtual top of 80 lies 20 above the frame's top, so the height grows from 50 to 70 and the
    // bottom stays at 150. The adjusters, 3 set and 2 added, bring it to 75.
    EXPECT_EQ(element->virtualRect_p(), QRectF(10, 80, 200, 75));
}

TEST(PFTextElementTest, FittingTheHeightToTheLines)
{
    const QString text = QStringLiteral("one\ntwo\nthree\nfour");
    Elements e(text, 1);
    PFTextElement *element = e.elements.first();
    element->setElementFrame_p(QRectF(0, 0, 300, 200));
    const QRectF last = e.manager()->lineFragmentRectForGlyphAtIndex(text.length() - 1);
    const float used = float(std::trunc(last.bottom()));
    // Without a fraction, truncated and exact heights would be equal and the rows below could not
    // tell them apart.
    ASSERT_NE(used, float(last.bottom())); // the lines end on a fraction

    struct Row
    {
        // The height passed in, which the call overwrites with its result. An unset height becomes
        // the used height. 60 exceeds the four lines and is kept, while 30 is too small for them
        // and is replaced by the used height. The call returns true when the frame already has the
        // resulting height.
        float given;
        float frameHeight;
        float expected;
        bool fits;
    } rows[] = {
        {PFLayout::Unset_k, 200, used, false},
        {PFLayout::Unset_k, used, used, true},
        {60, 200, 60, false},
        {60, 60, 60, true},
        {30, 200, used, false},
    };
    for (const Row &row : rows) {
        // An earlier row may have left a shorter frame, so each row starts again from one that
        // holds all four lines.
        element->setElementFrame_p(QRectF(0, 0, 300, 200));
        if (row.frameHeight == used) {
            // Cut to the truncated height the way the flow does, keeping
            // the container (a container of that height would not hold
            // the last line).
            float fitted = PFLayout::Unset_k;
            // Measuring has to come first: it records the optimum height that the next call gives
            // the frame.
            element->elementFitsContent_p(&fitted);
            element->setHeightToOptimum();
        } else {
            element->setElementFrame_p(QRectF(0, 0, 300, row.frameHeight));
        }
        // Drops the range state left by the calls above, so that the row measures afresh.
        element->clearRangeSettings();
        float h = row.given;
        EXPECT_EQ(element->elementFitsContent_p(&h), row.fits) << row.given << " in " << row.frameHeight;
        EXPECT_EQ(h, row.expected) << row.given;
        EXPECT_EQ(element->optimumHeight(), row.expected);
        EXPECT_EQ(element->heightAdjuster(), 0.0f);
    }

    // The container keeps the size the frame had, so no line leaves.
    element->setElementFrame_p(QRectF(0, 0, 300, 200));
    element->clearRangeSettings();
    float h = PFLayout::Unset_k;
    element->elementFitsContent_p(&h);
    element->setHeightToOptimum();
    EXPECT_EQ(element->elementFrame(), QRectF(0, 0, 300, used));
    EXPECT_EQ(element->textContainer()->size(), QSizeF(300, 200));
    // All 18 characters are still shown although the frame now ends above the last line's
    // fractional bottom.
    EXPECT_EQ(element->calculateTextRange(), kit::Range(0, text.length()));
    EXPECT_EQ(element->size(), QSizeF(300, used));

    // A final line break counts its empty line.
    const QString withBreak = text + u'\n';
    Elements b(withBreak, 1);
    b.elements.first()->setElementFrame_p(QRectF(0, 0, 300, 200));
    float withExtra = PFLayout::Unset_k;
    b.elements.first()->elementFitsContent_p(&withExtra);
    // The last line's fraction is dropped before the extra line is added, and the sum is truncated
    // again. For instance, a bottom of 46.6 and an extra line of 11.7 give 46 + 11.7, so 57, where
    // adding the exact values would give 58.
    EXPECT_EQ(withExtra, float(std::trunc(used + b.manager()->extraLineFragmentRect().height())));
}

TEST(PFTextElementTest, AnElementThatShowsNoGlyphKeepsTheHeightItWasGiven)
{
    // The second element of a text that fits the first shows nothing.
    Elements e(QStringLiteral("short"), 2);
    e.elements.at(0)->setElementFrame_p(QRectF(0, 0, 300, 100));
    e.elements.at(1)->setElementFrame_p(QRectF(0, 100, 300, 100));
    ASSERT_EQ(e.elements.at(1)->calculateTextRange().length, 0);
    float h = 5;
    e.elements.at(1)->elementFitsContent_p(&h);
    EXPECT_EQ(h, 5.0f);

    // An empty text: one line of the default font while the first view is
    // flow-active, else 0.
    Elements empty(QString(), 1);
    empty.elements.first()->setElementFrame_p(QRectF(0, 0, 300, 100));
    float first = PFLayout::Unset_k;
    empty.elements.first()->elementFitsContent_p(&first);
    EXPECT_EQ(first, float(std::trunc(PFTextElement::getHeightOfChar1(kit::AttributedString()))));
    // The same empty element now measures 0, so the one-line height depends on the flow flag and
    // not on the text alone.
    empty.elements.first()->flowSetActive(false);
    empty.elements.first()->clearRangeSettings();
    float none = PFLayout::Unset_k;
    empty.elements.first()->elementFitsContent_p(&none);
    EXPECT_EQ(none, 0.0f);
}

TEST(PFTextElementTest, FrameChangesClearTheCachedRange)
{
    Elements one(QStringLiteral("some text"), 1);
    PFTextElement *element = one.elements.first();
    element->setElementFrame_p(QRectF(0, 0, 300, 100));
    element->calculateTextRange(); // records the height 100
    // A planted range that differs from the real one, (0, 9). Reading it back shows the cache was
    // used; reading (0, 9) shows it was recalculated.
    element->setTextRange(kit::Range(3, 3));
    element->setHeight_p(120); // taller: the cache stays
    EXPECT_EQ(element->textRange(), kit::Range(3, 3));
    element->setHeight_p(99.5f); // below the recorded height once truncated
    EXPECT_EQ(element->textRange(), kit::Range(0, 9));

    Elements two(QStringLiteral("some text"), 2);
    two.elements.first()->setElementFrame_p(QRectF(0, 0, 300, 100));
    two.elements.first()->setTextRange(kit::Range(3, 3));
    // A change of width drops the cached range even though the element gets wider, unlike the
    // growth in height above.
    two.elements.first()->setWidth_p(310);
    EXPECT_EQ(two.elements.first()->textRange(), kit::Range(0, 9));
}

TEST(PFTextElementTest, LineTopsAcrossContainers)
{
    const QString text = QStringLiteral("one\ntwo\nthree\nfour");
    Elements e(text, 2);
    const qreal line = kit::LayoutManager::defaultLineHeightForFont(kit::LayoutManager::layoutFont(fontAttributes(10.0).value(kit::FontAttributeName).value<QFont>()));
    // Room for two lines with one unit to spare but not for a third, so "three" has to open the
    // second container.
    e.elements.at(0)->setElementFrame_p(QRectF(0, 0, 300, 2 * line + 1));
    e.elements.at(1)->setElementFrame_p(QRectF(0, 100, 300, 100));
    kit::Range range;
    // Index 5 is the "w" of "two", whose line starts at 4 and counts its line break, hence the
    // range (4, 4).
    EXPECT_EQ(e.elements.at(0)->heightOfElementtForGlyphAtIndex(5, &range), e.manager()->lineFragmentRectForGlyphAtIndex(5).y());
    EXPECT_EQ(range, kit::Range(4, 4));
    // "three" stands first in the second container: its top there is 0.
    EXPECT_EQ(e.elements.at(0)->heightOfElementtForGlyphAtIndex(9, &range), 0.0f);
    EXPECT_EQ(range, kit::Range(8, 6));
    // Index 99 lies past the 18 characters. The returned 0 is also a valid top, as for "three"
    // above, so a caller has to check the range to tell the two apart.
    EXPECT_EQ(e.elements.at(0)->heightOfElementtForGlyphAtIndex(99, &range), 0.0f);
    EXPECT_TRUE(range.isNotFound());
}

TEST(PFTextElementTest, SelectingMarksTheImageCellsInTheRange)
{
    kit::MutableAttributedString text = textInFont(QStringLiteral("a"), 10.0);
    auto cell = MQImageDataCell::imageCellForData(nullptr);
    auto attachment = std::make_shared<kit::TextAttachment>();
    attachment->setAttachmentCell(cell);
    // The attachment takes one character, so the text is "a" at 0, the image at 1 and "b" at 2.
    text.append(kit::TextAttachment::attributedStringWithAttachment(attachment));
    text.append(textInFont(QStringLiteral("b"), 10.0));
    Elements e(text, 1);
    e.elements.first()->setElementFrame_p(QRectF(0, 0, 300, 100));
    e.elements.first()->setSelectedRange(kit::Range(0, 2));
    EXPECT_TRUE(cell->isSelected());
    EXPECT_EQ(e.elements.first()->selectedRange(), kit::Range(0, 2));
    // This range covers "b" alone. Setting a selection therefore also unmarks image cells that the
    // new range leaves out.
    e.elements.first()->setSelectedRange(kit::Range(2, 1));
    EXPECT_FALSE(cell->isSelected());
}

TEST(PFTextElementTest, VerticalOffsetPushesDownOnlyTheElementThatOpensTheCell)
{
    Elements e(QStringLiteral("text"), 2);
    e.surroundings.separation = 7.0f;
    e.cell.firstFlowActiveContent = e.content.get();
    // The first element placed opens the cell's content.
    EXPECT_EQ(e.elements.at(0)->verticalOffset_p(), 7.0f);
    EXPECT_EQ(e.surroundings.separationAskedWithTop.last(), true);
    // Both elements belong to the same content, yet the second gets no offset; otherwise the
    // separation would be applied again in the middle of the text.
    EXPECT_EQ(e.elements.at(1)->verticalOffset_p(), 0.0f);
    // Without a first element, any element asks.
    e.cell.firstFlowActiveContent = nullptr;
    e.surroundings.sliceHasContent = true;
    // A made-up address that serves as a non-null containing element. It must not be dereferenced.
    PFTableElement *slice = reinterpret_cast<PFTableElement *>(0x10);
    e.elements.at(1)->setContainingElement_p(slice);
    EXPECT_EQ(e.elements.at(1)->verticalOffset_p(), 7.0f);
    EXPECT_EQ(e.surroundings.separationAskedWithTop.last(), false);
    // Takes the made-up pointer away again before the fixture is torn down.
    e.elements.at(1)->setContainingElement_p(nullptr);
}

TEST(PFTextElementTest, RemovingFromTheSuperviewKeepsTheElement)
{
    Elements e(QStringLiteral("text"), 1);
    QGraphicsScene scene;
    auto *page = new QGraphicsRectItem(0, 0, 300, 300);
    scene.addItem(page);
    e.elements.first()->setParentItem(page);
    ASSERT_EQ(e.elements.first()->scene(), &scene);
    // Detaches the element from its parent and scene but leaves it joined to the content, so it
    // can be placed again below.
    e.content->removeContentFromDisplay_p();
    EXPECT_EQ(e.elements.first()->parentItem(), nullptr);
    EXPECT_EQ(e.elements.first()->scene(), nullptr);
    EXPECT_EQ(e.content->numberOfElements_p(), 1);
    // A page that goes first takes its placed elements with it; the content
    // then forgets them.
    e.elements.first()->setParentItem(page);
    // A graphics item deletes its children, so this destroys the element too. From here on the
    // content alone is asked, because the fixture's list still holds the old pointer.
    delete page;
    EXPECT_EQ(e.content->numberOfElements_p(), 0);
    EXPECT_TRUE(e.content->textElements().isEmpty());
}

TEST(PFTextElementTest, Description)
{
    Elements e(QStringLiteral("text"), 1);
    e.elements.first()->setElementFrame_p(QRectF(1, 2, 30, 40));
    const QString text = e.elements.first()->description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<PFTextElement: 0x"))) << text.toStdString();
    // The frame is written as origin, then size. The container part describes the cell that hosts
    // the content, and the addresses are left unchecked because they change from run to run.
    EXPECT_TRUE(text.contains(QStringLiteral(", frame:{{1, 2}, {30, 40}} container:<FakeCell 0x"))) << text.toStdString();
}

} // namespace
