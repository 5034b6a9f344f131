#pragma once

// Small helpers of the captured-page model: path pieces of URL text, the
// percent escaping resource keys use, registrable domains, and the test for
// media the picture and movie code can read.

#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace MQPageHelpers {

// The last path component of a string, as paths see it: trailing "/"
// ignored, everything after the last "/" ("http://h/a/b.gif?x" gives
// "b.gif?x", "http://h/" gives "h"). Null for null.
QString lastPathComponent(const QString &path);
// The extension of the last path component (after its last ".", when the
// dot is not its first character); empty when none.
QString pathExtension(const QString &path);
// The string without its extension and that dot.
QString deletingPathExtension(const QString &path);

// The host of URL text as the domain tests see it: after the first "//" up to
// the next "/", "?" or "#", without user information or port, lower-cased.
QString hostOfURLString(const QString &urlString);
// The registrable domain of a host through the public-suffix list
// ("www.example.co.uk" gives "example.co.uk"), the host itself for an IP
// address; null when the host is empty, has no dot, or is a public suffix.
QString registrableDomain(const QString &host);

// Header fields as they go into a document file: without the credentials
// that would otherwise be stored there in clear (Authorization,
// Proxy-Authorization, Cookie, Set-Cookie; names compared without regard to
// case). The archived fields are then not exactly the ones exchanged.
QVariantMap headerFieldsForArchive(const QVariantMap &fields);
bool isCredentialHeaderField(const QString &name);

} // namespace MQPageHelpers
