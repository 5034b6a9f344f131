#pragma once

#include "kit/archive/Archivable.h"
#include "kit/plist/PropertyList.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>

namespace kit {

// Writes an object graph as a keyed archive: a binary property list with
// "$archiver" "NSKeyedArchiver", "$version" 100000, "$top" (the root keys)
// and "$objects" (every object once, "$null" first; references between
// them are UIDs).
//
// Values: objects of our classes (ArchivableRef in a QVariant) encode under
// their class name with the keys their encodeWithCoder writes; each object
// is written once, however often it is referred to, so shared objects and
// cycles come back as one object. A list, map or data met again (copies of
// one value, as an unarchiver gives for one archived object) is written once
// too and referred to, so an archive read and written again keeps its size. Plain values take the layout that archiver
// family gives them: QString as a string, numbers and bools as themselves,
// QByteArray as data, QDateTime as NSDate ("NS.time"), QUrl as NSURL
// ("NS.base"/"NS.relative"), QVariantList/QStringList as NSArray
// ("NS.objects"), QVariantMap as NSDictionary ("NS.keys"/"NS.objects"), and
// an invalid QVariant as nil.
//
// Encoding outside encodeWithCoder writes the top-level keys. The calls
// without a key write positional values "$0", "$1", ... in order.
class KeyedArchiver
{
public:
    KeyedArchiver();
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver &) = delete;
    KeyedArchiver &operator=(const KeyedArchiver &) = delete;

    // The archive of `root` under the top-level key "root", or an empty
    // array (and the reason) when something in it cannot be archived.
    static QByteArray archivedDataWithRootObject(const QVariant &root, QString *error = nullptr);

    void encodeObject(const QVariant &object, const QString &key);
    void encodeBool(bool value, const QString &key);
    void encodeInt32(qint32 value, const QString &key);
    void encodeInt64(qint64 value, const QString &key);
    void encodeFloat(float value, const QString &key);
    void encodeDouble(double value, const QString &key);
    void encodeBytes(const QByteArray &bytes, const QString &key);

    // Positional values, under "$0", "$1", ... of the object being encoded.
    void encodeObject(const QVariant &object);
    void encodeBool(bool value);
    void encodeInt32(qint32 value);
    void encodeInt64(qint64 value);
    void encodeFloat(float value);
    void encodeDouble(double value);
    void encodeBytes(const QByteArray &bytes);

    // Archive objects of class `className` under `codedName` instead.
    void setClassName(const QString &codedName, const QString &forClassName);

    // The archive of everything encoded so far at the top level; empty when
    // an error occurred.
    QByteArray finishEncoding(PropertyList::Format format = PropertyList::Format::Binary);

    bool hasError() const;
    QString error() const;   // the first error, or empty

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace kit
