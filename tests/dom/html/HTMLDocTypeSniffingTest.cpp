/*
 * Pins down how a DOCTYPE selects quirks mode, from the table of public identifiers up to the
 * complete sniffer. A copy of the expected table is compared with kDocTypeEntries row by row, and
 * each identifier is then wrapped in a declaration and sent through DoDocTypeSniffing. A second
 * group feeds in whole declarations, well formed and broken, and checks the two outputs, quirks
 * and found. The last group works one level lower, on the position arithmetic of the scanning
 * helpers and on the flags and identifiers that parseDocTypeDeclaration reports.
 */
#include "dom/html/HTMLDocTypeSniffing.h"

#include <gtest/gtest.h>

namespace {

struct ExpectedEntry
{
    const char *identifier;
    // The two modes differ only for the HTML 4.01 frameset and transitional rows, which are quirks
    // without a system identifier and not quirks with one. The two XHTML 1.0 rows are false in
    // both columns, so being in the table does not by itself mean quirks.
    bool quirksWithoutSystem;
    bool quirksWithSystem;
};

// Every public identifier of the table and the modes it selects.
const ExpectedEntry kExpectedEntries[] = {
        {"+//silmaril//dtd html pro v0r11 19970101//en", true, true},
        {"-//advasoft ltd//dtd html 3.0 aswedit + extensions//en", true, true},
        {"-//as//dtd html 3.0 aswedit + extensions//en", true, true},
        {"-//ietf//dtd html 2.0 level 1//en", true, true},
        {"-//ietf//dtd html 2.0 level 2//en", true, true},
        {"-//ietf//dtd html 2.0 strict level 1//en", true, true},
        {"-//ietf//dtd html 2.0 strict level 2//en", true, true},
        {"-//ietf//dtd html 2.0 strict//en", true, true},
        {"-//ietf//dtd html 2.0//en", true, true},
        {"-//ietf//dtd html 2.1e//en", true, true},
        {"-//ietf//dtd html 3.0//en", true, true},
        {"-//ietf//dtd html 3.0//en//", true, true},
        {"-//ietf//dtd html 3.2 final//en", true, true},
        {"-//ietf//dtd html 3.2//en", true, true},
        {"-//ietf//dtd html 3//en", true, true},
        {"-//ietf//dtd html level 0//en", true, true},
        {"-//ietf//dtd html level 0//en//2.0", true, true},
        {"-//ietf//dtd html level 1//en", true, true},
        {"-//ietf//dtd html level 1//en//2.0", true, true},
        {"-//ietf//dtd html level 2//en", true, true},
        {"-//ietf//dtd html level 2//en//2.0", true, true},
        {"-//ietf//dtd html level 3//en", true, true},
        {"-//ietf//dtd html level 3//en//3.0", true, true},
        {"-//ietf//dtd html strict level 0//en", true, true},
        {"-//ietf//dtd html strict level 0//en//2.0", true, true},
        {"-//ietf//dtd html strict level 1//en", true, true},
        {"-//ietf//dtd html strict level 1//en//2.0", true, true},
        {"-//ietf//dtd html strict level 2//en", true, true},
        {"-//ietf//dtd html strict level 2//en//2.0", true, true},
        {"-//ietf//dtd html strict level 3//en", true, true},
        {"-//ietf//dtd html strict level 3//en//3.0", true, true},
        {"-//ietf//dtd html strict//en", true, true},
        {"-//ietf//dtd html strict//en//2.0", true, true},
        {"-//ietf//dtd html strict//en//3.0", true, true},
        {"-//ietf//dtd html//en", true, true},
        {"-//ietf//dtd html//en//2.0", true, true},
        {"-//ietf//dtd html//en//3.0", true, true},
        {"-//metrius//dtd metrius presentational//en", true, true},
        {"-//microsoft//dtd internet explorer 2.0 html strict//en", true, true},
        {"-//microsoft//dtd internet explorer 2.0 html//en", true, true},
        {"-//microsoft//dtd internet explorer 2.0 tables//en", true, true},
        {"-//microsoft//dtd internet explorer 3.0 html strict//en", true, true},
        {"-//microsoft//dtd internet explorer 3.0 html//en", true, true},
        {"-//microsoft//dtd internet explorer 3.0 tables//en", true, true},
        {"-//netscape comm. corp.//dtd html//en", true, true},
        {"-//netscape comm. corp.//dtd strict html//en", true, true},
        {"-//o'reilly and associates//dtd html 2.0//en", true, true},
        {"-//o'reilly and associates//dtd html extended 1.0//en", true, true},
        {"-//o'reilly and associates//dtd html extended relaxed 1.0//en", true, true},
        {"-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//en", true, true},
        {"-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//en", true, true},
        {"-//spyglass//dtd html 2.0 extended//en", true, true},
        {"-//sq//dtd html 2.0 hotmetal + extensions//en", true, true},
        {"-//sun microsystems corp.//dtd hotjava html//en", true, true},
        {"-//sun microsystems corp.//dtd hotjava strict html//en", true, true},
        {"-//w30//dtd w3 html 2.0//en", true, true},
        {"-//w3c//dtd html 3 1995-03-24//en", true, true},
        {"-//w3c//dtd html 3.2 draft//en", true, true},
        {"-//w3c//dtd html 3.2 final//en", true, true},
        {"-//w3c//dtd html 3.2//en", true, true},
        {"-//w3c//dtd html 3.2s draft//en", true, true},
        {"-//w3c//dtd html 4.0 frameset//en", true, true},
        {"-//w3c//dtd html 4.0 transitional//en", true, true},
        {"-//w3c//dtd html experimental 19960712//en", true, true},
        {"-//w3c//dtd html experimental 970421//en", true, true},
        {"-//w3c//dtd w3 html//en", true, true},
        {"-//w3o//dtd w3 html 3.0//en", true, true},
        {"-//w3o//dtd w3 html 3.0//en//", true, true},
        {"-//w3o//dtd w3 html strict 3.0//en//", true, true},
        {"-//webtechs//dtd mozilla html 2.0//en", true, true},
        {"-//webtechs//dtd mozilla html//en", true, true},
        {"-/w3c/dtd html 4.0 transitional/en", true, true},
        {"html", true, true},
        {"-//w3c//dtd html 4.01 frameset//en", true, false},
        {"-//w3c//dtd html 4.01 transitional//en", true, false},
        {"-//w3c//dtd xhtml 1.0 frameset//en", false, false},
        {"-//w3c//dtd xhtml 1.0 transitional//en", false, false},
};

} // namespace

