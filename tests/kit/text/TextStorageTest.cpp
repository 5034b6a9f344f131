// The text storage's own bookkeeping: the layout managers it tells of edits
// (the first held in place, the others after it) and the record of the edit
// gathered or last told (made by the first edit), a layout manager made
// with its storage against one made empty and added to it, and the record of
// a paragraph's line breaks the text system keeps for each paragraph.

#include "support/PinnedFonts.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/LayoutManager_p.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "kit/text/Typesetter.h"

#include <QColor>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kit;

namespace kit {
// GoogleTest finds this printer by argument-dependent lookup, which is why it sits in namespace
// kit and not in the test's own. A failed range comparison then reads "(2, 2)" instead of a dump
// of bytes.
inline void PrintTo(const Range &range, std::ostream *os)
{
    *os << "(" << range.location << ", " << range.length << ")";
}
} // namespace kit

namespace {

// Texts that are compared share this one font, so a difference in glyphs or widths comes from the
// layout and not from the font.
QVariantMap mono()
{
    return {{FontAttributeName, pftest::liberationMono(10.0)}};
}

// Each step adds or removes a manager (by letter) of the storage `s`, or
// adds one to the other storage `o`; after it, the managers of both, in
// order, and what each manager's storage is.
TEST(TextStorage, LayoutManagersKeepTheirOrderAsTheyComeAndGo)
{
    // The action is read by character: the first picks the operation, the second minus 'a' is the
    // index into `managers`, so letters must stay within a to c. "-b" removes managers[1] from
    // `s`.
    struct Step
    {
        const char *action;   // "+a" add to s, "-a" remove from s, "oa" add to o
        const char *managersOfS;
        const char *managersOfO;
    };
    const struct Row
    {
        const char *name;
        std::vector<Step> steps;
    } rows[] = {
        {"one comes and goes", {{"+a", "a", ""}, {"-a", "", ""}}},
        {"one added twice stays once", {{"+a", "a", ""}, {"+a", "a", ""}}},
        {"three in order", {{"+a", "a", ""}, {"+b", "ab", ""}, {"+c", "abc", ""}}},
        {"the first goes: the next takes its place", {{"+a", "a", ""}, {"+b", "ab", ""}, {"+c", "abc", ""},
                                                       {"-a", "bc", ""}, {"-b", "c", ""}, {"-c", "", ""}}},
        {"one in the middle goes", {{"+a", "a", ""}, {"+b", "ab", ""}, {"+c", "abc", ""}, {"-b", "ac", ""}}},
        {"the last goes", {{"+a", "a", ""}, {"+b", "ab", ""}, {"-b", "a", ""}, {"+c", "ac", ""}}},
        {"removing one it does not have changes nothing",
         {{"+a", "a", ""}, {"-b", "a", ""}, {"ob", "a", "b"}, {"-b", "a", "b"}}},
        {"removing from an empty storage changes nothing", {{"-a", "", ""}}},
        {"one added again after going comes last", {{"+a", "a", ""}, {"+b", "ab", ""}, {"-a", "b", ""},
                                                    {"+a", "ba", ""}}},
        {"one moved from another storage leaves it", {{"oa", "", "a"}, {"ob", "", "ab"}, {"+a", "a", "b"},
                                                      {"+b", "ab", ""}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TextStorage s(AttributedString(QStringLiteral("some text"), mono()));
        TextStorage o(AttributedString(QStringLiteral("other"), mono()));
        // Declared after both storages, so the managers are destroyed first. They must stay one
        // array, since `letters` names a manager by its distance from the first.
        LayoutManager managers[3];
        // Turns the storage's list into a word in list order, so one string comparison checks both
        // membership and order. managers[2] is two past the start and becomes "c".
        const auto letters = [&](const TextStorage &storage) {
            QString out;
            for (LayoutManager *manager : storage.layoutManagers())
                out += QChar(u'a' + int(manager - managers));
            return out;
        };
        for (const Step &step : row.steps) {
            SCOPED_TRACE(step.action);
            LayoutManager *manager = &managers[step.action[1] - 'a'];
            switch (step.action[0]) {
            case '+': s.addLayoutManager(manager); break;
            case '-': s.removeLayoutManager(manager); break;
            case 'o': o.addLayoutManager(manager); break;
            }
            EXPECT_EQ(letters(s), QString::fromLatin1(step.managersOfS));
            EXPECT_EQ(letters(o), QString::fromLatin1(step.managersOfO));
            // The back pointers must agree with the lists after each step. After "oa", "ob", "+a"
            // the lists read "a" and "b", so a expects `s`, b expects `o`, and c, in neither,
            // expects null.
            for (LayoutManager &each : managers) {
                const QString letter(QChar(u'a' + int(&each - managers)));
                TextStorage *expected = letters(s).contains(letter)   ? &s
                                        : letters(o).contains(letter) ? &o
                                                                      : nullptr;
                EXPECT_EQ(each.textStorage(), expected) << letter.toStdString();
            }
        }
        // Every manager still there is told of an edit and lays out the text
        // as it is now; a storage that goes leaves them without text.
        s.append(AttributedString(QStringLiteral(" and more"), mono()));
        // " and more" brings "some text" from 9 characters to 18, so each manager must count 18
        // glyphs. In rows that end with no manager in `s` the loop has nothing to check.
        for (LayoutManager *manager : s.layoutManagers())
            EXPECT_EQ(manager->numberOfGlyphs(), s.length());
        // Held as a list of its own because adding a manager to `gone` takes it out of `s`, which
        // would change the storage's list during the walk.
        const QList<LayoutManager *> left = s.layoutManagers();
        {
            // The inner block ends this storage's life while its managers live on; the checks
            // after the block depend on that order.
            TextStorage gone(AttributedString(QStringLiteral("x")));
            for (LayoutManager *manager : left)
                gone.addLayoutManager(manager);
        }
        for (LayoutManager *manager : left) {
            EXPECT_EQ(manager->textStorage(), nullptr);
            EXPECT_EQ(manager->numberOfGlyphs(), 0);
        }
    }
}

// The record of edits is made by the first edit or bracket: before it the
// storage answers as one that never changed, and unbalanced brackets do
// nothing; after it the edits are gathered and told as they always were.
TEST(TextStorage, TheEditRecordAnswersAlikeBeforeAndAfterItIsMade)
{
    // End and EndEditing make the same call. The two names tell a balanced end from an unbalanced
    // one when reading the rows.
    enum class Do { Nothing, EndEditing, Begin, End, Insert, Delete, SetAttribute };
    const struct Row
    {
        const char *name;
        std::vector<Do> steps;
        bool editing;
        // Zero both before the first edit and after the edits are told; the rows expect flags just
        // where a bracket with edits in it is still open.
        int mask;
        // Unlike the mask, the range and the change in length outlast the telling: after one
        // insertion the mask is back at 0 while these still read (2, 2) and 2.
        Range range;
        qsizetype change;
        QString text;
    } rows[] = {
        {"never edited", {Do::Nothing}, false, 0, Range(NotFound, 0), 0, QStringLiteral("abcdef")},
        {"an end without a beginning", {Do::EndEditing, Do::EndEditing}, false, 0, Range(NotFound, 0), 0,
         QStringLiteral("abcdef")},
        {"an open bracket with nothing in it", {Do::Begin}, true, 0, Range(NotFound, 0), 0,
         QStringLiteral("abcdef")},
        {"an empty bracket closed", {Do::Begin, Do::End}, false, 0, Range(NotFound, 0), 0,
         QStringLiteral("abcdef")},
        {"one insertion", {Do::Insert}, false, 0, Range(2, 2), 2, QStringLiteral("abXYcdef")},
        {"one insertion then an unbalanced end", {Do::Insert, Do::EndEditing}, false, 0, Range(2, 2), 2,
         QStringLiteral("abXYcdef")},
        {"an attribute set", {Do::SetAttribute}, false, 0, Range(0, 3), 0, QStringLiteral("abcdef")},
        {"edits gathered in a bracket, still open", {Do::Begin, Do::Insert, Do::Delete}, true,
         TextStorage::EditedCharacters | TextStorage::EditedAttributes, Range(2, 2), 1, QStringLiteral("abXYdef")},
        {"edits gathered in a bracket, told at its end", {Do::Begin, Do::Insert, Do::Delete, Do::End}, false, 0,
         Range(2, 2), 1, QStringLiteral("abXYdef")},
        {"nested brackets tell at the outer end", {Do::Begin, Do::Begin, Do::Insert, Do::End, Do::SetAttribute},
         true, TextStorage::EditedCharacters | TextStorage::EditedAttributes, Range(0, 4), 2, QStringLiteral("abXYcdef")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TextStorage storage(AttributedString(QStringLiteral("abcdef"), mono()));
        LayoutManager manager;
        storage.addLayoutManager(&manager);
        // Large enough to hold each row's short text whole, which is what allows the container's
        // glyph range to be compared with the full length of the storage.
        TextContainer container(QSizeF(1000, 1000));
        manager.addTextContainer(&container);
        // The text is laid out before the steps, so the edits meet a finished layout. Without this
        // the final checks could pass on a first layout made from the edited text, even if the
        // manager had not been told of the edits.
        manager.ensureLayoutForTextContainer(&container);
        for (Do step : row.steps) {
            switch (step) {
            case Do::Nothing: break;
            case Do::EndEditing:
            case Do::End: storage.endEditing(); break;
            case Do::Begin: storage.beginEditing(); break;
            case Do::Insert: storage.insert(AttributedString(QStringLiteral("XY"), mono()), 2); break;
            // With XY already in, position 4 is the "c", so "abXYcdef" becomes "abXYdef". The net
            // change is 2 - 1 = 1, and the gathered range stays (2, 2) because the removed
            // character lay just past its end.
            case Do::Delete: storage.deleteCharacters(Range(4, 1)); break;
            case Do::SetAttribute:
                // In the nested row this joins an insertion gathered as (2, 2): the union of 0 to
                // 3 and 2 to 4 is (0, 4). Attributes add no length, so the change stays 2.
                storage.addAttribute(ForegroundColorAttributeName, QColor(Qt::red), Range(0, 3));
                break;
            }
        }
        EXPECT_EQ(storage.isEditing(), row.editing);
        EXPECT_EQ(storage.editedMask(), row.mask);
        EXPECT_EQ(storage.editedRange(), row.range);
        EXPECT_EQ(storage.changeInLength(), row.change);
        EXPECT_EQ(storage.string(), row.text);
        // Told once the edits are out of brackets: the manager lays out the
        // text as it is now.
        if (!storage.isEditing()) {
            manager.ensureLayoutForTextContainer(&container);
            EXPECT_EQ(manager.numberOfGlyphs(), storage.length());
            EXPECT_EQ(manager.glyphRangeForTextContainer(&container), Range(0, storage.length()));
        }
    }
}

// A layout manager made with its storage and typesetter lays out and answers
// as one made empty, given the typesetter and added to the storage.
TEST(TextStorage, ALayoutManagerMadeWithItsStorageLaysOutAsOneAddedToIt)
{
    // Counts the lines a manager asks it to lay out and leaves the rectangles as they are, so the
    // base typesetter's results stand. Equal counts show that neither way of setting up a manager
    // causes extra layout passes.
    struct Counting : Typesetter
    {
        int lines = 0;
        void willSetLineFragmentRect(QRectF *, Range, QRectF *, qreal *) override { ++lines; }
    };
    AttributedString withAttachment(QStringLiteral("a"), mono());
    {
        auto attachment = std::make_shared<TextAttachment>();
        // Attributed text is put together in a mutable copy and assigned back, giving "a", the
        // attachment, "b", a newline and "c": an attachment inside a line, followed by a second
        // paragraph.
        MutableAttributedString m(withAttachment);
        m.append(TextAttachment::attributedStringWithAttachment(attachment));
        m.append(AttributedString(QStringLiteral("b\nc"), mono()));
        withAttachment = m;
    }
    // The third text is written as two adjacent literals because the "f" of "four" is a hex digit
    // and would otherwise be read as part of the \x0c escape. It also mixes three kinds of
    // paragraph end and finishes on a newline.
    const struct Row
    {
        const char *name;
        AttributedString text;
    } rows[] = {
        {"an empty text", AttributedString()},
        {"one paragraph", AttributedString(QStringLiteral("one short paragraph of words"), mono())},
        {"several paragraphs", AttributedString(QStringLiteral("one\ntwo\r\nthree\x0c" "four\n"), mono())},
        {"right to left", AttributedString(QStringLiteral("abc \u05d0\u05d1\u05d2 def"), mono())},
        {"an attachment", withAttachment},
    };
    for (const Row &row : rows) {
        for (const bool custom : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (custom ? ", own typesetter" : ", the system's"));
            // One counter for each manager, new for each pass and declared before the managers
            // that point to them, so they outlive those managers. In the passes with the system's
            // typesetter both stay 0.
            Counting countA, countB;
            TextStorage storageA(row.text);
            LayoutManager a;
            a.setTypesetter(custom ? &countA : Typesetter::sharedSystemTypesetter());
            // The typesetter is set before the manager joins the storage, so this long way round
            // reaches the same state as the constructor used for `b`.
            storageA.addLayoutManager(&a);
            TextStorage storageB(row.text);
            LayoutManager b(storageB, custom ? &countB : Typesetter::sharedSystemTypesetter());
            EXPECT_EQ(b.textStorage(), &storageB);
            // The constructor must do both halves of the link: the manager knows its storage, and
            // the storage lists the manager exactly once.
            EXPECT_EQ(storageB.layoutManagers(), QList<LayoutManager *>{&b});
            EXPECT_EQ(b.typesetter(), custom ? static_cast<Typesetter *>(&countB) : Typesetter::sharedSystemTypesetter());
            // Compared before a container exists, so the two must already agree on how much text
            // awaits layout.
            EXPECT_EQ(b.firstUnlaidCharacterIndex(), a.firstUnlaidCharacterIndex());
            // At this width the 28-character paragraph cannot fit on one line, so the comparison
            // covers line breaks inside a paragraph as well as those at its end.
            TextContainer containerA(QSizeF(60, 1000)), containerB(QSizeF(60, 1000));
            a.addTextContainer(&containerA);
            b.addTextContainer(&containerB);
            EXPECT_EQ(b.numberOfGlyphs(), a.numberOfGlyphs());
            const auto linesA = a.lineFragmentsForTextContainer(&containerA);
            const auto linesB = b.lineFragmentsForTextContainer(&containerB);
            // Stops the test on a mismatch, since the loop below indexes both lists by the size of
            // the first.
            ASSERT_EQ(linesB.size(), linesA.size());
            for (qsizetype i = 0; i < linesA.size(); ++i) {
                EXPECT_EQ(linesB[i].glyphRange, linesA[i].glyphRange);
                EXPECT_EQ(linesB[i].rect, linesA[i].rect);
                EXPECT_EQ(linesB[i].usedRect, linesA[i].usedRect);
            }
            EXPECT_EQ(b.extraLineFragmentRect(), a.extraLineFragmentRect());
            EXPECT_EQ(countB.lines, countA.lines);
            // Edited alike, they stay alike.
            storageA.replaceCharacters(Range(0, 0), QStringLiteral("new words first "));
            // An empty range at 0 makes this an insertion of 16 characters ahead of what was laid
            // out. In the empty row it is the first text the storage gets.
            storageB.replaceCharacters(Range(0, 0), QStringLiteral("new words first "));
            EXPECT_EQ(b.glyphRangeForTextContainer(&containerB), a.glyphRangeForTextContainer(&containerA));
            EXPECT_EQ(b.usedRectForTextContainer(&containerB), a.usedRectForTextContainer(&containerA));
        }
    }
}

} // namespace

namespace {

// A paragraph's line breaks keep the first in place and the others apart:
// after any sequence of pushes, clears, copies and moves they read as a
// plain vector given the same steps, and a copy is independent of its
// source.
TEST(TextStorage, AParagraphsLineBreaksReadAsAVectorGivenTheSameSteps)
{
    using LineBreaks = LayoutManager::Private::LineBreaks;
    using LineBreak = LayoutManager::Private::LineBreak;
    // Each step is done to the line breaks and repeated on a plain vector. The Out steps write to
    // `other` and the In steps read back from it.
    enum class Do { Push, Clear, CopyOut, CopyIn, MoveOut, MoveIn, SelfAssign };
    const struct Row
    {
        const char *name;
        std::vector<Do> steps;
    } rows[] = {
        {"none", {}},
        {"one", {Do::Push}},
        {"three", {Do::Push, Do::Push, Do::Push}},
        {"cleared and pushed again", {Do::Push, Do::Push, Do::Push, Do::Clear, Do::Push, Do::Push}},
        {"cleared to none and pushed one", {Do::Push, Do::Push, Do::Clear, Do::Push}},
        {"copied from a copy then changed", {Do::Push, Do::Push, Do::CopyOut, Do::Push, Do::CopyIn, Do::Push}},
        {"one copied after a clear of many", {Do::Push, Do::Push, Do::Clear, Do::Push, Do::CopyOut, Do::CopyIn}},
        {"moved away and back", {Do::Push, Do::Push, Do::Push, Do::MoveOut, Do::MoveIn, Do::Push}},
        {"assigned to itself", {Do::Push, Do::Push, Do::SelfAssign, Do::Push}},
    };
    // The size check returns from this lambda alone, which protects the indexing below it while
    // the test itself carries on. An ASSERT needs a function returning void, so the lambda must
    // not return a value.
    const auto same = [](const LineBreaks &breaks, const std::vector<LineBreak> &expected) {
        ASSERT_EQ(breaks.size(), qsizetype(expected.size()));
        EXPECT_EQ(breaks.empty(), expected.empty());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(breaks[qsizetype(i)].width, expected[i].width) << i;
            EXPECT_EQ(breaks[qsizetype(i)].x, expected[i].x) << i;
        }
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LineBreaks breaks;
        LineBreaks other;
        std::vector<LineBreak> expected;
        std::vector<LineBreak> expectedOther;
        // Each push gets a number of its own, with x as its negative, so a lost, repeated or
        // swapped element shows. The third push stores {3, -3}.
        qreal next = 1.0;
        for (Do step : row.steps) {
            switch (step) {
            case Do::Push:
                breaks.push_back(LineBreak{next, -next});
                expected.push_back(LineBreak{next, -next});
                next += 1.0;
                break;
            case Do::Clear:
                // `next` keeps counting through a clear: after three pushes and a clear the next
                // element is {4, -4}, so a leftover from before cannot pass for a new one.
                breaks.clear();
                expected.clear();
                break;
            case Do::CopyOut:
                other = breaks;
                expectedOther = expected;
                break;
            case Do::CopyIn:
                breaks = other;
                expected = expectedOther;
                break;
            case Do::MoveOut:
                // The source must read as empty after the move. The exchange states that for the
                // vector too, and the check after the step holds `breaks` to it.
                other = std::move(breaks);
                expectedOther = std::exchange(expected, {});
                break;
            case Do::MoveIn: {
                // Takes both routes in one step: a move construction that must leave `other`
                // empty, then a copy assignment, since `moved` is a named object, over whatever
                // `breaks` held.
                LineBreaks moved(std::move(other));
                breaks = moved;
                expected = std::exchange(expectedOther, {});
                same(other, {});
                break;
            }
            case Do::SelfAssign: {
                // Copy and move assignment onto itself must both keep the contents. `expected` is
                // left alone here because std::vector makes no promise about its value after a
                // self-move.
                LineBreaks &alias = breaks;
                breaks = alias;
                breaks = std::move(alias);
                break;
            }
            }
            // Both objects are checked after every step, so a copy that still shared elements with
            // its source shows as soon as one of them changes.
            same(breaks, expected);
            same(other, expectedOther);
        }
        // A copy goes its own way.
        LineBreaks copy(breaks);
        // The push comes first so that copy[0] exists even in the row with no steps. Together the
        // two writes touch the element held in place and, where there are more, one held apart,
        // and neither may show in `breaks`.
        copy.push_back(LineBreak{100.0, 100.0});
        copy[0] = LineBreak{-1.0, -1.0};
        same(breaks, expected);
    }
}

} // namespace
