/*
 * Keeps a document's print settings in one variant map and derives the page geometry from it.
 * Typed getters read the map with fallbacks, setters write it back, and records compare by the map
 * alone; least margins given by a caller are the one piece of state outside it. Settings come in
 * through fromDictionary() or setPageLayout() and go out through pageLayout() for Qt's printing
 * classes or applyToLayout() for the layout controller. The paper size is stored as already
 * turned, so orientation and size must change together.
 */
#include "document/PFPrintInfo.h"

#include "layout/pages/PFLayoutController.h"

#include <QLocale>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

#include <cmath>

namespace {

// Keys whose values a file may give us as they are (plain values only).
bool isPlainValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Text is refused even when it reads as a number, because QVariant would convert "12" to 12.
// Missing values, failed conversions, infinities and NaN give null, so each caller supplies its
// own default.
std::optional<double> finiteNumber(const QVariant &value)
{
    if (!value.isValid() || value.typeId() == QMetaType::QString)
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// A missing default printer and one that reports no valid page size both fall through to the
// locale. Only the US measurement system gives Letter; the UK imperial one gives A4.
QPageSize defaultPaper()
{
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (!printer.isNull()) {
        const QPageSize size = printer.defaultPageSize();
        if (size.isValid())
            return size;
    }
    return QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                      : QPageSize(QPageSize::A4);
}

// The standard size whose key is `key`; an invalid size for none.
QPageSize pageSizeForKey(const QString &key)
{
    if (key.isEmpty())
        return {};
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
        if (id != int(QPageSize::Custom) && QPageSize::key(QPageSize::PageSizeId(id)) == key)
            return QPageSize(QPageSize::PageSizeId(id));
    }
    return {};
}

} // namespace

PFPrintInfo::PFPrintInfo()
    : PFPrintInfo(defaultPaper())
{
}

PFPrintInfo::PFPrintInfo(const QPageSize &paper)
{
    const QSizeF points = paper.isValid() ? paper.size(QPageSize::Point) : QSizeF(612, 792);
    mDictionary.insert(PaperSizeKey, stringFromSize(points));
    if (paper.isValid())
        mDictionary.insert(PaperNameKey, paper.key());
    mDictionary.insert(OrientationKey, 0);
    mDictionary.insert(ScalingFactorKey, 1.0);
    setMargins(72.0f, 72.0f, 72.0f, 72.0f);
    mDictionary.insert(HorizontallyCenteredKey, true);
    mDictionary.insert(VerticallyCenteredKey, true);
}

std::optional<PFPrintInfo> PFPrintInfo::fromDictionary(const QVariantMap &dictionary)
{
    const auto paper = sizeFromString(dictionary.value(PaperSizeKey).toString());
    if (!paper)
        return std::nullopt;
    PFPrintInfo info(QPageSize{});
    // The constructor's defaults go, so that a key absent from the file stays absent unless it is
    // filled in below.
    info.mDictionary.clear();
    // Unknown keys pass through here, within limits on length. The sizing keys are copied too and
    // then overwritten by the checked values below, so this loop must run first.
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        if (it.key().size() <= 256 && isPlainValue(it.value())
            && (it.value().typeId() != QMetaType::QString || it.value().toString().size() <= 1024))
            info.mDictionary.insert(it.key(), it.value());
    }
    info.mDictionary.insert(PaperSizeKey, stringFromSize(*paper));

    // Numbers that size the layout must be finite and sensible; anything
    // else falls back to what a new document has.
    const auto scale = finiteNumber(dictionary.value(ScalingFactorKey));
    info.mDictionary.insert(ScalingFactorKey, (scale && *scale >= kMinScale && *scale <= kMaxScale) ? *scale : 1.0);
    for (const QString &key : {LeftMarginKey, RightMarginKey, TopMarginKey, BottomMarginKey}) {
        const auto margin = finiteNumber(dictionary.value(key));
        info.mDictionary.insert(key, (margin && *margin >= 0 && *margin <= kMaxPaperPoints) ? float(*margin) : 72.0f);
    }
    const auto orientation = finiteNumber(dictionary.value(OrientationKey));
    info.mDictionary.insert(OrientationKey, (orientation && *orientation == 1) ? 1 : 0);
    for (const QString &key : {HidePageNumbersKey, VerticallyCenteredKey, HorizontallyCenteredKey}) {
        if (dictionary.contains(key))
            info.mDictionary.insert(key, dictionary.value(key).toBool());
    }
    // An absent key stays absent, and printTextColors() reads it as 1. A present one is clamped
    // and cut to an integer: 7 becomes 1, -3 becomes -1, 0.5 becomes 0, and text becomes 1.
    if (dictionary.contains(PrintTextColorsKey)) {
        const auto colors = finiteNumber(dictionary.value(PrintTextColorsKey));
        info.mDictionary.insert(PrintTextColorsKey, colors ? int(std::clamp(*colors, -1.0, 1.0)) : 1);
    }
    return info;
}

