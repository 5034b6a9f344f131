/*
 * Pins down the text tools below the parsers: character sets, the skipping scanner and its raw
 * variant, the string accumulator and the string helpers. Scanners are tried over UTF-16 text and
 * over bytes, as both kinds must answer alike. Two conventions run through the cases: a failed
 * scan keeps its location, and a string output with nothing to report becomes null instead of
 * keeping its old content. Outputs are therefore often filled with a stale value first.
 */
#include "dom/fundamentals/MQCharacterSet.h"
#include "dom/fundamentals/MQRawCharacterScanner.h"
#include "dom/fundamentals/MQStringExtensions.h"
#include "dom/fundamentals/StAccumulator.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Scanner16 = MQRawCharacterScanner<char16_t>;
using ScannerBytes = MQRawCharacterScanner<char>;

TEST(MQCharacterSet, SharedSetsHaveTheirMembers)
{
    // The set is held by reference, so its address is still that of the shared object; the check
    // for the full set below relies on this.
    struct Row { const MQCharacterSet &set; char16_t in; char16_t out; };
    const Row rows[] = {
        {MQCharacterSet::characterSet_az(), u'q', u'Q'},
        {MQCharacterSet::characterSet_AZ(), u'Q', u'q'},
        {MQCharacterSet::characterSet_azAZ(), u'Z', u'0'},
        {MQCharacterSet::characterSet_09(), u'7', u'a'},
        {MQCharacterSet::characterSet_Full(), 0xFFFF, 0xFFFF},   // "out" unused below
        {MQCharacterSet::whitespaceAndNewlineCharacterSet(), 0x2028, u'x'},
    };
    for (const Row &row : rows) {
        EXPECT_TRUE(row.set.contains(row.in)) << int(row.in);
        // The full set has no character outside it, so its row has nothing to test here.
        if (&row.set != &MQCharacterSet::characterSet_Full()) {
            EXPECT_FALSE(row.set.contains(row.out)) << int(row.out);
        }
    }
    EXPECT_TRUE(MQCharacterSet::characterSet_Empty().isEmpty());
    // U+0000 is an ordinary character to a set: absent from the empty one, present in the full
    // one.
    EXPECT_FALSE(MQCharacterSet::characterSet_Empty().contains(char16_t(0)));
    EXPECT_TRUE(MQCharacterSet::characterSet_Full().contains(char16_t(0)));
    // Where char is signed this byte is negative, so it must be taken as 0xFF before it is looked
    // up.
    EXPECT_TRUE(MQCharacterSet::characterSet_Full().contains(char(0xFF)));
}

TEST(MQCharacterSet, HighRangesUnionAndInversion)
{
    // Mixes low and high characters, since membership has to hold across the whole 16-bit range;
    // the neighbours 0x3004 and 0x4E01 must stay outside.
    MQCharacterSet set = MQCharacterSet::fromString(u"ab");
    set.addCharacter(0x4E00);
    set.addRange(0x3000, 0x3003);
    EXPECT_TRUE(set.contains(char16_t(0x4E00)));
    EXPECT_TRUE(set.contains(char16_t(0x3002)));
    EXPECT_FALSE(set.contains(char16_t(0x3004)));
    EXPECT_FALSE(set.contains(char16_t(0x4E01)));

    // Inverting must flip the low and the high characters alike, hence one pair of checks for
    // each.
    const MQCharacterSet inverse = set.inverted();
    EXPECT_FALSE(inverse.contains(char16_t(0x4E00)));
    EXPECT_TRUE(inverse.contains(char16_t(0x4E01)));
    EXPECT_TRUE(inverse.contains(u'c'));
    EXPECT_FALSE(inverse.contains(u'a'));

    // "everything from U+0080 up" united with "a": both sides survive.
    MQCharacterSet nonascii = MQCharacterSet::fromRange(0x80, 0xFFFF);
    // Only "_" is added below U+0080, so "a" must still be missing afterwards.
    nonascii.formUnion(MQCharacterSet::fromString(u"_"));
    EXPECT_TRUE(nonascii.contains(u'_'));
    EXPECT_TRUE(nonascii.contains(char16_t(0xE9)));
    EXPECT_TRUE(nonascii.contains(char16_t(0xFFFE)));
    EXPECT_FALSE(nonascii.contains(u'a'));

    MQCharacterSet removed = MQCharacterSet::characterSet_Full();
    removed.removeCharacter(0x1234);
    removed.removeCharacter(u'"');
    EXPECT_FALSE(removed.contains(char16_t(0x1234)));
    EXPECT_FALSE(removed.contains(u'"'));
    EXPECT_TRUE(removed.contains(char16_t(0x1235)));
    // Equality goes by the members, so a set inverted twice must equal the one it came from.
    EXPECT_EQ(removed, removed.inverted().inverted());
}

