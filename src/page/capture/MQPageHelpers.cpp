/*
 * Cuts paths, hosts and registrable domains out of URL text, and strips credentials from values on
 * their way into a document file. The path functions build on each other: deletingPathExtension()
 * asks pathExtension(), which asks lastPathComponent(). For archiving, valueForArchive() walks
 * nested lists and maps with an ArchiveFilter, which drops entries by isCredentialHeaderField()
 * and cleans text by urlStringWithoutCredentials(). The public suffix list is loaded once, on
 * first use, and then shared by later calls.
 */
#include "page/capture/MQPageHelpers.h"

#include <QHash>
#include <QStringList>

#include <vector>

#include "kit/url/Url.h"

#include <QHostAddress>
#include <QStringList>

#include <libpsl.h>

namespace MQPageHelpers {

QString lastPathComponent(const QString &path)
{
    if (path.isNull())
        return QString();
    qsizetype end = path.size();
    // Stops at one character, so "/" and "///" both end as "/" and are returned as that, not as an
    // empty string.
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
    // Covers no dot (-1) and a leading dot (0): ".profile" has no extension. A query is not cut
    // off, so "b.gif?x" gives "gif?x".
    if (dot <= 0)
        return QString(QLatin1String(""));
    return last.sliced(dot + 1);
}

QString deletingPathExtension(const QString &path)
{
    const QString extension = pathExtension(path);
    // The extension is also empty when the text ends in a dot; "name." goes on and loses that dot,
    // while "name" is returned as it is.
    if (extension.isEmpty() && !path.endsWith(u'.'))
        return path;
    QString result = path;
    // pathExtension() ignored trailing slashes, so they must go before the cut: "a.gif/" becomes
    // "a.gif", and chopping 3 + 1 characters leaves "a".
    while (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    result.chop(extension.size() + 1);
    return result;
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
    // User information goes before the port is looked for, since it may hold a colon itself:
    // "u:p@h:80" becomes "h:80", then "h".
    const qsizetype at = host.lastIndexOf(u'@');
    if (at >= 0)
        host = host.sliced(at + 1);
    // A bracketed IPv6 address has colons of its own, so it is cut after "]" instead: "[::1]:80"
    // gives "[::1]".
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        host = close < 0 ? host : host.left(close + 1);
    } else {
        const qsizetype colon = host.indexOf(u':');
        if (colon >= 0)
            host.truncate(colon);
    }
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
    if (bare.startsWith(u'[') && bare.endsWith(u']'))
        bare = bare.mid(1, bare.size() - 2);
    // Must come before the dot test, which would turn away an IPv6 address, and before the label
    // logic, which would split an IPv4 one. The brackets were removed for this test alone; the
    // host is returned as given.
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
    // The result points into the bytes of ascii, which must therefore live until the copy below is
    // made. Null means the host is itself a public suffix.
    const char *domain = psl_registrable_domain(context, ascii.constData());
    if (!domain)
        return QString();
    return QUrl::fromAce(QByteArray(domain));
}

bool isCredentialHeaderField(const QString &name)
{
    for (const char *part : {"auth", "cookie", "token", "api-key", "apikey", "api_key", "secret", "password"}) {
        if (name.contains(QLatin1String(part), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString urlStringWithoutCredentials(const QString &text)
{
    // Only absolute URL text with an authority can hold credentials; the
    // rest (and URLs without them) stays exactly as it was.
    const qsizetype authority = text.indexOf(QLatin1String("://"));
    // A cheap test before parsing. An "@" in the path passes it too, but then userInfo() is empty
    // and the text is returned without being re-encoded.
    if (authority <= 0 || text.indexOf(u'@', authority) < 0)
        return text;
    const QUrl url(text);
    if (!url.isValid() || url.userInfo().isEmpty())
        return text;
    return url.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
}

namespace {

// Filters one value tree. mDone maps the storage address of each list or map already filtered to
// its result, so a container reached twice is filtered once and both places share the same result.
class ArchiveFilter
{
public:
    QVariant filter(const QVariant &value, int depth)
    {
        switch (value.typeId()) {
        case QMetaType::QString:
            return urlStringWithoutCredentials(value.toString());
        case QMetaType::QUrl: {
            const QUrl url = value.toUrl();
            return url.userInfo().isEmpty() ? value : QVariant(url.adjusted(QUrl::RemoveUserInfo));
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
        case QMetaType::QVariantMap:
            break;
        default:
            return value;
        }
        if (depth > 256)
            return QVariant();   // deeper than any archive reads back
        const quintptr identity = identityOf(value);
        if (identity) {
            const auto found = mDone.constFind(identity);
            if (found != mDone.constEnd())
                return *found;
        }
        QVariant result;
        if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            QVariantMap kept;
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                if (!isCredentialHeaderField(it.key()))
                    kept.insert(urlStringWithoutCredentials(it.key()), filter(it.value(), depth + 1));
            }
            result = kept;
        } else if (value.typeId() == QMetaType::QStringList) {
            QStringList list = value.toStringList();
            for (QString &item : list)
                item = urlStringWithoutCredentials(item);
            result = list;
        } else {
            QVariantList list = value.toList();
            // Iterating by non-const reference detaches this list from the one inside value, so
            // the caller's data stays unchanged.
            for (QVariant &item : list)
                item = filter(item, depth + 1);
            result = list;
        }
        if (identity) {
            mDone.insert(identity, result);
            mKept.push_back(value);   // its address stays taken while filtering
        }
        return result;
    }

private:
    // The address of the first element stands for the implicitly shared storage, equal for copies
    // that still share it. Empty containers have no element to point at and give 0, which means
    // "do not remember"; string lists do too.
    static quintptr identityOf(const QVariant &value)
    {
        if (value.typeId() == QMetaType::QVariantList) {
            const auto *list = static_cast<const QVariantList *>(value.constData());
            return list->isEmpty() ? 0 : quintptr(list->constData());
        }
        if (value.typeId() == QMetaType::QVariantMap) {
            const auto *map = static_cast<const QVariantMap *>(value.constData());
            return map->isEmpty() ? 0 : quintptr(&*map->constBegin());
        }
        return 0;
    }

    QHash<quintptr, QVariant> mDone;
    std::vector<QVariant> mKept;
};

} // namespace

QVariant valueForArchive(const QVariant &value)
{
    // A fresh filter per call, because the remembered addresses mean something only while the
    // filter holds on to the containers.
    return ArchiveFilter().filter(value, 0);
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
