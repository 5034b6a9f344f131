/*
 * Derives short names from URL text and passes URLs on to other programs; the two tasks share no
 * state. Opening runs its checks in a fixed order, validity, scheme, then who handles web URLs,
 * and starts a program only after them.
 */
#include "util/MarlquistURLExtensions.h"

#include "util/MQInternetConfig.h"

#include "kit/url/Url.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace MarlquistURLExtensions {

QString descriptiveName(const QUrl &url)
{
    const QString host = url.host();
    const QString base = url.scheme() + QLatin1String("://") + host + u'/';
    QString text = kit::absoluteString(url);
    if (!host.isEmpty()) {
        for (const char *index : {"/index.html", "/index.htm", "/index.php"}) {
            if (text.endsWith(QLatin1String(index))) {
                text.chop(qsizetype(qstrlen(index)));
                break;
            }
        }
    }
    // Dropping the index page also drops its slash, leaving the text one character shorter than
    // base, so the comparison covers both forms of a bare host.
    if (text.size() <= base.size())
        return host;
    const QStringList components = text.split(u'/', Qt::SkipEmptyParts);
    QString name = components.isEmpty() ? QString() : components.last();
    const qsizetype dot = name.lastIndexOf(u'.');
    // "report.html" has four characters after the dot and becomes "report"; "notes.backup" has six
    // and stays whole.
    if (dot >= 0 && name.size() - dot - 1 <= 4)
        name.truncate(dot);
    // Unescaping comes last, so a slash or dot still written as an escape neither splits the path
    // nor counts as an extension.
    const QString unescaped = kit::replacePercentEscapes(name);
    return unescaped.isNull() ? name : unescaped;
}

bool systemOpenExternally(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    static const QStringList allowed{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                     QStringLiteral("mailto"), QStringLiteral("file")};
    if (!allowed.contains(scheme))
        return false;

    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https")
                     || scheme == QLatin1String("ftp");
    if (web) {
        const MQInternetConfig *config = SharedICInstance();
        if (config && config->defaultApplicationForScheme(scheme) == MQInternetConfig::ownApplicationId()) {
            for (const char *browser : {"x-www-browser", "sensible-browser"}) {
                const QString program = QStandardPaths::findExecutable(QString::fromLatin1(browser));
                if (!program.isEmpty())
                    return QProcess::startDetached(program, {url.toString(QUrl::FullyEncoded)});
            }
            // Falling through to openUrl here would send the URL back to this application.
            return false;
        }
    }
    return QDesktopServices::openUrl(url);
}

} // namespace MarlquistURLExtensions
