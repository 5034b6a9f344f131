/*
 * Checks which bytes the movie factory accepts and what the still image taken from a movie looks
 * like. The helpers build their GIF and PNG data in memory, so no sample files are needed. One
 * test runs a table of inputs through the factory; the other reads single pixels of a poster.
 */
#include "page/render/MQMovie.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

// A 2 by 2 white GIF of one frame, and the same with two frames.
QByteArray gif(int frames)
{
    QByteArray bytes = QByteArray::fromHex("47494638396102000200800000000000ffffff");
    for (int i = 0; i < frames; ++i)
        bytes += QByteArray::fromHex("21f904000a0000002c00000000020002000002040cc3300500");
    return bytes + QByteArray::fromHex("3b");
}

QByteArray pngWithTransparentHalf()
{
    QImage image(4, 2, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the fill must come before the red one is set. The
    // other seven pixels stay transparent.
    image.fill(Qt::transparent);
    image.setPixelColor(0, 0, Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(MQMovie, StillsAndAnimationsOpenFilmsDoNot)
{
    struct Row
    {
        const char *name;
        // Rows whose data holds zero bytes pass an explicit length, or the array would end at the
        // first zero.
        QByteArray bytes;
        QString fileName;
        QString mime;
        bool opens;
        bool multiSample;
    } rows[] = {
        {"still gif", gif(1), QStringLiteral("a.gif"), QString(), true, false},
        {"two-frame gif", gif(2), QStringLiteral("anim.gif"), QString(), true, true},
        {"wrong name hint", gif(2), QStringLiteral("anim.png"), QString(), true, true},
        {"mime hint", pngWithTransparentHalf(), QString(), QStringLiteral("image/png"), true, false},
        {"film bytes", QByteArray("\0\0\0\x18" "ftypmp42", 12), QStringLiteral("clip.mov"),
         QStringLiteral("video/quicktime"), false, false},
        {"swf", QByteArray("FWS\x06\x10\0\0\0", 8), QStringLiteral("a.swf"), QString(), false, false},
        {"nothing", QByteArray(), QString(), QString(), false, false},
    };
    for (const Row &row : rows) {
        auto movie = MQCreateMovieFromData(row.bytes, row.fileName, row.mime);
        EXPECT_EQ(bool(movie), row.opens) << row.name;
        // For refused rows get() is null, so these calls also pin the null results: not
        // multi-sample, and a null image.
        EXPECT_EQ(MQIsMultiSampleMovie(movie.get()), row.multiSample) << row.name;
        EXPECT_EQ(MQCreateImageFromMovie(movie.get()).isNull(), !row.opens) << row.name;
    }
    EXPECT_FALSE(MQIsMultiSampleMovie(nullptr));
}

TEST(MQMovie, PosterIsDrawnOverBlack)
{
    auto movie = MQCreateMovieFromData(pngWithTransparentHalf(), QStringLiteral("p.png"));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->movieBox(), QSize(4, 2));
    const QImage poster = MQCreateImageFromMovie(movie.get());
    ASSERT_EQ(poster.size(), QSize(4, 2));
    // The background is black, yet the image format still carries an alpha channel.
    EXPECT_TRUE(poster.hasAlphaChannel());
    EXPECT_EQ(poster.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(poster.pixelColor(3, 1), QColor(Qt::black));
}

} // namespace
