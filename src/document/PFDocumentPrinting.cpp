// Page set-up, printing and PDF export of a document: the print info is the
// one source of the layout's page geometry; printing and exporting draw the
// layout's print view (in the browser tab, the page the browser shows).

#include "document/PFDocument.h"

#include "document/PFBrowserControllerInterface.h"
#include "document/PFDocumentWindow.h"
#include "document/PFPrintInfo.h"
#include "document/PFPropertiesSheet.h"
#include "kit/strings/LocalizedStrings.h"
#include "kit/undo/UndoManager.h"
#include "layout/pages/PFDocPrintView.h"
#include "layout/pages/PFLayoutController.h"
#include "layout/pages/PFPage.h"
#include "util/PFProgressController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QRadioButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QtDebug>

#include <cmath>

namespace {

// The hook lives in a function-local static, built at the first call and shared by every document
// in the process. An empty function means that no hook is set.
std::function<void(QPrinter &)> &printerSetUp()
{
    static std::function<void(QPrinter &)> setUp;
    return setUp;
}

// Layout units to the inch at 100 per cent.
constexpr float kUnitsPerInch = 116.0f;

// Shows the text's own colours (or not) in every text view of the layout's
// pages, and the own colours again when it goes: the print view draws the
// live pages, which the screen shows too.
class PrintTextColorsSt
{
public:
    // Building the object changes no colours; only apply() does. A null layout, which is passed
    // for the browser's page, turns both apply() and the destructor into no-ops.
    explicit PrintTextColorsSt(PFLayoutController *layout) : mLayout(layout) {}
    // Runs on every way out of the printing method, a cancelled dialog and a failed print
    // included, so the screen gets the own colours back whatever was printed.
    ~PrintTextColorsSt() { apply(true); }
    PrintTextColorsSt(const PrintTextColorsSt &) = delete;
    PrintTextColorsSt &operator=(const PrintTextColorsSt &) = delete;

