/*
 * Checks the text and link pages made from Flash movies by comparing them with hand-built HTML.
 * The conversion tests read a movie fixture, convert it, and compare the whole page or, for
 * damaged movies, look for marker strings. Expected pages are put together by shared helpers for
 * the page frame and the link line, so a change in either needs an edit in one place. The log that
 * captured messages go to is global state, which a scope guard clears before use.
 */
#include "page/swf/CPFSwf2HtmlConverter.h"
#include "page/swf/MQFlashConverter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Fails the calling test with the file's name when the fixture gives no bytes, so that an absent
// movie can't pass for an unreadable one. Only the name "empty" may be empty.
QByteArray movie(const char *name)
{
    const QByteArray bytes = pftest::readFixture(QStringLiteral("swf/") + QLatin1String(name));
    EXPECT_FALSE(bytes.isEmpty() && QByteArray(name) != "empty") << name;
    return bytes;
}

// The body has to bring its own line feeds. Pass meta as false for the v5 movies, whose pages are
// expected without the charset line.
QString wrapped(const QString &body, bool meta = true)
{
    QString html = QStringLiteral("<html>\n<head>\n");
    if (meta)
        html += QStringLiteral("<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\n");
    return html + QStringLiteral("<title></title>\n</head>\n<body>\n") + body + QStringLiteral("</body>\n</html>\n");
}

// Takes text that is already escaped for HTML; the one arg call fills both places of %1.
QString anchor(const QString &escaped)
{
    return QStringLiteral("<a href=\"%1\">%1</a>\n").arg(escaped);
}

// Global because a Qt message handler is a plain function pointer and can't carry state of its
// own.
QStringList sLog;

void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    sLog << message;
}

