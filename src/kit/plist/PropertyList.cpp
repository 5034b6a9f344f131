/*
 * Picks the property-list form from the first bytes when reading and from the given format when
 * writing, then hands over to the reader or writer for it. The binary signature is tested first;
 * other data is brought to UTF-8, leading white space is skipped and the start compared with XML
 * openings, and whatever remains is read as ASCII. Both directions clear the caller's error first
 * and pass on the same nesting limit.
 */
#include "kit/plist/PropertyList.h"

#include "kit/plist/AsciiPropertyListReader.h"
#include "kit/plist/BinaryPropertyListReader.h"
#include "kit/plist/BinaryPropertyListWriter.h"
#include "kit/plist/XmlPropertyList.h"

#include <QStringConverter>

namespace kit {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

QVariant PropertyList::read(const QByteArray &data, QString *error)
{
    if (error)
        error->clear();
    if (data.startsWith("bplist")) {
        // Other versions stop here, or their bytes would go on to be read as text.
        if (!data.startsWith("bplist00")) {
            setError(error, QStringLiteral("This version of the binary property list format is not supported."));
            return {};
        }
        return BinaryPropertyListReader::read(data, kMaxNestingDepth, error);
    }

    // Text forms: UTF-8 (with or without a byte-order mark) or UTF-16 with one.
    QByteArray utf8 = data;
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder(data.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        // The two bytes of the mark are cut off, so the text begins with its first real character.
        const QString text = decoder(QByteArrayView(data).sliced(2));
        utf8 = text.toUtf8();
    } else if (data.startsWith("\xEF\xBB\xBF")) {
        utf8 = data.mid(3);
    }
    qsizetype start = 0;
    // uchar keeps bytes from 0x80 up from turning negative before isSpace takes them as code
    // points.
    while (start < utf8.size() && QChar::isSpace(uchar(utf8.at(start))))
        ++start;
    const QByteArrayView head = QByteArrayView(utf8).sliced(start);
    if (head.startsWith("<?xml") || head.startsWith("<!DOCTYPE") || head.startsWith("<plist") || head.startsWith("<!--")) {
        // The reader finds the encoding of UTF-16 text from its byte-order
        // mark; UTF-8 goes without the mark and the white space before.
        const bool utf16 = data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF");
        return XmlPropertyList::read(utf16 ? data : utf8.mid(start), kMaxNestingDepth, error);
    }
    if (head.isEmpty()) {
        setError(error, QStringLiteral("The property list is empty."));
        return {};
    }
    return AsciiPropertyListReader::read(QString::fromUtf8(utf8), kMaxNestingDepth, error);
}

QByteArray PropertyList::write(const QVariant &value, Format format, QString *error)
{
    if (error)
        error->clear();
    if (format == Format::Binary)
        return BinaryPropertyListWriter::write(value, kMaxNestingDepth, error);
    return XmlPropertyList::write(value, kMaxNestingDepth, error);
}

} // namespace kit