// Order matters here as well as content: row i of the expected list must be row i of
// kDocTypeEntries. A new identifier therefore has to go into both tables at the same position, and
// the count below has to change with it.
TEST(HTMLDocTypeSniffing, EveryTableEntry)
{
    ASSERT_EQ(std::size(kExpectedEntries), size_t(77));
    for (size_t i = 0; i < std::size(kExpectedEntries); ++i) {
        const ExpectedEntry &expected = kExpectedEntries[i];
        SCOPED_TRACE(expected.identifier);
        EXPECT_STREQ(kDocTypeEntries[i].publicIdentifier, expected.identifier);
        // The lookup must return the address of the table row itself, so a second row with the
        // same identifier that was found first would fail here. As an ASSERT it also ends the
        // whole test at the first mismatch, leaving later rows unchecked.
        const SDocTypeEntry *entry = findDoctypeEntry(expected.identifier);
        ASSERT_EQ(entry, &kDocTypeEntries[i]);
        // Through the whole sniffer, with and without a system identifier.
        const QByteArray without = "<!DOCTYPE HTML PUBLIC \"" + QByteArray(expected.identifier).toUpper() + "\">";
        // The identifier was upper-cased for the declaration without a system identifier and stays
        // in lower case here. Between them the two declarations show that the sniffer matches
        // public identifiers whatever their case.
        const QByteArray with = "<!DOCTYPE HTML PUBLIC \"" + QByteArray(expected.identifier) + "\" \"x.dtd\">";
        bool quirks = false;
        bool found = false;
        DoDocTypeSniffing(without, &quirks, &found);
        EXPECT_TRUE(found);
        EXPECT_EQ(quirks, expected.quirksWithoutSystem);
        // Writes into the same variables as the call above. For the 4.01 transitional row quirks
        // is true after the first call and has to be brought back to false by this one.
        DoDocTypeSniffing(with, &quirks, &found);
        EXPECT_TRUE(found);
        EXPECT_EQ(quirks, expected.quirksWithSystem);
    }
    // The lower-case form of this identifier is in the table, so a caller of findDoctypeEntry has
    // to fold the case before it asks.
    EXPECT_EQ(findDoctypeEntry("-//W3C//DTD HTML 3.2//EN"), nullptr);   // lookups are exact
    EXPECT_EQ(findDoctypeEntry(""), nullptr);
}

