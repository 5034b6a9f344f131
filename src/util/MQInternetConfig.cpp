/*
 * Asks the xdg-mime tool which desktop application handles a scheme or MIME type and turns the
 * answer into a four-byte code. A signature request unpacks the scheme from its key, fetches the
 * shared instance, runs the query and maps the desktop id it gets. The instance holds only the
 * tool's path: answers are not cached, and each query starts a process and blocks the calling
 * thread until it ends or times out.
 */
#include "util/MQInternetConfig.h"

#include <QGuiApplication>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace {

// The first character goes into the highest byte: "OPRA" gives 0x4F505241. The array of five
// includes the closing null, so a literal of another length does not compile.
constexpr quint32 code(const char (&c)[5])
{
    return (quint32(uchar(c[0])) << 24) | (quint32(uchar(c[1])) << 16) | (quint32(uchar(c[2])) << 8) | uchar(c[3]);
}

QMutex instanceMutex;
std::unique_ptr<MQInternetConfig> sharedInstance;

} // namespace

QString MQInternetConfig::query(const QString &type) const
{
    if (type.isEmpty())
        return {};
    QProcess process;
    process.start(m_xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type});
    // A tool that fails to start also ends here. The second wait lets the killed process finish
    // before its QProcess is destroyed.
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    const QString answer = QString::fromUtf8(process.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
    return answer.endsWith(QLatin1String(".desktop")) ? answer : QString();
}

QString MQInternetConfig::defaultApplicationForScheme(const QString &scheme) const
{
    if (scheme.isEmpty())
        return {};
    return query(QStringLiteral("x-scheme-handler/") + scheme.toLower());
}

QString MQInternetConfig::defaultApplicationForMimeType(const QString &mimeType) const
{
    return query(mimeType);
}

QString MQInternetConfig::ownApplicationId()
{
    QString id = QGuiApplication::desktopFileName();
    if (id.isEmpty())
        id = QStringLiteral("pageforager");
    if (!id.endsWith(QLatin1String(".desktop")))
        id += QLatin1String(".desktop");
    return id;
}

quint32 MQInternetConfig::signatureForApplication(const QString &desktopId)
{
    if (desktopId.isEmpty())
        return 0;
    // Comes before the table because ownApplicationId() can change with the application's desktop
    // file name, while the table is fixed.
    if (desktopId == ownApplicationId())
        return code("DirU");
    struct Known { const char *id; quint32 signature; };
    static const Known known[] = {
        {"firefox.desktop", code("MOZB")},       {"firefox-esr.desktop", code("MOZB")},
        {"org.mozilla.firefox.desktop", code("MOZB")}, {"chromium.desktop", code("rimZ")},
        {"chromium-browser.desktop", code("rimZ")}, {"google-chrome.desktop", code("rimZ")},
        {"opera.desktop", code("OPRA")},
    };
    for (const Known &k : known) {
        if (desktopId.compare(QLatin1String(k.id), Qt::CaseInsensitive) == 0)
            return k.signature;
    }
    return code("????");
}

MQInternetConfig *SharedICInstance()
{
    QMutexLocker lock(&instanceMutex);
    if (!sharedInstance) {
        const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (!xdgMime.isEmpty())
            sharedInstance.reset(new MQInternetConfig(xdgMime));
    }
    return sharedInstance.get();
}

int DisposeSharedICInstance()
{
    QMutexLocker lock(&instanceMutex);
    // Destroys the object, so pointers handed out earlier must not be used afterwards.
    sharedInstance.reset();
    return 0;
}

quint32 GetDefaultHelperSignature(const QByteArray &key)
{
    // "Helper" + bullet (0xA5 in Mac OS Roman) + scheme, after one length byte.
    static const QByteArray prefix = QByteArray("Helper") + char(0xA5);
    // The first byte must equal the number of bytes that follow it.
    if (key.isEmpty() || uchar(key.at(0)) != key.size() - 1)
        return 0;
    const QByteArray name = key.mid(1);
    if (!name.startsWith(prefix) || name.size() == prefix.size())
        return 0;
    const MQInternetConfig *config = SharedICInstance();
    if (!config)
        return 0;
    const QString scheme = QString::fromLatin1(name.mid(prefix.size()));
    return MQInternetConfig::signatureForApplication(config->defaultApplicationForScheme(scheme));
}

quint32 GetDefaultWebBrowserSignature()
{
    // The length 11 is 6 for "Helper", 1 for the bullet and 4 for "http"; another scheme needs its
    // own length.
    static const QByteArray key = QByteArray(1, char(11)) + QByteArray("Helper") + char(0xA5) + QByteArray("http");
    return GetDefaultHelperSignature(key);
}