    void apply(bool flag)
    {
        if (!mLayout)
            return;
        for (PFPage *page : mLayout->activePages())
            PFLayoutController::setPrintTextColors(flag, page);
    }

private:
    PFLayoutController *mLayout;
};

// Draws pages first ... last (from 1) of the print view into the device,
// one device page each.
bool paintPrintView(const PFDocPrintView &view, QPagedPaintDevice *device, int first, int last, QString *error)
{
    // The painter works in device pixels, so each page rectangle is scaled from the view's units
    // to inches and then to the device's resolution. The first failure stops the run, with its
    // reason in error.
    QPainter painter;
    if (!painter.begin(device)) {
        *error = QStringLiteral("the printer or file cannot be drawn on");
        return false;
    }
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Device pixels for one unit of the view. A view of 116 units to the inch on a 600 dpi device
    // gives about 5.17, so a page 986 units wide (8.5 inches) is drawn 5100 pixels wide.
    const double scale = double(device->logicalDpiX()) / double(view.dpi());
    for (int n = first; n <= last; ++n) {
        // Beginning to paint has already opened the first device page. A new one is asked for only
        // before the second and later pages, or the output would start with a blank sheet.
        if (n > first && !device->newPage()) {
            *error = QStringLiteral("the printer or file refused a new page");
            painter.end();
            return false;
        }
        const QRectF rect = view.rectForPage(n);
        view.drawPage(n, &painter, QRectF(0, 0, rect.width() * scale, rect.height() * scale));
    }
    // The output is completed here, so a failure can still appear after all pages were drawn. It
    // must be reported, not left to the painter's destructor.
    if (!painter.end()) {
        *error = QStringLiteral("the printer or file could not be finished");
        return false;
    }
    return true;
}

// Draws a widget (the browser's page) across as many device pages as its
// height needs, scaled to the page width.
bool paintWidget(QWidget *widget, QPagedPaintDevice *device, QString *error)
{
    QPainter painter;
    if (!painter.begin(device)) {
        *error = QStringLiteral("the printer or file cannot be drawn on");
        return false;
    }
    const QRect page = device->pageLayout().paintRectPixels(device->logicalDpiX());
    // The paintable area is taken in pixels at the device's resolution, inside the margins. Its
    // width sets the scale and its height sets how much of the widget fits on one page.
    const QSize size = widget->size();
    // A widget without an area would make the scale below a division by zero. It counts as drawn,
    // with nothing painted.
    if (size.isEmpty()) {
        painter.end();
        return true;
    }
    const double scale = double(page.width()) / double(size.width());
    // Height of one page in widget pixels. A widget of 800 by 2500 on a page of 4000 by 6000 has
    // scale 5 and slices of 1200, so slices start at 0, 1200 and 2400 and fill three pages. The
    // lower limit of 1 keeps the loop moving forward.
    const int sliceHeight = std::max(1, int(page.height() / scale));
    for (int top = 0; top < size.height(); top += sliceHeight) {
        if (top > 0 && !device->newPage()) {
            *error = QStringLiteral("the printer or file refused a new page");
            painter.end();
            return false;
        }
        // Saving and restoring keep the scale from piling up from slice to slice.
        painter.save();
        painter.scale(scale, scale);
        // The region picks the slice that starts at top, and the zero offset puts it at the head
        // of the page. The last slice may reach below the widget, where there is nothing to draw.
        widget->render(&painter, QPoint(0, 0), QRegion(0, top, size.width(), sliceHeight),
                       QWidget::DrawChildren);
        painter.restore();
    }
    return painter.end();
}

// The page set-up for when the desktop's dialog cannot be used (it refuses
// printers that are not native, which is every printer on a machine with
// none installed): paper, orientation, margins and scale.
class PageSetupSheet : public QDialog
{
public:
    // Fills every field from the given layout and scale, and keeps no reference to either. The
    // caller reads the result from pageLayout() and scaleField() once the sheet is accepted.
    PageSetupSheet(const QPageLayout &layout, float scale, QWidget *parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("pageSetupDialog"));
        setWindowTitle(kit::localizedString(QStringLiteral("PageSetupTitle")));
        const bool metric = QLocale().measurementSystem() == QLocale::MetricSystem;
        // This unit is used both to read the margins into the fields and to build the layout from
        // them. The two must agree, or the numbers would change their meaning on the way back.
        mUnit = metric ? QPageLayout::Millimeter : QPageLayout::Inch;

        auto *form = new QFormLayout;
        mPaper = new QComboBox(this);
        mPaper->setObjectName(QStringLiteral("paperSize"));
        const QList<QPageSize::PageSizeId> sizes{QPageSize::A3, QPageSize::A4, QPageSize::A5, QPageSize::B5,
                                                 QPageSize::Letter, QPageSize::Legal, QPageSize::Executive,
                                                 QPageSize::Tabloid};
        for (QPageSize::PageSizeId id : sizes)
            mPaper->addItem(QPageSize::name(id), QVariant::fromValue(QPageSize(id)));
        const QPageSize current = layout.pageSize();
        int index = -1;
        for (int i = 0; i < mPaper->count(); ++i) {
            // Papers are compared by size and not by name, so a size the desktop names differently
            // still finds its entry.
            if (mPaper->itemData(i).value<QPageSize>().isEquivalentTo(current))
                index = i;
        }
        // A paper outside the list gets an entry of its own. Without it the box would show some
        // other paper, and pressing OK would change the size without the user asking.
        if (index < 0) {
            mPaper->addItem(current.name(), QVariant::fromValue(current));
            index = mPaper->count() - 1;
        }
        mPaper->setCurrentIndex(index);
        form->addRow(kit::localizedString(QStringLiteral("PageSetupPaper")), mPaper);

