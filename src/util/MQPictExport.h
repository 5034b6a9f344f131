#pragma once

#include <QByteArray>
#include <QImage>

// The picture export of an image, for callers that store a preview picture
// with what they save. The picture is a PNG: lossless, so `quality` (a codec
// quality such as 768 for high) changes nothing. Empty for a null image.
QByteArray PICTRepresentationWithQuality(const QImage &image, quint32 quality);
