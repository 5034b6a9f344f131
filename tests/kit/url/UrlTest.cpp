/*
 * Checks the URL helpers built on QUrl: strict parsing, resolving against a base, adding and
 * replacing percent escapes, cutting the fragment and removing dot segments. Each test walks a
 * table of inputs and expected texts. URLs are compared through absoluteString(), so the exact
 * spelling matters: an escape decoded on the way or a bare "#" lost counts as a failure even where
 * the URL would mean the same. A refused text comes back as an empty optional.
 */
#include "kit/url/Url.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

// Gives a refused URL a text of its own, so the table can hold refusals and results in one column.
std::string str(const std::optional<QUrl> &url)
{
    return url ? absoluteString(*url).toStdString() : std::string("(refused)");
}

} // namespace

TEST(Url, ParsingRefusesWhatAUrlMayNotHold)
{
    struct Row {
        const char16_t *text;
        bool accepted;
    };
    // Among the refused are escapes cut short or not hexadecimal, a second "#", square brackets
    // outside the host, and port 99999, which is above the limit of 65535.
    const Row rows[] = {
        {u"http://h/a/b.html?q=1&r=2#top", true},
        {u"http://h/a%20b", true},
        {u"mailto:a@b.c", true},
        {u"javascript:void(0)", true},
        {u"http://[::1]:8080/", true},
        {u"http://user:pw@h/", true},
        {u"data:text/plain,hi", true},
        {u"file:///tmp/a", true},
        {u"/x/y", true},
        {u"../a;p?q", true},
        {u"#frag", true},
        {u"s://host/p#", true},
        {u"", true},
        {u"http://h/a b", false},
        {u" http://h/", false},
        {u"http://h/\t", false},
        {u"http://h/\u00E9", false},
        {u"http://h/a\"b", false},
        {u"http://h/<b>", false},
        {u"http://h/a\\b", false},
        {u"http://h/a^b", false},
        {u"http://h/a`b", false},
        {u"http://h/{x}", false},
        {u"http://h/a|b", false},
        {u"http://h/%zz", false},
        {u"http://h/%4", false},
        {u"http://h/a#b#c", false},
        {u"http://h/?a[]=1", false},
        {u"http://h:99999/", false},
        {u"/a/b/../c d", false},
    };
    for (const Row &row : rows) {
        const QString text = QString::fromUtf16(row.text);
        const std::optional<QUrl> url = urlFromString(text);
        EXPECT_EQ(url.has_value(), row.accepted) << text.toStdString();
        if (url && !text.isEmpty()) {
            EXPECT_EQ(absoluteString(*url), text);
        }
    }
}

