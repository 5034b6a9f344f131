// The toolbox's URL, path and file helpers.

#include "util/MQUtility.h"

#include "kit/url/Url.h"

#include <QFile>
#include <QIcon>
#include <QNetworkRequest>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {

// The part of the last path component after its last "." (empty when none),
// as callers mean "the path's extension" also for URL strings.
QString pathExtension(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // With no slash, lastIndexOf gives -1 and the whole string is taken as the name. A path that
    // ends in a slash has an empty name and so no extension.
    const QStringView name = QStringView(path).mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Zero is refused along with -1, so a name whose only dot comes first, such as ".profile", has
    // no extension, while "a.tar.gz" gives "gz".
    if (dot <= 0)
        return {};
    return name.mid(dot + 1).toString();
}

bool extensionIs(const QString &path, const char *extension)
{
    return pathExtension(path).compare(QLatin1String(extension), Qt::CaseInsensitive) == 0;
}

} // namespace

QString MQUtility::stringWithSpecialCharactersPercentageEscaped(const QString &string, bool allowReserved)
{
    if (string.isNull())
        return {};
    QString text = string;
    QString alsoEscape;
    // Existing escapes are undone first so that they are not escaped twice: "a%20b" becomes "a b"
    // here and "a%20b" again at the end. If the unescaping yields null, the text goes on unchanged
    // and its percent signs are not added to the characters to escape.
    if (text.contains(u'%')) {
        const QString unescaped = kit::replacePercentEscapes(text);
        if (!unescaped.isNull()) {
            text = unescaped;
            alsoEscape += u'%'; // every "%" left is a literal one now
        }
    }
    // HTTPFromDictionary relies on this branch: a "&" or "=" inside a key or value must be
    // escaped, or it would read as a separator of the form body.
    if (!allowReserved)
        alsoEscape += QLatin1String(";/?:@&=+$,#");
    return kit::addPercentEscapes(text, {}, alsoEscape);
}

QUrl MQUtility::URLWithoutFragment(const QUrl &url)
{
    return kit::urlWithoutFragment(url);
}

QNetworkRequest MQUtility::requestWithoutFragment(const QNetworkRequest &request)
{
    const QUrl url = request.url();
    if (!url.hasFragment() || url.fragment().isEmpty())
        return request;
    // A fresh request holds little more than its URL, so whatever has to survive the change of URL
    // must be copied by hand below.
    QNetworkRequest plain(kit::urlWithoutFragment(url));
    const QVariant cachePolicy = request.attribute(QNetworkRequest::CacheLoadControlAttribute);
    // An attribute that was never set comes back as an invalid QVariant. Skipping it leaves Qt's
    // own default in force.
    if (cachePolicy.isValid())
        plain.setAttribute(QNetworkRequest::CacheLoadControlAttribute, cachePolicy);
    plain.setTransferTimeout(request.transferTimeout());
    return plain;
}

QString MQUtility::terminatedURLString(const QString &string)
{
    if (string.isEmpty() || string.endsWith(u'/'))
        return string;
    // The host part starts after "scheme://" (at the start when there is none).
    const qsizetype colon = string.indexOf(u':');
    // The size test keeps hostStart inside the string when little or nothing follows the colon.
    const qsizetype hostStart = (colon >= 0 && colon + 3 <= string.size()) ? colon + 3 : 0;
    qsizetype hostEnd = string.indexOf(u'/', hostStart);
    if (hostEnd < 0)
        hostEnd = string.size();
    if (hostEnd >= string.size() - 1)
        return string + u'/';
    for (qsizetype i = string.size() - 1; i > hostEnd; --i) {
        if (string.at(i) == u'/')
            break;
        if (string.at(i) == u'.')
            return string;
    }
    return string + u'/';
}

QByteArray MQUtility::HTTPFromDictionary(const QVariantMap &dictionary, const std::optional<QStringList> &order)
{
    // A given order also selects: keys it leaves out are not sent, and a key it lists twice is
    // sent twice. Without one, the keys come in the map's ascending order.
    const QStringList keys = order ? *order : dictionary.keys();
    QString body;
    for (const QString &key : keys) {
        // A key named in the order but absent from the dictionary gives an invalid value and is
        // skipped, not sent as an empty field.
        const QVariant value = dictionary.value(key);
        if (!value.isValid() || value.isNull())
            continue;
        body += stringWithSpecialCharactersPercentageEscaped(key, false) + u'='
                + stringWithSpecialCharactersPercentageEscaped(value.toString(), false) + u'&';
    }
    if (!body.isEmpty())
        body.chop(1);
    QByteArray bytes = body.toLatin1(); // all ASCII once escaped
    // A null QString converts to a null QByteArray. With nothing to send, callers still get an
    // empty body that is not null.
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

// The extension wins over the contents, which are looked at only for a file without one. Null
// stands for "no type", and the typeIs methods that call this depend on it.
QString MQUtility::fileTypeAtPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    const QString extension = pathExtension(info.fileName());
    if (!extension.isEmpty())
        return extension;
    if (info.isDir())
        return {};
    // MatchContent goes by the bytes and ignores the name, so a PNG file saved without an
    // extension gives "png".
    const QString suffix = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchContent).preferredSuffix();
    return suffix.isEmpty() ? QString() : suffix;
}