TEST(MQCharacterSet, FirstUseFromManyThreadsGivesOneSet)
{
    // Sized before the threads start: each thread writes only its own slot and the vector never
    // reallocates, so no lock is needed.
    std::vector<const MQCharacterSet *> seen(8, nullptr);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it while the threads run.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &MQCharacterSet::whitespaceAndNewlineCharacterSet(); });
    // The slots may be read only after every thread has been joined.
    for (std::thread &t : threads)
        t.join();
    for (const MQCharacterSet *s : seen)
        EXPECT_EQ(s, seen.front());
}

TEST(MQNSScannerSubclass, OffsetScanLocationClampsAndReports)
{
    struct Row { qsizetype start; qsizetype offset; qsizetype location; qsizetype moved; bool answer; };
    // The location stays within 0 to 4 for "abcd", and "moved" reports the distance really
    // covered: from 2, an offset of -5 ends at 0 and reports -2. The answer is false when the
    // offset was cut short; an offset of 0 at the end is still met in full.
    const Row rows[] = {
        {2, -5, 0, -2, false},
        {2, 3, 4, 2, false},
        {1, 2, 3, 2, true},
        {4, 0, 4, 0, true},
    };
    for (const Row &row : rows) {
        Scanner16 scanner(QStringLiteral("abcd"));
        scanner.setScanLocation(row.start);
        qsizetype moved = 99;
        EXPECT_EQ(scanner.offsetScanLocationBy(row.offset, &moved), row.answer);
        EXPECT_EQ(scanner.scanLocation(), row.location);
        EXPECT_EQ(moved, row.moved);
    }
    Scanner16 back(QStringLiteral("abcd"));
    back.setScanLocationToEnd();
    // A negative count moves backwards: from the end at 4 to 1.
    back.skipCharacters(-3);
    EXPECT_EQ(back.scanLocation(), 1);
}

TEST(MQNSScannerSubclass, CharacterOperationsAtTheEnd)
{
    Scanner16 scanner(QStringLiteral("a1"));
    char16_t c = 'x';
    EXPECT_FALSE(scanner.scanCharacterFromSet(MQCharacterSet::characterSet_09(), &c));
    // On a miss the character found is still reported, though the scanner does not move past it.
    EXPECT_EQ(c, u'a');
    EXPECT_EQ(scanner.scanLocation(), 0);
    EXPECT_EQ(scanner.scanCharacter(), u'a');
    EXPECT_TRUE(scanner.scanCharacterFromSet(MQCharacterSet::characterSet_09(), &c));
    EXPECT_EQ(c, u'1');
    EXPECT_TRUE(scanner.isAtEnd());
    // At the end 0 stands for "no character", and reading there leaves the location alone.
    EXPECT_EQ(scanner.peekCharacter(), 0);
    EXPECT_EQ(scanner.scanCharacter(), 0);
    EXPECT_EQ(scanner.scanLocation(), 2);
    // The full set contains U+0000, so this false comes from being at the end, not from a failed
    // lookup.
    EXPECT_FALSE(scanner.scanCharacterFromSet(MQCharacterSet::characterSet_Full(), &c));
    EXPECT_EQ(c, 0);
}