        auto *orientation = new QHBoxLayout;
        mPortrait = new QRadioButton(kit::localizedString(QStringLiteral("PageSetupPortrait")), this);
        mPortrait->setObjectName(QStringLiteral("portrait"));
        mLandscape = new QRadioButton(kit::localizedString(QStringLiteral("PageSetupLandscape")), this);
        mLandscape->setObjectName(QStringLiteral("landscape"));
        (layout.orientation() == QPageLayout::Landscape ? mLandscape : mPortrait)->setChecked(true);
        orientation->addWidget(mPortrait);
        orientation->addWidget(mLandscape);
        orientation->addStretch();
        form->addRow(kit::localizedString(QStringLiteral("PageSetupOrientation")), orientation);

        const QMarginsF margins = layout.margins(mUnit);
        // Makes one margin field and adds its row to the form, so the order of the calls below is
        // the order on screen. Millimetres get one decimal and steps of 1, inches two decimals and
        // steps of 0.1.
        const auto marginField = [this, form, metric](const char *name, const char *key, double value) {
            auto *field = new QDoubleSpinBox(this);
            field->setObjectName(QLatin1String(name));
            field->setDecimals(metric ? 1 : 2);
            field->setSingleStep(metric ? 1.0 : 0.1);
            field->setRange(0.0, metric ? 500.0 : 20.0);
            field->setSuffix(metric ? QStringLiteral(" mm") : QStringLiteral(" in"));
            field->setValue(value);
            form->addRow(kit::localizedString(QLatin1String(key)), field);
            return field;
        };
        mTop = marginField("topMargin", "PageSetupTop", margins.top());
        mBottom = marginField("bottomMargin", "PageSetupBottom", margins.bottom());
        mLeft = marginField("leftMargin", "PageSetupLeft", margins.left());
        mRight = marginField("rightMargin", "PageSetupRight", margins.right());

        mScale = new QDoubleSpinBox(this);
        mScale->setObjectName(QStringLiteral("pageSetupScale"));
        // The field holds per cent while the print info holds a factor: a factor of 0.75 shows as
        // 75. With no decimals, only whole per cents can be entered.
        mScale->setRange(PFPrintInfo::kMinScale * 100.0, PFPrintInfo::kMaxScale * 100.0);
        mScale->setDecimals(0);
        mScale->setSuffix(QStringLiteral(" %"));
        mScale->setValue(double(scale) * 100.0);
        form->addRow(kit::localizedString(QStringLiteral("PageSetupScale")), mScale);

        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto *box = new QVBoxLayout(this);
        box->addLayout(form);
        box->addWidget(buttons);
    }

    // Builds a layout from the fields as they stand. It changes nothing, so it may be called at
    // any time while the sheet exists.
    QPageLayout pageLayout() const
    {
        const QPageSize size = mPaper->currentData().value<QPageSize>();
        // QMarginsF takes left, top, right, bottom, which is not the order in which the fields are
        // shown.
        const QMarginsF margins(mLeft->value(), mTop->value(), mRight->value(), mBottom->value());
        return QPageLayout(size, mLandscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait, margins,
                           mUnit);
    }
    // Its value is in per cent; the caller divides by 100 before storing it.
    QDoubleSpinBox *scaleField() const { return mScale; }

private:
    QPageLayout::Unit mUnit;
    QComboBox *mPaper = nullptr;
    QRadioButton *mPortrait = nullptr;
    QRadioButton *mLandscape = nullptr;
    QDoubleSpinBox *mTop = nullptr;
    QDoubleSpinBox *mBottom = nullptr;
    QDoubleSpinBox *mLeft = nullptr;
    QDoubleSpinBox *mRight = nullptr;
    QDoubleSpinBox *mScale = nullptr;
};

// Refuses a missing, infinite, NaN, zero or negative scale. Printing and exporting divide by the
// scale, so they check it here first.
bool isValidScale(std::optional<float> scale)
{
    return scale && std::isfinite(*scale) && *scale > 0.0f;
}

} // namespace

