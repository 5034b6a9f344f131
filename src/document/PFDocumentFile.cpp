// The document file: a keyed archive of one root dictionary
//
//   "version" 5, "minorVersion" 0
//   "printInfo"     the print settings (PFPrintInfo's dictionary)
//   "documentState" the window's state (documentState())
//   "documentDict"  "sharedData"        the byte blocks, each once
//                   "browserState"      the browser's history (when any)
//                   "serializedEntries" one keyed archive per entry
//
// read in two stages: the archive is decoded when the file is read, the
// document built from it once its window exists (useLoadedDocument).
//
// A file is outside data. Only registered classes decode (the unarchiver
// refuses the others), counts and texts are bounded, every value is checked
// for its type before use, and an entry that cannot be read is left out,
// announced, and makes the next Save ask first. Writing goes through a
// QSaveFile: a save that fails for any reason leaves the old file as it was.

#include "document/PFDocument.h"

#include "document/PFApplicationServices.h"
#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocumentWindow.h"
#include "document/PFEntry.h"
#include "document/PFPrintInfo.h"
#include "document/PFThumbnailStrip.h"
#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/strings/LocalizedStrings.h"
#include "layout/interfaces/LayoutInterfaces.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFRootTable.h"
#include "page/capture/MQHTMLFrame.h"
#include "page/capture/MQHTMLFrameSet.h"
#include "page/capture/MQHTMLObject.h"
#include "page/capture/MQHTTPObject.h"
#include "page/capture/NSHTTPURLResponseDecodeProxy.h"
#include "page/capture/PFSharedDataController.h"
#include "util/MQUtility.h"
#include "util/MarlquistSplitExtensions.h"
#include "util/MarlquistTableExtensions.h"
#include "util/PFPreferences.h"
#include "util/PFProgressController.h"
#include "util/PFScrollView.h"

#include <QAbstractButton>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace {

// These keys serve both writing and reading. Changing a text here would cut existing files off
// from that part of their contents, because a missing key just reads as an empty value.
const QString kVersion = QStringLiteral("version");
const QString kMinorVersion = QStringLiteral("minorVersion");
const QString kPrintInfo = QStringLiteral("printInfo");
const QString kDocumentState = QStringLiteral("documentState");
const QString kDocumentDict = QStringLiteral("documentDict");
const QString kSharedData = QStringLiteral("sharedData");
const QString kBrowserState = QStringLiteral("browserState");
const QString kSerializedEntries = QStringLiteral("serializedEntries");

// Bounds on what a file may ask of us.
constexpr qint64 kMaxFileBytes = qint64(4) << 30;
// Entries past this number are not decoded but counted as skipped.
constexpr int kMaxEntries = 200000;
// The limit is in UTF-16 units, as QString counts them, and holds for state texts and for the keys
// of property maps.
constexpr int kMaxStateText = 4096;
// Serves as the budget for boundedPlainValue, where a list or map counts as well as its items, and
// as the largest number of selected rows restored.
constexpr int kMaxStateItems = 10000;
constexpr int kMaxPropertyDepth = 16;

// A non-empty reason makes writeToFile give up after the bytes are written but before the commit,
// so the failure takes the same way out as a real one.
QString &injectedWriteFailure()
{
    static QString reason;
    return reason;
}

bool sShowsProgressPanel = true;

// The shared progress panel, or none when programs without a user asked for
// none (then there is no bar either).
struct Progress {
    static PFProgressController *panel()
    {
        return sShowsProgressPanel ? PFProgressController::sharedInstance() : nullptr;
    }
    void invoke(const QString &title, const QString &message, QWidget *window)
    {
        if (PFProgressController *p = panel())
            p->invokeWithTaskTitle(title, message, window);
    }
    void setMessage(const QString &message)
    {
        if (PFProgressController *p = panel())
            p->setMessage(message);
    }
    // Null when there is no panel; setRange and advance accept that and do nothing.
    QProgressBar *indicator() { return panel() ? panel()->indicator() : nullptr; }
    void end()
    {
        if (PFProgressController *p = panel())
            p->endProgress();
    }
};

Progress &progress()
{
    static Progress shared;
    return shared;
}

// The bar's steps, where there is a bar.
void setRange(QProgressBar *bar, int minimum, int maximum)
{
    if (bar)
        bar->setRange(minimum, maximum);
}

void advance(QProgressBar *bar, int by)
{
    if (!bar)
        return;
    // QProgressBar ignores values beyond its maximum, so the sum is capped: at 24 of 25, a step of
    // 2 goes to 25 instead of being dropped. The repaint draws the bar at once, because the loops
    // calling this do not return to the event loop between steps.
    bar->setValue(std::min(bar->maximum(), bar->value() + by));
    bar->repaint();
}

// Empty until setSavePanel fills it. From then on askForSavePath calls it in place of the file
// dialog.
PFDocument::SavePanel &savePanel()
{
    static PFDocument::SavePanel panel;
    return panel;
}

// Empty until setAlertPresenter fills it. runAlert then shows no box and takes the presenter's
// return value as the index of the chosen button.
PFDocument::AlertPresenter &alertPresenter()
{
    static PFDocument::AlertPresenter presenter;
    return presenter;
}

QString loc(const char *key)
{
    return kit::localizedString(QString::fromLatin1(key));
}

// A value read from a file as an int: numbers only, within int range.
int intValue(const QVariant &value, int fallback = 0)
{
    // A string such as "5" would convert, hence the separate type test. The range is tested before
    // the cast, because casting a double that does not fit into an int is undefined: 3e9 gives the
    // fallback, while 2.9 gives 2.
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || value.typeId() == QMetaType::QString || !std::isfinite(number) || number < -2147483648.0
        || number > 2147483647.0)
        return fallback;
    return int(number);
}

