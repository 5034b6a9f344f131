#pragma once

// A deep copy of anything that goes into keyed archives.

#include <QVariant>

namespace MarlquistDeepCopy {

// `object` archived and unarchived again: nested lists, maps and objects of
// our classes come back as independent copies. An invalid QVariant when the
// object (or anything in it) cannot be archived or does not read back whole.
QVariant deepCopy(const QVariant &object);

} // namespace MarlquistDeepCopy
