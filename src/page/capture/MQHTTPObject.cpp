/*
 * Holds one HTTP resource, with its URL, bytes, header fields, error and load status, and answers
 * questions about it, such as whether it is HTML or an image and what file name suits it.
 * setStatus drives a load: it starts the clock that age() reads and calls the one registered
 * callback when the new status meets its mask. header() merges META http-equiv tags into the HTTP
 * fields and so depends on isHTML(), which reads the raw fields itself. The bytes are shared and
 * constant, so copies are cheap and an archive stores a reference to them.
 */
#include "page/capture/MQHTTPObject.h"

#include "page/capture/MQPageHelpers.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/url/Url.h"
#include "util/MQUtility.h"

#include <QDateTime>

#include <cstring>

namespace {

// These strings are part of the archive format: changing one makes the values in existing archives
// unreadable.
const QString kKeyURL = QStringLiteral("MQHTTPObjectURL");
const QString kKeyDataPtr = QStringLiteral("dataPtr");
const QString kKeyHeaders = QStringLiteral("headers");
const QString kKeyError = QStringLiteral("MQHTTPObjectError");
const QString kKeyStatus = QStringLiteral("MQHTTPObjectStatus");
// Bytes stored inline in the archive. decodeWithCoder still reads this key, while encodeWithCoder
// writes a reference under "dataPtr" instead.
const QString kKeyData = QStringLiteral("MQHTTPObjectData");

// Seconds between 1970-01-01 and 2001-01-01, the epoch of the absolute-time clock.
constexpr double kAbsoluteTimeEpoch = 978307200.0;

// Whether the tag starting at `tag` (up to its '>', or the end) holds
// "http-equiv" in any case: a META without it has no such attribute, and
// most pages' META tags (charset, viewport, description) are passed over
// without reading their attributes.
bool tagMentionsHTTPEquiv(const QByteArray &bytes, qsizetype tag)
{
    qsizetype end = bytes.indexOf('>', tag + 1);
    if (end < 0)
        end = bytes.size();
    const char *const begin = bytes.constData() + tag;
    const char *const stop = bytes.constData() + end;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // Jumps from one '-' to the next rather than testing each position. "http-equiv" has ten
    // characters, four before the hyphen and five after, hence the limits of 10, 6 and 4, which
    // keep the indexing from p[-4] to p[5] inside the tag.
    for (const char *p = begin; stop - p >= 10; ++p) {
        p = static_cast<const char *>(std::memchr(p, '-', size_t(stop - p)));
        if (!p || stop - p < 6)
            return false;
        if (p - begin >= 4 && lower(p[-4]) == 'h' && lower(p[-3]) == 't' && lower(p[-2]) == 't'
            && lower(p[-1]) == 'p' && lower(p[1]) == 'e' && lower(p[2]) == 'q' && lower(p[3]) == 'u'
            && lower(p[4]) == 'i' && lower(p[5]) == 'v')
            return true;
    }
    return false;
}

} // namespace

// Based on the system clock, so a clock change during a load shifts the ages computed from it.
double MQHTTPObject::absoluteTimeNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kAbsoluteTimeEpoch;
}

MQHTTPObject::MQHTTPObject() = default;

// Text that does not parse as a URL leaves the object without one; callers can tell by hasURL().
MQHTTPObject::MQHTTPObject(const QString &urlString)
{
    if (const auto url = kit::urlFromString(urlString))
        setURL(*url);
}

MQHTTPObject::~MQHTTPObject()
{
    detach();
}

// Keeps the URL and its string form in step, so the URL should be changed through here. An empty
// URL gives a null string.
void MQHTTPObject::setURL(const QUrl &url)
{
    mURL = url;
    mURLString = url.isEmpty() ? QString() : kit::absoluteString(url);
}

void MQHTTPObject::setData(Bytes data)
{
    mData = std::move(data);
}

// The copy shares the bytes and takes the error and status, but neither the header fields nor the
// callback. For a status that includes loading, its load clock starts afresh.
std::shared_ptr<MQHTTPObject> MQHTTPObject::copy() const
{
    auto result = std::make_shared<MQHTTPObject>(mURLString);
    result->mData = mData;
    result->mError = mError;
    result->setStatus(mCurrentStatus);
    return result;
}

// Takes the header fields and the known HTML answer along, but not the error. The status is
// assigned directly, so no callback runs and the load clock is untouched.
void MQHTTPObject::copyDataFrom(const MQHTTPObject &other)
{
    mData = other.mData;
    setURL(other.mURL);
    mHeaderFields = other.mHeaderFields;
    mCurrentStatus = other.mCurrentStatus;
    mIsHTML.store(other.mIsHTML.load());
}

void MQHTTPObject::resetLoadTime()
{
    mLoadTimeBegan = absoluteTimeNow();
}

