#include "util/PFUserIdentity.h"

#include <pwd.h>
#include <unistd.h>

QString PFUserFullName()
{
    const passwd *entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_gecos)
        return {};
    // «Ann Example,Room 1,555-0100,,»: the name is the first field.
    return QString::fromLocal8Bit(entry->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
}

QString PFUserEmailAddress()
{
    return qEnvironmentVariable("EMAIL").trimmed();
}
