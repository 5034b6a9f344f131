// Fuzzes unarchiving a page record as a document holds it: the shared-data
// block first, then the keyed archive of a captured page (or of the HTTP
// objects, frames and archived responses inside one), then what the program
// asks of a decoded page. The input is a 4-byte big-endian length, that many
// bytes of block, then the archive; an input whose length word does not fit
// is an archive alone.

#include "page/capture/MQHTMLFrameSet.h"
#include "page/capture/MQHTMLObject.h"
#include "page/capture/MQHTTPObject.h"
#include "page/capture/NSHTTPURLResponseDecodeProxy.h"
#include "page/capture/PFArchivableURLResponse.h"
#include "page/PageArchiveClasses.h"
#include "page/capture/PFSharedDataController.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_page_record";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const bool registered = [] {
        registerPageArchiveClasses();
        return true;
    }();
    (void)registered;

    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray block;
    QByteArray archive = input;
    if (input.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(input.constData());
        if (quint64(length) <= quint64(input.size() - 4)) {
            block = input.mid(4, length);
            archive = input.mid(4 + length);
        }
    }
    PFSharedDataController::setUnarchiveSharedDataControllerFromData(block);
    auto store = PFSharedDataController::unarchiveSharedDataController();

    kit::KeyedUnarchiver unarchiver(archive);
    NSHTTPURLResponseDecodeProxy::useForUnarchiver(unarchiver);
    const QVariant root = unarchiver.decodeObjectForKey(QStringLiteral("root"));
    kit::ArchivableRef object = kit::archivableFromVariant(root);

    if (auto page = std::dynamic_pointer_cast<MQHTMLObject>(object)) {
        page->resourceDictionary();
        page->isLoaded();
        page->isHTML();
        page->cfEncoding();
        page->title();
        page->visibleText();
        page->linkHREFs();
        page->media();
        page->mediaURLsWhichLackData();
        page->frameURLStrings();
        page->baseURL();
        page->referencedURLStringsExcludingHyperLinks();
        page->description();
        if (page->isFrameSet()) {
            page->frameSet()->allFramesHTMLLoaded();
            page->frameSet()->description();
        }
        auto copy = page->copy();
        copy->hasExactSameDataAs(*page);
    } else if (auto http = std::dynamic_pointer_cast<MQHTTPObject>(object)) {
        http->isHTML();
        http->isMedia();
        http->imageFilename();
        http->header(QStringLiteral("Content-Type"));
        http->description();
    } else if (auto response = std::dynamic_pointer_cast<PFArchivableURLResponse>(object)) {
        response->cachedURLResponse();
    }
    // Writing what was read must work too.
    if (object)
        kit::KeyedArchiver::archivedDataWithRootObject(root);
    store->garbageCollection();
    return 0;
}
