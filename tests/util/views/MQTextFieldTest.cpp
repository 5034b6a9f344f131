#include "util/MQTextField.h"

#include "support/PinnedFonts.h"

#include <gtest/gtest.h>

namespace {

const QString ellipsis(QChar(0x2026));

// Ten units a character.
double tenEach(const QString &s)
{
    return 10.0 * s.size();
}

QString withEllipsis(const char *text)
{
    return QString::fromUtf8(text).replace(QStringLiteral("..."), ellipsis);
}

} // namespace

TEST(MQTextFieldTest, TruncationMethods)
{
    struct Row {
        const char *text;
        int method;
        double available;
        const char *expected;
    };
    const Row rows[] = {
        {"Hello World", 2, 110, "Hello World"},
        {"Hello World", 2, 109, "Hello Wor..."},
        {"Hello World", 2, 90, "Hello Wo..."},
        {"Hello World", 2, 20, "H..."},
        {"Hello World", 2, 10, "..."},
        {"Hello World", 2, 0, "..."}, // a lone ellipsis remains
        {"Hello World", 1, 100, "...llo World"},
        {"Hello World", 1, 30, "...ld"},
        {"s://h/dir/sub/f", 3, 140, "s://h/...r/sub/f"},
        {"s://h/dir/sub/f", 3, 130, "s://h/.../sub/f"},
        {"s://h/dir/sub/f", 3, 120, "s://h/...sub/f"},
        // two characters left after the slash: now from the end
        {"s://h/dir/sub/f", 3, 80, "s://h/...f"},
        {"s://h/dir/sub/f", 3, 70, "s://h/..."},
        {"s://h/dir/sub/f", 3, 60, "s://h..."},
        {"no-colon/here/x", 3, 100, "no-colon/..."}, // no ":" cuts from the end only
        {"Hello World", 0, 10, "Hello World"},
        {"Hello World", 9, 10, "Hello World"},
        {"", 2, 0, ""},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(MQTextField::truncate(QString::fromUtf8(row.text), row.method, row.available, tenEach),
                  withEllipsis(row.expected))
            << row.text << " method " << row.method << " at " << row.available;
    }
}

TEST(MQTextFieldTest, ShortenedTextIsRecomputedAfterChanges)
{
    ASSERT_TRUE(pftest::loadPinnedFonts());
    MQTextField field(QStringLiteral("Hello World"));
    field.setFont(QFont(QStringLiteral("Liberation Mono"), 12));
    field.setTruncationMethod(MQTextField::TruncateEnd);
    const int fits = int(std::ceil(field.widthOfString(field.text()))) + 4;

    EXPECT_EQ(field.truncatedString(fits), QStringLiteral("Hello World"));
    // A centred field has 8 less room than a left-aligned one, 4 of them more.
    field.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    field.flushCache();
    EXPECT_TRUE(field.truncatedString(fits).endsWith(ellipsis));
    EXPECT_EQ(field.truncatedString(fits + 4), QStringLiteral("Hello World"));
    field.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field.flushCache();

    const QString narrow = field.truncatedString(fits - 20);
    EXPECT_TRUE(narrow.endsWith(ellipsis));
    EXPECT_EQ(field.text(), QStringLiteral("Hello World")); // the value never changes
    // Text, font and method changes all show at the next drawing.
    field.setText(QStringLiteral("Hi"));
    EXPECT_EQ(field.truncatedString(fits - 20), QStringLiteral("Hi"));
    field.setStringValue(QStringLiteral("Hello World"));
    EXPECT_EQ(field.truncatedString(fits - 20), narrow);
    field.setFont(QFont(QStringLiteral("Liberation Mono"), 24));
    EXPECT_LT(field.truncatedString(fits - 20).size(), narrow.size());
    field.setTruncationMethod(MQTextField::TruncateNone);
    EXPECT_EQ(field.truncatedString(fits - 20), QStringLiteral("Hello World"));
}

// The field draws the shortened text: its picture is that of a field
// holding the shortened text whole.
TEST(MQTextFieldTest, DrawsTheShortenedText)
{
    ASSERT_TRUE(pftest::loadPinnedFonts());
    const QFont font(QStringLiteral("Liberation Sans"), 12);
    MQTextField field(QStringLiteral("https://docs.example.org/library/stdtypes.html"));
    field.setFont(font);
    field.setTruncationMethod(MQTextField::TruncateAddress);
    field.resize(260, 20);
    const QImage drawn = field.grab().toImage();
    const QString shown = field.truncatedString(field.contentsRect().width());
    ASSERT_TRUE(shown.startsWith(QStringLiteral("https://docs.example.org/") + ellipsis)) << shown.toStdString();
    ASSERT_LT(shown.size(), field.text().size());

    MQTextField plain(shown);
    plain.setFont(font);
    plain.resize(260, 20);
    EXPECT_EQ(drawn, plain.grab().toImage());

    // Something is drawn, and nothing past the room left for it.
    bool inked = false;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (drawn.pixelColor(x, y) != drawn.pixelColor(0, 0)) {
                inked = true;
                EXPECT_LT(x, 260 - 2) << x;
            }
    EXPECT_TRUE(inked);
}
