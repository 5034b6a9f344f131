/*
 * Checks that property lists survive writing and reading in the XML and binary forms, that the
 * ASCII form reads, and that bad input ends in an error. A failed write shows as empty data and a
 * failed read as an invalid QVariant, both with an error text. Reading is given no format, so it
 * has to recognise the form from the bytes. Small builders supply sample values and hand-assembled
 * binary files, some of them broken on purpose. Files exchanged with Python's plistlib guard
 * against a writer and reader that agree just with each other.
 */
#include "kit/plist/BinaryPropertyListReader.h"
#include "kit/plist/PropertyList.h"

#include "support/TestSupport.h"

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kit::BinaryPropertyListReader;
using kit::PropertyList;
using kit::PropertyListUID;

namespace {

QVariant uid(quint64 v) { return QVariant::fromValue(PropertyListUID(v)); }

// Text without a zone parses as local time. Setting the time spec then relabels the same clock
// fields as UTC, so 03:04:05 stays 03:04:05 on any machine; converting with toUTC() would shift it
// by the local offset.
QDateTime utc(const char *iso)
{
    QDateTime date = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    date.setTimeSpec(Qt::UTC);
    return date;
}

// Renders a value for failure messages. The QDebug is a temporary, so it is finished with the
// string before the string is converted.
std::string describe(const QVariant &value)
{
    QString text;
    QDebug(&text) << value;
    return text.toStdString();
}

// One value of every type, nested.
QVariant everyType()
{
    QVariantMap inner;
    inner.insert(QStringLiteral("uid"), uid(42));
    inner.insert(QStringLiteral("empty array"), QVariantList());
    inner.insert(QStringLiteral("empty dict"), QVariantMap());
    QVariantMap map;
    map.insert(QStringLiteral("ascii"), QStringLiteral("plain text"));
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows, and "\x9Fe" would be read as one number. The last character lies outside the 16-bit
    // range and takes a surrogate pair in UTF-16.
    map.insert(QStringLiteral("unicode"), QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80"));
    map.insert(QStringLiteral("empty string"), QString(QLatin1String("")));
    // The values sit where the binary form changes width: 255 fits one byte, 256 needs two, 65536
    // four and 2^32 eight. Negative numbers and both ends of the signed range are there for the
    // sign.
    map.insert(QStringLiteral("integers"), QVariantList{qint64(0), qint64(-1), qint64(255), qint64(256), qint64(65536),
                                                         qint64(1) << 32, std::numeric_limits<qint64>::max(),
                                                         std::numeric_limits<qint64>::min()});
    // 0.1 has no finite binary expansion and the exponents reach 300, so the XML text must carry
    // enough digits, and an exponent, to give the value back.
    map.insert(QStringLiteral("reals"), QVariantList{0.5, -1e300, 3.141592653589793, 1e-300, 0.1});
    map.insert(QStringLiteral("bools"), QVariantList{true, false});
    map.insert(QStringLiteral("dates"), QVariantList{utc("2024-01-02T03:04:05"), utc("1999-12-31T23:59:59")});
    // The explicit length 9 is needed because the data starts with a NUL; taken as a C string it
    // would be empty.
    map.insert(QStringLiteral("data"), QVariantList{QByteArray(""), QByteArray("\x00\x01\xFF bytes", 9)});
    map.insert(QStringLiteral("nested"), inner);
    // Keys go through string encoding too, so one of them has to be outside ASCII.
    map.insert(QString::fromUtf8("cl\xC3\xA9 unicode"), qint64(7));
    return map;
}

} // namespace

TEST(PropertyList, EveryTypeRoundTripsInBothForms)
{
    const QVariant value = everyType();
    for (const auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        QString error;
        const QByteArray data = PropertyList::write(value, format, &error);
        ASSERT_FALSE(data.isEmpty()) << error.toStdString();
        // "bplist00" is the signature of the binary form, so it must be present in that form and
        // absent from the XML.
        EXPECT_EQ(data.startsWith("bplist00"), format == PropertyList::Format::Binary);
        const QVariant back = PropertyList::read(data, &error);
        EXPECT_EQ(back, value) << describe(back) << "\n" << error.toStdString();
    }
}

TEST(PropertyList, BinaryDatesKeepMilliseconds)
{
    // The XML form writes whole seconds; the binary form keeps fractions.
    for (const char *iso : {"2024-01-02T03:04:05.250", "1990-06-30T10:00:00.125", "2000-12-31T23:59:58.500"}) {
        // Binary dates are floating-point seconds from the start of 2001, so all but the first
        // sample are negative: 2000-12-31T23:59:58.500 is -1.5. The fractions .250, .125 and .500
        // are exact in binary, which leaves no rounding to excuse a difference.
        const QVariant date = utc(iso);
        EXPECT_EQ(PropertyList::read(PropertyList::write(date, PropertyList::Format::Binary)), date) << iso;
    }
}

TEST(PropertyList, TopLevelLeavesRoundTrip)
{
    // Here the root is a leaf with no container around it. The UID is the odd one in XML, which
    // spells it as a dictionary with the key CF$UID; the reader must turn that back into a UID
    // even at the top level.
    const QVariant values[] = {QStringLiteral("only a string"), qint64(-5), 2.5, true, QByteArray("abc"),
                               utc("2010-06-01T12:00:00"), uid(3)};
    for (const QVariant &value : values) {
        for (const auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
            const QVariant back = PropertyList::read(PropertyList::write(value, format));
            EXPECT_EQ(back, value) << describe(value);
        }
    }
}

TEST(PropertyList, HashesAndStringListsWriteAsDictionariesAndArrays)
{
    const QVariantHash hash{{"b", qint64(2)}, {"a", QStringList{"x", "y"}}};
    // Reading yields QVariantMap, QVariantList and qint64 whatever container types were written,
    // so the result is compared with this value and not with the hash. The map also sorts its
    // keys, which makes the hash's own order irrelevant.
    const QVariant expected = QVariantMap{{"b", qint64(2)}, {"a", QVariantList{"x", "y"}}};
    for (const auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary})
        EXPECT_EQ(PropertyList::read(PropertyList::write(hash, format)), expected);
}

