/*
 * Turns entry drags into MIME payloads and parses dropped payloads back into plain values; the one
 * piece of state is the time captured at load. The writers build text or property-list values and
 * encode them, while the readers decode, test the shape and then copy into the header's small
 * structs. Unusable data gives an empty optional, or an empty list or string from the readers that
 * return those. A native record is accepted only in the process that wrote it; the other formats
 * may come from any program. A URI list is read once and then divided by filePathsOfURIs and
 * nonFileURIs.
 */
#include "document/PFEntryDragAndDrop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMimeData>
#include <QStringDecoder>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/plist/PropertyList.h"

namespace PFEntryPasteboard {

namespace {

// nativeRecordFromData accepts a record of exactly these four keys, so a fifth one written without
// changing its size test would make our own records unreadable.
const QString kDocumentPointerKey = QStringLiteral("PFEntryDocumentPointerKey");
const QString kIndexArrayKey = QStringLiteral("PFIndexArrayKey");
const QString kProcessIdentifierKey = QStringLiteral("PFProcessIdentifierKey");
const QString kProcessStartTimeKey = QStringLiteral("PFProcessStartTimeKey");

// Taken when the program is loaded, before anything else runs: with the
// process id it tells this process from a later one that got the same id.
const qint64 sProcessStartTime = QDateTime::currentMSecsSinceEpoch();

// An integer of a property list (not a bool, not a real).
std::optional<qint64> integerValue(const QVariant &value)
{
    // The stored type decides, not whether a conversion would work: a bool or a double converts to
    // a number without complaint but lands in the default case and is refused. A missing key
    // arrives as an invalid variant and is refused the same way.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        // Converting an unsigned value above INT64_MAX reports success but wraps, so
        // 18446744073709551615 would come out as -1. The comparison on the unsigned side catches
        // that.
        if (!ok || (value.typeId() == QMetaType::ULongLong && value.toULongLong() > quint64(INT64_MAX)))
            return std::nullopt;
        return number;
    }
    default:
        return std::nullopt;
    }
}

// Tests the exact type because toString() would also turn numbers and other values into text.
bool isString(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

// The text of UTF-16 bytes: a byte-order mark decides; without one, ASCII
// text shows its zero bytes at odd positions in little-endian order.
QString decodeUTF16(const QByteArray &data)
{
    QByteArray bytes = data;
    // A code unit takes two bytes, so a lone last byte cannot belong to one and is dropped before
    // decoding.
    if (bytes.size() % 2)
        bytes.chop(1);
    bool bigEndian = false;
    if (bytes.startsWith("\xFE\xFF")) {
        bigEndian = true;
        bytes.remove(0, 2);
    } else if (bytes.startsWith("\xFF\xFE")) {
        bytes.remove(0, 2);
    } else {
        // Example: "ab" is 61 00 62 00 in little-endian order, which gives two odd zeros and no
        // even ones. The reverse order gives 00 61 00 62 and two even zeros. A tie, as in text
        // without zero bytes, is read as little-endian.
        qsizetype evenZeros = 0;
        qsizetype oddZeros = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (bytes.at(i) == 0)
                ++(i % 2 ? oddZeros : evenZeros);
        }
        bigEndian = evenZeros > oddZeros;
    }
    QStringDecoder decoder(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
    QString text = decoder.decode(bytes);
    // A failed decoding gives a null string, which linkFromText refuses as empty and
    // mozLinksFromData turns into an empty list.
    return decoder.hasError() ? QString() : text;
}

// The first two lines of a link's text: URL and title.
std::optional<Link> linkFromText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QString body = text;
    // CR LF has to go before the lone CR: the other way round each CR LF would become two line
    // feeds, and the title would be read from the blank line between them.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const qsizetype end = body.indexOf(QLatin1Char('\n'));
    Link link;
    link.url = (end < 0 ? body : body.left(end)).trimmed();
    if (end >= 0) {
        const qsizetype titleEnd = body.indexOf(QLatin1Char('\n'), end + 1);
        link.title = body.mid(end + 1, titleEnd < 0 ? -1 : titleEnd - end - 1).trimmed();
    }
    // A zero character ends the text (some programs write a final one).
    for (QString *part : {&link.url, &link.title}) {
        // Each part is cut by itself, so a zero character in the URL does not cost the title. The
        // URL is tested for emptiness afterwards because the cut may leave nothing of it.
        if (const qsizetype nul = part->indexOf(QChar(0)); nul >= 0)
            part->truncate(nul);
    }
    if (link.url.isEmpty())
        return std::nullopt;
    return link;
}

} // namespace

