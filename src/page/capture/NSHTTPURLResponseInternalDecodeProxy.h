#pragma once

// The HTTP part of an archived HTTP response: its header fields and status
// code, read back positionally (header fields, then the status as a 32-bit
// integer). Also what our own HTTP responses write for that part, under the
// name "NSHTTPURLResponseInternal".

#include "kit/archive/Archivable.h"

#include <QVariantMap>

class NSHTTPURLResponseInternalDecodeProxy : public kit::Archivable
{
public:
    NSHTTPURLResponseInternalDecodeProxy() = default;
    NSHTTPURLResponseInternalDecodeProxy(const QVariantMap &headerFields, qint32 statusCode)
        : mHeaderFields(headerFields), mStatusCode(statusCode)
    {
    }

    qint32 statusCode() const { return mStatusCode; }
    const QVariantMap &allHeaderFields() const { return mHeaderFields; }

    QString archiveClassName() const override { return QStringLiteral("NSHTTPURLResponseInternal"); }
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;

private:
    QVariantMap mHeaderFields;
    qint32 mStatusCode = 0;
};