TEST(PropertyList, WritingRefusesWhatAPropertyListCannotHold)
{
    // Each round wraps the previous list in a new one, so the result is kMaxNestingDepth + 6 lists
    // deep. The explicit QVariant makes the old list an element; without it the braces could be
    // taken as a plain copy.
    QVariantList deep;
    for (int i = 0; i < PropertyList::kMaxNestingDepth + 5; ++i)
        deep = QVariantList{QVariant(deep)};
    // The invalid value appears alone and as the second item of a list: an error found deep in a
    // container must make the whole write fail, not drop the item.
    const QVariant rows[] = {
        QVariant(),
        QVariant(QUrl(QStringLiteral("http://example.com/"))),
        QVariantList{qint64(1), QVariant()},
        QVariant(QDateTime()),
        QVariant(deep),
    };
    for (const QVariant &value : rows) {
        for (const auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
            // A fresh string for each write, so a text found in it must come from this call.
            QString error;
            EXPECT_TRUE(PropertyList::write(value, format, &error).isEmpty()) << describe(value);
            EXPECT_FALSE(error.isEmpty()) << describe(value);
        }
    }
}

// The binary form keeps a NUL in a string or key whole; the XML form cannot
// spell one (nor other control characters but tab, line feed and carriage
// return), so it refuses rather than cut.
TEST(PropertyList, StringsWithNulAreKeptWholeOrRefusedNeverCut)
{
    // The length has to be given, or the string would end at the NUL and hold just "a".
    const QString withNul = QString::fromUtf8("a\0b", 3);
    QString error;
    // The doubled backslash hands the parser the four characters \000, so it is the ASCII reader
    // that turns the octal escape into a NUL inside the key.
    const QVariant asciiKey = PropertyList::read(QByteArray("{ \"a\\000b\" = x; }"), &error);
    ASSERT_EQ(asciiKey, QVariant(QVariantMap{{withNul, "x"}})) << error.toStdString();
    // The first three rows hold a NUL as a dictionary value, a key and a bare string. The last two
    // hold a bell character and half a surrogate pair, neither of which XML can represent.
    const QVariant rows[] = {QVariant(QVariantMap{{"k", withNul}}), asciiKey, QVariant(withNul),
                             QVariant(QStringLiteral("bell\a")), QVariant(QString(QChar(0xD800)))};
    for (const QVariant &value : rows) {
        error.clear();
        EXPECT_TRUE(PropertyList::write(value, PropertyList::Format::Xml, &error).isEmpty()) << describe(value);
        EXPECT_FALSE(error.isEmpty());
    }
    // Just the NUL rows go through the binary form, which stores a length with each string and so
    // needs no terminator.
    for (const QVariant &value : {rows[0], rows[1], rows[2]}) {
        const QByteArray binary = PropertyList::write(value, PropertyList::Format::Binary, &error);
        EXPECT_EQ(PropertyList::read(binary, &error), value) << describe(value) << error.toStdString();
    }
    // A carriage return survives the XML form (a raw one would read back as a line feed).
    const QVariant crlf = QStringLiteral("one\r\ntwo\rthree");
    EXPECT_EQ(PropertyList::read(PropertyList::write(crlf, PropertyList::Format::Xml)), crlf);
}