// The one undoable way in this code to replace the print info. It returns false, with nothing
// changed, for an unusable scale; otherwise it stores the checked copy and lays the pages out
// again only if a key that matters to the layout differs.
bool PFDocument::setPrintInfo(const PFPrintInfo &info)
{
    // A copy, because the margin check further down may alter it while the caller's object is
    // const.
    PFPrintInfo next = info;
    if (!isValidScale(next.scalingFactor())) {
        QApplication::beep();
        return false;
    }
    const PFPrintInfo previous = *mPrintInfo;
    // An undo takes a change back from the document's change count instead of adding one, so
    // undoing the only change can leave the document unedited.
    const bool undoing = mUndoManager && mUndoManager->isUndoing();
    updateChangeCount(undoing ? ChangeUndone : ChangeDone);
    // Undo brings the print info back as it was, and with it the layout.
    if (mUndoManager) {
        // The old print info is captured by value. Undoing calls this same method, so it passes
        // the same checks and registers an action in its turn.
        mUndoManager->registerUndo(this, [this, previous]() { setPrintInfo(previous); });
        mUndoManager->setActionName(kit::localizedString(QStringLiteral("UndoPageSetup")));
    }
    // Margins outside the printable area are put inside it (Ctrl+Alt held
    // down takes them as they are).
    if (!PFPropertiesSheet::validatePrintInfoSettings(next))
        QApplication::beep();
    const QVariantMap before = previous.dictionary();
    *mPrintInfo = next;
    // The comparison uses the values after the margin check, so a margin that was put back to its
    // old value causes no new layout.
    if (PFPrintInfo::layoutAffectingKeysDiffer(before, mPrintInfo->dictionary()))
        printInfoDidChange();
    return true;
}

// The order matters: the layout gets its new geometry first, then is told that the paper changed,
// and only then is the view, if there is one, asked to repaint.
void PFDocument::printInfoDidChange()
{
    updateLayoutFromPrintInfo(*mPrintInfo);
    mLayout->paperLayoutChanged();
    if (QGraphicsView *view = mLayout->docView())
        view->viewport()->update();
}

void PFDocument::updateLayoutFromPrintInfo(const PFPrintInfo &info)
{
    // This only schedules a repaint, which the event loop delivers later, so the window is drawn
    // after the layout has taken the new values.
    if (mWindow)
        mWindow->update();
    info.applyToLayout(*mLayout);
}

// Changes the stored print info alone: no undo action, no change count and no new layout. A caller
// that wants the pages to follow must call printInfoDidChange() afterwards.
void PFDocument::setUniformMarginInches(float inches)
{
    mPrintInfo->setUniformMarginInches(inches);
}

// Where this is true, mBrowser and its view are both set. The printing and export code relies on
// that when it uses them without a further check.
bool PFDocument::isPrintingBrowserPage() const
{
    return browserTabActive() && mBrowser && mBrowser->browserView();
}

