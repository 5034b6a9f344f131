/*
 * Turns the bytes of a picture or animation into a movie object that knows its format, pixel size
 * and number of frames, and draws its first frame as a poster. A format is guessed from MIME type
 * or file name and tried on the data; failing that, the content decides. The poster is decoded
 * afresh from the kept bytes at each request, so no decoded frame is held between calls.
 */
#include "page/render/MQMovie.h"

#include <QBuffer>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>

namespace {

// The reader's format for a hint, when it knows one.
QByteArray formatForHints(const QString &fileName, const QString &mimeType)
{
    // The MIME type is tried before the file name, whose suffix is taken in lower case: "a.PNG"
    // gives "png". An empty result means no usable hint.
    const QList<QByteArray> known = QImageReader::supportedImageFormats();
    if (!mimeType.isEmpty()) {
        const QByteArray mime = mimeType.trimmed().toLower().toLatin1();
        const QList<QByteArray> mimes = QImageReader::supportedMimeTypes();
        if (mimes.contains(mime)) {
            const QMimeType type = QMimeDatabase().mimeTypeForName(QString::fromLatin1(mime));
            for (const QString &suffix : type.suffixes())
                if (known.contains(suffix.toLatin1()))
                    return suffix.toLatin1();
        }
    }
    const QString suffix = fileName.section(u'.', -1).toLower();
    if (fileName.contains(u'.') && known.contains(suffix.toLatin1()))
        return suffix.toLatin1();
    return QByteArray();
}

// The outputs are written only on success, so a failed try leaves them untouched for the next.
bool probe(const QByteArray &data, const QByteArray &format, QSize *box, int *count, QByteArray *usedFormat)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(format.isEmpty());
    if (!reader.canRead())
        return false;
    QSize size = reader.size();
    // Some formats give no size ahead of decoding, so the first frame is read to learn it.
    if (!size.isValid()) {
        QImage first;
        if (!reader.read(&first))
            return false;
        size = first.size();
    }
    if (size.isEmpty())
        return false;
    *box = size;
    *count = std::max(1, reader.imageCount());
    *usedFormat = reader.format();
    return true;
}

} // namespace

MQMovie::~MQMovie() = default;

QImage MQMovie::posterImage() const
{
    QBuffer buffer;
    buffer.setData(mData);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer, mFormat);
    QImage frame;
    if (!reader.read(&frame) || frame.isNull())
        return QImage();
    // The frame is drawn into a box erased to black first, as a poster is.
    QImage poster(frame.size(), QImage::Format_ARGB32_Premultiplied);
    if (poster.isNull())
        return QImage();
    // Transparent parts of the frame therefore come out black.
    poster.fill(Qt::black);
    QPainter painter(&poster);
    painter.drawImage(0, 0, frame);
    painter.end();
    return poster;
}

std::unique_ptr<MQMovie> MQCreateMovieFromData(const QByteArray &data, const QString &fileName,
                                               const QString &mimeType)
{
    if (data.isEmpty())
        return nullptr;
    QSize box;
    int count = 0;
    QByteArray format;
    const QByteArray hinted = formatForHints(fileName, mimeType);
    // A misleading hint is not final: PNG data named "a.jpg" can still be recognised by the second
    // probe.
    if (!(!hinted.isEmpty() && probe(data, hinted, &box, &count, &format))
        && !probe(data, QByteArray(), &box, &count, &format))
        return nullptr;
    std::unique_ptr<MQMovie> movie(new MQMovie);
    movie->mData = data;
    movie->mFormat = format;
    movie->mBox = box;
    movie->mSampleCount = count;
    return movie;
}

QImage MQCreateImageFromMovie(const MQMovie *movie)
{
    return movie ? movie->posterImage() : QImage();
}

bool MQIsMultiSampleMovie(const MQMovie *movie)
{
    return movie && movie->sampleCount() > 1;
}