// Values that used to come back changed without an error: integers at or
// above 2^63, dates far from now, strings with a NUL.
TEST(PropertyList, ValuesComeBackExactOverTheirWholeRange)
{
    // 2^63 is the first integer beyond qint64. An eight-byte binary integer is signed and would
    // bring it back negative, so such values need the sixteen-byte form. The years -4000 and
    // 250000 are built from QDate because ISO text in Qt covers the years 0 to 9999. 5e-324 is the
    // smallest positive double, easily lost as zero.
    const QVariant rows[] = {
        QVariant(std::numeric_limits<quint64>::max()),
        QVariant(quint64(1) << 63),
        QVariant(std::numeric_limits<qint64>::min()),
        QVariant(utc("2200-01-01T00:00:00")),
        QVariant(utc("1800-07-04T12:00:00")),
        QVariant(utc("0001-01-01T00:00:00")),
        QVariant(utc("9999-12-31T23:59:59")),
        QVariant(QDateTime(QDate(-4000, 3, 1), QTime(6, 0), Qt::UTC)),
        QVariant(QDateTime(QDate(250000, 3, 1), QTime(6, 0), Qt::UTC)),
        QVariant(std::numeric_limits<double>::infinity()),
        QVariant(-std::numeric_limits<double>::infinity()),
        QVariant(5e-324),
    };
    for (const QVariant &value : rows) {
        for (const auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
            QString error;
            const QByteArray data = PropertyList::write(QVariantList{value}, format, &error);
            ASSERT_FALSE(data.isEmpty()) << describe(value) << error.toStdString();
            const QVariant back = PropertyList::read(data, &error);
            // Must stop the test on failure, since the lines below call first(), which needs a
            // list that is not empty.
            ASSERT_EQ(back.toList().size(), 1) << describe(value) << error.toStdString();
            EXPECT_EQ(back.toList().first(), value) << describe(value) << " -> " << describe(back);
            // Variants of different numeric types can compare equal, as qint64 5 and quint64 5 do,
            // so equality alone would miss a changed type.
            EXPECT_EQ(back.toList().first().typeId(), value.typeId()) << describe(value);
        }
    }
    // A quint64 within the signed range reads back as the usual qint64.
    EXPECT_EQ(PropertyList::read(PropertyList::write(QVariant(quint64(5)), PropertyList::Format::Binary)).typeId(),
              QMetaType::LongLong);
    // NaN differs from itself, so it cannot sit in the table above and is tested with isnan
    // instead.
    const QVariant nan = PropertyList::read(PropertyList::write(std::nan(""), PropertyList::Format::Xml));
    EXPECT_TRUE(std::isnan(nan.toDouble()));
    // The XML form's dates shortened from the right, as other writers spell them.
    EXPECT_EQ(PropertyList::read(QByteArray("<plist><date>2005-04Z</date></plist>")), QVariant(utc("2005-04-01T00:00:00")));
    // The integer element also takes hexadecimal: 0x7f is 7 * 16 + 15 = 127.
    EXPECT_EQ(PropertyList::read(QByteArray("<plist><integer>0x7f</integer></plist>")), QVariant(qint64(127)));
}

TEST(PropertyList, ReadsTheAsciiForm)
{
    // Shared by the first two rows, which differ in comments, quoting, a trailing comma, and the
    // case and spacing of the hex digits, none of which may change the value.
    QVariantMap dict;
    dict.insert(QStringLiteral("name"), QStringLiteral("Bob"));
    dict.insert(QStringLiteral("quoted key"), QVariantList{QStringLiteral("one"), QStringLiteral("two")});
    dict.insert(QStringLiteral("data"), QByteArray("\x0f\xbd\x77", 3));
    struct Row { const char *text; QVariant expected; };
    const Row rows[] = {
        {"{ name = Bob; \"quoted key\" = (one, \"two\",); data = <0fbd 77>; }", dict},
        {"// comment\n{ /* block */ name = Bob; \"quoted key\" = (one, two); data = <0FBD77>; }", dict},
        {"bare-string_$+/:.0", QStringLiteral("bare-string_$+/:.0")},
        {"\"esc \\\"q\\\" \\\\ \\n\\t \\101 \\U00e9\\u263A\"", QString::fromUtf8("esc \"q\" \\ \n\t A \xC3\xA9\xE2\x98\xBA")},
        {"'single quoted'", QStringLiteral("single quoted")},
        {"()", QVariantList()},
        {"{}", QVariantMap()},
        {"(<>, ())", QVariantList{QByteArray(), QVariantList()}},
        {"\"a\" = \"x\";\nb = y; /* strings-file form */", QVariantMap{{"a", "x"}, {"b", "y"}}},
        {"(<*I-42>, <*R2.5>, <*BY>, <*BN>, <*D2001-01-01 01:00:00 +0100>)",
         QVariantList{qint64(-42), 2.5, true, false, utc("2001-01-01T00:00:00")}},
        {"\xEF\xBB\xBF(\"\xC3\xA9t\xC3\xA9\")", QVariantList{QString::fromUtf8("\xC3\xA9t\xC3\xA9")}},
    };
    for (const Row &row : rows) {
        QString error;
        const QVariant value = PropertyList::read(QByteArray(row.text), &error);
        EXPECT_EQ(value, row.expected) << row.text << " -> " << describe(value) << " " << error.toStdString();
    }
    // UTF-16 with a byte-order mark
    const QString text = QStringLiteral("{ k = \"\u00e9\"; }");
    // FF FE announces little-endian units, the order utf16() gives on a little-endian host. size()
    // counts 16-bit units, hence twice as many bytes.
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    EXPECT_EQ(PropertyList::read(utf16), QVariant(QVariantMap{{"k", QStringLiteral("\u00e9")}}));
    // An error names the line of the fault.
    QString error;
    EXPECT_FALSE(PropertyList::read(QByteArray("(\n a,\n @)"), &error).isValid());
    EXPECT_TRUE(error.contains(QLatin1String("line 3"))) << error.toStdString();
}