TEST(MQNSScannerSubclass, ScanUpToEndOfString)
{
    struct Row { const char *text; const char *until; bool answer; const char *out; qsizetype location; };
    // The terminator belongs to the result and the scanner stops behind it: "ab--cd" gives "ab--"
    // and location 4. An empty terminator finds nothing.
    const Row rows[] = {
        {"ab--cd", "--", true, "ab--", 4},
        {"abcd", "--", false, nullptr, 0},
        {"abcd", "", false, nullptr, 0},
        {"--", "--", true, "--", 2},
    };
    for (const Row &row : rows) {
        Scanner16 scanner(QString::fromLatin1(row.text));
        QString out = QStringLiteral("stale");
        EXPECT_EQ(scanner.scanUpToEndOfString(QString::fromLatin1(row.until), &out), row.answer) << row.text;
        if (row.out) {
            EXPECT_EQ(out, QString::fromLatin1(row.out));
        } else {
            // isNull, not isEmpty: a failed scan has to be distinguishable from an empty result.
            EXPECT_TRUE(out.isNull());
        }
        EXPECT_EQ(scanner.scanLocation(), row.location);

        ScannerBytes bytes{QByteArray(row.text)};
        QByteArray outBytes;
        EXPECT_EQ(bytes.scanUpToEndOfString(QByteArrayView(row.until), &outBytes), row.answer);
        // The byte scanner must give a null result in exactly the rows where the UTF-16 scanner
        // does.
        EXPECT_EQ(outBytes.isNull(), row.out == nullptr);
    }
}

TEST(MQNSScannerSubclass, LiteralMatchesSkipAndHonourCase)
{
    MQNSScannerSubclass<char16_t> scanner(QStringLiteral("  Hello World"));
    QString out;
    // The two leading spaces are skipped before matching, and the output has the case of the text,
    // not that of the literal.
    EXPECT_TRUE(scanner.scanString(u"hello", &out));    // case-insensitive by default
    EXPECT_EQ(out, QStringLiteral("Hello"));
    scanner.setCaseSensitive(true);
    EXPECT_FALSE(scanner.scanString(u"world", &out));
    EXPECT_TRUE(out.isNull());
    // 7 is the space after "Hello": a failed match also takes back the skipping it did before
    // comparing.
    EXPECT_EQ(scanner.scanLocation(), 7);
    EXPECT_TRUE(scanner.scanUpToString(u"d", &out));
    // The space is skipped first and so is missing from the result; the scanner stops at the "d",
    // one character before the end.
    EXPECT_EQ(out, QStringLiteral("Worl"));
    EXPECT_FALSE(scanner.isAtEnd());
    scanner.skipCharacter();
    EXPECT_TRUE(scanner.isAtEnd());

    // A set of its own is copied; the default set is shared.
    MQNSScannerSubclass<char16_t> dashes(QStringLiteral("--x"));
    EXPECT_EQ(dashes.charactersToBeSkipped(), &MQCharacterSet::whitespaceAndNewlineCharacterSet());
    {
        // This set is gone when the block ends, so the scan after it works only if the scanner
        // kept its own copy.
        const MQCharacterSet dash = MQCharacterSet::fromString(u"-");
        dashes.setCharactersToBeSkipped(&dash);
    }
    EXPECT_TRUE(dashes.scanString(u"x"));
    // Null turns skipping off altogether.
    dashes.setCharactersToBeSkipped(nullptr);
    EXPECT_EQ(dashes.charactersToBeSkipped(), nullptr);

    MQNSScannerSubclass<char> bytes(QByteArray("<!DOCTYPE html>"));
    EXPECT_TRUE(bytes.scanString("<!doctype"));
    // Stops in front of the ">", which the next line can still see.
    EXPECT_TRUE(bytes.scanUpToString(">"));
    EXPECT_EQ(bytes.peekCharacter(), '>');
}

TEST(MQNSScannerSubclass, StringAroundScanLocation)
{
    QString text;
    // Neighbouring letters differ, so an excerpt shifted by one character would not compare equal.
    for (int i = 0; i < 100; ++i)
        text += QChar(u'A' + i % 26);
    Scanner16 scanner(text);
    scanner.setScanLocation(40);
    // The excerpt reaches 30 characters to each side: from 10 to 70 here. Dots mark a side where
    // text was cut, so near the start, at location 5, there are none in front.
    EXPECT_EQ(scanner.stringAroundScanLocation(), QStringLiteral("...") + text.mid(10, 60) + QStringLiteral("..."));
    scanner.setScanLocation(5);
    EXPECT_EQ(scanner.stringAroundScanLocation(), text.left(35) + QStringLiteral("..."));
    EXPECT_EQ(scanner.description(), QStringLiteral("Location 5, ") + text.left(35) + QStringLiteral("..."));
}

