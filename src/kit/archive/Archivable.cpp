/*
 * Gives archived objects their defaults: a two-name class list, and decoding to themselves.
 */
#include "kit/archive/Archivable.h"

namespace kit {

Archivable::~Archivable() = default;

QStringList Archivable::archiveClassHierarchy() const
{
    return {archiveClassName(), QStringLiteral("NSObject")};
}

QVariant Archivable::objectAfterDecoding(const QVariant &self)
{
    return self;
}

} // namespace kit
