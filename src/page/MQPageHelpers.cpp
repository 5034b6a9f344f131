/*
 * Works on paths, URL strings and header fields as plain values, keeping no state but the public
 * suffix list, which is loaded once. The path helpers build on each other: deletingPathExtension
 * uses pathExtension, which uses lastPathComponent, and descriptiveName uses all three to turn a
 * URL into a readable name. registrableDomain takes a bare host without a port, the form
 * hostOfURLString returns.
 */
#include "page/MQPageHelpers.h"

#include "kit/url/Url.h"

#include <QHostAddress>
#include <QStringList>

#include <libpsl.h>

namespace MQPageHelpers {

// Trailing slashes are ignored, so "/a/b/" gives "b". The loop stops at one character, so "///"
// gives "/". A null path stays null.
QString lastPathComponent(const QString &path)
{
    if (path.isNull())
        return QString();
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    const QStringView trimmed = QStringView(path).left(end);
    if (trimmed == u"/")
        return QStringLiteral("/");
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    return trimmed.sliced(slash + 1).toString();
}

QString pathExtension(const QString &path)
{
    const QString last = lastPathComponent(path);
    const qsizetype dot = last.lastIndexOf(u'.');
    // A dot in first place marks a hidden name and not an extension, so ".profile" has none.
    // "a.tar.gz" gives "gz".
    if (dot <= 0)
        return QString(QLatin1String(""));
    return last.sliced(dot + 1);
}

QString deletingPathExtension(const QString &path)
{
    const QString extension = pathExtension(path);
    // A path ending in a bare dot has an empty extension but still loses the dot: "name." becomes
    // "name".
    if (extension.isEmpty() && !path.endsWith(u'.'))
        return path;
    QString result = path;
    // Trailing slashes have to go first, since the extension was found without them: "/a/b.txt/"
    // becomes "/a/b.txt", then "/a/b".
    while (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    result.chop(extension.size() + 1);
    return result;
}

QString stringWithSpecialCharactersPercentageEscaped(const QString &string, bool allowReserved)
{
    if (string.isNull())
        return QString();
    QString text = string;
    // Escapes already present are undone first, or the '%' of "a%20b" could be escaped a second
    // time. Text whose escapes cannot be undone goes on as it is.
    if (text.contains(u'%')) {
        const QString undone = kit::replacePercentEscapes(text);
        if (!undone.isNull())
            text = undone;
    }
    return kit::addPercentEscapes(text, {}, allowReserved ? QStringView() : QStringView(u";/?:@&=+$,"));
}

bool isQuickTimeSupportedPath(const QString &pathOrURL, const QString &mimeType)
{
    static const QStringList types{QStringLiteral("video/quicktime"), QStringLiteral("video/x-quicktime"),
                                   QStringLiteral("video/msvideo"),   QStringLiteral("video/x-msvideo"),
                                   QStringLiteral("video/mpeg"),      QStringLiteral("video/x-mpeg"),
                                   QStringLiteral("application/x-shockwave-flash"),
                                   QStringLiteral("application/pdf"), QStringLiteral("application/x-pdf")};
    static const QStringList extensions{QStringLiteral("qt"),  QStringLiteral("mov"), QStringLiteral("avi"),
                                        QStringLiteral("vfw"), QStringLiteral("avx"), QStringLiteral("mpg"),
                                        QStringLiteral("mpe"), QStringLiteral("mpeg"), QStringLiteral("swf"),
                                        QStringLiteral("pdf")};
    // Either match is enough: a MIME type that is not listed does not rule out a listed extension.
    if (!mimeType.isEmpty() && types.contains(mimeType.toLower()))
        return true;
    return !pathOrURL.isEmpty() && extensions.contains(pathExtension(pathOrURL).toLower());
}

QString hostOfURLString(const QString &urlString)
{
    const qsizetype slashes = urlString.indexOf(QLatin1String("//"));
    if (slashes < 0)
        return QString();
    qsizetype end = slashes + 2;
    while (end < urlString.size() && urlString.at(end) != u'/' && urlString.at(end) != u'?' &&
           urlString.at(end) != u'#')
        ++end;
    QString host = urlString.mid(slashes + 2, end - slashes - 2);
    // User information is cut before the port is looked for, because "user:word@host:80" has an
    // earlier colon. The last '@' counts.
    const qsizetype at = host.lastIndexOf(u'@');
    if (at >= 0)
        host = host.sliced(at + 1);
    // An IPv6 literal contains colons, so it is cut after its closing bracket and keeps both
    // brackets: "[::1]:80" gives "[::1]".
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        host = close < 0 ? host : host.left(close + 1);
    } else {
        const qsizetype colon = host.indexOf(u':');
        if (colon >= 0)
            host.truncate(colon);
    }
    // "Example.com." and "example.com" name the same host, so the root dot and the case are
    // dropped to make results comparable.
    while (host.endsWith(u'.'))
        host.chop(1);
    return host.toLower();
}

namespace {
const psl_ctx_t *publicSuffixList()
{
    // Debian's list on disk when it is there, else the one built into libpsl.
    static const psl_ctx_t *context = [] {
        const psl_ctx_t *latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return context;
}
} // namespace

QString registrableDomain(const QString &host)
{
    if (host.isEmpty())
        return QString();
    QString bare = host;
    // QHostAddress reads IPv6 without brackets. An address has no registrable domain and is
    // returned as given, brackets included.
    if (bare.startsWith(u'[') && bare.endsWith(u']'))
        bare = bare.mid(1, bare.size() - 2);
    if (!QHostAddress(bare).isNull())
        return host;
    if (!host.contains(u'.'))
        return QString();
    const QByteArray ascii = QUrl::toAce(host);
    if (ascii.isEmpty())
        return QString();
    const psl_ctx_t *context = publicSuffixList();
    if (!context) {
        // No list at all: the last two labels are the best guess there is.
        const QStringList labels = QString::fromLatin1(ascii).split(u'.');
        return labels.size() < 2 ? QString() : labels.mid(labels.size() - 2).join(u'.');
    }
    const char *domain = psl_registrable_domain(context, ascii.constData());
    if (!domain)
        return QString();
    return QUrl::fromAce(QByteArray(domain));
}

QString descriptiveName(const QUrl &url)
{
    QString absolute = kit::absoluteString(url);
    if (absolute.isEmpty())
        return QString();
    if (!url.host().isEmpty()) {
        for (const char *suffix : {"/index.html", "/index.htm", "/index.php"}) {
            if (absolute.endsWith(QLatin1String(suffix))) {
                absolute.chop(qsizetype(strlen(suffix)));
                break;
            }
        }
        const QString root = QStringLiteral("%1://%2/").arg(url.scheme(), url.host());
        if (absolute.size() <= root.size())
            return url.host();
    }
    QString name = lastPathComponent(absolute);
    const QString extension = pathExtension(name);
    if (!extension.isEmpty() && extension.size() <= 4)
        name = deletingPathExtension(name);
    // Unescaping comes last so that an escaped slash or dot is not taken for a separator or an
    // extension. If it fails, the escaped name is used.
    const QString unescaped = kit::replacePercentEscapes(name);
    return unescaped.isNull() ? name : unescaped;
}

bool isCredentialHeaderField(const QString &name)
{
    for (const char *field : {"Authorization", "Proxy-Authorization", "Cookie", "Set-Cookie"}) {
        if (name.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QVariantMap headerFieldsForArchive(const QVariantMap &fields)
{
    QVariantMap kept;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        if (!isCredentialHeaderField(it.key()))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

} // namespace MQPageHelpers