namespace {

// A binary property list assembled by hand from object encodings, so that
// each malformed row can break exactly one thing.
QByteArray bplist(const QList<QByteArray> &objects, quint64 top = 0, int offsetSize = 1, int refSize = 1,
                  qint64 objectCountOverride = -1, qint64 tableOffsetOverride = -1)
{
    // The layout is an 8-byte header, the objects, the offset table and a 32-byte trailer. For one
    // single-byte object, the object is at 8, the table at 9 and the trailer at 10, 42 bytes in
    // all with one-byte offsets.
    QByteArray data("bplist00");
    QList<quint64> offsets;
    for (const QByteArray &object : objects) {
        // Taken before the append, so it is the object's first byte, counted from the start of the
        // file; the first object is at 8.
        offsets.append(quint64(data.size()));
        data.append(object);
    }
    const quint64 table = quint64(data.size());
    // Offsets are big-endian, and bits that do not fit offsetSize are dropped. One byte reaches
    // just to 255, so callers with larger objects or many of them must pass a wider size.
    for (quint64 offset : offsets)
        for (int i = offsetSize - 1; i >= 0; --i)
            data.append(char((offset >> (8 * i)) & 0xFF));
    auto be64 = [](quint64 v) {
        QByteArray out;
        for (int i = 7; i >= 0; --i)
            out.append(char((v >> (8 * i)) & 0xFF));
        return out;
    };
    // Six filler bytes, two size bytes and three 8-byte numbers make up the 32 bytes. The reader
    // finds everything else from here, so the order is fixed.
    data.append(QByteArray(6, '\0'));
    data.append(char(offsetSize));
    // This just records the width. The references inside the objects are already encoded, and the
    // caller must have written them in this size.
    data.append(char(refSize));
    // A negative override stands for the real value, which leaves 0 free as a deliberate wrong
    // count.
    data.append(be64(objectCountOverride >= 0 ? quint64(objectCountOverride) : quint64(objects.size())));
    data.append(be64(top));
    data.append(be64(tableOffsetOverride >= 0 ? quint64(tableOffsetOverride) : table));
    return data;
}

// Takes ints so that markers above 127 and computed bytes need no casts; each is narrowed to its
// low eight bits.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

// An array of `count` references to one ASCII string of `length` bytes.
QByteArray sharedStringBomb(int count, int length)
{
    // 0xAF is an array whose count follows as an integer object, and 0x11 opens a two-byte
    // integer. A count of 20000 becomes AF 11 4E 20, and 65535 is the largest that fits. With
    // strings of 2000 bytes, a file of about 42 KB would expand to 40 million characters.
    QByteArray array = bytes({0xAF, 0x11, (count >> 8) & 0xFF, count & 0xFF});
    // The two bytes 0, 1 refer to object 1, the string, and agree with the reference size of 2
    // passed to bplist below.
    for (int i = 0; i < count; ++i)
        array.append(bytes({0, 1}));
    QByteArray string = bytes({0x5F, 0x11, (length >> 8) & 0xFF, length & 0xFF});
    string.append(QByteArray(length, 's'));
    return bplist({array, string}, 0, 4, 2);
}

// `depth` arrays, each holding the next; the last is empty.
QByteArray nestedBinaryArrays(int depth)
{
    // Object i is a one-item array (0xA1) referring to object i + 1, and 0xA0 is the empty array
    // at the end. A depth of 3 gives A1 00 01, A1 00 02, A0.
    QList<QByteArray> objects;
    for (int i = 0; i < depth - 1; ++i)
        objects.append(bytes({0xA1, (i + 1) >> 8, (i + 1) & 0xFF}));
    objects.append(bytes({0xA0}));
    return bplist(objects, 0, 4, 2);
}

} // namespace

