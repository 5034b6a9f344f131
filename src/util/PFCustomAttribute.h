#pragma once

// A type-and-value pair: a string naming the attribute's type and any value.

#include <QString>
#include <QVariant>

#include <memory>

class PFCustomAttribute
{
public:
    static std::shared_ptr<PFCustomAttribute> makePFCustomAttributeOfType(const QString &type, const QVariant &value);

    PFCustomAttribute(const QString &type, const QVariant &value);
    ~PFCustomAttribute(); // logs "attribute has been deleted"
    PFCustomAttribute(const PFCustomAttribute &) = delete;
    PFCustomAttribute &operator=(const PFCustomAttribute &) = delete;

    const QString &type() const { return type_m; }
    const QVariant &attributeValue() const { return attributeValue_m; }

    // A debugging text: the object, then its type and its value.
    QString description() const;

private:
    QString type_m;
    QVariant attributeValue_m;
};