QString boundedString(const QVariant &value)
{
    // A text that is too long gives an empty string and not a shortened one, so callers see the
    // whole text or nothing.
    if (value.typeId() != QMetaType::QString)
        return {};
    const QString text = value.toString();
    return text.size() <= kMaxStateText ? text : QString();
}

// A plain property-list value (strings, numbers, bools, dates, data, and
// lists and maps of them) copied within bounds; null for anything else. The
// document properties are kept this way, whatever a file holds.
QVariant boundedPlainValue(const QVariant &value, int depth, int *budget)
{
    // The budget is shared by the whole recursion and drops by one for each value looked at,
    // containers included. Depths 0 to 16 are accepted and 17 is refused. Once the budget is used
    // up the remaining values are left out, but what was copied until then is still returned.
    if (depth > kMaxPropertyDepth || --*budget < 0)
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        // Strings inside properties may have up to 1 << 20, or 1,048,576, characters, far more
        // than the limit boundedString sets.
        return value.toString().size() <= 1 << 20 ? value : QVariant();
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QDateTime:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QVariant &item : value.toList()) {
            const QVariant copy = boundedPlainValue(item, depth + 1, budget);
            // A refused item is left out and the ones behind it move up, so positions in the copy
            // can differ from those in the source.
            if (copy.isValid())
                list.append(copy);
        }
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.begin(); it != source.end(); ++it) {
            const QVariant copy = boundedPlainValue(it.value(), depth + 1, budget);
            // The pair is dropped when its value is refused, and also when its key is too long.
            if (copy.isValid() && it.key().size() <= kMaxStateText)
                map.insert(it.key(), copy);
        }
        return map;
    }
    default:
        return {};
    }
}

// Page records name their bytes by the store's blocks; bytes a page got from
// anywhere else (a fetch, a file) would be named but not written, and lost
// at the next opening. Every block of the page, its frames included, goes
// into the store; where the store holds the same bytes already the page
// takes the store's block.
void sharePageBytes(MQHTMLObject &page, PFSharedDataController &store, int depth)
{
    if (depth > MQHTMLObject::kMaxFrameDepth)
        return;
    // Maps each block met on this page to the store's block for it, so bytes that serve both as
    // the page's data and as a resource go to the store once. A frame's page starts with a map of
    // its own.
    QHash<const QByteArray *, PFSharedDataController::Bytes> replaced;
    auto shared = [&](const PFSharedDataController::Bytes &bytes) {
        if (!bytes)
            return bytes;
        auto found = replaced.constFind(bytes.get());
        if (found != replaced.constEnd())
            return found.value();
        PFSharedDataController::Bytes own = store.shareData(bytes);
        replaced.insert(bytes.get(), own);
        return own;
    };
    if (const auto &http = page.HTTPObject(); http && http->data()) {
        auto own = shared(http->data());
        // The page is written to only if the store answered with a different block.
        if (own != http->data())
            http->setData(own);
    }
    if (!page.isFrameSet()) {
        // This is a local copy, so new blocks reach the page only through
        // setChildDataFromResources. That call is made once, after the loop, and gets the page's
        // present headers and redirections passed back in so that they are kept.
        MQHTMLObject::ResourceDictionary resources = page.resourceDictionary();
        bool changed = false;
        for (auto it = resources.begin(); it != resources.end(); ++it) {
            auto own = shared(it.value());
            if (own != it.value()) {
                it.value() = own;
                changed = true;
            }
        }
        if (changed)
            page.setChildDataFromResources(resources, page.headerDictionary().value_or(QVariantMap()),
                                           page.redirections().toMap());
    } else if (const auto &frameSet = page.frameSet()) {
        for (const kit::ArchivableRef &item : frameSet->frames()) {
            // Items of another class and frames without a page are passed over. The comparison
            // with page stops a frame that holds its own parent page; longer cycles end at
            // kMaxFrameDepth.
            if (auto frame = std::dynamic_pointer_cast<MQHTMLFrame>(item)) {
                if (auto framePage = frame->HTMLObject(); framePage && framePage.get() != &page)
                    sharePageBytes(*framePage, store, depth + 1);
            }
        }
    }
}

QWidget *windowWidget(PFDocumentWindow *window)
{
    return window;
}

} // namespace

// ---------------------------------------------------------------------------
// Alerts

void PFDocument::setAlertPresenter(AlertPresenter presenter)
{
    alertPresenter() = std::move(presenter);
}

