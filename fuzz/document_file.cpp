// Fuzzes the document file: any bytes read as a document, windowless, and
// built as the window set-up would build it. Whatever the bytes, the
// application's loading state ends. A document that opens must save, and
// what it saved must open again with the same entries (names, addresses and
// order), and saving it again must write the same bytes.

#include "document/PFApplicationServices.h"
#include "document/PFDocument.h"
#include "document/PFEntry.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

#define check(condition) checkAt((condition), #condition)

void checkAt(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "document_file: %s\n", what);
        std::abort();
    }
}

struct Services : PFApplicationServices {
    bool loading = false;
    PFDocument *currentDocument() const override { return nullptr; }
    PFDocument *emptyDocument() override { return nullptr; }
    QList<PFDocument *> documents() const override { return {}; }
    void setIsLoadingDocument(bool value) override { loading = value; }
    bool isLoadingDocument() const override { return loading; }
};

Services *services = nullptr;

struct Opened {
    std::unique_ptr<PFDocument> document;
    bool built = false;
};

Opened open(const QByteArray &bytes)
{
    Opened opened;
    opened.document = std::make_unique<PFDocument>();
    opened.built = opened.document->loadDataRepresentation(bytes, PFDocument::nativeType())
                   && opened.document->useLoadedDocument();
    check(!services->loading);
    return opened;
}

QStringList entryTexts(const PFDocument &document)
{
    QStringList texts;
    for (const auto &entry : document.pfEntries())
        texts.append(entry->name() + QLatin1Char('\n') + entry->address());
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end of the process: the application's exit routines use
    // shared objects that static destructors would have gone before.
    static QApplication *app = new QApplication(*argc, *argv);
    (void)app;
    static Services shared;
    services = &shared;
    PFApplicationServices::setShared(services);
    // Nobody to answer: alerts take their default, delayed calls are
    // dropped, no panel shows.
    PFDocument::setAlertPresenter([](PFDocument *, const PFDocument::Alert &) { return 0; });
    PFDocument::setDelayScheduler([](PFDocument *, int, const char *, PFDocument::DelayedCall) {});
    PFDocument::setShowsProgressPanel(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 512 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Opened first = open(bytes);
    if (!first.built)
        return 0;

    QString error;
    const QByteArray saved = first.document->dataRepresentationOfType(PFDocument::nativeType(), &error);
    check(!saved.isEmpty());
    Opened second = open(saved);
    check(second.built);
    check(entryTexts(*second.document) == entryTexts(*first.document));
    // Saving changes nothing: a second save of the same document writes the
    // same bytes (shared blocks are named by their objects, so only within
    // one document).
    const QByteArray again = first.document->dataRepresentationOfType(PFDocument::nativeType(), &error);
    check(again == saved);
    return 0;
}