// Nine significant digits bring a single-precision length back unchanged, and arg() writes a
// decimal point whatever the locale, which sizeFromString() depends on.
QString PFPrintInfo::stringFromSize(const QSizeF &size)
{
    return QStringLiteral("{%1, %2}").arg(size.width(), 0, 'g', 9).arg(size.height(), 0, 'g', 9);
}

std::optional<QSizeF> PFPrintInfo::sizeFromString(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(R"(^\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}$)"));
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    bool okW = false, okH = false;
    const double w = match.captured(1).toDouble(&okW);
    const double h = match.captured(2).toDouble(&okH);
    if (!okW || !okH || !std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w > kMaxPaperPoints
        || h > kMaxPaperPoints)
        return std::nullopt;
    return QSizeF(w, h);
}

float PFPrintInfo::floatValue(const QString &key, float fallback) const
{
    const auto number = finiteNumber(mDictionary.value(key));
    return number ? float(*number) : fallback;
}

QSizeF PFPrintInfo::paperSize() const
{
    return sizeFromString(mDictionary.value(PaperSizeKey).toString()).value_or(QSizeF(612, 792));
}

// Each side should lie between 1 and kMaxPaperPoints: paperSize() parses with those bounds and
// answers 612 x 792 for anything outside them. The paper name stays, and pageLayout() passes over
// one that does not fit.
void PFPrintInfo::setPaperSize(const QSizeF &points)
{
    mDictionary.insert(PaperSizeKey, stringFromSize(points));
}

QString PFPrintInfo::paperName() const
{
    return mDictionary.value(PaperNameKey).toString();
}

QPageLayout::Orientation PFPrintInfo::orientation() const
{
    return mDictionary.value(OrientationKey).toInt() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
}

void PFPrintInfo::setOrientation(QPageLayout::Orientation orientation)
{
    // The early return keeps a repeated call from turning the paper twice. A real change swaps the
    // sides, so 612 x 792 becomes 792 x 612; the margins keep their sides.
    if (orientation == this->orientation())
        return;
    mDictionary.insert(OrientationKey, orientation == QPageLayout::Landscape ? 1 : 0);
    const QSizeF size = paperSize();
    setPaperSize(size.transposed());
}

std::optional<float> PFPrintInfo::scalingFactor() const
{
    const auto number = finiteNumber(mDictionary.value(ScalingFactorKey));
    if (!number || *number <= 0)
        return std::nullopt;
    return float(*number);
}

// The file bounds kMinScale and kMaxScale are not applied here. fromDictionary() reads a scale
// outside them as 1.0, so callers check the range first.
bool PFPrintInfo::setScalingFactor(float scale)
{
    if (!std::isfinite(scale) || scale <= 0.0f)
        return false;
    mDictionary.insert(ScalingFactorKey, double(scale));
    return true;
}

float PFPrintInfo::leftMargin() const { return floatValue(LeftMarginKey, 0); }
float PFPrintInfo::rightMargin() const { return floatValue(RightMarginKey, 0); }
float PFPrintInfo::topMargin() const { return floatValue(TopMarginKey, 0); }
float PFPrintInfo::bottomMargin() const { return floatValue(BottomMarginKey, 0); }