void MQHTTPObject::setStatus(qint32 status)
{
    // Only the step into loading restarts the clock. A later status that still has the loading
    // bit, as when more bytes arrive, leaves it running.
    if (!(mCurrentStatus & MQHTTPStatusLoading) && (status & MQHTTPStatusLoading))
        resetLoadTime();
    mCurrentStatus = status;
    if (mNotifyObject && mNotifyMethod && (status & mNotifyMask)) {
        // The callback may register again, or its owner may let go of this
        // object: it runs on a copy, with this object kept alive until the
        // registration is cleared (once loading has ended).
        const std::shared_ptr<MQHTTPObject> keepAlive = weak_from_this().lock();
        // Called through a copy because a registration or detach() inside the callback replaces
        // mNotifyMethod, which would destroy the function while it runs.
        const NotifyMethod method = mNotifyMethod;
        method(*this);
        // Asked after the callback, which may have set a new status. A registration made in the
        // callback therefore lasts only if the object is pending at this point.
        if (!isPending())
            detach();
    }
}

QString MQHTTPObject::statusString() const
{
    QString text;
    // Waiting, to load and to cancel are compared as whole values, whereas the states below are
    // bits that can be set together, so several words may follow one another.
    switch (mCurrentStatus) {
    case MQHTTPStatusWaiting: text += QStringLiteral("Waiting "); break;
    case MQHTTPStatusToLoad: text += QStringLiteral("To Load "); break;
    case MQHTTPStatusToCancel: text += QStringLiteral("To Cancel "); break;
    default: break;
    }
    if (mCurrentStatus & MQHTTPStatusBytes)
        text += QStringLiteral("%1 Bytes ").arg(mData ? mData->size() : 0);
    if (mCurrentStatus & MQHTTPStatusLoading)
        text += QStringLiteral("Loading ");
    if (mCurrentStatus & MQHTTPStatusLoaded)
        text += QStringLiteral("<Loaded> ");
    if (mCurrentStatus & MQHTTPStatusError)
        text += QStringLiteral("<Error> ");
    if (mCurrentStatus & MQHTTPStatusCancelled)
        text += QStringLiteral("<Cancelled> ");
    return text;
}

// There is one registration at a time, and a new one replaces the old. A missing object, method or
// mask clears it. The object pointer is only tested for null here, not followed.
void MQHTTPObject::setNotifyMethod(NotifyMethod method, const void *object, qint32 mask)
{
    if (!object || mask == 0 || !method) {
        detach();
        return;
    }
    mNotifyMethod = std::move(method);
    mNotifyObject = object;
    mNotifyMask = mask;
}

void MQHTTPObject::detach()
{
    mNotifyMethod = nullptr;
    mNotifyObject = nullptr;
    mNotifyMask = 0;
}

float MQHTTPObject::age() const
{
    if (!(mCurrentStatus & MQHTTPStatusLoading))
        return 0.0f;
    return float(absoluteTimeNow() - mLoadTimeBegan);
}

// Returns the HTTP header field, combined with the page's own META http-equiv of that name when
// the content is HTML. Each call scans the data again until a match is found.
QString MQHTTPObject::header(const QString &name) const
{
    const auto found = mHeaderFields.constFind(name);
    const QString h = found == mHeaderFields.constEnd() ? QString() : found.value().toString();
    if (isHTML() != EIsHTML::Yes || !mData)
        return h;

    // The first META http-equiv of that name wins over the HTTP header.
    const QByteArray &bytes = *mData;
    QString candidate;
    int offset = 0;
    while (candidate.isNull() && offset < bytes.size()) {
        const int tag = MQUtility::searchData(bytes, QStringLiteral("<meta"), offset);
        if (tag < 0)
            break;
        const QString equiv = tagMentionsHTTPEquiv(bytes, tag)
                                  ? MQUtility::tagAttribute(QStringLiteral("HTTP-EQUIV"), bytes, tag, true)
                                  : QString();
        // A matching META without CONTENT leaves the candidate null, so the search goes on to the
        // next tag.
        if (!equiv.isNull() && equiv.compare(name, Qt::CaseInsensitive) == 0)
            candidate = MQUtility::tagAttribute(QStringLiteral("CONTENT"), bytes, tag, true);
        offset = tag + 1;
    }
    if (candidate.isNull())
        return h;
    // With the header "text/html" and the META "text/html; charset=utf-8" the META already
    // contains the header and is returned alone. If it does not begin with the header's text, both
    // are joined by "; ", header first.
    if (h.isNull() || candidate.startsWith(h))
        return candidate;
    return QStringLiteral("%1; %2").arg(h, candidate);
}

