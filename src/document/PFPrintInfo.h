#pragma once

// A document's print settings: one dictionary under the keys the document
// file keeps ("printInfo"), lengths in points. It gives the page geometry of
// the layout (116 layout units to the inch at 100 per cent), converts to and
// from QPageLayout for the page set-up dialog and the printer, knows the
// printer's printable area and corrects margins that fall outside it.
//
// Keys:
//   "NSPrintPaperSize"      text "{w, h}", points, portrait or landscape as set
//   "NSPrintPaperName"      the page size's id (QPageSize key), may be absent
//   "NSPrintOrientation"    0 portrait, 1 landscape
//   "NSPrintScalingFactor"  1.0 is 100 per cent
//   "NSPrintLeftMargin", "NSPrintRightMargin", "NSPrintTopMargin",
//   "NSPrintBottomMargin"   points
//   "NSPrintVerticallyCentered", "NSPrintHorizontallyCentered"  bools
//   "PFHidePageNumbers"     bool
//   "PFPrintTextColors"     int, > 0 prints text in its own colours (absent: 1)
//   "NSPrinterName"         the printer's name, may be absent
// Other keys read from a file are kept as they are when they are plain
// values (strings, numbers, bools).

#include <QMarginsF>
#include <QPageLayout>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class PFLayoutController;

class PFPrintInfo
{
public:
    static inline const QString PaperSizeKey = QStringLiteral("NSPrintPaperSize");
    static inline const QString PaperNameKey = QStringLiteral("NSPrintPaperName");
    static inline const QString OrientationKey = QStringLiteral("NSPrintOrientation");
    static inline const QString ScalingFactorKey = QStringLiteral("NSPrintScalingFactor");
    static inline const QString LeftMarginKey = QStringLiteral("NSPrintLeftMargin");
    static inline const QString RightMarginKey = QStringLiteral("NSPrintRightMargin");
    static inline const QString TopMarginKey = QStringLiteral("NSPrintTopMargin");
    static inline const QString BottomMarginKey = QStringLiteral("NSPrintBottomMargin");
    static inline const QString VerticallyCenteredKey = QStringLiteral("NSPrintVerticallyCentered");
    static inline const QString HorizontallyCenteredKey = QStringLiteral("NSPrintHorizontallyCentered");
    static inline const QString HidePageNumbersKey = QStringLiteral("PFHidePageNumbers");
    static inline const QString PrintTextColorsKey = QStringLiteral("PFPrintTextColors");
    static inline const QString PrinterNameKey = QStringLiteral("NSPrinterName");

    // The desktop's default paper (the default printer's, else A4 or US
    // Letter by the locale), portrait, 100 per cent, margins of 72 points.
    PFPrintInfo();
    // The given paper in points (tests and fixed set-ups).
    explicit PFPrintInfo(const QPageSize &paper);

    // The record as the document file keeps it.
    QVariantMap dictionary() const { return mDictionary; }
    // The record read back from a file: unknown or malformed values are left
    // out or replaced by defaults, numbers must be finite and within bounds.
    // Null when `dictionary` cannot be a print info at all (no paper size).
    static std::optional<PFPrintInfo> fromDictionary(const QVariantMap &dictionary);

    QVariant value(const QString &key) const { return mDictionary.value(key); }
    void setValue(const QString &key, const QVariant &value) { mDictionary.insert(key, value); }
    bool contains(const QString &key) const { return mDictionary.contains(key); }

    // Paper in points, as oriented.
    QSizeF paperSize() const;
    void setPaperSize(const QSizeF &points);
    QString paperName() const;
    QPageLayout::Orientation orientation() const;
    void setOrientation(QPageLayout::Orientation orientation);
    // Null without a scaling factor.
    std::optional<float> scalingFactor() const;
    // Refused (false, nothing changed) when `scale` is not finite or not
    // above 0.
    bool setScalingFactor(float scale);
    float leftMargin() const;
    float rightMargin() const;
    float topMargin() const;
    float bottomMargin() const;
    void setMargins(float left, float right, float top, float bottom);
    // inches x 72 in single precision into the four margins.
    void setUniformMarginInches(float inches);
    bool hidePageNumbers() const;
    void setHidePageNumbers(bool hide);
    // Absent reads 1.
    int printTextColors() const;
    void setPrintTextColors(int value);
    bool isVerticallyCentered() const;
    void setVerticallyCentered(bool centred);
    QString printerName() const;
    void setPrinterName(const QString &name);

    // To and from the desktop's page layout (points).
    QPageLayout pageLayout() const;
    // Paper, orientation and margins from the layout; the rest stays.
    void setPageLayout(const QPageLayout &layout);

    // The printable rectangle of the paper, origin at the bottom left, from
    // the printer's least margins (the named printer's, else the default
    // printer's, else none: the whole paper).
    QRectF imageablePageBounds() const;
    // Least margins given by the caller (tests; a dialog that knows them)
    // in place of the printer's.
    void setMinimumMargins(const QMarginsF &margins) { mMinimumMargins = margins; }
    // Margins below the least ones are raised to them; margins that leave no
    // room across (or down) become the least ones. True when nothing had to
    // change.
    bool validatePrintInfoSettings();

    // Layout units per point: 116/72 over the scale, in single precision.
    static float layoutFactor(float scale);
    // The layout's paper, margins and page numbers from this record;
    // nothing without a scaling factor.
    void applyToLayout(PFLayoutController &layout) const;

    // The seven keys whose change re-lays the document out, in order.
    static const QStringList &layoutAffectingKeys();
    // Whether any of them differs (present in one only, or unequal).
    static bool layoutAffectingKeysDiffer(const QVariantMap &a, const QVariantMap &b);

    friend bool operator==(const PFPrintInfo &a, const PFPrintInfo &b) { return a.mDictionary == b.mDictionary; }

    // Text forms of sizes: "{w, h}"; null for anything else.
    static QString stringFromSize(const QSizeF &size);
    static std::optional<QSizeF> sizeFromString(const QString &text);

    // Bounds on what a file may hold.
    static constexpr double kMaxPaperPoints = 14400.0; // 200 inches
    static constexpr double kMinScale = 0.01;
    static constexpr double kMaxScale = 100.0;

private:
    float floatValue(const QString &key, float fallback) const;
    QMarginsF leastMargins() const;

    QVariantMap mDictionary;
    std::optional<QMarginsF> mMinimumMargins;
};