// Returns the position of the chosen button in alert.buttons, or -1 if the box reports none.
// Callers with a choice take 0 as the first, affirmative answer and treat -1 as a refusal. An
// alert without button names gets a single OK button.
int PFDocument::runAlert(const Alert &alert)
{
    if (alertPresenter())
        return alertPresenter()(this, alert);
    QWidget *window = windowWidget(theWindow());
    QMessageBox box(alert.critical ? QMessageBox::Critical : QMessageBox::Warning, alert.title, alert.message,
                    QMessageBox::NoButton, alert.sheet ? window : nullptr);
    box.setWindowModality(alert.sheet && window ? Qt::WindowModal : Qt::ApplicationModal);
    QList<QAbstractButton *> buttons;
    const QStringList names = alert.buttons.isEmpty() ? QStringList{loc("OK button")} : alert.buttons;
    for (int i = 0; i < names.size(); ++i) {
        // The role follows from the position: the first button accepts, the last of several
        // rejects, and those between are destructive. Three names thus give accept, destructive,
        // reject. The rejecting button is also the one that Escape presses.
        QPushButton *button = box.addButton(names.at(i), i == 0 ? QMessageBox::AcceptRole
                                                                : (i == names.size() - 1 && names.size() > 1
                                                                       ? QMessageBox::RejectRole
                                                                       : QMessageBox::DestructiveRole));
        buttons.append(button);
        if (i == 0)
            box.setDefaultButton(button);
    }
    // Blocks until there is an answer, for a window-modal box too, so callers can act on the
    // result in the next line.
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

// ---------------------------------------------------------------------------
// Saving

void PFDocument::setSavePanel(SavePanel panel)
{
    savePanel() = std::move(panel);
}

void PFDocument::setShowsProgressPanel(bool shows)
{
    sShowsProgressPanel = shows;
}

void PFDocument::setInjectedWriteFailure(const QString &reason)
{
    injectedWriteFailure() = reason;
}

// An empty result means that no path was chosen. A document without a file yet suggests its
// display name with the native extension, and an installed panel gets the same suggestion as the
// dialog.
QString PFDocument::askForSavePath()
{
    QString suggested = mFileName;
    if (suggested.isEmpty())
        suggested = displayName() + QLatin1Char('.') + nativeExtension();
    if (savePanel())
        return savePanel()(this, suggested);
    QFileDialog dialog(windowWidget(theWindow()), loc("SaveDocument"), suggested,
                       loc("PageforagerDocumentFilter") + QStringLiteral(" (*.") + nativeExtension() + u')');
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(nativeExtension());
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// Each of the save methods calls this before anything else, so a refusal comes before a path is
// asked for. Without a browser the number of captures is 0 and no question is asked.
bool PFDocument::shouldSaveDespiteActivity()
{
    const int n = mBrowser ? mBrowser->numberOfPagesCurrentlyBeingCaptured() : 0;
    if (n <= 0)
        return true;
    Alert alert;
    alert.title = loc("SaveDuringCaptureTitle");
    alert.message = n == 1 ? loc("SaveDuringCaptureSingleMessage")
                           : loc("SaveDuringCaptureMultipleMessage").replace(QStringLiteral("%d"), QString::number(n));
    alert.buttons = {loc("SaveDuringCaptureAffirmative"), loc("SaveDuringCaptureNegative")};
    alert.critical = true;
    alert.sheet = false;
    return runAlert(alert) == 0;
}

bool PFDocument::saveDocument()
{
    if (!shouldSaveDespiteActivity())
        return false;
    QString path = mFileName;
    if (mSkippedEntriesAtOpening && !path.isEmpty()) {
        // Saving over the file would lose the entries that could not be read.
        Alert alert;
        alert.title = loc("SkippedEntriesSaveTitle");
        alert.message = loc("SkippedEntriesSaveMessage").replace(QStringLiteral("%d"), QString::number(mSkippedEntryCount));
        alert.buttons = {loc("SkippedEntriesSaveAs"), loc("SkippedEntriesSaveAnyway"), loc("Cancel")};
        alert.critical = true;
        // Answer 0 empties the path, which leads to the save panel below. Answer 1 keeps the path
        // and writes over the file. Cancel, or a box closed without an answer, ends the save.
        switch (runAlert(alert)) {
        case 0:
            path.clear();
            break;
        case 1:
            break;
        default:
            return false;
        }
    }
    if (path.isEmpty())
        path = askForSavePath();
    if (path.isEmpty())
        return false;
    return saveToPath(path, true);
}

bool PFDocument::saveDocumentAs()
{
    if (!shouldSaveDespiteActivity())
        return false;
    const QString path = askForSavePath();
    return !path.isEmpty() && saveToPath(path, true);
}

// Writes a copy: since the path is not adopted, the document keeps its file name, its type and its
// unsaved changes.
bool PFDocument::saveDocumentTo()
{
    if (!shouldSaveDespiteActivity())
        return false;
    const QString path = askForSavePath();
    return !path.isEmpty() && saveToPath(path, false);
}

bool PFDocument::saveToPath(const QString &path, bool adoptPath)
{
    // Taken before the writing starts, so that a change made during it shows as a different number
    // afterwards.
    const quint64 generation = mChangeGeneration;
    QString error;
    if (!writeToFile(path, nativeType(), &error)) {
        Alert alert;
        alert.title = loc("SaveFailedTitle");
        alert.message = loc("SaveFailedMessage").replace(QStringLiteral("%@"), QFileInfo(path).fileName())
                        + QStringLiteral("\n\n") + error;
        alert.critical = true;
        runAlert(alert);
        return false;
    }
    // A file saved under an adopted path holds just the entries that were read, so the question
    // about skipped entries need not come up again. A copy written elsewhere leaves that question
    // open for the document's own file.
    if (adoptPath) {
        setFileName(path);
        setFileType(nativeType());
        mSkippedEntriesAtOpening = false;
        mSkippedEntryCount = 0;
        // What changed while the file was written (nothing can, but a
        // change made meanwhile must not be lost from sight) keeps it edited.
        if (generation == mChangeGeneration)
            clearChangeCount();
    }
    return true;
}

// Builds the complete data before the target is opened, so an entry that cannot be archived fails
// the save without touching any file. The bytes then go into QSaveFile's temporary file, which
// takes the target's place at the commit. error may be null and is left unchanged on success.
bool PFDocument::writeToFile(const QString &path, const QString &type, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (path.isEmpty())
        return fail(loc("SaveFailedNoPath"));

    progress().invoke(loc("SaveDocument"),
                      PFPreferences::advancedFeaturesEnabled() ? loc("SaveSetupDebug") : loc("SaveSetup"),
                      windowWidget(theWindow()));
    // A range of 0 to 0 makes the bar a busy indicator until dataRepresentationOfType knows the
    // number of steps.
    setRange(progress().indicator(), 0, 0);
    // Ends the panel on every way out from here on, failures included. It stands after invoke, so
    // the earlier return for an empty path, where no panel was opened, does not end one.
    struct EndProgress {
        ~EndProgress() { progress().end(); }
    } endProgress;

    QString reason;
    const QByteArray data = dataRepresentationOfType(type, &reason);
    if (data.isEmpty())
        return fail(reason);

    QSaveFile file(path);
    // A folder we cannot write into fails here; the old file stays.
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(data) != data.size()) {
        // The message is read before cancelling, because cancelWriting puts an error of its own in
        // its place.
        const QString message = file.errorString();
        file.cancelWriting();
        return fail(message);
    }
    if (!injectedWriteFailure().isEmpty()) {
        file.cancelWriting();
        return fail(injectedWriteFailure());
    }
    // Only this step replaces the old file. Until it succeeds, the new bytes exist just in the
    // temporary file.
    if (!file.commit())
        return fail(file.errorString());
    emit didWriteFile(path);
    return true;
}

// Empty data means failure, with the reason in error if the caller passed one. The steps depend on
// their order: the pages' bytes go into the store, the store is collected, then the browser's
// state and the entries are archived, and the store itself comes last.
QByteArray PFDocument::dataRepresentationOfType(const QString &type, QString *error)
{
    if (type != nativeType()) {
        if (error)
            *error = loc("SaveFailedWrongType");
        return {};
    }
    PFEntry::registerArchiveClasses();

    QVariantMap root;
    root.insert(kVersion, documentWriteVersion());
    root.insert(kMinorVersion, minorDocumentWriteVersion());
    root.insert(kPrintInfo, mPrintInfo->dictionary());
    root.insert(kDocumentState, documentState());

    QVariantMap documentDict;
    // Has to run before the collection, so that the store holds the blocks the pages really use
    // when unused ones are looked for.
    for (const PFEntryRef &entry : std::as_const(mEntries)) {
        if (entry->HTMLObject())
            sharePageBytes(*entry->HTMLObject(), *mSharedDataController, 0);
    }
    mSharedDataController->garbageCollection();
    // Blocks are referred to by numbers in the order the archives meet them,
    // not by their addresses, so that the same document saves to the same
    // bytes; the store is written last, in that order.
    const PFSharedDataController::ReferenceNumbering numbering;

    progress().setMessage(mFileName.isEmpty() ? loc("SaveDocument")
                                             : loc("SavingName").replace(QStringLiteral("%@"),
                                                                        QFileInfo(mFileName).completeBaseName()));
    QProgressBar *bar = progress().indicator();
    // Two steps for each entry and those the browser announces for its own state: 10 entries and 5
    // browser steps make 25. The minimum of 1 matters for an empty document, since 0 to 0 would
    // show a busy bar.
    setRange(bar, 0, std::max(1, int(2 * mEntries.size()) + (mBrowser ? mBrowser->archiveIndicatorIncrements() : 0)));

    // An empty state is not written, and at opening the missing key means that setBrowserState is
    // not called.
    if (mBrowser) {
        const QVariantMap state = mBrowser->browserStateUsingIndicator(bar);
        if (!state.isEmpty())
            documentDict.insert(kBrowserState, state);
    }

    QVariantList serialized;
    serialized.reserve(mEntries.size());
    for (qsizetype i = 0; i < mEntries.size(); ++i) {
        advance(bar, 2);
        QString reason;
        const QByteArray data = kit::KeyedArchiver::archivedDataWithRootObject(
            kit::variantFromArchivable(mEntries.at(i)), &reason);
        // In the message the number, counted from 1, is put in before the name, so a "%d" that is
        // part of an entry's name stays as it is.
        if (data.isEmpty()) {
            // Leaving the entry out would lose it without a word: the save
            // fails instead, and the old file stays.
            if (error) {
                *error = loc("SaveFailedEntry")
                             .replace(QStringLiteral("%d"), QString::number(i + 1))
                             .replace(QStringLiteral("%@"), mEntries.at(i)->name())
                         + QStringLiteral(" (") + reason + u')';
            }
            return {};
        }
        serialized.append(data);
    }
    documentDict.insert(kSerializedEntries, serialized);
    documentDict.insert(kSharedData, mSharedDataController->archivedSharedData());
    root.insert(kDocumentDict, documentDict);

    QString reason;
    const QByteArray data = kit::KeyedArchiver::archivedDataWithRootObject(root, &reason);
    // A failure of the outer archive is reported like that of a single entry, by empty data and a
    // reason.
    if (data.isEmpty() && error)
        *error = reason;
    return data;
}

// ---------------------------------------------------------------------------
// Reading, stage 1

bool PFDocument::readFromFile(const QString &path, const QString &type)
{
    if (type != nativeType()) {
        // Another kind of file opens as an untitled document showing it.
        if (path.isEmpty())
            return false;
        // Only the location and the type are noted here; buildWithoutArchive passes them to the
        // browser in the second stage. The file name is not set, so a save cannot take this file
        // for the document's own.
        mNonPageforagerDocumentURL = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        mNonPageforagerDocumentType = type;
        return mNonPageforagerDocumentURL.isValid();
    }
    QFile file(path);
    // The size is tested before readAll, so a file beyond the limit is not pulled into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) {
        qWarning("Cannot read the document file %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    const QByteArray data = file.readAll();
    if (!loadDataRepresentation(data, type))
        return false;
    // Name and type are taken over only after the decoding has worked, so a failed read leaves the
    // document's own values as they were.
    setFileName(path);
    setFileType(type);
    emit didReadFile(path);
    return true;
}

// Decodes the root dictionary and keeps it in _documentToLoad. On success the loading state and
// the progress panel stay on until the second stage calls endLoading; a failed decoding calls it
// here. Empty data and a foreign type are refused before either is switched on.
bool PFDocument::loadDataRepresentation(const QByteArray &data, const QString &type)
{
    if (data.isEmpty() || type != nativeType())
        return false;
    if (PFApplicationServices *services = PFApplicationServices::shared())
        services->setIsLoadingDocument(true);

    progress().invoke(loc("LoadDocument"), loc("LoadingName").replace(QStringLiteral("%@"), displayName()), nullptr);
    setRange(progress().indicator(), 0, 0);

    PFEntry::registerArchiveClasses();
    QString reason;
    const QVariant root = kit::KeyedUnarchiver::unarchiveObjectWithData(data, &reason);
    // A failed decoding and a root object of another type both end here, since a document is a
    // map.
    if (root.typeId() != QMetaType::QVariantMap) {
        qWarning("The document file could not be decoded: %s", qPrintable(reason));
        endLoading();
        return false;
    }
    _documentToLoad = std::make_unique<QVariantMap>(root.toMap());
    return true;
}

// Takes back what loadDataRepresentation set up. Once that has started, each way out of either
// stage has to pass through here, or the application would stay in its loading state.
void PFDocument::endLoading()
{
    _documentToLoad.reset();
    progress().end();
    if (PFApplicationServices *services = PFApplicationServices::shared())
        services->setIsLoadingDocument(false);
    layoutThumbnails();
}

// ---------------------------------------------------------------------------
// Reading, stage 2

bool PFDocument::useLoadedDocument()
{
    // Nothing decoded means a new document, or one that shows another kind of file.
    if (!_documentToLoad)
        return buildWithoutArchive();
    return buildFromDecodedArchive();
}

bool PFDocument::buildWithoutArchive()
{
    setSharedDataController(std::make_shared<PFSharedDataController>());
    mPrintInfo->setVerticallyCentered(false);
    mPrintInfo->validatePrintInfoSettings();
    mPrintInfo->applyToLayout(*mLayout);
    if (!mNonPageforagerDocumentURL.isEmpty()) {
        // Both values are copied and cleared before the browser gets them, so building again would
        // not bring in the same file a second time.
        const QUrl url = mNonPageforagerDocumentURL;
        const QString type = mNonPageforagerDocumentType;
        mNonPageforagerDocumentURL.clear();
        mNonPageforagerDocumentType.clear();
        // An empty name keeps the document untitled, so the first Save asks for a path.
        setFileName(QString());
        if (mBrowser) {
            if (type == QLatin1String("Web Archive")) {
                mBrowser->addWebArchiveAtURL(url);
                mBrowser->finishedAddingBrowserPages();
            } else {
                mBrowser->addURLForLoading(url.toString(QUrl::FullyEncoded), nullptr);
            }
        }
        return true;
    }
    if (mBrowser)
        mBrowser->browserViewExplainNoHistory();
    return true;
}

// Decodes each archive by itself, so a damaged one costs that entry and not its neighbours. The
// result keeps the order of the file, with the failed entries left out and added to
// mSkippedEntryCount. The bar moves two steps per archive, readable or not, to match the range the
// caller has set.
QList<PFEntryRef> PFDocument::decodeEntries(const QVariantList &archives, bool olderFormat, QProgressBar *indicator)
{
    QList<PFEntryRef> entries;
    const qsizetype count = std::min<qsizetype>(archives.size(), kMaxEntries);
    // The surplus counts as skipped as well: 200005 archives add 5 here, and the user hears of
    // them with the others.
    mSkippedEntryCount += int(archives.size() - count);
    for (qsizetype i = 0; i < count; ++i) {
        advance(indicator, 2);
        const QVariant &element = archives.at(i);
        std::shared_ptr<PFEntry> entry;
        QString reason;
        // An element that is not a byte array leaves entry null and is counted as skipped below.
        if (element.typeId() == QMetaType::QByteArray) {
            kit::KeyedUnarchiver coder(element.toByteArray());
            // The proxy has to be in place on the coder before the root object is decoded.
            if (olderFormat)
                NSHTTPURLResponseDecodeProxy::useForUnarchiver(coder);
            // An archive can decode without an error and still hold an object of another class.
            // The cast then gives null, and the entry counts as skipped.
            if (coder.isValid())
                entry = std::dynamic_pointer_cast<PFEntry>(
                    kit::archivableFromVariant(coder.decodeObjectForKey(QStringLiteral("root"))));
            reason = coder.error();
        }
        if (entry) {
            entries.append(entry);
        } else {
            ++mSkippedEntryCount;
            qWarning("Entry %lld of the document could not be read%s%s", qlonglong(i + 1),
                     reason.isEmpty() ? "" : ": ", qPrintable(reason));
        }
    }
    return entries;
}

// Applies the decoded file in a fixed order: version, byte store, entries, browser state, window
// state, print settings, layout, and last the scroll position and selection. It returns false for
// a newer major version, for version 1, for a store that cannot be read, and when anything else on
// the way has raised the open-failure flag.
bool PFDocument::buildFromDecodedArchive()
{
    const QVariantMap root = *_documentToLoad;
    // A version that is missing or not a number reads as 0, so the file is treated as an older
    // one.
    const int major = intValue(root.value(kVersion));
    const int minor = intValue(root.value(kMinorVersion));
    QPointer<PFDocument> self(this);

    // Deferred, so that the warning does not hold up the opening. Version 1 gets it too, although
    // its contents are not read.
    if (major < 5)
        performAfterDelay(0, "complainAboutOlderDocument", [this] { complainAboutOlderDocument(); });
    // Here the warning runs at once, because the opening stops at this point and nothing of the
    // file has been applied yet.
    if (major > 5) {
        complainAboutMajorNewerDocument();
        endLoading(); // every failed opening ends the application's loading state
        return false;
    }
    // A newer minor version is still read, with a warning: 5.1 opens, 6.0 does not.
    if (major == 5 && minor > 0)
        performAfterDelay(0, "complainAboutMinorNewerDocument", [this] { complainAboutMinorNewerDocument(); });

    // The flag is kept outside the document, so one left from an earlier opening has to be cleared
    // before it is tested at the end.
    MQUtility::setDocumentOpenFailure(false);
    // decodeEntries adds to this count and does not reset it.
    mSkippedEntryCount = 0;
    QList<PFEntryRef> entries;
    bool readEntries = false;
    const QVariantMap documentDict = root.value(kDocumentDict).toMap();
    // toMap returns an empty map for a value of any other type, so the type is tested by itself to
    // tell a missing dictionary from an empty one.
    const bool hasDocumentDict = root.value(kDocumentDict).typeId() == QMetaType::QVariantMap;
    const QVariantMap documentState = root.value(kDocumentState).toMap();
    const bool hasDocumentState = root.value(kDocumentState).typeId() == QMetaType::QVariantMap;
    QProgressBar *bar = progress().indicator();

    // Nothing is read from a version 1 file. The flag makes the method return false further down,
    // after the loading state has ended.
    if (major == 1) {
        MQUtility::setDocumentOpenFailure(true);
    } else {
        setRange(bar, 0, 1);
        const QVariantList archives = documentDict.value(kSerializedEntries).toList();
        const QVariantMap browserState = documentDict.value(kBrowserState).toMap();
        if (hasDocumentDict) {
            bool storeRead = true;
            if (major == 5) {
                QString reason;
                // The store has to be in place before the first entry is decoded, because entries
                // name their bytes by its blocks. If it cannot be read, no entry is tried and the
                // opening fails.
                storeRead = PFSharedDataController::setUnarchiveSharedDataControllerFromData(
                    documentDict.value(kSharedData).toByteArray(), &reason);
                if (!storeRead) {
                    qWarning("The shared data of the document could not be read: %s", qPrintable(reason));
                    MQUtility::setDocumentOpenFailure(true);
                }
            } else {
                PFSharedDataController::setUnarchiveSharedDataControllerFromData(QByteArray());
            }
            if (storeRead) {
                setSharedDataController(PFSharedDataController::unarchiveSharedDataController());
                const int browserUnits =
                    mBrowser ? mBrowser->unarchiveIndicatorIncrementsForBrowserState(browserState) : 0;
                // Agrees with the two steps per archive in decodeEntries: 300 entries without
                // browser steps give 600. The archives are capped in the same way as there, and a
                // negative browser count is taken as 0.
                setRange(bar, 0, std::max(1, int(2 * std::min<qsizetype>(archives.size(), kMaxEntries))
                                                 + std::max(0, browserUnits)));
                entries = decodeEntries(archives, major != 5, bar);
                readEntries = true;
                if (mBrowser && !browserState.isEmpty())
                    mBrowser->setBrowserState(browserState, bar);
            }
        } else {
            setSharedDataController(std::make_shared<PFSharedDataController>());
        }
        // Sizes, splitters and columns are set before the tables enter the layout. Scroll position
        // and selection wait for setPostLayoutDocumentState, because they need the rows to exist.
        if (hasDocumentState)
            setPreLayoutDocumentState(documentState);

        if (root.value(kPrintInfo).typeId() == QMetaType::QVariantMap) {
            // Settings that cannot be read leave the present ones in force. Vertical centring is
            // switched off whatever the file says, as it is for a new document.
            if (auto info = PFPrintInfo::fromDictionary(root.value(kPrintInfo).toMap())) {
                info->setVerticallyCentered(false);
                setPrintInfoRecord(*info);
                mPrintInfo->applyToLayout(*mLayout);
                mLayout->paperLayoutChanged();
            }
        }
    }

    mSharedDataController->garbageCollection();
    // What follows has no step count, so the bar goes back to being a busy indicator.
    setRange(bar, 0, 0);

    // If no entry was read, the list and the layout stay as they are.
    if (readEntries && !entries.isEmpty()) {
        // The old entries have to be detached before the assignment below drops the list's hold on
        // them.
        for (const auto &entry : std::as_const(mEntries))
            entry->detach();
        mEntries = entries;
        for (const auto &entry : std::as_const(mEntries)) {
            entry->setParentDocument(this);
            if (const auto &table = entry->bodyRootTable()) {
                // Inserting at the present end keeps the layout in the order of the entries. An
                // entry without a body table takes no place: if the second of three has none, the
                // third is at index 2 in mEntries but at 1 in the layout.
                mLayout->insertRootTable(table, mLayout->numberOfRootTables());
                table->setTableAndContainingTablesAutoSizeState(entry->autosizeOverride() ? 1 : 0);
            }
        }
        for (const auto &entry : std::as_const(mEntries)) {
            // The place is looked up because it can differ from the position in mEntries. The
            // second pass starts once all tables are in.
            const int index = indexInLayoutOfEntry(entry.get());
            if (index != PFLayout::NotFound_k)
                mLayout->setRootTableAtIndexSuppressBackgrounds(index, entry->suppressBackgrounds());
        }
        // Comes after the settings of all tables, so one layout pass covers them together.
        mLayout->relayOutRootTablesNeedingDisplay();
        entryNeedsDisplay(nullptr);
        putEntriesInLinksViewForced(true);
    }

    if (hasDocumentState && major != 1)
        setPostLayoutDocumentState(documentState);

    endLoading();

    // Tested after endLoading, so that a failed opening has ended the loading state as well.
    if (MQUtility::documentOpenFailure())
        return false;

    // While this is set, saveDocument asks before it writes over the file; saveToPath resets it
    // once a path is adopted.
    mSkippedEntriesAtOpening = mSkippedEntryCount > 0;
    if (mSkippedEntriesAtOpening) {
        // The number is copied, because a save made before the alert appears sets the member back
        // to 0.
        const int skipped = mSkippedEntryCount;
        performAfterDelay(0, "announceSkippedEntries", [this, skipped] {
            Alert alert;
            alert.title = loc("SkippedEntriesTitle");
            alert.message = loc("SkippedEntriesMessage").replace(QStringLiteral("%d"), QString::number(skipped));
            runAlert(alert);
        });
    }

    // Restoring the state and the layout counted as changes: the document
    // opens unchanged. The clear is repeated half a second later for what
    // the layout still does then, unless the user has changed something in
    // the meantime (that change stays).
    clearChangeCount();
    const quint64 generation = mChangeGeneration;
    performAfterDelay(500, "clearChangeCount", [this, generation] {
        if (mChangeGeneration == generation)
            clearChangeCount();
    });
    return true;
}

// ---------------------------------------------------------------------------
// Version warnings

namespace {

// The version alert whose texts are "<key>Title", "<key>Message" and "<key>Button".
PFDocument::Alert versionAlert(const char *key)
{
    const QByteArray base(key);
    PFDocument::Alert alert;
    // For "OlderDoc" the three keys are OlderDocTitle, OlderDocMessage and OlderDocButton. Each
    // joined key is a temporary that lives until loc has returned, which is long enough because
    // loc makes a QString of it.
    alert.title = loc((base + "Title").constData());
    alert.message = loc((base + "Message").constData());
    alert.buttons = {loc((base + "Button").constData())};
    alert.critical = true;
    return alert;
}

} // namespace

void PFDocument::complainAboutOlderDocument()
{
    // With the advanced features on this warning is left out; the two about newer versions appear
    // either way.
    if (PFPreferences::advancedFeaturesEnabled())
        return;
    runAlert(versionAlert("OlderDoc"));
}

void PFDocument::complainAboutMinorNewerDocument()
{
    runAlert(versionAlert("MinorNewerDoc"));
}

void PFDocument::complainAboutMajorNewerDocument()
{
    Alert alert = versionAlert("MajorNewerDoc");
    // The opening fails after this alert, so it is shown on its own and not attached to the
    // document's window.
    alert.sheet = false;
    runAlert(alert);
}

// ---------------------------------------------------------------------------
// Document state

QVariantMap PFDocument::documentState() const
{
    using namespace MarlquistSplitExtensions;
    // The keys of a QVariantMap are strings, so the numeric keys are written as text, such as "0".
    // Without a splitter the map stays empty.
    auto configuration = [](const QSplitter *splitter) {
        QVariantMap map;
        if (!splitter)
            return map;
        const SplitConfiguration config = archivedConfiguration(splitter);
        for (auto it = config.begin(); it != config.end(); ++it)
            map.insert(QString::number(it.key()), it.value());
        return map;
    };
    // Each value below has a default for a document without a window, so the map has the same keys
    // in both cases.
    PFDocumentWindow *window = theWindow();
    QVariantMap state;
    state.insert(QStringLiteral("frame"), stringFromRect(window ? QRectF(window->geometry()) : QRectF()));
    state.insert(QStringLiteral("activeTab"), window ? window->selectedTabIdentifier() : QStringLiteral("editor"));
    state.insert(QStringLiteral("splitViewDetails"), configuration(window ? window->theSplitView : nullptr));
    state.insert(QStringLiteral("drawerSplitViewDetails"), configuration(window ? window->drawerSplitView : nullptr));
    state.insert(QStringLiteral("rulerVisible"), mRulerActive);
    state.insert(QStringLiteral("framesVisible"), mShowFrames);
    state.insert(QStringLiteral("entriesColumnsConfig"),
                 window && window->theEntriesTable
                     ? MarlquistTableExtensions::columnConfigurationWithWidths(window->theEntriesTable, true)
                     : QVariantList());
    QPointF scrollPoint;
    QVariantList selected;
    if (window && window->theEntriesTable) {
        QTableView *table = window->theEntriesTable;
        scrollPoint = QPointF(table->horizontalScrollBar()->value(), table->verticalScrollBar()->value());
        if (QItemSelectionModel *selection = table->selectionModel()) {
            QList<int> rows;
            for (const QModelIndex &index : selection->selectedRows())
                rows.append(index.row());
            // Sorted, so that the same selection is saved as the same list in whatever order the
            // rows were picked.
            std::sort(rows.begin(), rows.end());
            for (int row : rows)
                selected.append(row);
        }
    }
    // Written as "{12, 340}", horizontal before vertical, and read back by pairFromString.
    state.insert(QStringLiteral("entriesScrollPoint"),
                 QStringLiteral("{%1, %2}").arg(scrollPoint.x()).arg(scrollPoint.y()));
    state.insert(QStringLiteral("docVisibleRect"), stringFromRect(mLayout->visibleRect()));
    state.insert(QStringLiteral("selectedEntryIndices"), selected);
    state.insert(QStringLiteral("drawerState"), window && window->isDrawerVisible() ? 1 : 0);
    state.insert(QStringLiteral("activeDrawerTab"),
                 window ? window->selectedDrawerTabIdentifier() : QStringLiteral("thumb"));
    const QSize drawerSize = window && window->theDrawer ? window->theDrawer->size() : QSize(0, 0);
    state.insert(QStringLiteral("drawerSize"),
                 QStringLiteral("{%1, %2}").arg(drawerSize.width()).arg(drawerSize.height()));
    // What shows of the strip's content (the placeholder's own rectangle
    // before the strip is set up).
    const PFThumbnailController *strip = thumbController();
    const QRectF thumbRect = strip && strip->scrollView() ? QRectF(strip->scrollView()->documentVisibleRect())
                             : window && window->thumbnailView ? QRectF(window->thumbnailView->rect())
                                                               : QRectF();
    state.insert(QStringLiteral("thumbVisibleRect"), stringFromRect(thumbRect));
    // Written as they are, but read back through boundedPlainValue, so properties of a type it
    // does not accept are not restored.
    state.insert(QStringLiteral("miscProperties"), mProperties);
    return state;
}

namespace {

// "{w, h}" or "{x, y}": the first two numbers, within bounds.
std::optional<QPointF> pairFromString(const QVariant &value)
{
    const QString text = boundedString(value);
    if (text.isEmpty())
        return std::nullopt;
    const auto rect = MarlquistSplitExtensions::rectFromString(text);
    // The limit also keeps the later casts to int within range. A pair beyond it is refused as a
    // whole and not trimmed: "{2000000, 0}" gives nothing.
    if (!rect || !std::isfinite(rect->x()) || !std::isfinite(rect->y()) || std::abs(rect->x()) > 1e6
        || std::abs(rect->y()) > 1e6)
        return std::nullopt;
    return QPointF(rect->x(), rect->y());
}

void applySplitConfiguration(QSplitter *splitter, const QVariant &value)
{
    if (!splitter || value.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = value.toMap();
    // A larger map is ignored altogether, and the splitter stays as it is.
    if (map.size() > 64)
        return;
    QVariantMap bounded;
    for (auto it = map.begin(); it != map.end(); ++it) {
        // Values that are empty, too long or not strings are left out; the others still apply.
        const QString text = boundedString(it.value());
        if (!text.isEmpty())
            bounded.insert(it.key(), text);
    }
    MarlquistSplitExtensions::applyArchivedConfiguration(splitter, bounded);
}

} // namespace

void PFDocument::setPreLayoutDocumentState(const QVariantMap &state)
{
    PFDocumentWindow *window = theWindow();
    if (window && state.contains(QStringLiteral("frame"))) {
        // Only the size: the window keeps where the desktop put it.
        const auto rect = MarlquistSplitExtensions::rectFromString(boundedString(state.value(QStringLiteral("frame"))));
        // A NaN fails these comparisons too, so such a frame is ignored like one that is too small
        // or too large.
        if (rect && rect->width() >= 1 && rect->height() >= 1 && rect->width() < 1e5 && rect->height() < 1e5)
            window->resize(rect->size().toSize());
    }
    if (window && state.contains(QStringLiteral("activeTab")))
        window->selectTabWithIdentifier(boundedString(state.value(QStringLiteral("activeTab"))));
    if (window)
        applySplitConfiguration(window->theSplitView, state.value(QStringLiteral("splitViewDetails")));
    if (window && window->theEntriesTable
        && state.value(QStringLiteral("entriesColumnsConfig")).typeId() == QMetaType::QVariantList) {
        const QVariantList columns = state.value(QStringLiteral("entriesColumnsConfig")).toList();
        // With more columns than this the saved configuration is passed over and the table keeps
        // its present columns.
        if (columns.size() <= 256) {
            int budget = kMaxStateItems;
            MarlquistTableExtensions::applyColumnConfiguration(
                window->theEntriesTable, boundedPlainValue(columns, 0, &budget).toList(), false);
        }
    }
    if (window && window->theDrawer && state.contains(QStringLiteral("drawerSize"))) {
        // The upper limit is already set by pairFromString; a side below 1 leaves the drawer's
        // size alone.
        if (const auto size = pairFromString(state.value(QStringLiteral("drawerSize")));
            size && size->x() >= 1 && size->y() >= 1)
            window->theDrawer->resize(QSizeF(size->x(), size->y()).toSize());
    }
    if (window && state.contains(QStringLiteral("drawerState"))) {
        // Anything but the number 1, a text included, closes the drawer.
        const bool open = intValue(state.value(QStringLiteral("drawerState"))) == 1;
        if (open != window->isDrawerVisible())
            window->setDrawerVisible(open);
    }
    if (window && state.contains(QStringLiteral("activeDrawerTab")))
        window->selectDrawerTabWithIdentifier(boundedString(state.value(QStringLiteral("activeDrawerTab"))));
    if (window)
        applySplitConfiguration(window->drawerSplitView, state.value(QStringLiteral("drawerSplitViewDetails")));
    // A missing key reads as false, so the frames are hidden. The button below has to follow the
    // value, or it would show a state the layout does not have.
    mShowFrames = state.value(QStringLiteral("framesVisible")).toBool();
    mLayout->setFramesVisible(mShowFrames);
    if (window && window->showFramesButton)
        window->showFramesButton->setChecked(mShowFrames);
    if (state.value(QStringLiteral("miscProperties")).typeId() == QMetaType::QVariantMap) {
        // A map in the file replaces the present properties completely, even if it is empty;
        // without one they stay. The budget covers nested values too.
        int budget = kMaxStateItems;
        mProperties = boundedPlainValue(state.value(QStringLiteral("miscProperties")), 0, &budget).toMap();
    }
}

void PFDocument::setPostLayoutDocumentState(const QVariantMap &state)
{
    // Unlike the frames, the ruler is on when the file does not say.
    mRulerActive = state.contains(QStringLiteral("rulerVisible"))
                       ? state.value(QStringLiteral("rulerVisible")).toBool()
                       : true;
    PFDocumentWindow *window = theWindow();
    QTableView *table = window ? window->theEntriesTable : nullptr;
    if (table && state.contains(QStringLiteral("entriesScrollPoint"))) {
        if (const auto point = pairFromString(state.value(QStringLiteral("entriesScrollPoint")))) {
            table->horizontalScrollBar()->setValue(int(point->x()));
            table->verticalScrollBar()->setValue(int(point->y()));
        }
    }
    if (table && table->selectionModel() && table->model()
        && state.value(QStringLiteral("selectedEntryIndices")).typeId() == QMetaType::QVariantList) {
        const QVariantList rows = state.value(QStringLiteral("selectedEntryIndices")).toList();
        QItemSelection selection;
        const int rowCount = table->model()->rowCount();
        for (const QVariant &row : rows.mid(0, kMaxStateItems)) {
            // A value that is not a number becomes -1 and fails the test below. In a table of 5
            // rows, the list 0, 7, "2" selects row 0 alone.
            const int r = intValue(row, -1);
            if (r >= 0 && r < rowCount)
                selection.select(table->model()->index(r, 0), table->model()->index(r, 0));
        }
        // The ranges name column 0 only, and the Rows flag widens them to whole rows.
        // ClearAndSelect replaces the earlier selection, so a list without a usable row clears it.
        table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    if (window)
        window->selectTabWithIdentifier(window->selectedTabIdentifier());
}
