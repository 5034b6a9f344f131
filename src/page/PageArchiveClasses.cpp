/*
 * Runs the archive registrations behind one once_flag: callers that arrive together wait until the
 * first has finished, so the classes are registered when any of them returns.
 */
#include "page/PageArchiveClasses.h"

#include "page/capture/MQHTMLObject.h"
#include "page/table/MQHorizRuleCell.h"
#include "page/table/MQImageDataCell.h"
#include "util/PFCalendarDate.h"

#include <mutex>

void registerPageArchiveClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        PFCalendarDate::registerArchiveClass();
        MQHTMLObject::registerArchiveClasses();
        MQImageDataCell::registerArchiveClass();
        MQHorizRuleCell::registerArchiveClass();
    });
}
