/*
 * Keeps the one process-wide services pointer and finds an open document by comparing identity
 * text.
 */
#include "document/PFApplicationServices.h"

#include "document/PFDocument.h"

namespace {
// Must be reset before the installed object is destroyed, as main() does after exec() returns.
PFApplicationServices *sServices = nullptr;
}

PFDocument *PFApplicationServices::documentObjectFromPointerString(const QString &text) const
{
    if (text.isEmpty())
        return nullptr;
    for (PFDocument *document : documents()) {
        // Null list entries are skipped; the first match wins.
        if (document && document->pointerString() == text)
            return document;
    }
    return nullptr;
}

QString PFApplicationServices::pointerString(const void *object)
{
    return QString::asprintf("%p", object);
}

PFApplicationServices *PFApplicationServices::shared()
{
    return sServices;
}

void PFApplicationServices::setShared(PFApplicationServices *services)
{
    sServices = services;
}
