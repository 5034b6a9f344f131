/*
 * Runs the in-memory SWF converter over the held bytes and decodes the HTML it wrote into a
 * string.
 */
#include "page/swf/MQFlashConverter.h"

#include "page/swf/CPFSwf2HtmlConverter.h"

#include <QStringDecoder>

MQFlashConverter::MQFlashConverter(const QByteArray &data)
    : mData(data), mConverter(std::make_unique<CPFSwf2HtmlConverter>())
{
}

MQFlashConverter::~MQFlashConverter() = default;

QString MQFlashConverter::HTMLRepresentationWithText(bool text, bool links)
{
    mConverter->SetInputBytes(mData.constData(), mData.size());
    mConverter->SetText(text);
    mConverter->SetLinks(links);
    mConverter->ConvertSwf2Html();
    const QByteArray &output = mConverter->OutputData();
    // A refused header or body writes nothing, so this string is empty but not null.
    if (output.isEmpty())
        return QStringLiteral("");
    // Stateless makes an incomplete sequence at the end an error instead of holding it back for a
    // next chunk.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString html = decoder.decode(output);
    if (decoder.hasError())
        return QString();
    return html;
}

QString MQFlashConverter::HTMLTextFromData(const QByteArray &data)
{
    return MQFlashConverter(data).HTMLRepresentationWithText(true, false);
}

QString MQFlashConverter::HTMLLinksFromData(const QByteArray &data)
{
    return MQFlashConverter(data).HTMLRepresentationWithText(false, true);
}
