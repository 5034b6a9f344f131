/*
 * Keeps a map of typed values in memory and moves it between a property-list file and its callers.
 * A load fills the map or leaves it empty with a reason; getters and setters then work on the map
 * alone, and synchronize() is the step that puts changes on disk. One mutex per store guards the
 * path, the map and the load state together, while a second one guards creation of the
 * process-wide store. The static readings at the end turn a stored value into a number or boolean
 * without touching a store.
 */
#include "kit/defaults/UserDefaults.h"

#include "kit/plist/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <cstdlib>
#include <limits>

#include <stdlib.h>
#include <unistd.h>

namespace kit {

class UserDefaults::Private
{
public:
    // Guards all the fields below; mutable so that const getters can lock it.
    mutable QMutex mutex;
    QString path;
    QVariantMap values;
    QString loadError;
    bool moveAsideBeforeWrite = false;   // the file on disk could not be read

    // Takes no lock itself: the caller holds the mutex, or is the constructor, where no other
    // thread can see the object yet. State is cleared first, so a failed load leaves an empty
    // store and not the values of the previous file.
    void load()
    {
        values.clear();
        loadError.clear();
        moveAsideBeforeWrite = false;
        QFile file(path);
        if (!file.exists())
            return;
        if (!file.open(QIODevice::ReadOnly)) {
            // Writing now would replace every key the file holds.
            loadError = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
            qWarning("user defaults: %s; starting empty", qPrintable(loadError));
            moveAsideBeforeWrite = true;
            return;
        }
        const QByteArray bytes = file.readAll();
        // A missing or zero-length file counts as an empty store, not an error, so the next write
        // may simply replace it.
        if (bytes.isEmpty())
            return;
        QString error;
        const QVariant root = PropertyList::read(bytes, &error);
        // Both a parse failure (invalid root) and a readable list whose root is, say, an array end
        // here, since neither can fill the map.
        if (root.typeId() != QMetaType::QVariantMap) {
            loadError = root.isValid() ? QStringLiteral("%1 holds no dictionary").arg(path)
                                       : QStringLiteral("cannot read %1: %2").arg(path, error);
            qWarning("user defaults: %s; starting empty", qPrintable(loadError));
            moveAsideBeforeWrite = true;
            return;
        }
        values = root.toMap();
    }
};

UserDefaults::UserDefaults(const QString &filePath)
    : d(std::make_unique<Private>())
{
    d->path = filePath;
    d->load();
}

// Defined here because unique_ptr needs the complete Private to delete it.
UserDefaults::~UserDefaults() = default;

namespace {
// A test process keeps its defaults in a folder made for it alone. The process
// id is not enough to name it: test processes in other pid namespaces sharing
// the temporary folder (containers, sandboxes) have the same ids, and an
// earlier process with this id may have left its folder behind. The folder
// goes when the process that made it ends (not when a forked child does).
const QString &testDefaultsFolder()
{
    static const QString folder = [] {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/pageforager-test-defaults-XXXXXX"));
        // Fills in the X characters of pattern in place and creates the folder in the same step,
        // so two processes cannot end up with the same one.
        if (!::mkdtemp(pattern.data())) {
            qFatal("user defaults: cannot make a folder for the test defaults in %s",
                   qPrintable(QDir::tempPath()));
        }
        // Both are static so that the handler, which cannot capture, can reach them. They are
        // built before atexit() is called, so they outlive the handler; folder itself is finished
        // later and is already destroyed when the handler runs.
        static const pid_t maker = ::getpid();
        static const QString made = QFile::decodeName(pattern);
        std::atexit([] {
            if (::getpid() == maker)
                QDir(made).removeRecursively();
        });
        return made;
    }();
    return folder;
}
} // namespace

QString UserDefaults::defaultFilePath()
{
    // Test runs (PF_TESTING is set by the test driver) never touch the user's
    // own defaults.
    if (qEnvironmentVariableIsSet("PF_TESTING"))
        return testDefaultsFolder() + QStringLiteral("/Pageforager.plist");
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Pageforager/Pageforager.plist");
}

namespace {
QMutex &standardMutex()
{
    // A function-local static is built on first use, so the lock also works for calls made while
    // other globals are still being initialised.
    static QMutex mutex;
    return mutex;
}
UserDefaults *&standardInstance()
{
    static UserDefaults *instance = nullptr;   // lives as long as the process
    return instance;
}
} // namespace

UserDefaults &UserDefaults::standardUserDefaults()
{
    QMutexLocker locker(&standardMutex());
    UserDefaults *&instance = standardInstance();
    if (!instance) {
        instance = new UserDefaults(defaultFilePath());
    }
    return *instance;
}

void UserDefaults::setStandardUserDefaultsPath(const QString &filePath)
{
    // Changes the existing object in place, so references handed out earlier stay valid and see
    // the new file's values. Unsaved changes are dropped. The creation lock is already released
    // here, so the two locks are not held together.
    UserDefaults &defaults = standardUserDefaults();
    QMutexLocker locker(&defaults.d->mutex);
    defaults.d->path = filePath.isEmpty() ? defaultFilePath() : filePath;
    defaults.d->load();
}

QString UserDefaults::filePath() const
{
    QMutexLocker locker(&d->mutex);
    return d->path;
}

QString UserDefaults::loadError() const
{
    QMutexLocker locker(&d->mutex);
    return d->loadError;
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker locker(&d->mutex);
    return d->values.contains(key);
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    QMutexLocker locker(&d->mutex);
    return d->values.value(key);
}

QString UserDefaults::stringForKey(const QString &key) const
{
    // The type is tested before converting, because toString() would turn a stored number 5 into
    // "5".
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    // A QStringList passed to setObject() stays one in memory, so both list types are accepted.
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return value.toList();
    return {};
}

QDateTime UserDefaults::dateForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
}

