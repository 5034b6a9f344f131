#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace kit {

// URL text as the rest of the program expects it of the platform: strict
// parsing that refuses rather than repairs, resolution against a base,
// percent escaping with a chosen set, and fragment cutting.

// Parses URL text. Only the characters a URL may hold are accepted: ASCII
// letters and digits, "-._~", the reserved "!$&'()*+,;=:@/?", one "#" that
// starts the fragment, "%" followed by two hexadecimal digits, and "[" "]"
// inside the host (an IPv6 address). A string with anything else (a blank,
// a control character, one of "\"<>\\^`{|}", a non-ASCII character) or with
// a malformed host or port is refused: nullopt. The empty string is the
// empty relative URL.
std::optional<QUrl> urlFromString(const QString &string);

// The same, then resolved against `base` as RFC 3986 says (dot segments
// removed). An empty or invalid base resolves nothing: the string is parsed
// on its own.
std::optional<QUrl> urlFromString(const QString &string, const QUrl &base);

// The URL's whole text, escapes kept ("http://h/a%20b?q#f").
QString absoluteString(const QUrl &url);

// The URL with "." and ".." path segments removed.
QUrl standardizedUrl(const QUrl &url);

// Percent-escapes, as "%" and two upper-case hexadecimal digits per UTF-8
// byte, every character a URL may not hold (a blank, a non-ASCII character,
// "\"<>\\^`{|}[]" and the controls) unless it is in `leaveUnescaped`, and
// every character in `alsoEscape`. A "%" that does not begin a valid escape
// is escaped as "%25", so the result is always valid URL text; a valid
// escape is left alone unless "%" is in `alsoEscape`.
QString addPercentEscapes(QStringView text, QStringView leaveUnescaped = {}, QStringView alsoEscape = {});

// Replaces every percent escape by the character it stands for, taking runs
// of escapes as UTF-8, except characters in `leaveEscaped`, whose escapes
// stay as they are. A null string when an escape is malformed ("%", "%4",
// "%zz") or the bytes are not UTF-8.
QString replacePercentEscapes(QStringView text, QStringView leaveEscaped = {});

// The URL without its fragment and the "#" before it; the URL itself when
// its fragment is absent or empty.
QUrl urlWithoutFragment(const QUrl &url);

} // namespace kit