TEST(HTMLDocTypeSniffing, Declarations)
{
    struct Row { const char *text; bool quirks; bool found; };
    // In each row where found is false, quirks is true: a missing, malformed or non-HTML DOCTYPE
    // falls back to quirks mode. An internal subset turns quirks off even for a listed identifier;
    // HTML 3.2 is quirks by itself but not when followed by [ ]. Spaces just inside the quotes of
    // a public identifier do not prevent a match.
    const Row rows[] = {
        {"<!DOCTYPE html>", false, true},
        {"<!doctype HTML SYSTEM \"about:legacy-compat\">", false, true},
        {"<!DOCTYPE HTML PUBLIC '-//W3C//DTD HTML 4.01 Transitional//EN'>", true, true},
        {"<!DOCTYPE HTML PUBLIC '-//W3C//DTD HTML 4.01 Transitional//EN' 'http://www.w3.org/TR/html4/loose.dtd'>", false, true},
        {"<!DOCTYPE HTML PUBLIC '-//W3C//DTD HTML 4.01//EN'>", false, true},
        {"<!DOCTYPE HTML PUBLIC '-//W3C//DTD HTML 3.2 Final//EN'>", true, true},
        {"<!DOCTYPE HTML PUBLIC '-//W3C//DTD HTML 3.2 Final//EN' \"x\">", true, true},
        {"<!DOCTYPE HTML PUBLIC '  -//W3C//DTD HTML 3.2//EN '>", true, true},
        {"<!DOCTYPE HTML PUBLIC '-//W3C//DTD HTML 3.2//EN' [ ]>", false, true},
        {"<!DOCTYPE html [ <!ENTITY x 'y'> ]>", false, true},
        {"<!DOCTYPE foo>", true, false},
        {"<!DOCTYPE HTML PUBLIC '-//W3C//DTD HTML 3.2//EN>", true, false},
        {"<!DOCTYPE HTML PUBLIC '-//W3C//DTD HTML 3.2//EN' junk>", true, false},
        {"<!DOCTYPE HTML PUBLIC -//W3C//DTD HTML 3.2//EN>", true, false},
        {"<!DOCTYPE HTML SYSTEM>", true, false},
        {"<!DOCTYPE html junk>", true, false},
        {"<!DOCTYPE -- note -- html PUBLIC '-//IETF//DTD HTML//EN'>", true, true},
        {"<!DOCTYPE html -- unclosed comment", true, false},
        {"<!ELEMENT x>", true, false},
        {"", true, false},
        {"<!DOCTYPE", true, false},
    };
    for (const Row &row : rows) {
        // Both outputs start as the opposite of what is expected, so a path that returns without
        // writing one of them fails instead of passing by luck.
        bool quirks = !row.quirks;
        bool found = !row.found;
        DoDocTypeSniffing(row.text, &quirks, &found);
        EXPECT_EQ(quirks, row.quirks) << row.text;
        EXPECT_EQ(found, row.found) << row.text;
    }
}

TEST(HTMLDocTypeSniffing, PartsAndFlags)
{
    // Skips white space and closed comments and returns the index of the next character that
    // matters. Here the two spaces, the comment at 2 to 8 and the space at 9 are passed over,
    // which leaves x at 10.
    EXPECT_EQ(parseDocTypePart("  -- a -- x", 0), 10);
    // A comment that never closes is not skipped. The result is the index of its first dash, so
    // the caller sees the dashes as unexpected text.
    EXPECT_EQ(parseDocTypePart(" -- open", 0), 1);
    EXPECT_EQ(parseDocTypePart("\t\r\nx", 0), 3);
    // A start position beyond the end comes back unchanged; it is not clamped to the length.
    EXPECT_EQ(parseDocTypePart("x", 5), 5);
    // The lower-case needle matches upper-case text, and only at the given position: index 10 is
    // the H after the DOCTYPE keyword and its space.
    EXPECT_TRUE(containsString("html", "<!DOCTYPE HTML>", 10));
    // Only two characters remain from index 10, fewer than the needle's four, so the answer is
    // false even though both of them match.
    EXPECT_FALSE(containsString("html", "<!DOCTYPE HT", 10));

    qint32 flags = 0;
    QByteArray publicId;
    QByteArray systemId;
    EXPECT_TRUE(parseDocTypeDeclaration("<!DOCTYPE html PUBLIC \" a \" 'sys '>", &flags, &publicId, &systemId));
    // The comparison is exact, so a further bit set by the parser would fail as well.
    EXPECT_EQ(flags, kDocTypeFound | kDocTypeHasPublicIdentifier | kDocTypeHasSystemIdentifier);
    EXPECT_EQ(publicId, "a");
    EXPECT_EQ(systemId, "sys ");   // the system identifier is not trimmed
    // An XML declaration and a comment may come before the DOCTYPE. The variables are reused on
    // purpose: flags must drop the two identifier bits left by the call above.
    EXPECT_TRUE(parseDocTypeDeclaration("<?xml version='1.0'?><!-- c --><!DOCTYPE html>", &flags, &publicId, &systemId));
    EXPECT_EQ(flags, kDocTypeFound);
    // Once a real tag has been seen, a later DOCTYPE no longer counts. The call still returns
    // true, so the return value does not tell whether a DOCTYPE was found; only kDocTypeFound in
    // the flags does.
    EXPECT_TRUE(parseDocTypeDeclaration("<p><!DOCTYPE html>", &flags, &publicId, &systemId));
    EXPECT_EQ(flags, 0);
}