bool UserDefaults::boolForKey(const QString &key) const
{
    return boolValueOf(objectForKey(key));
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    QMutexLocker locker(&d->mutex);
    return d->values;
}

void UserDefaults::setObject(const QVariant &value, const QString &key)
{
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    // Single-precision numbers are kept as reals of the same value.
    QVariant stored = value;
    if (value.typeId() == QMetaType::Float)
        stored = QVariant(double(value.toFloat()));
    // A value the file cannot hold (an invalid date, a URL) is refused here:
    // kept, it would make every later write of the store fail.
    QString why;
    // A trial encoding, done before locking so other threads are not held up; its bytes are thrown
    // away. On refusal an earlier value under the key stays.
    if (PropertyList::write(QVariantList{stored}, PropertyList::Format::Xml, &why).isEmpty()) {
        qWarning("user defaults: not storing %s: %s", qPrintable(key), qPrintable(why));
        return;
    }
    QMutexLocker locker(&d->mutex);
    d->values.insert(key, stored);
}

void UserDefaults::removeObjectForKey(const QString &key)
{
    QMutexLocker locker(&d->mutex);
    d->values.remove(key);
}

// Holds the lock throughout, so the bytes written match one state of the map. Encoding comes
// first: if it fails, nothing on disk has been touched.
bool UserDefaults::synchronize(QString *error)
{
    QMutexLocker locker(&d->mutex);
    auto fail = [&](const QString &why) {
        qWarning("user defaults: %s", qPrintable(why));
        if (error)
            *error = why;
        return false;
    };
    QString writeError;
    const QByteArray bytes = PropertyList::write(d->values, PropertyList::Format::Xml, &writeError);
    if (bytes.isEmpty())
        return fail(QStringLiteral("cannot encode the defaults: %1").arg(writeError));
    if (!QDir().mkpath(QFileInfo(d->path).absolutePath()))
        return fail(QStringLiteral("cannot make the folder of %1").arg(d->path));
    if (d->moveAsideBeforeWrite) {
        // Keep the unreadable file for the user instead of writing over it;
        // when it cannot be moved, leave it alone and write nothing.
        const QString aside = d->path + QStringLiteral(".bad");
        // exists() follows links and is false for a dangling one, hence the second test.
        if (QFileInfo::exists(d->path) || QFileInfo(d->path).isSymLink()) {
            // QFile::rename() does not overwrite, so an older ".bad" file has to go first; one
            // such copy is kept at most.
            QFile::remove(aside);
            if (!QFile::rename(d->path, aside))
                return fail(QStringLiteral("cannot move the unreadable %1 aside; it is left as it was").arg(d->path));
            qWarning("user defaults: kept the unreadable file as %s", qPrintable(aside));
        }
        d->moveAsideBeforeWrite = false;
    }
    QSaveFile file(d->path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1: %2").arg(d->path, file.errorString()));
    // The bytes sit in a temporary file until commit() renames it over the target. On a short
    // write or failed commit the temporary file is discarded.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(d->path, file.errorString()));
    return true;
}

void UserDefaults::reload()
{
    QMutexLocker locker(&d->mutex);
    d->load();
}

namespace {

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v' || c.isSpace();
}

// Converting a double outside the target's range is undefined in C++, so NaN and both ends are
// dealt with before the cast. The bound is 2^63, the first double too large for qint64.
qint64 saturatedToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(value);   // truncates towards zero
}

