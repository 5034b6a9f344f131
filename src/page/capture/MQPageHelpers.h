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
// that would otherwise be stored there in clear (every field whose name,
// without regard to case, holds "auth", "cookie", "token", "api-key",
// "apikey", "api_key", "secret" or "password": Authorization, Cookie,
// Set-Cookie, X-Api-Key, X-Auth-Token and their kin). The archived fields
// are then not exactly the ones exchanged.
QVariantMap headerFieldsForArchive(const QVariantMap &fields);
bool isCredentialHeaderField(const QString &name);

// URL text without the user name and password of its authority
// ("http://u:p@h/x" gives "http://h/x"); any other text as it is.
QString urlStringWithoutCredentials(const QString &text);
// A value as it goes into a document file: URL text and URLs without user
// name and password, dictionaries without the entries whose keys name
// credentials (as header fields do), all the way down. Values shared inside
// it stay shared, so the archive does not grow.
QVariant valueForArchive(const QVariant &value);

} // namespace MQPageHelpers
