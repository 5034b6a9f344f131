#pragma once

#include "kit/archive/Archivable.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace kit {

// Reads keyed archives (see KeyedArchiver). Objects of our classes decode
// only when their class name is registered; an unknown class, a bad
// reference or a failed decodeWithCoder makes that one object nil and
// records an error, the rest of the archive still decodes. Plain values come
// back as the QVariant types KeyedArchiver takes; NSSet and NSOrderedSet
// read as QVariantList, NSMutable* as their immutable forms, dictionary keys
// that are not strings as their text. Every object decodes once: a second
// reference gives the same object, and an object may refer to itself.
//
// Absent keys read as nil, 0 and false; unknown keys are ignored; a value of
// the wrong type reads as absent and records an error. Hostile files cannot
// crash or exhaust the reader: references are range-checked, containers that
// contain themselves are refused, and nesting beyond kMaxNestingDepth fails.
class KeyedUnarchiver
{
public:
    using Factory = std::function<ArchivableRef()>;

    static constexpr int kMaxNestingDepth = 256;

    // What went wrong, beside the message.
    enum class Error {
        None,
        NotAnArchive,            // not a property list, or not of a keyed archive's layout
        NoRootObject,
        NotAReference,           // a reference that is not a UID
        MissingObject,           // a reference past the end of "$objects"
        NoClass,                 // an object without "$class"
        MissingClassDescription, // "$class" names no class description
        NoClassName,             // a class description without "$classname"
        UnknownKind,             // an entry of "$objects" no object is stored as
        UnknownClass,            // a class nobody registered
        CannotMakeObject,        // the class's factory made nothing
        ObjectRefused,           // the object's decodeWithCoder answered false
        ReportedByObject,        // a decodeWithCoder called failWithError
        Malformed,               // a plain value's object lacks what its class needs
        ContainsItself,          // a collection that holds itself
        NestedTooDeep,
        KeyNotAString,           // a dictionary key that is not a string or number
        WrongValueType,          // a keyed value of another type than asked for
        ValueOutOfRange,
        ClassNotAllowed,         // a registered class left out of setAllowedClasses
    };

    explicit KeyedUnarchiver(const QByteArray &data);
    ~KeyedUnarchiver();
    KeyedUnarchiver(const KeyedUnarchiver &) = delete;
    KeyedUnarchiver &operator=(const KeyedUnarchiver &) = delete;

    // The object under the top-level key "root"; invalid when there is none
    // or the data is not a keyed archive. `error` gets the first error met,
    // also when only part of the graph was lost.
    static QVariant unarchiveObjectWithData(const QByteArray &data, QString *error = nullptr);
    // The same, with the error's code and the index in "$objects" of the
    // object being decoded when it occurred (-1 at the top level).
    static QVariant unarchiveObjectWithData(const QByteArray &data, QString *error, Error *code, qint64 *objectIndex);

    // Registers the factory that makes an empty object of class `className`
    // for decoding. Registrations are for the whole process.
    static void registerClass(const QString &className, Factory factory);
    static bool isClassRegistered(const QString &className);

    // Decode objects archived as `className` with the class registered as
    // `substitute`, for this unarchiver.
    void setClassName(const QString &substitute, const QString &forClassName);

    // Decode only objects of these registered classes (after substitution),
    // for this unarchiver; any other object reads as nil with
    // Error::ClassNotAllowed. Plain values (strings, numbers, data, dates,
    // arrays, dictionaries) always decode. For data any program may have
    // written, such as the clipboard's. No list: every registered class.
    void setAllowedClasses(const QStringList &classNames);

    // False when the data is not a keyed archive at all.
    bool isValid() const;

    bool containsValueForKey(const QString &key) const;
    QVariant decodeObjectForKey(const QString &key);
    bool decodeBoolForKey(const QString &key);
    qint32 decodeInt32ForKey(const QString &key);
    qint64 decodeInt64ForKey(const QString &key);
    float decodeFloatForKey(const QString &key);
    double decodeDoubleForKey(const QString &key);
    QByteArray decodeBytesForKey(const QString &key);

    // Positional values "$0", "$1", ... of the object being decoded, in order.
    QVariant decodeObject();
    bool decodeBool();
    qint32 decodeInt32();
    qint64 decodeInt64();
    float decodeFloat();
    double decodeDouble();
    QByteArray decodeBytes();

    // The object for `key` when it is of class T, else null.
    template <class T>
    std::shared_ptr<T> decodeObjectOfClass(const QString &key)
    {
        return std::dynamic_pointer_cast<T>(archivableFromVariant(decodeObjectForKey(key)));
    }

    // Records a failure found by a decodeWithCoder (the first one is kept).
    void failWithError(const QString &message);
    bool hasError() const;
    QString error() const;          // the first error's message
    Error errorCode() const;        // the first error's code
    qint64 errorObjectIndex() const; // where the first error occurred, or -1

private:
    QVariant decodeRoot();

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace kit
