#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace kit {

// The application's user defaults: a typed key-value store kept as an XML
// property list, so numbers, strings, dates, data, arrays and dictionaries come
// back with the types they were stored with.
//
// The standard store lives in the desktop's configuration folder
// (<GenericConfigLocation>/Pageforager/Pageforager.plist); tests point it
// elsewhere with setStandardUserDefaultsPath(). A file that cannot be read is
// moved aside (".bad" suffix) the first time the store is written, so a
// damaged file is never silently replaced, and the store starts empty.
//
// Writing (synchronize) replaces the file atomically: a reader sees either the
// old or the new file, never half of one. Every member may be called from any
// thread. Under the test driver (environment variable PF_TESTING) the
// standard store is a file of the test process in the temporary folder.
class UserDefaults
{
public:
    explicit UserDefaults(const QString &filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    // The process-wide store, read from disk on first use.
    static UserDefaults &standardUserDefaults();
    // Where the standard store is kept.
    static QString defaultFilePath();
    // Points the standard store at another file (tests) and re-reads it; an
    // empty path goes back to defaultFilePath().
    static void setStandardUserDefaultsPath(const QString &filePath);

    QString filePath() const;
    // Why the file could not be read when the store was loaded, else empty.
    QString loadError() const;

    bool contains(const QString &key) const;
    // The stored value, or an invalid QVariant when there is none.
    QVariant objectForKey(const QString &key) const;
    QString stringForKey(const QString &key) const;             // strings only; null otherwise
    QVariantMap dictionaryForKey(const QString &key) const;     // empty when absent or no dictionary
    QVariantList arrayForKey(const QString &key) const;         // empty when absent or no array
    QDateTime dateForKey(const QString &key) const;             // invalid when absent or no date
    // The store's own boolean reading of the stored value (see boolValueOf);
    // false when there is none.
    bool boolForKey(const QString &key) const;
    QVariantMap dictionaryRepresentation() const;

    // Stores a property-list value (an invalid QVariant removes the key).
    // Values are kept in memory until synchronize().
    void setObject(const QVariant &value, const QString &key);
    void removeObjectForKey(const QString &key);

    // Writes the store to its file at once. Answers false, with a reason,
    // when the file could not be written; the old file then stays as it was.
    bool synchronize(QString *error = nullptr);

    // Re-reads the file, dropping unsaved changes.
    void reload();

    // Numeric and boolean readings of stored values, shared by the typed
    // getters of the layers above.
    //
    // integerValueOf: integers as they are, reals truncated towards zero
    // (saturating), booleans as 1/0, strings by their leading integer (white
    // space, optional sign, digits; 0 when there are none; saturating at the
    // 32-bit range). Dates, data, arrays, dictionaries and invalid values have
    // no integer value: nullopt.
    static std::optional<qint64> integerValueOf(const QVariant &value);
    // doubleValueOf: numbers as they are, strings by their leading decimal
    // number (optional fraction and exponent; 0 when there is none); nullopt
    // for values without a numeric value.
    static std::optional<double> doubleValueOf(const QVariant &value);
    // boolValueOf: numbers are true when non-zero; a string is true when,
    // after leading white space, it starts with Y, y, T or t, or with an
    // optional sign, any zeros and then a digit 1 to 9 ("YES", "true", "1",
    // "007"); everything else is false.
    static bool boolValueOf(const QVariant &value);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace kit
