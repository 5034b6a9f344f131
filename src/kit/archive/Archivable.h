#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace kit {

class KeyedArchiver;
class KeyedUnarchiver;

// The base of every class of ours that goes into keyed archives. An object
// writes its fields under its own keys in encodeWithCoder and reads them
// back in decodeWithCoder; the unarchiver makes the empty object through the
// factory registered for its class name (KeyedUnarchiver::registerClass).
class Archivable
{
public:
    virtual ~Archivable();

    // The "$classname" the object is archived under.
    virtual QString archiveClassName() const = 0;
    // The "$classes" list: the class name and its ancestors, most derived
    // first. By default {archiveClassName(), "NSObject"}.
    virtual QStringList archiveClassHierarchy() const;

    virtual void encodeWithCoder(KeyedArchiver &coder) const = 0;
    // Answers false when the object cannot be decoded; it then reads as nil.
    virtual bool decodeWithCoder(KeyedUnarchiver &coder) = 0;

    // What the unarchiver hands out for this object once it is decoded:
    // `self` (the default) or a replacement, so that a stand-in class can
    // decode into an object of another kind.
    virtual QVariant objectAfterDecoding(const QVariant &self);
};

using ArchivableRef = std::shared_ptr<Archivable>;

} // namespace kit

Q_DECLARE_METATYPE(kit::ArchivableRef)

namespace kit {

// The object a QVariant carries, or null when it carries none.
inline ArchivableRef archivableFromVariant(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<ArchivableRef>())
        return nullptr;
    return value.value<ArchivableRef>();
}

inline QVariant variantFromArchivable(ArchivableRef object)
{
    return object ? QVariant::fromValue(std::move(object)) : QVariant();
}

} // namespace kit