// The leading integer of a string: white space, an optional sign, digits.
qint64 leadingInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // One more than the largest 32-bit value, so that "-2147483648" keeps its full size; the
    // positive case is cut back by one at the end.
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        // Capping after each digit keeps the product far from 64-bit overflow. "99999999999"
        // reaches 9999999999 at its tenth digit, is cut to 2147483648, is cut again at the
        // eleventh and comes out as 2147483647.
        value = std::min<qint64>(value * 10 + (text[i].unicode() - u'0'), limit);
        ++i;
    }
    if (negative)
        return -value;
    return std::min<qint64>(value, std::numeric_limits<qint32>::max());
}

// The leading decimal number of a string, 0 when there is none.
double leadingDouble(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    const qsizetype start = i;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - from;
    };
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    // Digits on both sides of the point are counted together, so "5." and ".5" are numbers while
    // "." and "-" give 0.
    qsizetype mantissa = digits();
    if (i < text.size() && text[i] == u'.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return 0.0;
    // The end moves past the exponent when that has digits: "2e3pt" gives 2000, but "2em" stops
    // before the e and gives 2.
    qsizetype end = i;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (digits() > 0)
            end = i;
    }
    bool ok = false;
    const double value = text.sliced(start, end - start).toString().toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace

std::optional<qint64> UserDefaults::integerValueOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
        return value.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // Unsigned values above the signed maximum are clamped, as a plain cast would make them
        // negative.
        return qint64(std::min<qulonglong>(value.toULongLong(), std::numeric_limits<qint64>::max()));
    case QMetaType::Double:
    case QMetaType::Float:
        return saturatedToInt64(value.toDouble());
    case QMetaType::QString:
        return leadingInteger(value.toString());
    default:
        return std::nullopt;
    }
}

std::optional<double> UserDefaults::doubleValueOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return leadingDouble(value.toString());
    default:
        return std::nullopt;
    }
}

bool UserDefaults::boolValueOf(const QVariant &value)
{
    // Strings are judged by their characters, not their numeric value: "+007" is true, while "0.5"
    // is false because a point follows the zeros, though doubleValueOf() reads it as 0.5.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        qsizetype i = 0;
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (i == text.size())
            return false;
        const QChar first = text[i];
        if (first == u'Y' || first == u'y' || first == u'T' || first == u't')
            return true;
        if (first == u'+' || first == u'-')
            ++i;
        while (i < text.size() && text[i] == u'0')
            ++i;
        return i < text.size() && text[i] >= u'1' && text[i] <= u'9';
    }
    // Compared as a double, so a stored 0.3 is true even though its integer reading is 0.
    if (const auto number = doubleValueOf(value))
        return *number != 0.0;
    return false;
}

} // namespace kit
