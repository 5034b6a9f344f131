#pragma once

// What documents ask of the application: the current and the empty
// document, the flag that a document is being read, and the open documents
// by their "%p" identity strings. The application delegate implements it;
// tests install a fake. Documents reach it through shared(), which is null
// when nobody installed one (then every question has its neutral answer).

#include <QList>
#include <QString>

class PFDocument;

class PFApplicationServices
{
public:
    virtual ~PFApplicationServices() = default;

    // The document whose window was last the active one, or null.
    virtual PFDocument *currentDocument() const = 0;
    // An open empty document, made (untitled) when there is none.
    virtual PFDocument *emptyDocument() = 0;
    // The open documents, oldest first.
    virtual QList<PFDocument *> documents() const = 0;

    // The application's flag that a document is being read.
    virtual void setIsLoadingDocument(bool loading) = 0;
    virtual bool isLoadingDocument() const = 0;

    // The open document whose identity string (pointerString) is `text`, or
    // null. The string is compared with those of the open documents, never
    // turned back into a pointer: a stale or forged string finds nothing.
    virtual PFDocument *documentObjectFromPointerString(const QString &text) const;

    // The "%p" identity text of an object, as kept in pasteboards and
    // lookups that live in memory only.
    static QString pointerString(const void *object);

    // The installed services, or null.
    static PFApplicationServices *shared();
    // Installs (or, with null, removes) the services; not owned.
    static void setShared(PFApplicationServices *services);
};
