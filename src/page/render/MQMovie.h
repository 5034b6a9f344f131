#pragma once

// A picture or animation read from bytes in memory, with the resource's file
// name and MIME type as hints: its poster frame as an image and whether it
// has more than one frame. Built on Qt's image readers, so still images and
// animations of every format they know open here (GIF, multi-page TIFF,
// WebP ...); films, SWF and PDF have no decoder and do not open, and callers
// keep their bytes as they are.
//
// A movie is used by one thread from creation to disposal; any thread may
// make one.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class MQMovie
{
public:
    ~MQMovie();
    MQMovie(const MQMovie &) = delete;
    MQMovie &operator=(const MQMovie &) = delete;

    // The box of the poster frame.
    QSize movieBox() const { return mBox; }
    // How many frames the first track has (1 for a still image).
    int sampleCount() const { return mSampleCount; }
    // The poster frame drawn over black, with alpha; null when it cannot be read.
    QImage posterImage() const;

private:
    friend std::unique_ptr<MQMovie> MQCreateMovieFromData(const QByteArray &, const QString &, const QString &);
    MQMovie() = default;

    QByteArray mData;
    QByteArray mFormat;
    QSize mBox;
    int mSampleCount = 0;
};

// A movie reading the bytes (shared, not copied), or null when no reader
// knows them. The name's extension and the MIME type choose the reader
// first; the bytes' own signature decides when they do not fit.
std::unique_ptr<MQMovie> MQCreateMovieFromData(const QByteArray &data, const QString &fileName = QString(),
                                               const QString &mimeType = QString());
// The poster frame, or null (also for no movie).
QImage MQCreateImageFromMovie(const MQMovie *movie);
// Whether the movie exists and has more than one frame.
bool MQIsMultiSampleMovie(const MQMovie *movie);