TEST(MQRawCharacterScanner, RunScansOverBothTextKinds)
{
    const MQCharacterSet a = MQCharacterSet::fromString(u"a");
    Scanner16 scanner(QStringLiteral("aaab"));
    QString out;
    // The text begins with a member of the set, so the run before it is empty, and an empty run
    // counts as failure.
    EXPECT_FALSE(scanner.scanUpToCharactersFromSet(a, &out));
    EXPECT_TRUE(out.isNull());
    EXPECT_EQ(scanner.scanLocation(), 0);
    EXPECT_TRUE(scanner.scanCharactersFromSet(a, &out));
    EXPECT_EQ(out, QStringLiteral("aaa"));
    EXPECT_EQ(scanner.peekCharacter(), u'b');
    // Without a set there is nothing to scan, and the answer is false.
    EXPECT_FALSE(ScanCharactersQuicker<char16_t>(&scanner, true, nullptr, &out));

    // Page bytes above 0x7F are characters U+0080..U+00FF of the bitmap.
    ScannerBytes bytes(QByteArray("\xE9\xE9 x"));
    const MQCharacterSet high = MQCharacterSet::fromRange(0x80, 0xFF);
    QByteArray run;
    // The two 0xE9 bytes have to be looked up as U+00E9, not as negative numbers, to fall into
    // this range.
    EXPECT_TRUE(bytes.scanCharactersFromSet(high, &run));
    EXPECT_EQ(run, QByteArray("\xE9\xE9"));
    // The skip calls return the number of characters passed: 1 for the space, then 1 for the "x".
    EXPECT_EQ(bytes.skipUpToCharactersFromSet(MQCharacterSet::characterSet_az()), 1);
    EXPECT_EQ(bytes.scanLocation(), 3);
    EXPECT_EQ(bytes.skipCharactersFromSet(MQCharacterSet::characterSet_az()), 1);
    EXPECT_TRUE(bytes.isAtEnd());
}

TEST(MQRawCharacterScanner, SkipsNothing)
{
    Scanner16 scanner(QStringLiteral("  "));
    EXPECT_EQ(scanner.charactersToBeSkipped(), nullptr);
    // Two spaces are still text to the raw scanner. The general one skips them by default and so
    // reports the end for the same string.
    EXPECT_FALSE(scanner.isAtEnd());
    EXPECT_FALSE(scanner.scanString(u"x"));
    EXPECT_EQ(scanner.peekCharacter(), u' ');
    MQNSScannerSubclass<char16_t> general(QStringLiteral("  "));
    EXPECT_TRUE(general.isAtEnd());
}

TEST(StAccumulator, CollectsWithCaseAndSpaces)
{
    QString out = QStringLiteral("stale");
    {
        StAccumulator<char16_t> acc(&out, kAccumulatorCaseUpper);
        // The old content goes as soon as the accumulator is made, before anything is appended.
        EXPECT_TRUE(out.isNull());
        acc.Append(QStringLiteral("td"));
        acc.Append(QStringLiteral("-X"), kAccumulatorCaseOwn);
    }
    // Read only after the inner block, once the accumulator has been destroyed.
    EXPECT_EQ(out, QStringLiteral("TD-X"));

    {
        StAccumulator<char16_t> acc(&out, kAccumulatorCaseOwn);   // own case as own case: as is
        // A pending space is written only between pieces of text: this one comes before any and is
        // dropped, the next one separates "Ab" from "c".
        acc.mPendingSpace = true;
        acc.Append(QStringLiteral("Ab"));
        acc.mPendingSpace = true;
        acc.Append(u'C', kAccumulatorCaseLower);
        // A zero character and a null string add nothing.
        acc.Append(char16_t(0));
        acc.Append(QString());
    }
    EXPECT_EQ(out, QStringLiteral("Ab c"));

    QString longText(200, u'Q');
    {
        StAccumulator<char16_t> acc(&out, kAccumulatorCaseLower);
        acc.Append(longText);
    }
    EXPECT_EQ(out, QString(200, u'q'));

    QByteArray bytes;
    {
        StAccumulator<char> acc(&bytes, kAccumulatorCaseLower);
        // Only ASCII letters change case in bytes; 0xC9 comes through as it was.
        acc.Append("DIV\xC9", 4);
    }
    EXPECT_EQ(bytes, QByteArray("div\xC9"));
}

