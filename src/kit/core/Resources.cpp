#include "kit/core/Resources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initPageforagerResources()
{
    Q_INIT_RESOURCE(pageforager);
}

namespace kit {

void ensureResources()
{
    static std::once_flag once;
    std::call_once(once, initPageforagerResources);
}

} // namespace kit