const QStringList &acceptDragTypes()
{
    // The native record first, then bookmarks, files (file URIs of the URI
    // list), the two link forms, the URI list's other URIs and the text.
    static const QStringList types{nativeEntriesType, bookmarksType, uriListType, netscapeURLType, mozURLType,
                                   plainTextUTF8Type, plainTextType};
    return types;
}

qint64 processIdentifier()
{
    return QCoreApplication::applicationPid();
}

// Returns the value fixed at load, so a record written at any time during the run still compares
// equal when it is dropped. Reading the clock here instead would make each record look foreign.
qint64 processStartTime()
{
    return sProcessStartTime;
}

// Native record -----------------------------------------------------------------------

QByteArray nativeRecordData(const QString &documentPointer, const QList<int> &rows)
{
    QVariantList indexes;
    indexes.reserve(rows.size());
    for (int row : rows)
        indexes.append(qint64(row));
    QVariantMap record;
    record.insert(kDocumentPointerKey, documentPointer);
    record.insert(kIndexArrayKey, indexes);
    record.insert(kProcessIdentifierKey, processIdentifier());
    record.insert(kProcessStartTimeKey, processStartTime());
    return kit::KeyedArchiver::archivedDataWithRootObject(record);
}

// Checks run from the outside in: archive, root type, key count, value types, process identity,
// list length and last the single indexes. The first failure gives up the whole record, so a
// caller never gets a partly filled one.
std::optional<NativeRecord> nativeRecordFromData(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    kit::KeyedUnarchiver unarchiver(data);
    // Plain values only: no object of any class is made from dropped data.
    unarchiver.setAllowedClasses({});
    if (!unarchiver.isValid() || !unarchiver.containsValueForKey(QStringLiteral("root")))
        return std::nullopt;
    const QVariant root = unarchiver.decodeObjectForKey(QStringLiteral("root"));
    if (unarchiver.hasError() || root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap record = root.toMap();
    // With the size fixed at four and the four known keys tested below, an extra key is refused as
    // surely as a missing one.
    if (record.size() != 4)
        return std::nullopt;
    const QVariant pointer = record.value(kDocumentPointerKey);
    const QVariant indexes = record.value(kIndexArrayKey);
    const std::optional<qint64> pid = integerValue(record.value(kProcessIdentifierKey));
    const std::optional<qint64> started = integerValue(record.value(kProcessStartTimeKey));
    if (!isString(pointer) || indexes.typeId() != QMetaType::QVariantList || !pid || !started)
        return std::nullopt;
    // Another process's record names documents that are not here, even
    // where its pointer text matches one of ours.
    if (*pid != processIdentifier() || *started != processStartTime())
        return std::nullopt;
    const QVariantList list = indexes.toList();
    // Tested before anything is reserved or copied for the result. Exactly kMaxNativeIndexes
    // entries still pass.
    if (list.size() > kMaxNativeIndexes)
        return std::nullopt;
    NativeRecord result;
    result.documentPointer = pointer.toString();
    result.indexes.reserve(list.size());
    for (const QVariant &value : list) {
        const std::optional<qint64> index = integerValue(value);
        // One entry that is no integer spoils the record, unlike in bookmarksFromData, where bad
        // items are passed over. Whether a number is a row of the document is left to the caller.
        if (!index)
            return std::nullopt;
        result.indexes.append(*index);
    }
    return result;
}

// Bookmarks ---------------------------------------------------------------------------

QByteArray bookmarkListData(const QList<Bookmark> &bookmarks)
{
    QVariantList list;
    for (const Bookmark &bookmark : bookmarks) {
        QVariantMap uriDictionary;
        // The address is written both in this inner dictionary and as URLString; bookmarksFromData
        // takes it from URLString and reads just the title from here.
        uriDictionary.insert(QStringLiteral("title"), bookmark.title);
        uriDictionary.insert(QString(), bookmark.url);
        QVariantMap entry;
        entry.insert(QStringLiteral("URLString"), bookmark.url);
        entry.insert(QStringLiteral("WebBookmarkType"), QStringLiteral("WebBookmarkTypeLeaf"));
        entry.insert(QStringLiteral("URIDictionary"), uriDictionary);
        list.append(entry);
    }
    return kit::PropertyList::write(list, kit::PropertyList::Format::Xml);
}

std::optional<QList<Bookmark>> bookmarksFromData(const QByteArray &data)
{
    QString error;
    const QVariant value = kit::PropertyList::read(data, &error);
    if (!error.isEmpty() || value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<Bookmark> bookmarks;
    for (const QVariant &item : value.toList()) {
        // Items of the wrong shape are skipped rather than failing the list, since other programs
        // may add entries of their own. A list without one usable item therefore gives an empty
        // list, which is different from nothing.
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = item.toMap();
        const QVariant url = entry.value(QStringLiteral("URLString"));
        if (!isString(url))
            continue;
        Bookmark bookmark;
        bookmark.url = url.toString();
        const QVariant uriDictionary = entry.value(QStringLiteral("URIDictionary"));
        if (uriDictionary.typeId() == QMetaType::QVariantMap) {
            const QVariant title = uriDictionary.toMap().value(QStringLiteral("title"));
            if (isString(title))
                bookmark.title = title.toString();
        }
        bookmarks.append(bookmark);
    }
    return bookmarks;
}

// URI lists ---------------------------------------------------------------------------

std::optional<QStringList> uriListFromData(const QByteArray &data)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Splitting text that ends in a line feed leaves an empty last part. So 10000 terminated lines
    // give 10001 parts and pass, while 10001 parts with text in the last one do not. Comment and
    // blank lines count towards the limit.
    if (lines.size() > kMaxURIListLines + 1 || (lines.size() == kMaxURIListLines + 1 && !lines.last().isEmpty()))
        return std::nullopt;
    QStringList uris;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = line.trimmed();
        if (const qsizetype nul = line.indexOf(QChar(0)); nul >= 0)
            line.truncate(nul);
        // Comes after trimming and the cut at a zero character, so an indented "#" line is a
        // comment too and a line cut down to nothing is skipped.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        uris.append(line);
    }
    return uris;
}

