#pragma once

// The response part of a captured resource: URL, MIME type, text encoding
// name and expected length, and for HTTP responses the status code and
// header fields; an optional expiration. Archived in the positional form
// that document files hold for "NSURLResponse" and "NSHTTPURLResponse"
// (a version, URL, MIME type, encoding name, length, expiration, a reserved
// integer, then for HTTP the "NSHTTPURLResponseInternal" part).

#include "kit/archive/Archivable.h"

#include <QUrl>
#include <QVariantMap>

class MQURLResponse : public kit::Archivable
{
public:
    static constexpr qint32 kArchiveVersion = 7;

    MQURLResponse() = default;
    MQURLResponse(const QUrl &url, const QString &mimeType, qint64 expectedContentLength,
                  const QString &textEncodingName, bool isHTTP);

    const QUrl &URL() const { return mURL; }
    const QString &MIMEType() const { return mMIMEType; }
    const QString &textEncodingName() const { return mTextEncodingName; }
    qint64 expectedContentLength() const { return mExpectedContentLength; }
    bool isHTTPResponse() const { return mIsHTTP; }
    qint32 statusCode() const { return mStatusCode; }
    const QVariantMap &allHeaderFields() const { return mHeaderFields; }
    // Our responses take their header fields, status and expiration after
    // they are made.
    void setAllHeaderFields(const QVariantMap &fields) { mHeaderFields = fields; }
    void setStatusCode(qint32 code) { mStatusCode = code; }
    // Seconds since 2001-01-01 UTC; 0 for none.
    double calculatedExpiration() const { return mExpiration; }
    void setCalculatedExpiration(double seconds) { mExpiration = seconds; }

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;
    // Reads the positional fields common to both forms; for HTTP the
    // internal part follows when `readInternal` is set.
    bool decodePositional(kit::KeyedUnarchiver &coder, bool readInternal);
    static void registerArchiveClasses();

private:
    QUrl mURL;
    QString mMIMEType;
    QString mTextEncodingName;
    qint64 mExpectedContentLength = -1;
    bool mIsHTTP = false;
    qint32 mStatusCode = 200;
    QVariantMap mHeaderFields;
    double mExpiration = 0;

    friend class NSHTTPURLResponseDecodeProxy;
};