QIcon MQUtility::fileIconForURL(const QUrl &url)
{
    if (!url.isValid() || !url.isLocalFile())
        return {};
    return QFileIconProvider().icon(QFileInfo(url.toLocalFile()));
}

bool MQUtility::typeIsText(const QString &path)
{
    const QString type = fileTypeAtPath(path);
    // The null test doubles as the existence test: a missing "notes.txt" has a null type and is
    // not text, whatever its name says.
    return !type.isNull() && (type == QLatin1String("TEXT") || extensionIs(path, "txt"));
}

bool MQUtility::typeIsHTML(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    // At most 16000 bytes are read, so a huge file costs no more than a small one. Any answer
    // other than Yes counts as not HTML.
    return isHTMLData(file.read(16000)) == EIsHTML::Yes;
}

bool MQUtility::typeIsRTF(const QString &path)
{
    const QString type = fileTypeAtPath(path);
    return !type.isNull() && (type == QLatin1String("RTF ") || extensionIs(path, "rtf"));
}

bool MQUtility::typeIsRTFD(const QString &path)
{
    return fileTypeAtPath(path).compare(QLatin1String("rtfd"), Qt::CaseInsensitive) == 0;
}

bool MQUtility::typeIsWord(const QString &path)
{
    const QString type = fileTypeAtPath(path);
    return !type.isNull()
           && (type == QLatin1String("WDBN") || type == QLatin1String("W8BN") || type == QLatin1String("W6BN")
               || extensionIs(path, "doc"));
}

// Only the name is judged here, so the file need not exist, in contrast to the checks built on
// fileTypeAtPath.
bool MQUtility::typeIsImage(const QString &path)
{
    return isImageExtension(pathExtension(path));
}

bool MQUtility::isImageExtension(const QString &extension)
{
    static const QStringList images{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"),
                                    QStringLiteral("gif"), QStringLiteral("png"),  QStringLiteral("tif"),
                                    QStringLiteral("tiff"), QStringLiteral("bmp")};
    return !extension.isEmpty() && images.contains(extension.toLower());
}

bool MQUtility::isQuickTimeSupportedPath(const QString &path, const QString &mimeType)
{
    static const QStringList mimeTypes{
        QStringLiteral("video/quicktime"), QStringLiteral("video/x-quicktime"), QStringLiteral("video/msvideo"),
        QStringLiteral("video/x-msvideo"), QStringLiteral("video/mpeg"),        QStringLiteral("video/x-mpeg"),
        QStringLiteral("application/x-shockwave-flash"), QStringLiteral("application/pdf"),
        QStringLiteral("application/x-pdf")};
    static const QStringList extensions{QStringLiteral("qt"),  QStringLiteral("mov"), QStringLiteral("avi"),
                                        QStringLiteral("vfw"), QStringLiteral("avx"), QStringLiteral("mpg"),
                                        QStringLiteral("mpe"), QStringLiteral("mpeg"), QStringLiteral("swf"),
                                        QStringLiteral("pdf")};
    // A listed MIME type settles the question without a path. An unlisted one does not rule the
    // file out, as the extension is still tried.
    if (!mimeType.isEmpty() && mimeTypes.contains(mimeType.toLower()))
        return true;
    if (path.isEmpty())
        return false;
    const QString extension = pathExtension(path).toLower();
    return !extension.isEmpty() && extensions.contains(extension);
}

QString MQUtility::resolvedPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    QString current = path;
    // A chain longer than the system's own limit of links is a loop.
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo info(current);
        // A path that is no link is returned untouched, even if nothing exists there. Once a link
        // has been followed, its final target must exist, otherwise the caller gets the original
        // path back, as for a loop or an empty target.
        if (!info.isSymLink())
            return current == path ? path : (info.exists() ? current : path);
        // symLinkTarget gives an absolute path, so a relative link is resolved against its own
        // directory and not the current one.
        current = info.symLinkTarget();
        if (current.isEmpty())
            return path;
    }
    return path;
}

MQAlias MQUtility::aliasOfPath(const QString &path)
{
    return MQAlias::aliasOfPath(path);
}

QString MQUtility::pathOfAlias(const MQAlias &alias)
{
    return alias.resolvedPath();
}
