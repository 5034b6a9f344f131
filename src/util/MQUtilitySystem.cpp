// The toolbox's answers about the machine, from this platform's own facts.

#include "util/MQUtility.h"

#include "util/PFLiveResources.h"

#include "kit/plist/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTcpSocket>
#include <QFileInfo>
#include <QTimeZone>

#include <atomic>

#ifndef PF_WEB_ENGINE_VERSION
// This fallback makes WebKitFrameworkVersion report the Qt version when the build defines no
// engine version.
#define PF_WEB_ENGINE_VERSION QT_VERSION_STR
#endif
#ifndef PF_HAVE_WEB_ENGINE
#define PF_HAVE_WEB_ENGINE 0
#endif

namespace {

constexpr quint32 kOwnSignature = 0x44697255; // 'DirU'

// Atomic, so the flag can be set and read from different threads without a lock.
std::atomic<bool> documentOpenFailed{false};

QMutex probeMutex;
QStringList probeHosts{QStringLiteral("www.debian.org:80"), QStringLiteral("www.kernel.org:80")};

// The platform's numeric form of a version text "major[.minor[.bugfix]]"
// followed by an optional stage (d, a, b, f or fc) and revision (0-255);
// 0 when the text does not read so.
quint32 numericVersion(QStringView text)
{
    qsizetype p = 0;
    // Reads up to maxDigits digits from p and fails if there are none. Minor and bugfix are
    // limited to one digit, as each has only four bits in the result. In "10.15" the 5 is
    // therefore taken for a stage letter, and the whole text gives 0.
    auto number = [&](int maxDigits, int *value) {
        const qsizetype start = p;
        int v = 0;
        while (p < text.size() && text.at(p).isDigit() && p - start < maxDigits)
            v = v * 10 + text.at(p++).digitValue();
        *value = v;
        return p > start;
    };
    int major = 0, minor = 0, bugfix = 0;
    if (!number(2, &major))
        return 0;
    if (p < text.size() && text.at(p) == u'.') {
        ++p;
        if (!number(1, &minor))
            return 0;
        if (p < text.size() && text.at(p) == u'.') {
            ++p;
            if (!number(1, &bugfix))
                return 0;
        }
    }
    // A text without a stage letter counts as a final release, the same as "f" with revision 0.
    quint32 stage = 0x80;
    int revision = 0;
    if (p < text.size()) {
        const QChar s = text.at(p++);
        if (s == u'd')
            stage = 0x20;
        else if (s == u'a')
            stage = 0x40;
        else if (s == u'b')
            stage = 0x60;
        else if (s == u'f') {
            stage = 0x80;
            if (p < text.size() && text.at(p) == u'c')
                ++p;
        } else
            return 0;
        // A stage letter needs a revision, so "1.0b" gives 0. The limit of 255 keeps the revision
        // within the lowest byte.
        if (!number(3, &revision) || revision > 255)
            return 0;
    }
    if (p != text.size())
        return 0;
    const quint32 majorBCD = quint32((major / 10) << 4 | (major % 10));
    // The fields run from most to least significant, so versions compare as plain integers.
    // "10.4.2b3" gives 0x10426003, the major number being stored as two decimal digits, one per
    // four bits.
    return majorBCD << 24 | quint32(minor) << 20 | quint32(bugfix) << 16 | stage << 8 | quint32(revision);
}

} // namespace

bool MQUtility::isPantherOrLater()
{
    return true;
}

bool MQUtility::isTigerOrLater()
{
    return true;
}

