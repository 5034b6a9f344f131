#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QVariant>

#include <vector>

namespace kit {

// A binary property list ("bplist00") read in place: the whole file is
// checked once as BinaryPropertyListReader checks it, then its objects are
// reached by their numbers and only what is asked for is decoded. For a
// reader that walks a large file once and keeps little of it (a keyed
// archive's decoder) this saves building, and then freeing, the whole
// tree of values.
//
// References are object numbers. Every accessor is safe on any number: an
// object number out of range reads as an object of no kind.
class BinaryPropertyListView
{
public:
    enum class Kind : uchar { None, Bool, Integer, Real, Date, Data, String, UID, Array, Dictionary };

    // Checks `data` within `maxDepth` levels; isValid() and error() say how
    // that went.
    BinaryPropertyListView(const QByteArray &data, int maxDepth);

    bool isValid() const { return m_valid; }
    QString error() const { return m_error; }
    quint64 top() const { return m_top; }

    // A dictionary whose only key "CF$UID" holds an integer of 0 or more is
    // a UID, as the reader gives it.
    Kind kind(quint64 ref) const;
    // The UID's value (0 unless kind() is UID).
    quint64 uid(quint64 ref) const;
    // Elements of an array, key-value pairs of a dictionary; 0 otherwise.
    quint64 count(quint64 ref) const;
    // Element i of an array, key or value i of a dictionary.
    quint64 element(quint64 ref, quint64 i) const;
    quint64 keyAt(quint64 ref, quint64 i) const;
    quint64 valueAt(quint64 ref, quint64 i) const;
    // The value under `key` of a dictionary.
    bool find(quint64 ref, QLatin1StringView key, quint64 *value) const;
    bool find(quint64 ref, const QString &key, quint64 *value) const;
    // A leaf's value as BinaryPropertyListReader gives it (strings as
    // QString, integers as qint64 or quint64, reals as double, dates as
    // QDateTime, data as QByteArray, UIDs as PropertyListUID); invalid for
    // arrays and dictionaries.
    QVariant value(quint64 ref) const;

private:
    struct Object {
        int kind = -2;          // the marker's high nibble, -1 for none, -2 not read yet
        int low = 0;
        qint64 payload = 0;
        quint64 count = 0;
        qint64 refsStart = 0;
    };
    const Object &object(quint64 ref) const;
    Object parse(quint64 ref) const;
    quint64 refAt(qint64 position) const;
    bool keyEquals(quint64 ref, QLatin1StringView key) const;
    bool keyEquals(quint64 ref, const QString &key) const;

    QByteArray m_data;
    const uchar *m_bytes = nullptr;
    qint64 m_size = 0;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_top = 0;
    qint64 m_offsetTable = 0;
    // Each object's marker read once, when first reached.
    mutable std::vector<Object> m_objects;
    bool m_valid = false;
    QString m_error;
};

} // namespace kit