// A definite answer is kept. Until there is one the result stays Unknown and is worked out again
// on the next call, when more data may have come.
EIsHTML MQHTTPObject::isHTML() const
{
    const EIsHTML known = mIsHTML.load();
    if (known != EIsHTML::Unknown)
        return known;
    // Read straight from the fields: header() calls isHTML(), so using it here would recurse
    // without end.
    const QString type = mHeaderFields.value(QStringLiteral("Content-Type")).toString();
    if (type.contains(QLatin1String("text/html"), Qt::CaseInsensitive)) {
        mIsHTML.store(EIsHTML::Yes);
    } else if (mData && ((mCurrentStatus & MQHTTPStatusLoaded) || mData->size() > 16000)) {
        mIsHTML.store(MQUtility::isHTMLData(*mData));
    }
    return mIsHTML.load();
}

QString MQHTTPObject::basicRealm() const
{
    const QString challenge = mHeaderFields.value(QStringLiteral("WWW-Authenticate")).toString();
    if (challenge.isEmpty())
        return QString();
    // Scheme and parameter are looked for as one name, as in Basic realm="Staff", so the realm of
    // a Digest challenge is not taken for it.
    return MQUtility::attributeNamed(QStringLiteral("Basic realm"), challenge, false);
}

// A Content-Type settles the matter whenever there is one: "logo.png" sent as text/html is no
// image. The file extension counts only when there is no type.
bool MQHTTPObject::isImage() const
{
    const QString type = header(QStringLiteral("Content-Type"));
    if (!type.isNull())
        return type.startsWith(QLatin1String("image/"));
    const QString extension = MQPageHelpers::pathExtension(relativeFilename()).toLower();
    static const QStringList images{QStringLiteral("gif"), QStringLiteral("jpeg"), QStringLiteral("jpg"),
                                    QStringLiteral("png"), QStringLiteral("tif"), QStringLiteral("tiff")};
    return !extension.isEmpty() && images.contains(extension);
}

bool MQHTTPObject::isMedia() const
{
    return isImage() || MQUtility::isQuickTimeSupportedPath(mURLString, header(QStringLiteral("Content-Type")));
}

QString MQHTTPObject::relativeFilename() const
{
    return MQPageHelpers::lastPathComponent(mURLString);
}

// Builds a file name whose extension follows the Content-Type and not the URL: "logo.php" sent as
// image/png gives "logo.png". The result is null for a type other than an image.
QString MQHTTPObject::imageFilename() const
{
    const QString type = header(QStringLiteral("Content-Type"));
    if (type.isNull() || !type.startsWith(QLatin1String("image/")))
        return QString();
    // Skips the six characters of "image/". The tests below compare beginnings, so parameters
    // after a known subtype do no harm; an unlisted subtype becomes the extension as it stands.
    const QString sub = type.mid(6);
    QString extension;
    if (sub.startsWith(QLatin1String("gif")))
        extension = QStringLiteral(".gif");
    else if (sub.startsWith(QLatin1String("jpg")) || sub.startsWith(QLatin1String("jpeg")))
        extension = QStringLiteral(".jpg");
    else if (sub.startsWith(QLatin1String("png")) || sub.startsWith(QLatin1String("x-png")))
        extension = QStringLiteral(".png");
    else if (sub.startsWith(QLatin1String("tif")))
        extension = QStringLiteral(".tif");
    else if (sub.startsWith(QLatin1String("x-icon")))
        extension = QStringLiteral(".ico");
    else if (sub.startsWith(QLatin1String("bmp")))
        extension = QStringLiteral(".bmp");
    else
        extension = u'.' + sub;
    QString name = relativeFilename();
    if (name.isEmpty())
        name = QStringLiteral("untitled");
    const QString current = MQPageHelpers::pathExtension(name);
    // Only one to four characters are taken for a real extension and replaced. A longer ending is
    // treated as part of the name, so "photo.original" becomes "photo.original.png".
    if (current.size() >= 1 && current.size() <= 4)
        name = MQPageHelpers::deletingPathExtension(name);
    return name + extension;
}

QString MQHTTPObject::urlAsFilename() const
{
    if (mURLString.isEmpty())
        return MQPageHelpers::lastPathComponent(mURLString);
    const qsizetype colon = mURLString.indexOf(u':');
    QString rest = colon < 0 ? mURLString : mURLString.mid(colon + 3);
    rest.replace(u'/', u'-');
    if (!rest.isEmpty())
        return rest;
    return MQPageHelpers::lastPathComponent(mURLString);
}

QString MQHTTPObject::serverName() const
{
    QString text = mURLString;
    if (text.startsWith(QLatin1String("http://")))
        text = text.mid(7);
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 6)
        return QString();
    return text.left(slash);
}

QString MQHTTPObject::domainOfURL(const QString &urlString)
{
    if (!urlString.startsWith(QLatin1String("http")))
        return QString();
    return MQPageHelpers::registrableDomain(MQPageHelpers::hostOfURLString(urlString));
}