// Returns true only when the pages were drawn to the end. An unusable scale, an empty layout and a
// cancelled dialog return false silently; a failure while drawing is logged and shown in an alert
// first.
bool PFDocument::printShowingPrintPanel(bool showPanels)
{
    const std::optional<float> scale = mPrintInfo->scalingFactor();
    if (!isValidScale(scale))
        return false;
    const bool browserPage = isPrintingBrowserPage();
    std::unique_ptr<PFDocPrintView> printView;
    if (!browserPage) {
        // A larger scale means fewer layout units to the inch: 116 at 100 per cent, 58 at 200 and
        // 232 at 50. The painting code divides by this figure, so the content grows or shrinks
        // with the scale.
        printView = mLayout->printableViewAtDPI(kUnitsPerInch / *scale);
        if (!printView)
            return false; // an empty layout prints nothing
    }

    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(mPrintInfo->pageLayout());
    printer.setDocName(displayName());
    printer.setCreator(QStringLiteral("Pageforager"));
    if (!mPrintInfo->printerName().isEmpty())
        printer.setPrinterName(mPrintInfo->printerName());
    // The hook runs after the print info has been applied and can override it, for instance to
    // send the output to a file. A page layout set there is still followed by the print view's own
    // set-up.
    if (printerSetUp())
        printerSetUp()(printer);
    if (printView)
        printView->setUpPageLayout(&printer);

    // Must outlive the painting, since the pages are drawn with the colours they show at that
    // moment.
    PrintTextColorsSt colours(browserPage ? nullptr : mLayout.get());
    if (showPanels) {
        QPrintDialog dialog(&printer, mWindow);
        dialog.setObjectName(QStringLiteral("printDialog"));
        if (mWindow)
            dialog.setWindowModality(Qt::WindowModal); // a sheet on the document's window
        // The browser's page is always drawn whole, so no page range is offered for it.
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, !browserPage);
        if (printView)
            dialog.setMinMax(1, printView->numberOfPages());
        if (!browserPage) {
            // The option tab with the text-colour switch.
            auto *accessory = new QWidget;
            accessory->setWindowTitle(kit::localizedString(QStringLiteral("PrintOptionsTab")));
            auto *layout = new QVBoxLayout(accessory);
            auto *textColors = new QCheckBox(kit::localizedString(QStringLiteral("PrintTextColors")), accessory);
            textColors->setObjectName(QStringLiteral("printTextColorsSwitch"));
            textColors->setChecked(mPrintInfo->printTextColors() > 0);
            layout->addWidget(textColors);
            layout->addStretch();
            connect(textColors, &QCheckBox::toggled, this,
                    [this](bool on) { changedPrintTextColors(on ? 1 : 0); });
            dialog.setOptionTabs({accessory});
            printAccessoryView = accessory;
            printTextColorsSwitch = textColors;
            // The switch only signals when it is toggled, so its starting state is applied by
            // hand. Otherwise an untouched switch could disagree with the pages.
            colours.apply(textColors->isChecked());
        }
        const int result = dialog.exec();
        // Both pointers are good only while the dialog runs, so they are cleared before any
        // return.
        printAccessoryView = nullptr;
        printTextColorsSwitch = nullptr;
        if (result != QDialog::Accepted)
            return false;
        // The paper is the print info's: the layout is laid out for it.
        if (printView)
            printView->setUpPageLayout(&printer);
    }

    QString error;
    bool printed;
    if (printView) {
        int first = 1;
        int last = printView->numberOfPages();
        // A range outside the document is pulled into it. With 5 pages, 3 to 9 prints 3 to 5, and
        // 4 to 2 prints page 4 alone. An end of 0 counts as the last page.
        if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
            first = std::clamp(printer.fromPage(), 1, last);
            last = std::clamp(printer.toPage() > 0 ? printer.toPage() : last, first, last);
        }
        printed = paintPrintView(*printView, &printer, first, last, &error);
    } else {
        printed = paintWidget(mBrowser->browserView(), &printer, &error);
    }
    if (!printed) {
        qWarning().noquote() << "Printing failed:" << error;
        QMessageBox alert(QMessageBox::Warning, QApplication::applicationDisplayName(),
                          kit::localizedString(QStringLiteral("PrintFailed")), QMessageBox::Ok, mWindow);
        alert.setInformativeText(error);
        alert.setWindowModality(Qt::WindowModal);
        alert.exec();
    }
    return printed;
}

// Stores the choice, where the next print dialog finds it, and recolours the live pages at once.
// It is not undoable and does not mark the document as changed.
void PFDocument::changedPrintTextColors(int value)
{
    mPrintInfo->setPrintTextColors(value);
    for (PFPage *page : mLayout->activePages())
        PFLayoutController::setPrintTextColors(value > 0, page);
}

