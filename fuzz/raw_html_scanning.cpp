// Page bytes from anywhere through the forgiving raw-HTML scanner and the
// string categories that run over page text: none may crash, hang or read
// outside its input.

#include "util/MQUtility.h"
#include "util/MarlquistStringExtensions.h"

#include <QByteArray>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray data(reinterpret_cast<const char *>(bytes), qsizetype(size));
    MQUtility::isHTMLData(data);
    MQUtility::searchData(data, QStringLiteral("</HTML>"), 0);
    MQUtility::stringToDelimiter(QStringLiteral(" >"), data, 1);
    MQUtility::stringToDelimiter(QStringLiteral(" \t"), data, 0, true);

    // Every tag, up to a bound, as the capture code asks of META and FRAME tags.
    int tags = 0;
    for (qsizetype at = data.indexOf('<'); at >= 0 && tags < 64; at = data.indexOf('<', at + 1), ++tags) {
        MQUtility::tagAttribute(QStringLiteral("content"), data, int(at));
        MQUtility::tagAttribute(QStringLiteral("http-equiv"), data, int(at), 0x08000100u, false);
        MQUtility::dictionaryOfAttributesInData(data, int(at));
    }

    const QString text = QString::fromLatin1(data);
    MQUtility::attributeNamed(QStringLiteral("charset"), text, true);
    MQUtility::attributeNamed(QStringLiteral("Basic realm"), text, false);
    MQUtility::stripTagsAndCRLFs(text);
    MQUtility::intValueWithYesNoForString(text);
    MQUtility::hexStringValue(text);
    QString copy = text;
    MQUtility::replaceTextIn(&copy, QStringLiteral("<!--"), QStringLiteral("-->"), QStringLiteral("<!-- -->"));

    const QString unicode = QString::fromUtf8(data);
    MarlquistStringExtensions::stringByDeletingHTMLTags(unicode);
    MarlquistStringExtensions::stringByDeletingUnembeddedPunctuation(unicode);
    MarlquistStringExtensions::continuousParagraphCollapsingWhitespace(unicode, true);
    const QList<MarlquistStringExtensions::WordRange> words = MarlquistStringExtensions::createWordRanges(unicode);
    for (const auto &word : words) {
        if (word.location < 0 || word.length <= 0 || word.end() > unicode.size())
            __builtin_trap();
    }
    MarlquistStringExtensions::ampersandHTMLEscapedString(unicode);
    return 0;
}