quint32 MQUtility::versionOfFileAtPath(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return 0;
    const QDir bundle(path);
    // The first of the two files that opens decides. Only a failure to open leads on to the
    // second; unusable contents end the search with 0.
    for (const char *name : {"Contents/Info.plist", "Info.plist"}) {
        QFile file(bundle.filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // An Info.plist is small; a huge file there is no bundle's.
        if (file.size() > 1024 * 1024)
            return 0;
        const QVariant info = kit::PropertyList::read(file.readAll());
        const QVariant version = info.toMap().value(QStringLiteral("CFBundleVersion"));
        if (version.metaType() != QMetaType::fromType<QString>())
            return 0;
        return numericVersion(version.toString().trimmed());
    }
    return 0;
}

bool MQUtility::acrobatWantsToDisplayPDFBadly()
{
    // Worked out once, on the first call, and kept for the life of the process, so a limit that
    // changes later in the live resources has no effect here.
    static const bool bad = [] {
        const QString plugin = QStringLiteral("Library/Internet Plug-Ins/AdobePDFViewer.plugin");
        // The newer of the system-wide and the per-user plug-in counts. If neither is found, the
        // version is 0, which IsBadAcrobatVersion does not count as bad.
        const quint32 version = qMax(versionOfFileAtPath(u'/' + plugin), versionOfFileAtPath(QDir::home().filePath(plugin)));
        return IsBadAcrobatVersion(version);
    }();
    return bad;
}

MQUtility::ProcessSerialNumber MQUtility::psnForApplicationWithSignature(quint32 signature)
{
    if (signature == kOwnSignature)
        return {0, quint32(QCoreApplication::applicationPid())};
    return {};
}

bool MQUtility::internetAvailable()
{
    // Working on a copy means probeMutex is not held during the waits below.
    const QStringList hosts = internetProbeHosts();
    // Two hosts at most are tried, each for up to 3000 ms, so a call can block its thread for
    // about six seconds before it answers false.
    for (qsizetype i = 0; i < hosts.size() && i < 2; ++i) {
        const QString &entry = hosts.at(i);
        QString host = entry;
        quint16 port = 80;
        const qsizetype colon = entry.lastIndexOf(u':');
        // A "]" after the last colon means that the colon belongs to a bracketed IPv6 address, as
        // in "[::1]", and not to a port. Such an entry, like one with an unusable port, is taken
        // whole as the host, with port 80.
        if (colon > 0 && entry.indexOf(u']', colon) < 0) {
            bool ok = false;
            const uint p = entry.mid(colon + 1).toUInt(&ok);
            if (ok && p > 0 && p < 65536) {
                port = quint16(p);
                host = entry.left(colon);
            }
        }
        QTcpSocket socket;
        socket.connectToHost(host, port);
        if (socket.waitForConnected(3000)) {
            socket.abort();
            return true;
        }
    }
    return false;
}

QStringList MQUtility::internetProbeHosts()
{
    QMutexLocker lock(&probeMutex);
    return probeHosts;
}

void MQUtility::setInternetProbeHosts(const QStringList &hosts)
{
    QMutexLocker lock(&probeMutex);
    probeHosts = hosts;
}

bool MQUtility::documentOpenFailure()
{
    return documentOpenFailed.load();
}

void MQUtility::setDocumentOpenFailure(bool failed)
{
    documentOpenFailed.store(failed);
}

bool UserSystemSupportsWebArchives()
{
    return PF_HAVE_WEB_ENGINE != 0;
}

QString WebKitFrameworkVersion()
{
    static const QString version = [] {
        const QString v = QStringLiteral(PF_WEB_ENGINE_VERSION);
        return v.isEmpty() ? QStringLiteral("0") : v;
    }();
    return version;
}

bool IsCrashableWebKit()
{
    // The crash lay in one engine's own HTML-to-styled-text conversion
    // before version 312.1; QtWebEngine is not that engine.
    return false;
}

quint32 GetBadAcrobatMaxVersion()
{
    const QVariant value = PFLiveResources::sharedInstance().resources().value(QStringLiteral("badAcrobatMaxVersion"));
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    // The live value is used only if it converts to a number that fits 32 bits; otherwise the
    // built-in limit below applies.
    if (value.isValid() && ok && number >= 0 && number <= 0xFFFFFFFFll)
        return quint32(number);
    return 0x7F008000u;
}

bool IsBadAcrobatVersion(quint32 version)
{
    // The lower bound lets 7.0 prereleases pass, as their stage byte is below 0x80, and catches
    // 7.0 final, 0x07008000. The upper limit itself still counts as bad.
    return version > 0x07007FFFu && version <= GetBadAcrobatMaxVersion();
}

std::optional<QDateTime> BuildDateFromText(QStringView text)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    qsizetype p = 0;
    auto skipSpaces = [&] {
        while (p < text.size() && text.at(p).isSpace())
            ++p;
    };
    // Leading spaces are skipped because __DATE__ pads a one-digit day, as in "Jan  5 2024". Nine
    // digits at most keep the value within an int.
    auto integer = [&](int *value) {
        skipSpaces();
        const qsizetype start = p;
        qint64 v = 0;
        while (p < text.size() && text.at(p).isDigit() && p - start < 9)
            v = v * 10 + text.at(p++).digitValue();
        *value = int(v);
        return p > start;
    };
    skipSpaces();
    const qsizetype start = p;
    while (p < text.size() && text.at(p).isLetter())
        ++p;
    const QStringView name = text.mid(start, p - start);
    int month = 0;
    for (int i = 0; i < 12; ++i) {
        // The match is exact and case-sensitive. An unknown name leaves month at 0, which is
        // refused below.
        if (name == QLatin1String(months[i]))
            month = i + 1;
    }
    int day = 0, year = 0;
    if (month == 0 || !integer(&day) || !integer(&year))
        return std::nullopt;
    const QDate date(year, month, day);
    // Catches days that the month does not have, such as Feb 30.
    if (!date.isValid())
        return std::nullopt;
    // Midnight in UTC makes the result independent of the machine's time zone.
    return QDateTime(date, QTime(0, 0), QTimeZone::utc());
}

std::optional<QDateTime> GetBuildDate()
{
    static QMutex mutex;
    static std::optional<QDateTime> held;
    QMutexLocker lock(&mutex);
    // Only a successful parse is kept; after a failure, the next call tries again.
    if (!held)
        held = BuildDateFromText(QStringLiteral(__DATE__));
    return held;
}