// False with an empty error means there was nothing to export or the scale or path was unusable,
// and callers stay quiet. False with a text is a failure to report. The error pointer may be null.
bool PFDocument::writePDFToFile(const QString &path, QString *error)
{
    QString reason;
    const std::optional<float> scale = mPrintInfo->scalingFactor();
    if (!isValidScale(scale) || path.isEmpty()) {
        if (error)
            error->clear();
        return false;
    }
    const bool browserPage = isPrintingBrowserPage();
    std::unique_ptr<PFDocPrintView> printView;
    if (!browserPage) {
        printView = mLayout->printableViewAtDPI(kUnitsPerInch / *scale);
        if (!printView) {
            if (error)
                error->clear(); // an empty layout exports nothing, and says nothing
            return false;
        }
    }
    // Written beside the target and renamed over it only when complete, so
    // a failure leaves whatever was there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    bool painted;
    {
        // The inner block destroys the writer before the file is committed or cancelled, so
        // nothing can still write to the file by then.
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Pageforager"));
        writer.setTitle(browserPage && !mBrowser->currentPageTitle().isEmpty() ? mBrowser->currentPageTitle()
                                                                               : displayName());
        // Set before the page set-up and the painting, because the painting takes its scale from
        // the device's resolution.
        writer.setResolution(600);
        if (printView) {
            printView->setUpPageLayout(&writer);
            painted = paintPrintView(*printView, &writer, 1, printView->numberOfPages(), &reason);
        } else {
            writer.setPageLayout(mPrintInfo->pageLayout());
            painted = paintWidget(mBrowser->browserView(), &writer, &reason);
        }
    }
    if (!painted) {
        file.cancelWriting();
        if (error)
            *error = reason;
        return false;
    }
    // The target is replaced only here. Earlier write errors also surface at this point, so
    // drawing without a failure does not yet mean that the file exists.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// Only opens the save panel and returns. The work goes on in exportAsPDFPanelDidEnd() and, after a
// pause, in doExportAsPDFFromPanel().
void PFDocument::exportAsPDF(QObject *sender)
{
    Q_UNUSED(sender);
    QString name;
    if (isPrintingBrowserPage())
        name = mBrowser->currentPageTitle();
    if (name.isEmpty())
        name = displayName();
    // Names can hold characters no file name may.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    auto *panel = new QFileDialog(mWindow, kit::localizedString(QStringLiteral("ExportPDFAs")));
    panel->setObjectName(QStringLiteral("exportPDFPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setDefaultSuffix(QStringLiteral("pdf"));
    panel->setNameFilter(kit::localizedString(QStringLiteral("PDFFilter")));
    panel->selectFile(name + QStringLiteral(".pdf"));
    panel->setWindowModality(mWindow ? Qt::WindowModal : Qt::ApplicationModal);
    // The finished signal comes for both OK and Cancel, so the result is passed along. The panel
    // deletes itself on closing, so its selection is read here and handed on as a plain string.
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        const QStringList files = panel->selectedFiles();
        exportAsPDFPanelDidEnd(files.value(0), result == QDialog::Accepted);
    });
    panel->open();
}

void PFDocument::exportAsPDFPanelDidEnd(const QString &path, bool accepted)
{
    if (!accepted || path.isEmpty())
        return;
    // After the sheet has gone.
    performAfterDelay(500, "doExportAsPDFFromPanel", [this, path]() { doExportAsPDFFromPanel(path); });
}

void PFDocument::doExportAsPDFFromPanel(const QString &path)
{
    if (!isValidScale(mPrintInfo->scalingFactor()) || path.isEmpty())
        return;
    PFProgressController *progress = PFProgressController::sharedInstance();
    progress->invokeWithTaskTitle(QFileInfo(path).fileName(),
                                  kit::localizedString(QStringLiteral("ExportPDFProgress")), mWindow);
    // A range of 0 to 0 makes the bar show a busy state without a percentage. It is repainted at
    // once because the export below blocks the event loop, and an ordinary update would come too
    // late.
    progress->indicator()->setRange(0, 0);
    progress->indicator()->repaint();
    QString error;
    const bool written = writePDFToFile(path, &error);
    progress->indicator()->setRange(0, 100);
    progress->endProgress();
    // An empty reason marks the cases that are to pass without an alert, such as an empty layout.
    if (written || error.isEmpty())
        return;
    qWarning().noquote() << "The PDF file" << path << "could not be written:" << error;
    auto *alert = new QMessageBox(QMessageBox::Warning, QApplication::applicationDisplayName(),
                                  kit::localizedString(QStringLiteral("ExportPDFFailed")).arg(QFileInfo(path).fileName()),
                                  QMessageBox::Ok, mWindow);
    alert->setObjectName(QStringLiteral("exportPDFFailedAlert"));
    alert->setInformativeText(kit::localizedString(QStringLiteral("ExportPDFFailedInfo")).arg(error));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(mWindow ? Qt::WindowModal : Qt::ApplicationModal);
    alert->open();
}

// Both the sheet here and the desktop's dialog open without blocking and end in the same step,
// which passes the layout and scale to setPrintInfo(). Cancelling changes nothing.
void PFDocument::runPageLayout(QObject *sender)
{
    Q_UNUSED(sender);
    const float scale = mPrintInfo->scalingFactor().value_or(1.0f);
    const Qt::WindowModality modality = mWindow ? Qt::WindowModal : Qt::ApplicationModal;
    // What the user set becomes the new print info (undoable).
    const auto take = [this](const QPageLayout &layout, double percent) {
        // Starts from the print info as it is when the user accepts, so settings these dialogs do
        // not show, such as the printer's name, are kept.
        PFPrintInfo info = *mPrintInfo;
        info.setPageLayout(layout);
        if (!info.setScalingFactor(float(percent / 100.0))) {
            QApplication::beep();
            return;
        }
        setPrintInfo(info);
    };
    // Shared because this method returns while the dialog is still open. The dialog holds only a
    // plain pointer; the copy in the accepted handler keeps the printer alive.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(mPrintInfo->pageLayout());
    if (!mPrintInfo->printerName().isEmpty())
        printer->setPrinterName(mPrintInfo->printerName());
    if (printer->outputFormat() != QPrinter::NativeFormat) {
        auto *sheet = new PageSetupSheet(mPrintInfo->pageLayout(), scale, mWindow);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(modality);
        connect(sheet, &QDialog::accepted, this,
                [sheet, take]() { take(sheet->pageLayout(), sheet->scaleField()->value()); });
        sheet->open();
        return;
    }
    // The desktop's dialog edits a printer set up from the print info; the
    // scale, which it has no field for, gets one of ours.
    auto *dialog = new QPageSetupDialog(printer.get(), mWindow);
    dialog->setObjectName(QStringLiteral("pageSetupDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *scaleField = new QDoubleSpinBox(dialog);
    scaleField->setObjectName(QStringLiteral("pageSetupScale"));
    scaleField->setRange(PFPrintInfo::kMinScale * 100.0, PFPrintInfo::kMaxScale * 100.0);
    scaleField->setDecimals(0);
    scaleField->setSuffix(QStringLiteral(" %"));
    scaleField->setValue(double(scale) * 100.0);
    if (auto *box = qobject_cast<QBoxLayout *>(dialog->layout())) {
        auto *row = new QFormLayout;
        row->addRow(kit::localizedString(QStringLiteral("PageSetupScale")), scaleField);
        // Puts the row just above the last item of the dialog's layout.
        box->insertLayout(box->count() - 1, row);
    } else {
        // With no box layout to join, the field stays out of sight but still holds the current
        // scale, so accepting passes that on.
        scaleField->hide();
    }
    dialog->setWindowModality(modality);
    connect(dialog, &QDialog::accepted, this,
            [printer, scaleField, take]() { take(printer->pageLayout(), scaleField->value()); });
    dialog->open();
}

void PFDocument::printDocument(QObject *sender)
{
    Q_UNUSED(sender);
    printShowingPrintPanel(true);
}

// Replaces the hook for all documents; an empty function removes it. It affects printing only, not
// the page set-up or the PDF export.
void PFDocument::setPrinterSetUp(std::function<void(QPrinter &)> setUp)
{
    printerSetUp() = std::move(setUp);
}