// The low half of a marker is the length: 0xA3 is an array of three references and 0x52 an ASCII
// string of two characters. 0x10 opens a one-byte integer and 0x09 is true.
TEST(PropertyList, HandMadeBinaryReads)
{
    // ["hi", 5, true] with two-byte references
    const QByteArray data = bplist({bytes({0xA3, 0, 1, 0, 2, 0, 3}), QByteArray("\x52hi"), bytes({0x10, 5}), bytes({0x09})},
                                   0, 1, 2);
    QString error;
    EXPECT_EQ(PropertyList::read(data, &error), QVariant(QVariantList{QStringLiteral("hi"), qint64(5), true}))
        << error.toStdString();
    // The checker must accept what reading accepts, just as the malformed table below wants both
    // to refuse the same files.
    EXPECT_TRUE(BinaryPropertyListReader::check(data, PropertyList::kMaxNestingDepth, &error)) << error.toStdString();
    // Shared references that expand moderately are fine: [[x,x],[x,x]] style.
    EXPECT_TRUE(PropertyList::read(nestedBinaryArrays(100)).isValid());
    // One string shared 2,000 times reads, and the copies share its bytes.
    const QVariant shared = PropertyList::read(sharedStringBomb(2000, 100), &error);
    ASSERT_EQ(shared.toList().size(), 2000) << error.toStdString();
    EXPECT_EQ(shared.toList().first().toString(), QString(100, u's'));
}

// However large a file, its own bytes fit the expansion it may read into: a
// document of 700 MB (its pages' data, each block referred to once) was
// refused at 512 MB, so the program could not open what it had saved.
TEST(PropertyList, EveryFileMayExpandToSeveralTimesItsSize)
{
    // Just the limit is computed, so gigabyte sizes cost nothing here. The casts come before the
    // shifts because 4 << 30 does not fit a 32-bit int.
    for (const qint64 size : {qint64(0), qint64(100), qint64(1) << 20, qint64(300) << 20, qint64(700) << 20,
                              qint64(4) << 30}) {
        EXPECT_GE(BinaryPropertyListReader::expansionLimit(size), 4 * size) << size;
        // The fixed floor of 16 MiB is the stronger demand up to a size of 4 MiB, where four times
        // the size catches up with it.
        EXPECT_GE(BinaryPropertyListReader::expansionLimit(size), qint64(16) << 20) << size;
    }
    // Small files stay bounded: the bomb rows of the malformed table.
    EXPECT_EQ(BinaryPropertyListReader::expansionLimit(1000), (qint64(16) << 20) + 256000);
}

// Large lists read in time linear in their bytes (item after item from the
// start, or entities rescanned, would take minutes here).
TEST(PropertyList, LargeListsReadInOnePass)
{
    // All strings differ, so none can be shared. With the list itself that makes 100,001 objects,
    // more than two-byte references can number.
    QVariantList strings;
    for (int i = 0; i < 100000; ++i)
        strings.append(QStringLiteral("item %1").arg(i));
    for (const auto format : {PropertyList::Format::Binary, PropertyList::Format::Xml}) {
        QString error;
        const QVariant back = PropertyList::read(PropertyList::write(strings, format), &error);
        ASSERT_EQ(back.toList().size(), strings.size()) << error.toStdString();
        // Item 99999 would show any slip in the references or offsets that built up along the way.
        EXPECT_EQ(back.toList().last(), strings.last());
    }
    // Five input bytes become one character, so about 4 MB of text must shrink to 800,000
    // ampersands.
    QByteArray amps("<plist><string>");
    for (int i = 0; i < 800000; ++i)
        amps.append("&amp;");
    amps.append("</string></plist>");
    EXPECT_EQ(PropertyList::read(amps).toString().size(), 800000);
}