TEST(StAccumulator, NothingCollectedLeavesNone)
{
    struct Row { bool ensure; bool keepEmpty; bool pendingSpace; bool expectNull; };
    // Without Ensure or an append the result stays null, even with mKeepEmpty set. Once the
    // accumulator has been made, mKeepEmpty decides between an empty string and a null one.
    const Row rows[] = {
        {false, false, false, true},
        {false, true, false, true},    // never made: stays none
        {true, false, true, true},     // made, stayed empty: none
        {true, true, true, false},     // made, kept empty: the empty string, no space
    };
    for (const Row &row : rows) {
        QString out = QStringLiteral("stale");
        {
            StAccumulator<char16_t> acc(&out);
            acc.mKeepEmpty = row.keepEmpty;
            acc.mPendingSpace = row.pendingSpace;
            if (row.ensure) {
                EXPECT_TRUE(acc.Ensure());
            }
        }
        EXPECT_EQ(out.isNull(), row.expectNull);
        // Holds for null and for empty strings, which is why isNull is compared separately above.
        EXPECT_TRUE(out.isEmpty());
    }
    // Without an output Ensure fails, and the append after it must do nothing.
    StAccumulator<char16_t> none(nullptr);
    EXPECT_FALSE(none.Ensure());
    none.Append(QStringLiteral("x"));

    QString emptied;
    {
        StAccumulator<char16_t> acc(&emptied);
        acc.mKeepEmpty = true;
        acc.Append(QStringLiteral("abc"));
        acc.mPendingSpace = true;
        // Drops the pending space together with the text; otherwise the result would be " d".
        acc.Empty();
        acc.Append(QStringLiteral("d"));
    }
    EXPECT_EQ(emptied, QStringLiteral("d"));
}

TEST(MQStringExtensions, CharacterHelpers)
{
    // 0xFFFF is also the answer for an index outside the text, so hasCharacter never reports it as
    // found, not even at index 2, where it really stands.
    const QString text = QStringLiteral("ab") + QChar(0xFFFF);
    EXPECT_EQ(MQStringExtensions::characterAtIndex(text, 5, true), 0xFFFF);
    EXPECT_EQ(MQStringExtensions::characterAtIndex(text, 1, true), u'b');
    EXPECT_FALSE(MQStringExtensions::hasCharacter(text, 0xFFFF, 2));
    EXPECT_FALSE(MQStringExtensions::hasCharacter(text, u'a', 3));
    EXPECT_TRUE(MQStringExtensions::hasCharacter(text, u'a', 0));
    EXPECT_EQ(MQStringExtensions::stringWithCharacter(u'z'), QStringLiteral("z"));

    QString s = QStringLiteral("abc");
    // A count above the length empties the string.
    MQStringExtensions::deleteCharactersFromEnd(s, 10);
    EXPECT_TRUE(s.isEmpty());
    s = QStringLiteral("abc");
    MQStringExtensions::deleteCharactersFromStart(s, 2);
    EXPECT_EQ(s, QStringLiteral("c"));
    MQStringExtensions::deleteCharactersFromStart(s, 0);
    MQStringExtensions::prependCharacter(s, u'b');
    // Null text adds nothing, whatever the count. For real text the count decides: one character
    // of "xa" gives "xbc", both of "ef" are appended, and none of "gh".
    MQStringExtensions::prependCharacters(s, nullptr, 3);
    MQStringExtensions::prependCharacters(s, u"xa", 1);
    MQStringExtensions::prependString(s, QString());
    MQStringExtensions::appendCharacter(s, u'd');
    MQStringExtensions::appendCharacters(s, u"ef", 2);
    MQStringExtensions::appendCharacters(s, u"gh", 0);
    EXPECT_EQ(s, QStringLiteral("xbcdef"));

    // Equal text gives an equal hash, whether it comes from a literal or a QString; case counts.
    EXPECT_EQ(MQStringExtensions::stringHash(u"main"), MQStringExtensions::stringHash(QStringLiteral("main")));
    EXPECT_NE(MQStringExtensions::stringHash(u"main"), MQStringExtensions::stringHash(u"Main"));
}

} // namespace