// Collects log lines for one scope and puts the earlier handler back at its end, also when an
// assertion returns early. Don't nest two of them: the inner one would clear the lines of the
// outer.
struct LogCapture
{
    LogCapture()
    {
        sLog.clear();
        previous = qInstallMessageHandler(captureLog);
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

TEST(MQFlashConverter, UnreadableMoviesGiveAnEmptyResult)
{
    struct Row
    {
        const char *file;
        const char *logged;   // null: no log line
    } rows[] = {
        {"header7.swf", "CPFSwf2HtmlConverter::DisplayError error: Can't read the header of file\n"},
        {"badsig.swf", "CPFSwf2HtmlConverter::DisplayError error: Illegal Header - not a Macromedia Flash File\n"},
        {"short_length.swf", "CPFSwf2HtmlConverter::DisplayError error: file size is too short\n"},
        {"cws_bad.swf", nullptr},
        {"hostile_claims_4gb.swf", nullptr},
    };
    for (const Row &row : rows) {
        LogCapture capture;
        const QString html = MQFlashConverter::HTMLTextFromData(movie(row.file));
        // Empty but not null: a null string is what the converter gives for text that isn't valid
        // UTF-8, and the two cases must stay distinct.
        EXPECT_FALSE(html.isNull()) << row.file;
        EXPECT_TRUE(html.isEmpty()) << row.file;
        const QStringList expected = row.logged ? QStringList{QString::fromUtf8(row.logged)} : QStringList();
        // The whole list is compared, so a second message, or any message in a row that expects
        // none, fails too.
        EXPECT_EQ(sLog, expected) << row.file;
    }
    EXPECT_TRUE(MQFlashConverter::HTMLLinksFromData(QByteArray()).isEmpty());
}

TEST(MQFlashConverter, WrapperAndBareHostLink)
{
    EXPECT_EQ(MQFlashConverter::HTMLTextFromData(movie("v5_host.swf")), wrapped(QString(), false));
    EXPECT_EQ(MQFlashConverter::HTMLTextFromData(movie("v6_host.swf")), wrapped(QString()));
    EXPECT_EQ(MQFlashConverter::HTMLLinksFromData(movie("v5_host.swf")),
              wrapped(anchor(QStringLiteral("http://example.com")), false));
}

TEST(MQFlashConverter, TextsOfStaticTextAndEditFields)
{
    const QString text = QString::fromUtf8("<p>Hii<br>&lt;\u00e9\u65e5</p>\n"
                                           "<p>Field &amp; more<br>2</p>\n");
    // The HTML field's markup never reaches the page: its text is escaped.
    const QString field = QStringLiteral("Bold &amp; x<br>\n");
    for (const char *file : {"v6_text.swf", "v6_text_cws.swf"}) {
        EXPECT_EQ(MQFlashConverter::HTMLTextFromData(movie(file)), wrapped(text + field)) << file;
        // The edit field without a paragraph shows up in both outputs, while the paragraphs belong
        // to the text output only.
        EXPECT_EQ(MQFlashConverter::HTMLLinksFromData(movie(file)),
                  wrapped(field + anchor(QStringLiteral("http://example.com/page.html"))))
            << file;
    }
}

TEST(MQFlashConverter, OldMoviesWriteRawCodes)
{
    // Two-byte codes of an old movie are not UTF-8: no result at all.
    EXPECT_TRUE(MQFlashConverter::HTMLTextFromData(movie("v5_rawtext.swf")).isNull());
    // Single-byte codes are escaped like any text.
    EXPECT_EQ(MQFlashConverter::HTMLTextFromData(movie("v5_ascii.swf")),
              wrapped(QStringLiteral("<p>A&lt;</p>\n"), false));
}

TEST(MQFlashConverter, WhichStringsAreLinks)
{
    // Endings match without regard to letter case (p.SWF), a relative name needs no host
    // (ab.html), and quotes and angle brackets come out escaped.
    EXPECT_EQ(MQFlashConverter::HTMLLinksFromData(movie("push_links.swf")),
              wrapped(anchor(QStringLiteral("ab.html")) + anchor(QStringLiteral("http://x.example.com/p.SWF"))
                      + anchor(QStringLiteral("pic.jpg")) + anchor(QStringLiteral("x&quot;&lt;y&gt;.htm"))));
    EXPECT_EQ(MQFlashConverter::HTMLTextFromData(movie("push_links.swf")), wrapped(QString()));
}

TEST(MQFlashConverter, ButtonsAndNestedSprites)
{
    EXPECT_EQ(MQFlashConverter::HTMLLinksFromData(movie("button2.swf")),
              wrapped(anchor(QStringLiteral("http://yes.example.com"))));
    // The order is part of the expectation: the inner sprite's link first, the outer one's last.
    EXPECT_EQ(MQFlashConverter::HTMLLinksFromData(movie("sprites.swf")),
              wrapped(anchor(QStringLiteral("http://inner.example.com"))
                      + anchor(QStringLiteral("http://middle.example.com"))
                      + anchor(QStringLiteral("http://outer.example.com"))));
}

TEST(MQFlashConverter, FiltersAddPrefixesAndEndings)
{
    // "ftp://host/file.zip": a colon without "http" needs a prefix filter,
    // and a path needs an ending.
    const QByteArray swf = movie("v6_host.swf");
    CPFSwf2HtmlConverter converter;
    converter.SetText(false);
    converter.SetPrefixFilters("ftp|");
    converter.SetSuffixFilters("zip");
    converter.SetInputBytes(swf.constData(), swf.size());
    EXPECT_EQ(converter.ConvertSwf2Html(), 1);
    EXPECT_TRUE(converter.OutputData().contains("<a href=\"http://example.com\">"));
    // Runs add to the output.
    const qsizetype once = converter.OutputData().size();
    // The same input once more, so the second run has to add exactly as many bytes as the first.
    converter.SetInputBytes(swf.constData(), swf.size());
    EXPECT_EQ(converter.ConvertSwf2Html(), 1);
    EXPECT_EQ(converter.OutputData().size(), 2 * once);
}

// Both functions ignore letter case and return a pointer into the text they were given: just
// behind the prefix, or at the start of the suffix. An empty affix matches, so for "abc" the
// prefix result is the whole text and the suffix result is offset 3, the terminator.
TEST(MQFlashConverter, PrefixAndSuffixMatching)
{
    struct Row
    {
        const char *text;
        const char *affix;
        const char *afterPrefix;   // null: no match
        int suffixAt;              // -1: no match
    } rows[] = {
        {"HTTP://a", "http", "://a", -1},
        {"page.HTML", "html", nullptr, 5},
        {"ab", "abc", nullptr, -1},
        {"abc", "", "abc", 3},
    };
    for (const Row &row : rows) {
        const char *prefix = StripPrefix(row.text, row.affix);
        EXPECT_EQ(prefix ? QByteArray(prefix) : QByteArray("(none)"),
                  row.afterPrefix ? QByteArray(row.afterPrefix) : QByteArray("(none)"))
            << row.text;
        const char *suffix = StripSuffix(row.text, row.affix);
        EXPECT_EQ(suffix ? int(suffix - row.text) : -1, row.suffixAt) << row.text;
    }
    EXPECT_EQ(StripPrefix(nullptr, "a"), nullptr);
    EXPECT_EQ(StripSuffix("a", nullptr), nullptr);
}

TEST(MQFlashConverter, HostileMoviesAreReadSafely)
{
    struct Row
    {
        const char *file;
        const char *mustContain;
        const char *mustNotContain;
    } rows[] = {
        {"hostile_cws_claims_more.swf", "http://example.com", nullptr},
        {"hostile_tag_past_end.swf", "<body>", "<a "},
        {"hostile_deep_sprites.swf", "<body>", "deep.example.com"},
        {"hostile_unterminated.swf", "<body>", "<a "},
        {"hostile_font_count.swf", "<p></p>", nullptr},
        {"hostile_zero_glyph_bits.swf", "&lt;&lt;", nullptr},
        {"hostile_short_conditions.swf", "<body>", "<a "},
    };
    for (const Row &row : rows) {
        const QString html = MQFlashConverter(movie(row.file)).HTMLRepresentationWithText(true, true);
        // The closing tag shows that the page was finished even though the movie is damaged.
        EXPECT_TRUE(html.endsWith(QStringLiteral("</html>\n"))) << row.file;
        if (row.mustContain) {
            EXPECT_TRUE(html.contains(QLatin1String(row.mustContain))) << row.file;
        }
        if (row.mustNotContain) {
            EXPECT_FALSE(html.contains(QLatin1String(row.mustNotContain))) << row.file;
        }
    }
}

} // namespace
