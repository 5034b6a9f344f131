// Feeds arbitrary bytes to the two readers of page text that sit below every
// parser: the text decoder (the first byte picks one of the available
// encodings, the rest is decoded and encoded back) and the strict URL reader
// with resolution against a base and the percent-escape round trip.

#include "kit/encoding/StringEncoding.h"
#include "kit/url/Url.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const QList<kit::StringEncoding> encodings = kit::availableEncodings();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    const kit::StringEncoding encoding = encodings.at(data[0] % encodings.size());
    bool ok = false;
    const QString text = kit::decodeBytes(bytes, encoding, &ok);
    kit::encodeString(text, encoding, &ok);
    kit::encodingForIANACharsetName(text);

    static const QUrl base(QStringLiteral("http://example.org/a/b/c?q#f"));
    const QString urlText = QString::fromUtf8(bytes);
    if (const auto url = kit::urlFromString(urlText, base)) {
        kit::absoluteString(*url);
        kit::standardizedUrl(*url);
        kit::urlWithoutFragment(*url);
    }
    kit::urlFromString(urlText);
    const QString escaped = kit::addPercentEscapes(urlText);
    const QString unescaped = kit::replacePercentEscapes(escaped);
    // Existing escapes are kept as they are, so only text without '%' comes
    // back unchanged from escaping then unescaping.
    if (!urlText.contains(u'%') && unescaped != urlText)
        __builtin_trap();
    kit::replacePercentEscapes(urlText);
    return 0;
}