QByteArray uriListData(const QStringList &uris)
{
    // The line end follows each URI rather than standing between them, so an empty list gives
    // empty data.
    QByteArray data;
    for (const QString &uri : uris)
        data += uri.toUtf8() + "\r\n";
    return data;
}

QStringList filePathsOfURIs(const QStringList &uris)
{
    QStringList paths;
    for (const QString &uri : uris) {
        const QUrl url(uri);
        // QUrl lower-cases the scheme, so "FILE:" is recognised here just as in the case-blind
        // test of nonFileURIs.
        if (url.isValid() && url.isLocalFile()) {
            const QString path = url.toLocalFile();
            if (!path.isEmpty())
                paths.append(path);
        }
    }
    return paths;
}

QStringList nonFileURIs(const QStringList &uris)
{
    QStringList others;
    for (const QString &uri : uris) {
        // Looks at the prefix alone, without parsing. A "file:" URI that yields no path is thus in
        // neither list, and a malformed URI of another scheme is kept.
        if (!uri.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
            others.append(uri);
    }
    return others;
}

// Links and text ----------------------------------------------------------------------

QByteArray mozURLData(const QList<Link> &links)
{
    QStringList lines;
    // Writes the title line even when it is empty, because mozLinksFromData pairs lines by
    // position. A line feed inside a URL or title would shift the pairs after it.
    for (const Link &link : links)
        lines << link.url << link.title;
    const QString text = lines.join(QLatin1Char('\n'));
    QByteArray data;
    data.reserve(text.size() * 2);
    for (QChar c : text) {
        // Low byte first whatever the machine's own order: U+20AC becomes AC 20.
        data.append(char(c.unicode() & 0xFF));
        data.append(char(c.unicode() >> 8));
    }
    return data;
}

std::optional<Link> mozURLFromData(const QByteArray &data)
{
    return linkFromText(decodeUTF16(data));
}

QList<Link> mozLinksFromData(const QByteArray &data)
{
    QString text = decodeUTF16(data);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Unlike in linkFromText, a zero character here ends the whole text, so pairs after it are not
    // read.
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
        text.truncate(nul);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QList<Link> links;
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        const QString url = lines.at(i).trimmed();
        if (!url.isEmpty())
            links.append({url, i + 1 < lines.size() ? lines.at(i + 1).trimmed() : QString()});
    }
    return links;
}

std::optional<Link> netscapeURLFromData(const QByteArray &data)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return linkFromText(text);
}

QString plainTextOf(const QMimeData *data)
{
    if (!data)
        return {};
    for (const QString &type : {plainTextUTF8Type, plainTextType}) {
        if (!data->hasFormat(type))
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(data->data(type));
        // Bytes that are not UTF-8 send the search on to the next type. Valid but empty text
        // already ends it.
        if (!decoder.hasError())
            return text;
    }
    return {};
}

} // namespace PFEntryPasteboard