TEST(PropertyList, MalformedInputGivesAnErrorNotACrash)
{
    // 2000 opened levels and not one closed. The parsers must turn this into an error before
    // recursion uses up the stack.
    QByteArray deepXml("<?xml version=\"1.0\"?><plist>");
    QByteArray deepAscii;
    for (int i = 0; i < 2000; ++i) {
        deepXml.append("<array>");
        deepAscii.append('(');
    }
    // Each array refers twice to the next: 2^60 nodes once expanded.
    QList<QByteArray> bomb;
    // Object i refers twice to object i + 1, so there is no cycle for a cycle check to find. Under
    // 200 bytes of objects describe the whole tree, and the reader has to limit what it expands,
    // not what it loads.
    for (int i = 0; i < 60; ++i)
        bomb.append(bytes({0xA2, i + 1, i + 1}));
    bomb.append(bytes({0x08}));

    struct Row { const char *name; QByteArray data; };
    // Each row is as small as its fault allows. The truncated one keeps 20 of 44 bytes, which cuts
    // into the trailer. For the offset into the trailer, the table starts at byte 9 and its single
    // eight-byte entry is replaced by 127, past the end of a 49-byte file. 300 objects cannot all
    // be named by one-byte references. In the dictionary cycle, D1 01 00 takes object 1 as key and
    // itself as value. 18446744073709551616 is 2^64, one more than quint64 holds.
    const Row rows[] = {
        {"empty", QByteArray()},
        {"blank", QByteArray(" \n\t ")},
        {"other binary version", QByteArray("bplist01").append(QByteArray(40, '\0'))},
        {"binary header only", QByteArray("bplist00")},
        {"truncated binary", bplist({bytes({0x52, 'h', 'i'})}).left(20)},
        {"bad offset size", bplist({bytes({0x08})}, 0, 3)},
        {"bad reference size", bplist({bytes({0x08})}, 0, 1, 0)},
        {"zero objects", bplist({bytes({0x08})}, 0, 1, 1, 0)},
        {"absurd object count", bplist({bytes({0x08})}, 0, 1, 1, qint64(1) << 60)},
        {"top object out of range", bplist({bytes({0x08})}, 5)},
        {"offset table past the end", bplist({bytes({0x08})}, 0, 1, 1, -1, 1000)},
        {"offset table inside the header", bplist({bytes({0x08})}, 0, 1, 1, -1, 2)},
        {"object offset into the trailer", bplist({bytes({0x08})}, 0, 8).replace(9, 8, QByteArray(7, '\0').append('\x7f'))},
        {"reference out of range", bplist({bytes({0xA1, 9})})},
        {"reference too narrow", bplist(QList<QByteArray>(300, bytes({0x08})), 0, 2, 1)},
        {"array contains itself", bplist({bytes({0xA1, 0})})},
        {"two arrays in a cycle", bplist({bytes({0xA1, 1}), bytes({0xA1, 0})})},
        {"dictionary cycle", bplist({bytes({0xD1, 1, 0}), QByteArray("\x51k")})},
        {"string longer than the file", bplist({bytes({0x5F, 0x13, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})})},
        {"utf-16 longer than the file", bplist({bytes({0x6F, 0x12, 0x7f, 0xff, 0xff, 0xff})})},
        {"data longer than the file", bplist({bytes({0x4F, 0x11, 0x7f, 0xff})})},
        {"array count larger than the file", bplist({bytes({0xAF, 0x12, 0x10, 0, 0, 0})})},
        {"count with a bad integer marker", bplist({bytes({0x5F, 0x20, 0x01})})},
        {"integer past the end", bplist({bytes({0x14, 1, 2})})},
        {"unknown marker", bplist({bytes({0x70})})},
        {"real of odd width", bplist({bytes({0x21, 0, 0})})},
        {"null object", bplist({bytes({0xA1, 1}), bytes({0x00})})},
        {"integer wider than 64 bits", bplist({bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})})},
        {"NaN date", bplist({bytes({0x33, 0x7f, 0xf8, 0, 0, 0, 0, 0, 0})})},
        {"date past any calendar", bplist({bytes({0x33, 0x7f, 0xe0, 0, 0, 0, 0, 0, 0})})},
        {"binary string shared past the expansion limit", sharedStringBomb(20000, 2000)},
        {"xml garbage date", QByteArray("<plist><date>garbage</date></plist>")},
        {"xml date without its zone", QByteArray("<plist><date>2005-04-29T12:34:56</date></plist>")},
        {"xml impossible date", QByteArray("<plist><date>2005-02-30T12:34:56Z</date></plist>")},
        {"xml integer past 2^64", QByteArray("<plist><integer>18446744073709551616</integer></plist>")},
        {"xml integer below -2^63", QByteArray("<plist><integer>-9223372036854775809</integer></plist>")},
        {"xml integer with text", QByteArray("<plist><integer>12abc</integer></plist>")},
        {"xml real with text", QByteArray("<plist><real>1.5x</real></plist>")},
        {"xml bad base 64", QByteArray("<plist><data>*not*</data></plist>")},
        {"xml entity declared", QByteArray("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaa\">]>"
                                           "<plist><string>&a;&a;</string></plist>")},
        {"xml key without value", QByteArray("<plist><dict><key>a</key></dict></plist>")},
        {"xml value without key", QByteArray("<plist><dict><string>a</string></dict></plist>")},
        {"xml two values", QByteArray("<plist><string>a</string><string>b</string></plist>")},
        {"xml text in an array", QByteArray("<plist><array>loose</array></plist>")},
        {"xml element in a string", QByteArray("<plist><string>a<b/></string></plist>")},
        {"dictionary key that is a number", bplist({bytes({0xD1, 1, 2}), bytes({0x10, 1}), bytes({0x09})})},
        {"binary nested too deep", nestedBinaryArrays(PropertyList::kMaxNestingDepth + 10)},
        {"binary expansion bomb", bplist(bomb)},
        {"xml garbage", QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key>")},
        {"xml wrong element", QByteArray("<plist version=\"1.0\"><frobnicate/></plist>")},
        {"xml nested too deep", deepXml},
        {"ascii nested too deep", deepAscii},
        {"ascii unterminated string", QByteArray("(\"abc")},
        {"ascii unterminated array", QByteArray("(a, b")},
        {"ascii unterminated dictionary", QByteArray("{a = b;")},
        {"ascii missing semicolon", QByteArray("{a = b c = d;}")},
        {"ascii text after value", QByteArray("(a) b")},
        {"ascii odd hex digits", QByteArray("<abc>")},
        {"ascii non-hex data", QByteArray("<zz>")},
        {"ascii unclosed comment", QByteArray("/* (a)")},
        {"ascii non-string key", QByteArray("{ (a) = b; }")},
        {"ascii bad typed value", QByteArray("<*Ixyz>")},
        {"ascii stray character", QByteArray("(a, @)")},
    };
    // Starts with a marker text, since a string that was already filled would pass the emptiness
    // check below even if read had not touched it.
    QString error = QStringLiteral("left over");
    for (const Row &row : rows) {
        const QVariant value = PropertyList::read(row.data, &error);
        EXPECT_FALSE(value.isValid()) << row.name << " -> " << describe(value);
        EXPECT_FALSE(error.isEmpty()) << row.name;
        EXPECT_NE(error, QStringLiteral("left over")) << row.name;
        // The binary checker refuses what reading refuses (an archive's
        // reader trusts what it passed).
        if (row.data.startsWith("bplist00")) {
            // The checker gets its own string, so it must report the fault itself and cannot pass
            // on the text left by read.
            QString checked;
            EXPECT_FALSE(BinaryPropertyListReader::check(row.data, PropertyList::kMaxNestingDepth, &checked)) << row.name;
            EXPECT_FALSE(checked.isEmpty()) << row.name;
        }
        // each error is about its own input; a good read clears it
        EXPECT_TRUE(PropertyList::read(QByteArray("()"), &error).isValid());
        EXPECT_TRUE(error.isEmpty()) << row.name;
        // The good read has just emptied the string, so the marker goes back in for the next row.
        error = QStringLiteral("left over");
    }
}

