/*
 * Copies a value by a round trip through keyed-archive bytes and turns a reported error or a
 * standard exception into an invalid QVariant.
 */
#include "util/MarlquistDeepCopy.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"

#include <exception>

namespace MarlquistDeepCopy {

QVariant deepCopy(const QVariant &object)
{
    try {
        QString error;
        const QByteArray data = kit::KeyedArchiver::archivedDataWithRootObject(object, &error);
        if (data.isEmpty() || !error.isEmpty())
            return {};
        QVariant copy = kit::KeyedUnarchiver::unarchiveObjectWithData(data, &error);
        // Tested even when a value came back, so a copy read with errors is dropped.
        if (!error.isEmpty())
            return {};
        return copy;
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace MarlquistDeepCopy