TEST(Url, ResolvesAgainstABase)
{
    struct Row {
        const char *base;
        const char *reference;
        const char *expected;
    };
    const Row rows[] = {
        // The reference resolution examples of RFC 3986.
        {"http://a/b/c/d;p?q", "g:h", "g:h"},
        {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "/g", "http://a/g"},
        {"http://a/b/c/d;p?q", "//g", "http://g"},
        {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
        {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
        {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
        {"http://a/b/c/d;p?q", "g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
        {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
        {"http://a/b/c/d;p?q", "..", "http://a/b/"},
        {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
        {"http://a/b/c/d;p?q", "../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "../../../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
        {"http://a/b/c/d;p?q", "g/../h", "http://a/b/c/h"},
        // A page's links.
        {"scheme://h/a/", "b.html", "scheme://h/a/b.html"},
        {"scheme://h", "x", "scheme://h/x"},
        {"scheme://h/a/b.html", "c%20d", "scheme://h/a/c%20d"},
        // Refused references stay refused; no base parses on its own.
        {"scheme://h/", "/a/b/../c d", "(refused)"},
        {"scheme://h/a/", "/x y", "(refused)"},
        {"", "a/b", "a/b"},
    };
    for (const Row &row : rows) {
        // The base is built by QUrl directly, without the strict parser. An empty one adds
        // nothing, so "a/b" stays relative.
        const QUrl base(QString::fromLatin1(row.base));
        EXPECT_EQ(str(urlFromString(QString::fromLatin1(row.reference), base)), row.expected)
            << row.base << " + " << row.reference;
    }
}

TEST(Url, AddsPercentEscapes)
{
    // `leave` lists characters to keep although they would normally be escaped; `also` lists ones
    // to escape although they would normally stay.
    struct Row {
        const char16_t *text;
        const char16_t *leave;
        const char16_t *also;
        const char *expected;
    };
    const char16_t *reserved = u";/?:@&=+$,";
    // Escapes are made from UTF-8 bytes: U+00E9 gives two, and U+1F600, a surrogate pair in
    // UTF-16, must be taken as one character to give its four. With "%" in `also`, the valid
    // escape in "a%41" is escaped again: "%" becomes "%25", giving "a%2541".
    const Row rows[] = {
        {u"a b&c=d", u"", reserved, "a%20b%26c%3Dd"},
        {u"a b&c=d", u"", u"", "a%20b&c=d"},
        {u"50% off", u"", u"", "50%25%20off"},      // a lone "%" cannot stay
        {u"a%41", u"", u"", "a%41"},                // a valid escape stays
        {u"a%41", u"", u"%", "a%2541"},
        {u"\u00E9", u"", u"", "%C3%A9"},
        {u"\U0001F600", u"", u"", "%F0%9F%98%80"},
        {u"a\"<>\\^`{|}[]\n", u"", u"", "a%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D%0A"},
        {u"a b", u" ", u"", "a b"},
        {u"#x~-._!*'()/?", u"", u"", "#x~-._!*'()/?"},
        {u"", u"", u"", ""},
    };
    for (const Row &row : rows) {
        const QString text = QString::fromUtf16(row.text);
        EXPECT_EQ(addPercentEscapes(text, QString::fromUtf16(row.leave), QString::fromUtf16(row.also)).toStdString(),
                  row.expected)
            << text.toStdString();
    }
}

TEST(Url, ReplacesPercentEscapes)
{
    // An escape that decodes to a character in `leave` is kept exactly as written, including the
    // case of its hex digits: "%2f" does not become "%2F".
    struct Row {
        const char *text;
        const char16_t *leave;
        const char16_t *expected;   // nullptr: malformed, a null string
    };
    const Row rows[] = {
        {"a%20b", u"", u"a b"},
        {"%C3%A9t%C3%A9", u"", u"\u00E9t\u00E9"},
        {"%F0%9F%98%80", u"", u"\U0001F600"},
        {"%41%2F%42", u"/", u"A%2FB"},           // kept as written
        {"%41%2f%42", u"/", u"A%2fB"},
        {"50%25 off", u"", u"50% off"},
        {"plain", u"", u"plain"},
        {"", u"", u""},
        {"%", u"", nullptr},
        {"a%4", u"", nullptr},
        {"%zz", u"", nullptr},
        {"a%C3", u"", nullptr},                  // cut UTF-8 sequence
        {"%FF", u"", nullptr},
        {"%C0%AF", u"", nullptr},                // overlong
        {"%ED%A0%80", u"", nullptr},             // surrogate
    };
    for (const Row &row : rows) {
        const QString result = replacePercentEscapes(QString::fromLatin1(row.text), QString::fromUtf16(row.leave));
        if (!row.expected) {
            EXPECT_TRUE(result.isNull()) << row.text;
        } else {
            // Null means malformed and empty means an empty result, so the row with the empty text
            // must give a string that is not null.
            EXPECT_FALSE(result.isNull()) << row.text;
            EXPECT_EQ(result, QString::fromUtf16(row.expected)) << row.text;
        }
    }
    // Escaping and replacing are inverse on any text.
    const QString text = QString::fromUtf16(u"a b/c?d=\u00E9&f#g%h\U0001F600");
    // The "%" in the set is what makes the round trip hold for any text: without it a literal
    // "%41" would be left alone by the first call and turned into "A" by the second.
    EXPECT_EQ(replacePercentEscapes(addPercentEscapes(text, {}, u"%#/?=&")), text);
}

TEST(Url, CutsTheFragment)
{
    struct Row {
        const char *url;
        const char *expected;
    };
    // A fragment is cut together with its "#", so "#only" leaves nothing, while a "#" with no text
    // after it stays.
    const Row rows[] = {
        {"s://host/p?q=1#top", "s://host/p?q=1"},
        {"s://host/p#", "s://host/p#"},   // nothing to cut: the URL itself
        {"s://host/p", "s://host/p"},
        {"#only", ""},
    };
    for (const Row &row : rows) {
        const std::optional<QUrl> url = urlFromString(QString::fromLatin1(row.url));
        // Stops here on a refusal, since the next line dereferences the optional.
        ASSERT_TRUE(url) << row.url;
        EXPECT_EQ(absoluteString(urlWithoutFragment(*url)).toStdString(), row.expected) << row.url;
    }
}

TEST(Url, StandardizedFormDropsDotSegments)
{
    struct Row {
        const char *url;
        const char *expected;
    };
    // In the fourth row "%2E%2E" counts as ".." and removes "a", while "%20" stays escaped and the
    // dots in the query and fragment are untouched. A path ending in ".." or "." keeps its closing
    // slash: /a/b/.. becomes /a/.
    const Row rows[] = {
        {"s://h/a/./b/../c", "s://h/a/c"},
        {"s://h/a/b/..", "s://h/a/"},
        {"s://h/../../x", "s://h/x"},
        {"s://h/a/%2E%2E/b%20c?q=./x#../f", "s://h/b%20c?q=./x#../f"},   // an escaped dot is a dot
        {"s://h/a/b/./", "s://h/a/b/"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(absoluteString(standardizedUrl(QUrl(QString::fromLatin1(row.url)))).toStdString(), row.expected)
            << row.url;
    }
}