// Finds text in the raw bytes, ignoring the case of ASCII letters only, and returns its offset or
// -1. The text is compared as Latin-1, and a negative start counts as 0. If the text is longer
// than the data, last is negative and the loop does not run.
int MQHTTPObject::searchForString(const QString &string, int fromOffset) const
{
    if (!mData || string.isEmpty())
        return -1;
    const QByteArray needle = string.toLatin1();
    const QByteArray &bytes = *mData;
    const qsizetype last = bytes.size() - needle.size();
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
    for (qsizetype at = std::max(0, fromOffset); at <= last; ++at) {
        qsizetype i = 0;
        while (i < needle.size() && fold(bytes.at(at + i)) == fold(needle.at(i)))
            ++i;
        if (i == needle.size())
            return int(at);
    }
    return -1;
}

// Compares status, URL and bytes, but not header fields or the error.
bool MQHTTPObject::isEqualToHTTPObject(const MQHTTPObject &other) const
{
    if (this == &other)
        return true;
    if (mCurrentStatus != other.mCurrentStatus || mURL != other.mURL)
        return false;
    // The same shared block, or none on both sides, is equal without comparing contents. If just
    // one side has data the objects differ, even when that data is empty.
    if (mData == other.mData)
        return true;
    if (!mData || !other.mData)
        return false;
    return *mData == *other.mData;
}

QString MQHTTPObject::description() const
{
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside the URL is
    // not replaced.
    QString text = QStringLiteral("{<MQHTTPObject: %1> url='%2' ")
                       .arg(QString::asprintf("%p", static_cast<const void *>(this)), mURLString);
    text += statusString();
    if (mData)
        text += QStringLiteral("dataLength=%1").arg(mData->size());
    text += u'}';
    return text;
}

// Absent values are written as null. The callback, the load time and the HTML answer are not
// stored; empty data is left out and so comes back as no data.
void MQHTTPObject::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    coder.encodeObject(mURL.isEmpty() ? QVariant() : QVariant(mURL), kKeyURL);
    if (mData && !mData->isEmpty())
        coder.encodeObject(PFSharedDataController::referenceString(mData), kKeyDataPtr);
    const QVariantMap headers = MQPageHelpers::headerFieldsForArchive(mHeaderFields);
    coder.encodeObject(headers.isEmpty() ? QVariant() : QVariant(headers), kKeyHeaders);
    coder.encodeObject(mError.isNull() ? QVariant() : QVariant(mError), kKeyError);
    coder.encodeInt32(mCurrentStatus, kKeyStatus);
}

bool MQHTTPObject::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    // The URL may be stored as a URL or as a string. A string that does not parse clears the URL,
    // and a value of another type leaves it unchanged.
    const QVariant url = coder.decodeObjectForKey(kKeyURL);
    if (url.typeId() == QMetaType::QUrl)
        setURL(url.toUrl());
    else if (url.typeId() == QMetaType::QString)
        setURL(kit::urlFromString(url.toString()).value_or(QUrl()));
    auto store = PFSharedDataController::unarchiveSharedDataController();
    const QVariant reference = coder.decodeObjectForKey(kKeyDataPtr);
    if (store && reference.typeId() == QMetaType::QString)
        mData = store->dataForReference(reference.toString());
    // Falls back on inline bytes when the reference gave none. They are handed to the shared store
    // if there is one, and otherwise the object holds its own block.
    if (!mData && coder.containsValueForKey(kKeyData)) {
        const QVariant value = coder.decodeObjectForKey(kKeyData);
        const QByteArray inline_ = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
        if (!inline_.isEmpty())
            mData = store ? store->shareData(inline_) : std::make_shared<const QByteArray>(inline_);
    }
    mHeaderFields = coder.decodeObjectForKey(kKeyHeaders).toMap();
    const QVariant error = coder.decodeObjectForKey(kKeyError);
    mError = error.typeId() == QMetaType::QString ? error.toString() : QString();
    // Assigned directly, since setStatus() could run a callback and restart the load clock for a
    // load that is not happening.
    mCurrentStatus = coder.decodeInt32ForKey(kKeyStatus);
    detach();
    // The data and header fields may have changed, so an earlier answer no longer holds; the next
    // isHTML() call decides anew.
    mIsHTML.store(EIsHTML::Unknown);
    return true;
}

// Ties the archived class name to a factory that makes an empty object, which decodeWithCoder can
// then fill. The name has to stay the same for existing archives to be readable.
void MQHTTPObject::registerArchiveClass()
{
    kit::KeyedUnarchiver::registerClass(QStringLiteral("MQHTTPObject"),
                                        [] { return std::make_shared<MQHTTPObject>(); });
}
