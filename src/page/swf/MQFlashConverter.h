#pragma once

// The texts and links of SWF data as a small HTML document: one paragraph
// per text, one anchor per link found in the movie's actions.

#include <QByteArray>
#include <QString>

#include <memory>

class CPFSwf2HtmlConverter;

class MQFlashConverter
{
public:
    explicit MQFlashConverter(const QByteArray &data);
    ~MQFlashConverter();
    MQFlashConverter(const MQFlashConverter &) = delete;
    MQFlashConverter &operator=(const MQFlashConverter &) = delete;

    // The HTML of the texts and/or the links. Empty when the data is not a
    // readable movie; null when the output is not valid UTF-8 (raw glyph
    // codes of old movies can make it so). Runs on one converter add to the
    // output of earlier runs.
    QString HTMLRepresentationWithText(bool text, bool links);

    // A new converter each: the texts only, or the links only.
    static QString HTMLTextFromData(const QByteArray &data);
    static QString HTMLLinksFromData(const QByteArray &data);

private:
    QByteArray mData;
    std::unique_ptr<CPFSwf2HtmlConverter> mConverter;
};
