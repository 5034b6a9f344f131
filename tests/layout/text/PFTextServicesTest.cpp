#include "layout/text/PFTextServices.h"

#include "layout/text/TextTestSupport.h"

#include "kit/text/LayoutManager.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"

#include <QColor>
#include <QFontMetricsF>
#include <QImage>

#include <gtest/gtest.h>

using pftest::FakeMeasurer;

namespace {

TEST(PFTextServicesTest, WordDividersAreSeparatorsAndTheControlsOfLineBreaking)
{
    struct Row
    {
        char16_t c;
        bool divider;
    } rows[] = {
        {0x0009, true},  {0x000A, true},  {0x000B, true},  {0x000C, true},  {0x000D, true},  {0x0020, true},
        {0x0085, true},  {0x00A0, true},  {0x1680, true},  {0x2000, true},  {0x200A, true},  {0x2028, true},
        {0x2029, true},  {0x202F, true},  {0x205F, true},  {0x3000, true},  {0x0008, false}, {0x000E, false},
        {0x001F, false}, {0x0021, false}, {u'a', false},   {0x200B, false}, {0x200C, false}, {0x00AD, false},
        {0xFEFF, false}, {0xFFFC, false}, {0x3001, false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(PFTextServices::isWordDivider(row.c), row.divider) << std::hex << int(row.c);
    EXPECT_TRUE(PFTextServices::isLineDivider(u'\n'));
    EXPECT_TRUE(PFTextServices::isLineDivider(u'\r'));
    EXPECT_FALSE(PFTextServices::isLineDivider(0x2029));
}

TEST(PFTextServicesTest, WordDividerTableMatchesUnicodeSeparatorsOverTheWholeBasicPlane)
{
    // The table is written out so that it does not move with the Unicode
    // version of a library; Qt's view of Z* plus the same controls must agree.
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        const QChar ch{char16_t(c)};
        if (ch.isSurrogate())
            continue;
        const bool expected = ch.category() == QChar::Separator_Space || ch.category() == QChar::Separator_Line
                              || ch.category() == QChar::Separator_Paragraph || (c >= 0x09 && c <= 0x0D) || c == 0x85;
        ASSERT_EQ(PFTextServices::isWordDivider(char16_t(c)), expected) << std::hex << int(c);
    }
}

TEST(PFTextServicesTest, LongestParagraphIsSplitAtLineFeedsOnly)
{
    struct Row
    {
        QString text;
        kit::Range expected;
    } rows[] = {
        {QString(), {0, 0}},
        {QStringLiteral("ab\ncd"), {0, 2}},
        {QStringLiteral("a\nbcd\n"), {2, 3}},
        {QStringLiteral("abc\r\nd"), {0, 4}},
        {QStringLiteral("ab\u2029cd\nx"), {0, 5}},
        {QStringLiteral("\n\n"), {0, 0}},
        {QStringLiteral("\nabc"), {1, 3}},
    };
    for (const Row &row : rows) {
        PFTextServices service(kit::AttributedString(row.text));
        EXPECT_EQ(service.longestParagraphRange(), row.expected) << row.text.toStdString();
    }
}

TEST(PFTextServicesTest, FirstFontSizeInRange)
{
    kit::MutableAttributedString text(QStringLiteral("aaaabbbbcccc"));
    text.setAttributes(pftest::fontAttributes(18.0), kit::Range(4, 4));
    text.setAttributes(pftest::fontAttributes(30.0), kit::Range(8, 4));
    PFTextServices service(text);
    struct Row
    {
        kit::Range range;
        float size;
    } rows[] = {
        {{0, 12}, 18.0f}, {{0, 4}, 12.0f}, {{0, 5}, 18.0f}, {{9, 2}, 30.0f},
        {{5, 0}, 12.0f},  {{20, 3}, 12.0f},
    };
    for (const Row &row : rows)
        EXPECT_EQ(service.firstFontSizeInRange(row.range), row.size) << row.range.location << "," << row.range.length;

    PFTextServices plain(kit::AttributedString(QStringLiteral("no fonts here")));
    EXPECT_EQ(plain.firstFontSizeInRange(kit::Range(0, 13)), 12.0f);
}

TEST(PFTextServicesTest, ParagraphsAboveTwoThousandCharactersAreEstimatedFromTheFontSize)
{
    FakeMeasurer measurer;
    PFTextServices service(pftest::textInFont(QString(2500, u'x'), 12.0), &measurer);
    EXPECT_EQ(service.stringWidth_vask(), 15000.0f);
    EXPECT_EQ(service.maxWidth(), 15000.0f);
    EXPECT_TRUE(measurer.measured.isEmpty());

    // 2000 characters exactly is measured.
    PFTextServices measured(pftest::textInFont(QString(2000, u'x'), 12.0), &measurer);
    EXPECT_EQ(measured.stringWidth_vask(), 2000 * 6.0f + 8.0f);
}

TEST(PFTextServicesTest, StringWidthHeuristics)
{
    FakeMeasurer measurer;
    struct Row
    {
        const char *name;
        kit::AttributedString text;
        float width;
    };
    kit::MutableAttributedString imageOnly(pftest::attachmentText(QSizeF(300, 40)));
    kit::MutableAttributedString imageAndWord(pftest::attachmentText(QSizeF(300, 40)));
    imageAndWord.append(kit::AttributedString(QStringLiteral("ab")));
    const Row rows[] = {
        {"empty", kit::AttributedString(), 0.0f},
        {"line feeds and zero-width spaces", kit::AttributedString(QStringLiteral("\n\u200b\n\u200c\u200d")), 0.0f},
        {"plain word", kit::AttributedString(QStringLiteral("abc")), 18.0f + 8.0f},
        {"longest paragraph wins", kit::AttributedString(QStringLiteral("ab\nabcd\nabc")), 24.0f + 8.0f},
        {"a lone image adds no 8.0", imageOnly, 300.0f},
        {"an image with text adds 8.0", imageAndWord, 312.0f + 8.0f},
    };
    for (const Row &row : rows) {
        PFTextServices service(row.text, &measurer);
        EXPECT_EQ(service.stringWidth_vask(), row.width) << row.name;
    }
}

TEST(PFTextServicesTest, ImplausibleWholeTextWidthFallsBackToLineByLine)
{
    // The whole text measures as more than ten times the estimate: the
    // lines are measured one by one, each from its first visible character.
    FakeMeasurer measurer;
    const QString whole = QStringLiteral("  abcd\n   ab");
    measurer.size = [whole](const kit::AttributedString &t) {
        return t.string() == whole ? QSizeF(1.0e6, 10) : FakeMeasurer::perCharacter(t);
    };
    PFTextServices service(pftest::textInFont(whole, 10.0), &measurer);
    // Estimate: 10 x 0.5 x 6 = 30; 1e6 > 300, so line by line: "abcd" 24.
    EXPECT_EQ(service.stringWidth_vask(), 24.0f + 8.0f);
    EXPECT_TRUE(measurer.measured.contains(QStringLiteral("abcd")));
    EXPECT_TRUE(measurer.measured.contains(QStringLiteral("ab")));

    // A zero measurement falls back the same way.
    FakeMeasurer zero;
    zero.size = [whole](const kit::AttributedString &t) {
        return t.string() == whole ? QSizeF(0, 10) : FakeMeasurer::perCharacter(t);
    };
    PFTextServices zeroService(pftest::textInFont(whole, 10.0), &zero);
    EXPECT_EQ(zeroService.stringWidth_vask(), 24.0f + 8.0f);
}

TEST(PFTextServicesTest, TextsAboveFiftyThousandCharactersAreMeasuredThroughTheirLongestParagraph)
{
    FakeMeasurer measurer;
    QString text;
    for (int i = 0; i < 600; ++i)
        text += QString(99, u'a') + u'\n';
    text += QString(150, u'b'); // the longest paragraph, at the end
    ASSERT_GT(text.length(), PFTextServices::LongText_k);
    PFTextServices service(kit::AttributedString(text), &measurer);
    EXPECT_EQ(service.stringWidth_vask(), 150 * 6.0f + 8.0f);
    ASSERT_EQ(measurer.measured.size(), 1);
    EXPECT_EQ(measurer.measured.first(), QString(150, u'b'));
}

TEST(PFTextServicesTest, LineByLineWidth)
{
    FakeMeasurer measurer;
    struct Row
    {
        const char *name;
        kit::AttributedString text;
        float width;
    };
    kit::MutableAttributedString withImage(QStringLiteral("  "));
    withImage.append(pftest::attachmentText(QSizeF(50, 10)));
    withImage.append(kit::AttributedString(QStringLiteral(" x\r  yy")));
    const Row rows[] = {
        {"empty", kit::AttributedString(), 0.0f},
        {"lines from the first visible character", kit::AttributedString(QStringLiteral("  ab\n   abc  \n")), 30.0f},
        {"an attachment starts a line before the next letter", withImage, 50.0f + 12.0f},
        // Nothing visible: the plain text in the first font, at least 1.0.
        {"only white space", pftest::textInFont(QStringLiteral("   "), 12.0), 18.0f},
    };
    for (const Row &row : rows) {
        PFTextServices service(row.text, &measurer);
        EXPECT_EQ(service.stringWidth_old(), row.width) << row.name;
    }

    FakeMeasurer nothing;
    nothing.size = [](const kit::AttributedString &) { return QSizeF(0.2, 10); };
    PFTextServices tiny(kit::AttributedString(QStringLiteral("\n \n")), &nothing);
    EXPECT_EQ(tiny.stringWidth_old(), 1.0f);
}

TEST(PFTextServicesTest, MaxWidthOfImplausibleLoneCharacters)
{
    FakeMeasurer huge;
    // The text carries a colour besides its font; the lone character is
    // measured again with the font alone.
    huge.size = [](const kit::AttributedString &t) {
        const QVariantMap attributes = t.attributesAtIndex(0);
        return attributes.size() == 1 && attributes.contains(kit::FontAttributeName) ? QSizeF(7.3, 10)
                                                                                       : QSizeF(2.0e6, 10);
    };
    QVariantMap coloured = pftest::fontAttributes(12.0);
    coloured.insert(kit::ForegroundColorAttributeName, QColor(Qt::red));
    // One character: measured alone in the font at index 0, rounded up.
    PFTextServices letter(kit::AttributedString(QStringLiteral("W"), coloured), &huge);
    EXPECT_EQ(letter.maxWidth(), 8.0f);
    // One attachment: its cell's width.
    PFTextServices image(pftest::attachmentText(QSizeF(240, 30)), &huge);
    EXPECT_EQ(image.maxWidth(), 240.0f);
    // Anything longer that stays implausible: 100.0.
    PFTextServices word(kit::AttributedString(QStringLiteral("Wide"), coloured), &huge);
    EXPECT_EQ(word.maxWidth(), 100.0f);
}

TEST(PFTextServicesTest, LargestWord)
{
    FakeMeasurer measurer;
    struct Row
    {
        const char *name;
        kit::AttributedString text;
        float width;
    };
    kit::MutableAttributedString imageAndWords(pftest::attachmentText(QSizeF(300, 40)));
    imageAndWords.append(kit::AttributedString(QStringLiteral(" ab abcde")));
    kit::MutableAttributedString imageAndSpaces(pftest::attachmentText(QSizeF(300, 40)));
    imageAndSpaces.append(kit::AttributedString(QStringLiteral(" \n ")));
    const Row rows[] = {
        {"empty", kit::AttributedString(), 0.0f},
        {"only an image", pftest::attachmentText(QSizeF(300, 40)), 300.0f},
        {"an image and white space", imageAndSpaces, 300.0f},
        // The fake measures the word string "abcde\nab" by its widest line.
        {"words narrower than the image", imageAndWords, 300.0f},
        {"the widest word plus 3.0", kit::AttributedString(QStringLiteral("a abcd ab")), 24.0f + 3.0f},
    };
    for (const Row &row : rows) {
        PFTextServices service(row.text, &measurer);
        EXPECT_EQ(service.largestWord(), row.width) << row.name;
    }
}

TEST(PFTextServicesTest, SingleWordOf120PointsGives123)
{
    FakeMeasurer measurer;
    measurer.size = [](const kit::AttributedString &) { return QSizeF(120, 10); };
    PFTextServices service(kit::AttributedString(QStringLiteral("word")), &measurer);
    EXPECT_EQ(service.largestWord(), 123.0f);
    EXPECT_EQ(service.minWidth(), 123.0f);
}

TEST(PFTextServicesTest, ImplausibleWordWidths)
{
    struct Row
    {
        const char *name;
        QList<qreal> widths; // first and second measurement of the word string
        float largest;
    } rows[] = {
        {"second measurement plausible", {150000.0, 200.0}, 200.0f + 5.0f + 3.0f},
        {"second exactly at the limit", {100000.0, 100000.0}, 100005.0f + 3.0f},
        {"both bogus", {150000.0, 100000.5}, 100.0f + 3.0f},
        {"zero width: 8 per character", {0.0}, 8.0f * 9 + 3.0f},
    };
    for (const Row &row : rows) {
        FakeMeasurer measurer;
        int call = 0;
        const QList<qreal> widths = row.widths;
        measurer.size = [&call, widths](const kit::AttributedString &) {
            const qreal w = widths.at(std::min<qsizetype>(call, widths.size() - 1));
            ++call;
            return QSizeF(w, 10);
        };
        PFTextServices service(kit::AttributedString(QStringLiteral("some word")), &measurer);
        EXPECT_EQ(service.largestWord(), row.largest) << row.name;
    }

    FakeMeasurer enormous;
    enormous.size = [](const kit::AttributedString &) { return QSizeF(5.0e6, 10); };
    PFTextServices image(pftest::attachmentText(QSizeF(2.0e6, 10)), &enormous);
    EXPECT_EQ(image.minWidth(), 10.0f);
}

TEST(PFTextServicesTest, LongestWordStringKeepsTheHundredLongestInSlotOrder)
{
    // 150 words: word i has (i % 7) + 1 letters; the 100 longest survive.
    QString text;
    QList<int> lengths;
    for (int i = 0; i < 150; ++i) {
        const int n = (i % 7) + 1;
        lengths.append(n);
        text += QString(n, QChar(u'a' + (i % 26))) + u' ';
    }
    kit::ParagraphStyle style;
    QVariantMap attributes = pftest::fontAttributes(12.0);
    attributes.insert(kit::ParagraphStyleAttributeName, QVariant::fromValue(style));
    PFTextServices service(kit::AttributedString(text, attributes));
    const kit::MutableAttributedString words = service.createLargestWordString();
    const QStringList kept = words.string().split(u'\n');
    ASSERT_EQ(kept.size(), 100);
    QList<int> sorted = lengths;
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    int keptLetters = 0;
    for (const QString &w : kept)
        keptLetters += int(w.length());
    int expectedLetters = 0;
    for (int i = 0; i < 100; ++i)
        expectedLetters += sorted.at(i);
    EXPECT_EQ(keptLetters, expectedLetters);
    EXPECT_FALSE(words.attribute(kit::ParagraphStyleAttributeName, 0).isValid());
    EXPECT_TRUE(words.attribute(kit::FontAttributeName, 0).isValid());
    // Line feeds take the attributes of the character before them.
    EXPECT_TRUE(words.attribute(kit::FontAttributeName, kept.first().length()).isValid());

    // Fewer than 100 words: all of them, in text order (each replaces an
    // empty slot).
    PFTextServices few(kit::AttributedString(QStringLiteral("one two three")));
    EXPECT_EQ(few.createLargestWordString().string(), QStringLiteral("one\ntwo\nthree"));
    // A word replaces the first of the shortest keptWords only when longer.
    QString many;
    for (int i = 0; i < 100; ++i)
        many += QStringLiteral("ab ");
    many += QStringLiteral("cd xyz");
    PFTextServices replace{kit::AttributedString(many)};
    const QStringList keptWords = replace.createLargestWordString().string().split(u'\n');
    ASSERT_EQ(keptWords.size(), 100);
    EXPECT_EQ(keptWords.first(), QStringLiteral("xyz"));
    EXPECT_EQ(keptWords.count(QStringLiteral("cd")), 0);
    // Places are taken in turn: the shortest word kept goes first, the
    // first of equal ones before the others.
    QString turns = QStringLiteral("xxxx ");
    for (int i = 0; i < 99; ++i)
        turns += QStringLiteral("a ");
    turns += QStringLiteral("bb ccc d ee");
    PFTextServices inTurn{kit::AttributedString(turns)};
    const QStringList places = inTurn.createLargestWordString().string().split(u'\n');
    ASSERT_EQ(places.size(), 100);
    EXPECT_EQ(places.mid(0, 5), QStringList({QStringLiteral("xxxx"), QStringLiteral("bb"), QStringLiteral("ccc"),
                                             QStringLiteral("ee"), QStringLiteral("a")}));
    // No words: the text itself.
    PFTextServices none(kit::AttributedString(QStringLiteral("  \n ")));
    EXPECT_EQ(none.createLargestWordString().string(), QStringLiteral("  \n "));
}

TEST(PFTextServicesTest, AttachmentsAndVisibleCharacters)
{
    kit::MutableAttributedString text(QStringLiteral("ab"));
    text.append(pftest::attachmentText(QSizeF(30, 5)));
    text.append(kit::AttributedString(QStringLiteral("cd")));
    text.append(pftest::attachmentText(QSizeF(70, 5)));
    // a b [30] c d [70]
    PFTextServices service(text);
    struct Row
    {
        qsizetype index;
        kit::Range range;
        qsizetype expected;
    } rows[] = {
        {0, {0, 6}, 2}, {2, {0, 6}, 2}, {3, {3, 3}, 5}, {3, {3, 2}, kit::NotFound},
        {0, {0, 2}, kit::NotFound}, {5, {0, 6}, 5}, {9, {0, 6}, kit::NotFound},
    };
    for (const Row &row : rows)
        EXPECT_EQ(service.indexOfNexttAttachmentFromIndex(row.index, row.range), row.expected) << row.index;
    EXPECT_EQ(service.widthOfLargestImage(), 70.0f);
    EXPECT_EQ(PFTextServices(kit::AttributedString(QStringLiteral("x"))).widthOfLargestImage(), 0.0f);
    // An attachment on a letter shows no cell: the layout sets the letter.
    kit::MutableAttributedString onLetter(QStringLiteral("wide"));
    onLetter.addAttribute(kit::AttachmentAttributeName, text.attribute(kit::AttachmentAttributeName, 5), kit::Range(1, 2));
    EXPECT_EQ(PFTextServices(onLetter).widthOfLargestImage(), 0.0f);
    EXPECT_LT(PFTextServices(onLetter).largestWord(), 70.0f);

    EXPECT_TRUE(PFTextServices::doesStringContainCharacters(text));
    EXPECT_TRUE(PFTextServices::doesStringContainCharacters(kit::AttributedString(QStringLiteral(" \u200b"))));
    EXPECT_FALSE(PFTextServices::doesStringContainCharacters(kit::AttributedString(QStringLiteral(" \n\t\u3000"))));
    EXPECT_FALSE(PFTextServices::doesStringContainCharacters(kit::AttributedString()));
}

TEST(PFTextServicesTest, EngineMeasuresInPointsWithDesignMetrics)
{
    // A 12-point font is 12 units: the width of a plain text is the font's
    // advance at 72 dpi, and doubling the size doubles it.
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    device.setDotsPerMeterX(2835);
    device.setDotsPerMeterY(2835);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(12.0);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QString sample = QStringLiteral("Hamburgefonstiv");
    const qreal advance = QFontMetricsF(font, &device).horizontalAdvance(sample);

    const QSizeF size12 = PFTextServices::defaultMeasurer().sizeOfAttributedString(pftest::textInFont(sample, 12.0));
    const QSizeF size24 = PFTextServices::defaultMeasurer().sizeOfAttributedString(pftest::textInFont(sample, 24.0));
    EXPECT_NEAR(size12.width(), advance, 0.5);
    EXPECT_NEAR(size24.width(), 2.0 * size12.width(), 0.5);
    EXPECT_GT(size12.height(), 12.0);
    EXPECT_LT(size12.height(), 18.0);

    // One line per paragraph: two paragraphs are as wide as the wider one
    // and as high as two lines.
    const QSizeF two = PFTextServices::defaultMeasurer().sizeOfAttributedString(
        pftest::textInFont(sample + QStringLiteral("\nHam"), 12.0));
    EXPECT_NEAR(two.width(), size12.width(), 0.01);
    EXPECT_NEAR(two.height(), 2.0 * size12.height(), 0.01);

    // An attachment counts at its cell's width.
    kit::MutableAttributedString withImage = pftest::textInFont(sample, 12.0);
    withImage.append(pftest::attachmentText(QSizeF(100, 40)));
    const QSizeF image = PFTextServices::defaultMeasurer().sizeOfAttributedString(withImage);
    EXPECT_NEAR(image.width(), size12.width() + 100.0, 0.5);
    EXPECT_GE(image.height(), 40.0);
}

} // namespace

// The default measurer keeps sizes per text and per paragraph and sets the
// paragraphs it has not seen together: a text's size is the same whatever
// was measured before, and the same as its lines set as one text.
namespace {

// The size of `text` set by the engine in one container wider than any line,
// as the default measurer must answer it.
QSizeF setAsOneText(const kit::AttributedString &text)
{
    kit::TextStorage storage(text);
    kit::LayoutManager layout;
    kit::TextContainer container(QSizeF(1.0e7, 1.0e7));
    container.setLineFragmentPadding(0.0);
    storage.addLayoutManager(&layout);
    layout.addTextContainer(&container);
    qreal width = 0.0;
    qreal bottom = 0.0;
    for (const kit::LineFragment &line : layout.lineFragmentsForTextContainer(&container)) {
        const QRectF &used = line.usedRect;
        width = std::max(width, used.left() < 2.5e6 ? used.right() : used.width());
        bottom = std::max(bottom, line.rect.bottom());
    }
    return QSizeF(width, bottom);
}

} // namespace

TEST(PFTextServicesTest, KeptSizesAreTheSizesOfTheTextSetAsOneText)
{
    kit::MutableParagraphStyle spaced;
    spaced.setParagraphSpacingBefore(7.0f);
    kit::MutableParagraphStyle centred;
    centred.setAlignment(kit::TextAlignment::Center);
    kit::MutableAttributedString withSpacing = pftest::textInFont(QStringLiteral("first\nsecond one\nthird"), 12.0);
    withSpacing.addAttribute(kit::ParagraphStyleAttributeName, QVariant::fromValue(kit::ParagraphStyle(spaced)),
                             kit::Range(6, 11));
    kit::MutableAttributedString mixed = pftest::textInFont(QStringLiteral("left\ncentred line\nbig"), 10.0);
    mixed.addAttribute(kit::ParagraphStyleAttributeName, QVariant::fromValue(kit::ParagraphStyle(centred)),
                       kit::Range(5, 13));
    mixed.addAttribute(kit::FontAttributeName, pftest::fontAttributes(30.0).value(kit::FontAttributeName),
                       kit::Range(18, 3));
    auto plain = [](const char *text) -> kit::AttributedString { return pftest::textInFont(QString::fromUtf8(text), 12.0); };
    auto joined = [](const kit::AttributedString &a, const kit::AttributedString &b) -> kit::AttributedString {
        kit::MutableAttributedString text(a);
        text.append(b);
        return text;
    };
    const kit::AttributedString secondSpaced = withSpacing.attributedSubstring(kit::Range(6, 11));
    struct Row
    {
        const char *name;
        kit::AttributedString text;
        QList<kit::AttributedString> before;   // measured first, so that their paragraphs' sizes are kept
    } rows[] = {
        {"terminators of every kind", plain("one\ntwo\r\nthree\rfour\u2029five\u0085six\fend\n"), {}},
        {"a lone CR ahead of a line feed once the paragraph between is known", plain("x\rb\n\nz"), {plain("b\nq")}},
        {"spacing before a paragraph", withSpacing, {joined(secondSpaced, plain("q"))}},
        {"spacing before the first paragraph, which it never shows", joined(secondSpaced, plain("third")),
         {joined(plain("q\n"), secondSpaced)}},
        {"alignment and sizes per paragraph", mixed, {joined(mixed.attributedSubstring(kit::Range(0, 5)), plain("q"))}},
        {"empty paragraphs", plain("\n\na\n\n"), {plain("q\n\nr")}},
    };
    const PFTextServices::Measurer &measurer = PFTextServices::defaultMeasurer();
    for (const Row &row : rows) {
        const QSizeF expected = setAsOneText(row.text);
        PFTextServices::clearMeasurementCache();
        EXPECT_EQ(measurer.sizeOfAttributedString(row.text), expected) << row.name << " cold";
        EXPECT_EQ(measurer.sizeOfAttributedString(row.text), expected) << row.name << " kept";
        PFTextServices::clearMeasurementCache();
        for (const kit::AttributedString &before : row.before)
            measurer.sizeOfAttributedString(before);
        EXPECT_EQ(measurer.sizeOfAttributedString(row.text), expected) << row.name << " with known paragraphs";
    }
}

TEST(PFTextServicesTest, WidestWordIsTheWidestLineOfTheWordStringSetAsOneText)
{
    // The default measurer finds the widest word from the widths it keeps
    // per word and dictionary: it must answer what setting the whole word
    // string answers, cold and with the words known, and whatever else was
    // measured before.
    auto inFont = [](const char *text, qreal points, const QString &family = QStringLiteral("DejaVu Sans")) {
        return kit::MutableAttributedString(QString::fromUtf8(text), pftest::fontAttributes(points, family));
    };
    kit::MutableAttributedString fonts = inFont("narrow WIDEST mid", 12.0);
    fonts.addAttribute(kit::FontAttributeName, pftest::fontAttributes(20.0).value(kit::FontAttributeName),
                       kit::Range(14, 3));
    kit::MutableAttributedString twoRuns = inFont("half-bold words", 12.0);
    QFont bold(QStringLiteral("DejaVu Sans"));
    bold.setPointSizeF(12.0);
    bold.setBold(true);
    twoRuns.addAttribute(kit::FontAttributeName, bold, kit::Range(5, 4));
    kit::MutableAttributedString linked = inFont("a linked word and WAVY text", 12.0);
    linked.addAttribute(kit::LinkAttributeName, QStringLiteral("http://example.com/"), kit::Range(2, 11));
    linked.addAttribute(kit::ForegroundColorAttributeName, QColor(Qt::red), kit::Range(18, 4));
    kit::MutableParagraphStyle indented;
    indented.setFirstLineHeadIndent(40.0f);
    indented.setAlignment(kit::TextAlignment::Right);
    kit::MutableAttributedString styled = inFont("indented words\nsecond paragraph", 12.0);
    styled.addAttribute(kit::ParagraphStyleAttributeName, QVariant::fromValue(kit::ParagraphStyle(indented)),
                        kit::Range(0, styled.length()));
    kit::MutableAttributedString spaced = inFont("AVATAR spaced", 12.0);
    spaced.addAttribute(kit::KernAttributeName, 2.5, kit::Range(0, 6));
    // A short word in a large font among longer ones in a small font: the
    // words each bounded in their own font. A letter that overhangs its
    // advance far (an italic f) beside a word as wide as its advance.
    kit::MutableAttributedString largeAmongSmall = inFont("smallerwords WIDE manysmallerwords", 8.0);
    largeAmongSmall.addAttribute(kit::FontAttributeName, pftest::fontAttributes(30.0).value(kit::FontAttributeName),
                                 kit::Range(13, 4));
    kit::MutableAttributedString twoSizes = inFont("smallerwords WIDE", 8.0);
    twoSizes.addAttribute(kit::FontAttributeName, pftest::fontAttributes(30.0).value(kit::FontAttributeName),
                          kit::Range(14, 3));
    QFont italic(QStringLiteral("DejaVu Serif"));
    italic.setPointSizeF(40.0);
    italic.setItalic(true);
    kit::MutableAttributedString overhang = inFont("f abi", 12.0);
    overhang.addAttribute(kit::FontAttributeName, italic, kit::Range(0, 1));
    // Words of a bold part each: a short one that a word of one run leaves
    // out, then the widest.
    kit::MutableAttributedString boldParts = inFont("aB internationalisation WIDESTWORDSEVERBUILT", 12.0);
    for (const kit::Range &part : {kit::Range(1, 1), kit::Range(39, 5)})
        boldParts.addAttribute(kit::FontAttributeName, bold, part);
    // Words of several runs known by their runs: the same characters split
    // elsewhere, or in other fonts, are other words; a colour splits a
    // kerned pair where a link does not.
    const auto withRun = [&inFont](const char *text, qreal points, const QString &name, const QVariant &value,
                                   kit::Range range) {
        kit::MutableAttributedString split = inFont(text, points, QStringLiteral("Liberation Sans"));
        split.addAttribute(name, value, range);
        return split;
    };
    const QVariant red = QVariant::fromValue(QColor(Qt::red));
    const QVariant link = QStringLiteral("http://example.com/");
    QFont boldSans(QStringLiteral("Liberation Sans"));
    boldSans.setPointSizeF(16.0);
    boldSans.setBold(true);
    const kit::AttributedString redFirst = withRun("ab AVAVAVA cd", 16.0, kit::ForegroundColorAttributeName, red,
                                                   kit::Range(3, 1));
    const kit::AttributedString redSecond = withRun("ab AVAVAVA cd", 16.0, kit::ForegroundColorAttributeName, red,
                                                    kit::Range(4, 1));
    const kit::AttributedString redT = withRun("ab Towers cd", 16.0, kit::ForegroundColorAttributeName, red,
                                               kit::Range(3, 1));
    const kit::AttributedString redTo = withRun("ab Towers cd", 16.0, kit::ForegroundColorAttributeName, red,
                                                kit::Range(3, 2));
    const kit::AttributedString boldEnd = withRun("WAVE, then", 16.0, kit::FontAttributeName, boldSans,
                                                  kit::Range(4, 1));
    const kit::AttributedString linkInside = withRun("AVAVAVA", 16.0, kit::LinkAttributeName, link, kit::Range(0, 2));
    const kit::AttributedString greekBold = withRun("\u03BB\u03CC\u03B3\u03BF\u03C2 x", 16.0,
                                                    kit::FontAttributeName, boldSans, kit::Range(2, 3));
    const kit::AttributedString twoScripts = withRun("ab\u0C36\u0C4D\u0C30 x", 16.0, kit::FontAttributeName,
                                                     boldSans, kit::Range(1, 3));
    kit::MutableAttributedString withImage = inFont("word ", 12.0);
    withImage.append(pftest::attachmentText(QSizeF(5, 5)));
    withImage.append(inFont("x long", 12.0));
    struct Row
    {
        const char *name;
        kit::AttributedString text;
        QList<kit::AttributedString> before;   // measured first
    } rows[] = {
        {"plain words", inFont("the quick brown jumps", 12.0), {}},
        {"words in several fonts", fonts, {inFont("WIDEST mid", 12.0)}},
        {"the same word in another size", inFont("WIDEST", 30.0), {inFont("WIDEST", 12.0)}},
        {"the same word in another face", inFont("WIDEST", 12.0, QStringLiteral("Liberation Serif")),
         {inFont("WIDEST", 12.0)}},
        {"a word of two runs", twoRuns, {inFont("half-bold", 12.0)}},
        {"links and colours set alike", linked, {inFont("linked WAVY", 12.0)}},
        {"words of several runs", boldParts, {}},
        {"paragraph styles left out", styled, {}},
        {"letter spacing", spaced, {inFont("AVATAR", 12.0)}},
        {"right to left", inFont("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD abc", 12.0), {}},
        {"a word holding an attachment", withImage, {}},
        {"a line separator inside a word", inFont("one\u2028twothree four", 12.0), {}},
        {"one long word and short ones", inFont("a internationalisation of b c", 12.0), {}},
        {"a short word in a large font", largeAmongSmall, {inFont("smallerwords", 8.0)}},
        {"a lone letter that overhangs", overhang, {}},
        {"a word of two runs in two sizes", twoSizes, {}},
        {"a word left out of another text before", inFont("a", 12.0), {inFont("internationalisation a", 12.0)}},
        {"words the font does not hold", inFont("\u4E2D\u6587 ab \u00E9t\u00E9", 12.0), {inFont("abcdefgh", 12.0)}},
        {"a word split by a colour, known split elsewhere", redFirst, {redSecond, inFont("AVAVAVA", 16.0)}},
        {"a word split twice by a colour, known split once", redSecond, {redFirst}},
        {"a word whose colour ends later than a known one's", redTo, {redT}},
        {"a word of two fonts, known in one", boldEnd, {withRun("WAVE, now", 16.0, kit::FontAttributeName, boldSans,
                                                               kit::Range(0, 5))}},
        {"a word with a link over a kerned pair", linkInside, {redFirst}},
        {"a Greek word of two runs", greekBold, {greekBold}},
        {"a word of two scripts over two runs", twoScripts, {}},
        // The font kerns A, T and Y with a space after them: in the text the
        // words end narrower than each sets alone.
        {"last letters kerned with the space after them", inFont("MUST NOT A WAY", 16.0, QStringLiteral("Liberation Sans")),
         {}},
        {"ligatures", inFont("office affluent fjord", 14.0, QStringLiteral("DejaVu Serif")), {inFont("fjord", 14.0)}},
        {"combining marks", inFont("cafe\u0301 nai\u0308ve a\u0323\u0302", 12.0), {}},
        {"a soft hyphen inside a word", inFont("hyphen\u00ADation word", 12.0), {}},
        {"a next line inside a word", inFont("one\u0085twothree four", 12.0), {}},
        {"a paragraph separator inside a word", inFont("one\u2029twothree four", 12.0), {}},
        // The bounds put the words in another order than their widths; the
        // widest known, or the narrowest, leaves out others or not.
        {"bounds in another order than widths", inFont("iiiiiiiiiiii WWWWW mmmmmmm llllllllll", 12.0), {}},
        {"a known word between words not known", inFont("WWWWWW mmmmmmmm WWWWWWW", 12.0),
         {inFont("mmmmmmmm", 12.0)}},
        {"the widest word known, others not", inFont("WWWWWW mmmmmmmm WWWWWWW", 12.0), {inFont("WWWWWWW", 12.0)}},
        {"a word without a bound beside bounded ones", inFont("\u4E2D\u6587\u4E2D\u6587 WWWW mmmmm", 12.0),
         {inFont("mmmmm", 12.0)}},
    };
    for (const Row &row : rows) {
        const PFTextServices words(row.text);
        const float expected = float(setAsOneText(words.createLargestWordString()).width()) + 3.0f;
        PFTextServices::clearMeasurementCache();
        PFTextServices service(row.text);
        EXPECT_EQ(service.largestWord(), expected) << row.name << " cold";
        EXPECT_EQ(service.largestWord(), expected) << row.name << " kept";
        PFTextServices::clearMeasurementCache();
        for (const kit::AttributedString &before : row.before)
            EXPECT_GT(PFTextServices(before).largestWord(), 3.0f) << row.name;
        EXPECT_EQ(service.largestWord(), expected) << row.name << " after others";
        // A bound found without setting the text is no less.
        const float bound = PFTextServices::largestWordUpperBound(row.text);
        if (bound >= 0.0f)
            EXPECT_GE(bound, expected) << row.name << " bound";
    }
}

TEST(PFTextServicesTest, LargestWordBoundWhereEveryWordHasOne)
{
    const auto inFont = [](const QString &text, qreal points) {
        return kit::MutableAttributedString(text, pftest::fontAttributes(points, QStringLiteral("DejaVu Sans")));
    };
    kit::MutableAttributedString mixed = inFont(QStringLiteral("small LARGE small"), 9.0);
    mixed.addAttribute(kit::FontAttributeName, pftest::fontAttributes(36.0).value(kit::FontAttributeName),
                       kit::Range(6, 5));
    kit::MutableAttributedString kerned = inFont(QStringLiteral("kerned words"), 12.0);
    kerned.addAttribute(kit::KernAttributeName, 1.5, kit::Range(0, 6));
    // A word of three runs, its quotes in a larger font.
    kit::MutableAttributedString quotedRuns = inFont(QString::fromUtf8("a “big” word"), 10.0);
    quotedRuns.addAttribute(kit::FontAttributeName, pftest::fontAttributes(30.0).value(kit::FontAttributeName),
                            kit::Range(2, 1));
    quotedRuns.addAttribute(kit::FontAttributeName, pftest::fontAttributes(30.0).value(kit::FontAttributeName),
                            kit::Range(6, 1));
    kit::MutableAttributedString withImage = inFont(QStringLiteral("word "), 12.0);
    withImage.append(pftest::attachmentText(QSizeF(80, 5)));
    const struct
    {
        const char *name;
        kit::AttributedString text;
        bool bounded;
    } rows[] = {
        {"Latin words", inFont(QStringLiteral("the quick brown jumps"), 12.0), true},
        {"one long word", inFont(QStringLiteral("incomprehensibilities"), 12.0), true},
        {"accented letters", inFont(QString::fromUtf8("déjà vu œuvre"), 12.0), true},
        {"a large word among small ones", mixed, true},
        {"punctuation ending words", inFont(QStringLiteral("end. (so) a-b, x/y"), 12.0), true},
        {"empty", kit::AttributedString(), true},
        {"white space only", inFont(QStringLiteral("  \t "), 12.0), true},
        {"typographic quotes", inFont(QString::fromUtf8("“quoted” ‘single’ „low‟"), 12.0), true},
        {"dashes, ellipsis and bullets", inFont(QString::fromUtf8("em—dash en–dash wait… • ‣ ‰ ′″"), 12.0), true},
        {"quotes in a word of several fonts", quotedRuns, true},
        {"a no-break space inside a word", inFont(QString::fromUtf8("no break here"), 12.0), true},
        {"a thin space between words", inFont(QString::fromUtf8("thin spaced words"), 12.0), true},
        {"a zero-width space", inFont(QString::fromUtf8("zero​width"), 12.0), false},
        {"a line separator", inFont(QString::fromUtf8("line separated"), 12.0), false},
        {"a direction mark", inFont(QString::fromUtf8("mark‏ed"), 12.0), false},
        {"a soft hyphen", inFont(QString::fromUtf8("hy­phen"), 12.0), false},
        {"Cyrillic", inFont(QString::fromUtf8("мир"), 12.0), false},
        {"letter spacing", kerned, false},
        {"an image", withImage, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        PFTextServices::clearMeasurementCache();
        const float bound = PFTextServices::largestWordUpperBound(row.text);
        const float exact = PFTextServices(row.text).largestWord();
        EXPECT_EQ(bound >= 0.0f, row.bounded);
        if (bound >= 0.0f)
            EXPECT_GE(bound, exact);
    }
}

TEST(PFTextServicesTest, WidestWordStaysRightWhileTheKeptDictionariesAreForgotten)
{
    // Thousands of dictionaries (a colour each) fill what the measurer keeps
    // and make it start again; words measured across that stay right.
    PFTextServices::clearMeasurementCache();
    const auto inSize = [](qreal points) {
        return kit::AttributedString(QStringLiteral("WIDEST"), pftest::fontAttributes(points));
    };
    const float small = float(setAsOneText(inSize(12.0)).width()) + 3.0f;
    const float large = float(setAsOneText(inSize(30.0)).width()) + 3.0f;
    for (int i = 0; i < 2100; ++i) {
        QVariantMap attributes = pftest::fontAttributes(12.0);
        attributes.insert(kit::ForegroundColorAttributeName, QColor::fromRgb(QRgb(i)));
        PFTextServices(kit::AttributedString(QStringLiteral("WIDEST"), attributes)).largestWord();
        if (i % 700 == 0 || i > 2040) {
            EXPECT_EQ(PFTextServices(inSize(30.0)).largestWord(), large) << i;
            EXPECT_EQ(PFTextServices(inSize(12.0)).largestWord(), small) << i;
        }
    }
}

TEST(PFTextServicesTest, DictionariesMadeOneAfterAnotherKeepTheirOwnFonts)
{
    // Each text gets a dictionary of its own, made where the one before it
    // was freed (as cells' runs come and go): the measurer must not take one
    // for another, and stays right after it forgot the dictionaries it met.
    PFTextServices::clearMeasurementCache();
    const qreal sizes[] = {12.0, 30.0, 18.0};
    float expected[3];
    for (int k = 0; k < 3; ++k)
        expected[k] = float(setAsOneText(kit::AttributedString(QStringLiteral("WIDEST"), pftest::fontAttributes(sizes[k])))
                                .width())
            + 3.0f;
    for (int i = 0; i < 9000; ++i) {
        const int k = i % 3;
        const float width =
            PFTextServices(kit::AttributedString(QStringLiteral("WIDEST"), pftest::fontAttributes(sizes[k]))).largestWord();
        ASSERT_EQ(width, expected[k]) << i;
    }
}

TEST(PFTextServicesTest, ATextLikeOneMeasuredBeforeAnswersWhatItAnswersCold)
{
    // The widest word is kept per text, told apart by its characters, its
    // runs and what each run sets words by: a text measured after a near
    // twin must answer what it answers measured first.
    auto inFont = [](const char *text, qreal points, const QString &family = QStringLiteral("DejaVu Sans")) {
        return kit::MutableAttributedString(QString::fromUtf8(text), pftest::fontAttributes(points, family));
    };
    QFont bold(QStringLiteral("DejaVu Sans"));
    bold.setPointSizeF(12.0);
    bold.setBold(true);
    const auto withFont = [](kit::MutableAttributedString text, const QVariant &font, kit::Range range) {
        text.addAttribute(kit::FontAttributeName, font, range);
        return kit::AttributedString(text);
    };
    const auto with = [](kit::MutableAttributedString text, const QString &name, const QVariant &value, kit::Range range) {
        text.addAttribute(name, value, range);
        return kit::AttributedString(text);
    };
    const kit::MutableAttributedString plain = inFont("narrow WIDEST", 12.0);
    kit::MutableParagraphStyle centred;
    centred.setAlignment(kit::TextAlignment::Center);
    struct Row
    {
        const char *name;
        kit::AttributedString first;
        kit::AttributedString second;
    } rows[] = {
        {"one word in another size", plain,
         withFont(plain, pftest::fontAttributes(20.0).value(kit::FontAttributeName), kit::Range(7, 6))},
        {"the bold run moved to another word", withFont(plain, bold, kit::Range(0, 6)),
         withFont(plain, bold, kit::Range(7, 6))},
        {"a run boundary inside the widest word", plain, withFont(plain, bold, kit::Range(10, 3))},
        {"another family", plain, inFont("narrow WIDEST", 12.0, QStringLiteral("Liberation Serif"))},
        {"one letter more", inFont("narrow WIDES", 12.0), plain},
        {"a kerned word", plain, with(plain, kit::KernAttributeName, 4.0, kit::Range(7, 6))},
        {"a link and a colour (set alike)", plain,
         with(with(plain, kit::LinkAttributeName, QStringLiteral("http://example.com/"), kit::Range(0, 13)),
              kit::ForegroundColorAttributeName, QColor(Qt::red), kit::Range(7, 3))},
        {"a paragraph style (left out)", plain,
         with(plain, kit::ParagraphStyleAttributeName, QVariant::fromValue(kit::ParagraphStyle(centred)),
              kit::Range(0, 13))},
        {"a bullet in another font", inFont("\u25CF", 12.0), inFont("\u25CF", 12.0, QStringLiteral("Liberation Serif"))},
    };
    for (const Row &row : rows) {
        PFTextServices::clearMeasurementCache();
        const float first = PFTextServices(row.first).largestWord();
        PFTextServices::clearMeasurementCache();
        const float second = PFTextServices(row.second).largestWord();
        PFTextServices::clearMeasurementCache();
        EXPECT_EQ(PFTextServices(row.first).largestWord(), first) << row.name;
        EXPECT_EQ(PFTextServices(row.second).largestWord(), second) << row.name << " after the first";
        EXPECT_EQ(PFTextServices(row.first).largestWord(), first) << row.name << " after the second";
        EXPECT_EQ(PFTextServices(row.second).largestWord(), second) << row.name << " again";
    }
}

TEST(PFTextServicesTest, WidestWordFollowsAnImageWhoseCellChangedSize)
{
    // The same text holding the same attachment: its cell may be sized
    // again (a maximum image size) between two measurements.
    class ResizableCell : public kit::TextAttachmentCell
    {
    public:
        QSizeF size{20.0, 20.0};
        QSizeF cellSize() const override { return size; }
        void draw(QPainter *, const QRectF &) override {}
    };
    auto cell = std::make_shared<ResizableCell>();
    auto attachment = std::make_shared<kit::TextAttachment>();
    attachment->setAttachmentCell(cell);
    kit::MutableAttributedString text(QStringLiteral("ab "), pftest::fontAttributes(12.0));
    text.append(kit::TextAttachment::attributedStringWithAttachment(attachment));
    PFTextServices::clearMeasurementCache();
    const float small = PFTextServices(text).largestWord();
    EXPECT_GE(small, 20.0f);
    EXPECT_LT(small, 300.0f);
    cell->size = QSizeF(300.0, 20.0);
    EXPECT_EQ(PFTextServices(text).largestWord(), 300.0f);
}
