/*
 * Encodes an image as PNG in memory; a failed save answers empty bytes, not a partial picture.
 */
#include "util/MQPictExport.h"

#include <QBuffer>

QByteArray PICTRepresentationWithQuality(const QImage &image, quint32)
{
    if (image.isNull())
        return QByteArray();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return QByteArray();
    return bytes;
}
