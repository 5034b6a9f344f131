#pragma once

// Stands in for "NSHTTPURLResponse" while older documents are decoded (the
// loader substitutes it for that class name): reads the response's
// positional fields and hands out an MQURLResponse in its place.

#include "kit/archive/Archivable.h"

#include <memory>

class MQURLResponse;

class NSHTTPURLResponseDecodeProxy : public kit::Archivable
{
public:
    NSHTTPURLResponseDecodeProxy();
    ~NSHTTPURLResponseDecodeProxy() override;

    QString archiveClassName() const override { return QStringLiteral("NSHTTPURLResponseDecodeProxy"); }
    void encodeWithCoder(kit::KeyedArchiver &) const override {}
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;
    QVariant objectAfterDecoding(const QVariant &self) override;

    // Tells an unarchiver to read the platform's archived HTTP responses
    // through the two stand-ins.
    static void useForUnarchiver(kit::KeyedUnarchiver &coder);

private:
    std::shared_ptr<MQURLResponse> mResponse;
};