// plistlib (an independent implementation) wrote these files; see
// tests/fixtures/plist/make_fixtures.py, whose sample value this mirrors.
TEST(PropertyList, ReadsWhatPlistlibWrote)
{
    QVariantMap expected;
    expected.insert(QStringLiteral("string"), QStringLiteral("hello"));
    expected.insert(QStringLiteral("unicode"), QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x89"));
    expected.insert(QStringLiteral("integers"), QVariantList{qint64(0), qint64(-1), qint64(300), qint64(-70000),
                                                              qint64(1) << 40, std::numeric_limits<qint64>::max(),
                                                              std::numeric_limits<qint64>::min()});
    expected.insert(QStringLiteral("real"), 2.5);
    expected.insert(QStringLiteral("tiny"), 1e-300);
    expected.insert(QStringLiteral("bools"), QVariantList{true, false});
    expected.insert(QStringLiteral("date"), utc("2005-04-29T12:34:56"));
    expected.insert(QStringLiteral("data"), QByteArray("\x00\x01\x02\xFF", 4));
    expected.insert(QStringLiteral("empty"), QVariantMap{{"list", QVariantList()}, {"dict", QVariantMap()},
                                                          {"string", QString(QLatin1String(""))},
                                                          {"data", QByteArray("")}});
    // Both files must give real UID values, although plistlib's XML spells them as CF$UID
    // dictionaries. 255 and 70000 need one byte and more than two in the binary file.
    expected.insert(QStringLiteral("uids"), QVariantList{uid(0), uid(1), uid(255), uid(70000)});
    for (const char *name : {"plist/plistlib.xml", "plist/plistlib.bplist"}) {
        const QByteArray data = pftest::readFixture(QString::fromLatin1(name));
        // Stops with the fixture's name if there are no bytes, before a parse error could hide the
        // cause.
        ASSERT_FALSE(data.isEmpty()) << name;
        QString error;
        const QVariant value = PropertyList::read(data, &error);
        EXPECT_EQ(value, QVariant(expected)) << name << " " << describe(value) << error.toStdString();
    }
}

namespace {

// Runs python3 with a script and its arguments;
// answers its output, or a null string when python3 is not there.
QString runPython(const QString &script, const QStringList &arguments, int *exitCode)
{
    // When python3 is not found, the exit code is left as the caller set it.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return QString();
    QProcess process;
    // With -c the script text itself is argv[0]'s "-c", and the arguments follow from argv[1].
    // They are passed as a list with no shell between, so a path with spaces needs no quoting.
    process.start(python, QStringList{QStringLiteral("-c"), script} + arguments);
    process.waitForFinished(60000);
    *exitCode = process.exitCode();
    // Standard output comes first, so a caller can test how the text begins while a Python
    // traceback still reaches the failure message.
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

} // namespace

TEST(PropertyList, PlistlibReadsWhatWeWrite)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    // The dictionary named expected in the script below spells out the same value; a change to one
    // needs the same change in the other.
    QVariantMap value;
    value.insert(QStringLiteral("string"), QStringLiteral("hello"));
    value.insert(QStringLiteral("unicode"), QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x89"));
    value.insert(QStringLiteral("integers"), QVariantList{qint64(0), qint64(-1), qint64(300), qint64(-70000),
                                                           qint64(1) << 40, std::numeric_limits<qint64>::max(),
                                                           std::numeric_limits<qint64>::min()});
    value.insert(QStringLiteral("real"), 2.5);
    value.insert(QStringLiteral("bools"), QVariantList{true, false});
    value.insert(QStringLiteral("date"), utc("2005-04-29T12:34:56"));
    value.insert(QStringLiteral("data"), QByteArray("\x00\x01\x02\xFF", 4));
    value.insert(QStringLiteral("empty"), QVariantMap{{"list", QVariantList()}, {"dict", QVariantMap()}});
    value.insert(QStringLiteral("uids"), QVariantList{uid(0), uid(255), uid(70000)});
    // Both exceed the signed range, and plistlib must see them as positive numbers.
    value.insert(QStringLiteral("unsigned"), QVariantList{std::numeric_limits<quint64>::max(), quint64(1) << 63});
    value.insert(QStringLiteral("far dates"), QVariantList{utc("2200-01-01T00:00:00"), utc("1800-07-04T12:00:00")});
    const QString script = QStringLiteral(R"PY(
import datetime, plistlib, sys
with open(sys.argv[1], 'rb') as f:
    got = plistlib.load(f)
expected = {
    'string': 'hello',
    'unicode': '\u00e9t\u00e9 \u20ac \U0001f389',
    'integers': [0, -1, 300, -70000, 1 << 40, 2**63 - 1, -2**63],
    'real': 2.5,
    'bools': [True, False],
    'date': datetime.datetime(2005, 4, 29, 12, 34, 56),
    'data': b'\x00\x01\x02\xff',
    'empty': {'list': [], 'dict': {}},
    'uids': [plistlib.UID(0), plistlib.UID(255), plistlib.UID(70000)],
    'unsigned': [2**64 - 1, 2**63],
    'far dates': [datetime.datetime(2200, 1, 1), datetime.datetime(1800, 7, 4, 12)],
}
if sys.argv[2] == 'xml':  # plistlib leaves the XML form's UIDs as they are spelt
    expected['uids'] = [{'CF$UID': u.data} for u in expected['uids']]
if got != expected or type(got['bools'][0]) is not bool:
    print('MISMATCH', repr(got))
    sys.exit(1)
print('OK')
)PY");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        const QString path = dir.filePath(format == PropertyList::Format::Xml ? QStringLiteral("out.xml")
                                                                               : QStringLiteral("out.bplist"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PropertyList::write(value, format));
        // Closing flushes the buffered bytes; Python opens the file by its path next and could
        // otherwise find it cut short.
        file.close();
        // Starts at -1, so a run that sets no exit code cannot pass for success.
        int exitCode = -1;
        const QString output = runPython(script, {path, format == PropertyList::Format::Xml ? QStringLiteral("xml") : QStringLiteral("binary")}, &exitCode);
        EXPECT_EQ(exitCode, 0) << output.toStdString();
        EXPECT_TRUE(output.startsWith(QLatin1String("OK"))) << output.toStdString();
    }
}