// The order is left, right, top, bottom, unlike QMarginsF, which takes left, top, right, bottom.
void PFPrintInfo::setMargins(float left, float right, float top, float bottom)
{
    mDictionary.insert(LeftMarginKey, left);
    mDictionary.insert(RightMarginKey, right);
    mDictionary.insert(TopMarginKey, top);
    mDictionary.insert(BottomMarginKey, bottom);
}

void PFPrintInfo::setUniformMarginInches(float inches)
{
    const float points = inches * 72.0f;
    setMargins(points, points, points, points);
}

bool PFPrintInfo::hidePageNumbers() const { return mDictionary.value(HidePageNumbersKey).toBool(); }
void PFPrintInfo::setHidePageNumbers(bool hide) { mDictionary.insert(HidePageNumbersKey, hide); }

int PFPrintInfo::printTextColors() const
{
    return mDictionary.contains(PrintTextColorsKey) ? mDictionary.value(PrintTextColorsKey).toInt() : 1;
}

void PFPrintInfo::setPrintTextColors(int value) { mDictionary.insert(PrintTextColorsKey, value); }
bool PFPrintInfo::isVerticallyCentered() const { return mDictionary.value(VerticallyCenteredKey).toBool(); }
void PFPrintInfo::setVerticallyCentered(bool centred) { mDictionary.insert(VerticallyCenteredKey, centred); }
QString PFPrintInfo::printerName() const { return mDictionary.value(PrinterNameKey).toString(); }

void PFPrintInfo::setPrinterName(const QString &name)
{
    // Removing the key keeps the record equal to one that never named a printer, since records
    // compare by their dictionaries.
    if (name.isEmpty())
        mDictionary.remove(PrinterNameKey);
    else
        mDictionary.insert(PrinterNameKey, name);
}

QPageLayout PFPrintInfo::pageLayout() const
{
    // QPageSize and QPageLayout speak of the paper as portrait.
    QSizeF portrait = paperSize();
    if (orientation() == QPageLayout::Landscape)
        portrait.transpose();
    QPageSize size = pageSizeForKey(paperName());
    const QSizeF named = size.isValid() ? size.size(QPageSize::Point) : QSizeF();
    // The name wins only when its size is within one point of the stored one both ways, which
    // absorbs rounding: A4 is 595 x 842 in whole points, and 595.276 x 841.89 still matches.
    if (!size.isValid() || std::abs(named.width() - portrait.width()) > 1.0
        || std::abs(named.height() - portrait.height()) > 1.0)
        size = QPageSize(portrait, QPageSize::Point, QString(), QPageSize::ExactMatch);
    QPageLayout layout(size, orientation(), QMarginsF(leftMargin(), topMargin(), rightMargin(), bottomMargin()),
                       QPageLayout::Point);
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

void PFPrintInfo::setPageLayout(const QPageLayout &layout)
{
    if (!layout.isValid())
        return;
    const QPageSize size = layout.pageSize();
    QSizeF points = size.size(QPageSize::Point);
    // The key is written directly, because setOrientation() would swap the old paper size that is
    // about to be replaced.
    mDictionary.insert(OrientationKey, layout.orientation() == QPageLayout::Landscape ? 1 : 0);
    if (layout.orientation() == QPageLayout::Landscape)
        points.transpose();
    setPaperSize(points);
    if (size.id() != QPageSize::Custom)
        mDictionary.insert(PaperNameKey, size.key());
    else
        mDictionary.remove(PaperNameKey);
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    setMargins(float(margins.left()), float(margins.right()), float(margins.top()), float(margins.bottom()));
}

QMarginsF PFPrintInfo::leastMargins() const
{
    if (mMinimumMargins)
        return *mMinimumMargins;
    // The default printer is asked only when no name is stored. A named printer that Qt cannot
    // find gives a null info, and so margins of zero.
    QPrinterInfo info = printerName().isEmpty() ? QPrinterInfo::defaultPrinter()
                                                : QPrinterInfo::printerInfo(printerName());
    if (info.isNull())
        return {};
    QPrinter printer(info, QPrinter::ScreenResolution);
    QPageLayout layout = pageLayout();
    printer.setPageLayout(layout);
    return printer.pageLayout().minimumMargins();
}

QRectF PFPrintInfo::imageablePageBounds() const
{
    const QSizeF paper = paperSize();
    QMarginsF least = leastMargins();
    // A quarter turn moves each side round: left 10, top 20, right 30, bottom 40 become left 20,
    // top 30, right 40, bottom 10.
    if (orientation() == QPageLayout::Landscape)
        least = QMarginsF(least.top(), least.right(), least.bottom(), least.left());
    // Bottom-left origin: y is the bottom margin.
    return QRectF(least.left(), least.bottom(), paper.width() - least.left() - least.right(),
                  paper.height() - least.top() - least.bottom());
}

bool PFPrintInfo::validatePrintInfoSettings()
{
    const QSizeF paper = paperSize();
    const QRectF area = imageablePageBounds();
    // The rectangle starts at the bottom left, so the least top margin is what remains above it:
    // on 612 x 792 with 18 all round, 792 - (18 + 756) = 18.
    const float leastLeft = float(area.x());
    const float leastRight = float(paper.width() - (area.x() + area.width()));
    const float leastTop = float(paper.height() - (area.y() + area.height()));
    const float leastBottom = float(area.y());
    float left = leftMargin(), right = rightMargin(), top = topMargin(), bottom = bottomMargin();
    bool valid = true;
    auto raise = [&valid](float &margin, float least) {
        if (!std::isfinite(margin) || margin < least) {
            margin = least;
            valid = false;
        }
    };
    raise(left, leastLeft);
    raise(right, leastRight);
    raise(top, leastTop);
    raise(bottom, leastBottom);
    // Tested after raising, since that can use up the room: on a width of 612, left 600 and right
    // 0 with least margins of 18 become 600 and 18, which is too wide, and both drop to 18.
    if (left + right >= paper.width()) {
        left = leastLeft;
        right = leastRight;
        valid = false;
    }
    if (top + bottom >= paper.height()) {
        top = leastTop;
        bottom = leastBottom;
        valid = false;
    }
    if (!valid)
        setMargins(left, right, top, bottom);
    return valid;
}

// Letter at scale 1 is 986 layout units wide and at scale 2 half that. `scale` must not be 0;
// applyToLayout() gets it from scalingFactor(), which answers null for such a value.
float PFPrintInfo::layoutFactor(float scale)
{
    return float(1.6111111111111112 / double(scale));
}

void PFPrintInfo::applyToLayout(PFLayoutController &layout) const
{
    const auto scale = scalingFactor();
    if (!scale)
        return;
    const float f = layoutFactor(*scale);
    const QSizeF paper = paperSize();
    layout.setPaperSize(QSizeF(float(paper.width()) * f, float(paper.height()) * f));
    layout.setLeftMargin(leftMargin() * f);
    layout.setRightMargin(rightMargin() * f);
    layout.setTopMargin(topMargin() * f);
    layout.setBottomMargin(bottomMargin() * f);
    layout.setHidePageNumbers(hidePageNumbers());
}

// Orientation is not listed because applyToLayout() does not read it; turning the paper shows up
// in the paper size text.
const QStringList &PFPrintInfo::layoutAffectingKeys()
{
    static const QStringList keys{PaperSizeKey,   ScalingFactorKey, LeftMarginKey,    RightMarginKey,
                                  TopMarginKey,   BottomMarginKey,  HidePageNumbersKey};
    return keys;
}

bool PFPrintInfo::layoutAffectingKeysDiffer(const QVariantMap &a, const QVariantMap &b)
{
    const QStringList &keys = layoutAffectingKeys();
    for (auto it = keys.crbegin(); it != keys.crend(); ++it) {
        // Presence counts by itself: an absent page-number key and a stored false read the same
        // but differ here.
        const bool inA = a.contains(*it), inB = b.contains(*it);
        if (inA != inB)
            return true;
        if (inA && a.value(*it) != b.value(*it))
            return true;
    }
    return false;
}
