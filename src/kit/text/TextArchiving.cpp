// Keyed archiving of attributed strings and of the values they hold.

#include "kit/text/TextArchiving.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/AttributedString_p.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/ParagraphStyle_p.h"
#include "kit/text/Shadow.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextAttachmentCell.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QMultiHash>
#include <QUrl>

#include <cmath>
#include <mutex>

namespace kit {

namespace {

// The three keys work together. Text with a single run stores one dictionary under NSAttributes
// and no NSAttributeInfo. Text with several runs stores a list of distinct dictionaries there, and
// NSAttributeInfo holds a pair of numbers per run: its length and the index of its dictionary. The
// decoder tells the two forms apart by whether NSAttributeInfo is present.
const QString kString = QStringLiteral("NSString");
const QString kAttributes = QStringLiteral("NSAttributes");
const QString kAttributeInfo = QStringLiteral("NSAttributeInfo");

// Nesting of lists and dictionaries inside attribute values that conversion
// follows; the archiver refuses deeper structures anyway.
constexpr int kMaxValueDepth = 64;

// Lengths read from files: finite and within a range no page comes near,
// so that a hostile file cannot make layout or drawing work on absurd sizes.
constexpr double kLargestLength = 1.0e6;

// NaN and the infinities become 0, and other values are pulled into the range, so 2.5e7 reads as
// 1.0e6. The bounds are cast to float because std::clamp needs its three arguments to have one
// type.
float storedLength(float value)
{
    return std::isfinite(value) ? std::clamp(value, float(-kLargestLength), float(kLargestLength)) : 0.0f;
}

double storedLength(double value)
{
    return std::isfinite(value) ? std::clamp(value, -kLargestLength, kLargestLength) : 0.0;
}

// Applies to a point size and a pixel size alike; a font beyond it falls back to 12 points instead
// of being clamped.
constexpr double kLargestFontSize = 10000.0;
constexpr double kLargestBlurRadius = 1000.0;

// ---- Fonts ---------------------------------------------------------------

class FontArchive : public Archivable
{
public:
    // The registered factory uses the default constructor and decodeWithCoder() then fills in the
    // font; the other constructor wraps a font that is about to be written.
    FontArchive() = default;
    explicit FontArchive(const QFont &font) : m_font(font) {}

    QString archiveClassName() const override { return QStringLiteral("NSFont"); }
    // The font is stored twice: as a family name and size, and as Qt's own description, which also
    // carries weight, style and the like. Decoding prefers the description and needs the first two
    // only when it is absent or unreadable.
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeObject(m_font.family(), QStringLiteral("NSName"));
        // pointSizeF() is -1 for a font sized in pixels, so 12 stands in under NSSize. The pixel
        // size itself still travels in the description.
        coder.encodeDouble(m_font.pointSizeF() > 0 ? m_font.pointSizeF() : 12.0, QStringLiteral("NSSize"));
        coder.encodeObject(m_font.toString(), QStringLiteral("PFFontDescription"));
    }
    bool decodeWithCoder(KeyedUnarchiver &coder) override
    {
        const QString description = coder.decodeObjectForKey(QStringLiteral("PFFontDescription")).toString();
        if (description.isEmpty() || !m_font.fromString(description)) {
            m_font = QFont(coder.decodeObjectForKey(QStringLiteral("NSName")).toString());
            m_font.setPointSizeF(coder.decodeDoubleForKey(QStringLiteral("NSSize")));
        }
        // QFont keeps either a pixel size or a point size and reports -1 for the other, so the one
        // in use has to be picked before it can be checked.
        const bool sizeInPixels = m_font.pixelSize() > 0;
        const double size = sizeInPixels ? double(m_font.pixelSize()) : m_font.pointSizeF();
        // The test is negated so that NaN, which fails each comparison, also ends up at 12 points.
        // A pixel size of 20000 likewise becomes 12 points.
        if (!(std::isfinite(size) && size > 0 && size <= kLargestFontSize))
            m_font.setPointSizeF(12.0);
        return true;
    }
    // Hands back a plain QFont in place of this wrapper, so code that reads attributes never meets
    // FontArchive.
    QVariant objectAfterDecoding(const QVariant &) override { return QVariant::fromValue(m_font); }

private:
    QFont m_font;
};

// ---- Colours -------------------------------------------------------------

// The colour spaces of stored colours: RGB (calibrated or device) and grey.
enum ColorSpace { CalibratedRGB = 1, DeviceRGB = 2, CalibratedWhite = 3, DeviceWhite = 4 };

// Joins the components with spaces and ends them with a NUL that is part of the stored bytes: 1,
// 0.5 and 0 give "1 0.5 0" plus the NUL. Nine significant digits are enough for a float to read
// back as exactly the same value.
QByteArray componentText(const QList<float> &components)
{
    QByteArray text;
    for (float component : components) {
        if (!text.isEmpty())
            text += ' ';
        text += QByteArray::number(double(component), 'g', 9);
    }
    return text + '\0';
}

// The numbers of "r g b a" text; missing ones are absent from the list.
QList<float> parseComponents(const QByteArray &bytes, int most)
{
    // Reading stops at the first word that is not a number or once `most` values are found, so "1
    // 0.5 x 1" yields two values. Callers judge by the size of the list whether enough came
    // through.
    QList<float> out;
    // Cuts at the terminating NUL that componentText() adds, since it would otherwise stick to the
    // last number; bytes without a NUL are used whole.
    const QList<QByteArray> words = bytes.left(bytes.indexOf('\0') >= 0 ? bytes.indexOf('\0') : bytes.size())
                                        .simplified()
                                        .split(' ');
    for (const QByteArray &word : words) {
        if (out.size() == most)
            break;
        bool ok = false;
        const float value = word.toFloat(&ok);
        if (!ok)
            break;
        // A non-finite number still takes its place in the list, as 0, so the components after it
        // keep their positions.
        out.append(std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f);
    }
    return out;
}

// Stores a colour as text components in one of the spaces above. Writing uses calibrated RGB,
// while reading accepts the four spaces and turns each into an RGB QColor.
class ColorArchive : public Archivable
{
public:
    ColorArchive() = default;
    // Converted up front because encoding writes red, green and blue; a colour given as HSV or
    // CMYK therefore comes back as RGB.
    explicit ColorArchive(const QColor &color) : m_color(color.toRgb()) {}

    QString archiveClassName() const override { return QStringLiteral("NSColor"); }
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeInt32(CalibratedRGB, QStringLiteral("NSColorSpace"));
        // Alpha is added as a fourth component unless the colour is opaque. Decoding takes three
        // components to mean an alpha of 1.
        QList<float> components = {float(m_color.redF()), float(m_color.greenF()), float(m_color.blueF())};
        if (m_color.alpha() != 255)
            components.append(float(m_color.alphaF()));
        coder.encodeBytes(componentText(components), QStringLiteral("NSRGB"));
    }
    bool decodeWithCoder(KeyedUnarchiver &coder) override
    {
        const int space = coder.decodeInt32ForKey(QStringLiteral("NSColorSpace"));
        // Calibrated and device values are read alike, with no conversion between them. Fewer than
        // three components cannot make a colour and fail the decoding.
        if (space == CalibratedRGB || space == DeviceRGB) {
            const QList<float> c = parseComponents(coder.decodeBytesForKey(QStringLiteral("NSRGB")), 4);
            if (c.size() < 3)
                return fail(coder);
            m_color = QColor::fromRgbF(c[0], c[1], c[2], c.size() > 3 ? c[3] : 1.0f);
            return true;
        }
        // Grey is spread over the three channels, and a second number is the alpha: "0.5 0.25"
        // becomes red, green and blue of 0.5 with an alpha of 0.25.
        if (space == CalibratedWhite || space == DeviceWhite) {
            const QList<float> c = parseComponents(coder.decodeBytesForKey(QStringLiteral("NSWhite")), 2);
            if (c.isEmpty())
                return fail(coder);
            m_color = QColor::fromRgbF(c[0], c[0], c[0], c.size() > 1 ? c[1] : 1.0f);
            return true;
        }
        return fail(coder);
    }
    QVariant objectAfterDecoding(const QVariant &) override { return QVariant::fromValue(m_color); }

private:
    // Reports the error to the coder and returns false, so that decodeWithCoder() can do both in a
    // single return statement.
    static bool fail(KeyedUnarchiver &coder)
    {
        coder.failWithError(QStringLiteral("A stored colour has no components this program can read."));
        return false;
    }
    QColor m_color;
};

// ---- Shadows -------------------------------------------------------------

class ShadowArchive : public Archivable
{
public:
    // Wraps a Shadow for the archive in the same way as FontArchive wraps a font: empty for
    // decoding, or holding the shadow to write.
    ShadowArchive() = default;
    explicit ShadowArchive(const Shadow &shadow) : m_shadow(shadow) {}

    QString archiveClassName() const override { return QStringLiteral("NSShadow"); }
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        // Stored with y growing upwards, as the files' other geometry is.
        coder.encodeDouble(m_shadow.offset().width(), QStringLiteral("NSShadowHoriz"));
        // The sign is flipped here and flipped back when decoding: an offset of (2, 3) is stored
        // as 2 and -3. Both places must change together.
        coder.encodeDouble(-m_shadow.offset().height(), QStringLiteral("NSShadowVert"));
        coder.encodeDouble(m_shadow.blurRadius(), QStringLiteral("NSShadowBlurRadius"));
        // An unset colour is left out, not replaced by effectiveColor(). It is then still unset
        // after a round trip, and the shadow goes on using the default colour.
        if (m_shadow.color().isValid())
            coder.encodeObject(archivableTextValue(m_shadow.color()), QStringLiteral("NSShadowColor"));
    }
    bool decodeWithCoder(KeyedUnarchiver &coder) override
    {
        m_shadow.setOffset(QSizeF(storedLength(coder.decodeDoubleForKey(QStringLiteral("NSShadowHoriz"))),
                                  -storedLength(coder.decodeDoubleForKey(QStringLiteral("NSShadowVert")))));
        // storedLength() has to come first: it turns NaN into 0, whereas std::clamp alone would
        // let NaN through. A negative radius becomes 0 and 5000 becomes 1000.
        m_shadow.setBlurRadius(std::clamp(storedLength(coder.decodeDoubleForKey(QStringLiteral("NSShadowBlurRadius"))),
                                          0.0, kLargestBlurRadius));
        const QVariant color = coder.decodeObjectForKey(QStringLiteral("NSShadowColor"));
        // The nested colour has already been turned into a QColor by
        // ColorArchive::objectAfterDecoding(). A value of another type is ignored and the shadow
        // keeps its unset colour.
        if (color.metaType() == QMetaType::fromType<QColor>())
            m_shadow.setColor(color.value<QColor>());
        return true;
    }
    QVariant objectAfterDecoding(const QVariant &) override { return QVariant::fromValue(m_shadow); }

private:
    Shadow m_shadow;
};

// ---- Tab stops -----------------------------------------------------------

class TextTabArchive : public Archivable
{
public:
    // Wraps one tab stop; ParagraphStyle stores its tab stops as a list of these.
    TextTabArchive() = default;
    explicit TextTabArchive(const TextTab &tab) : m_tab(tab) {}

    QString archiveClassName() const override { return QStringLiteral("NSTextTab"); }
    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeFloat(m_tab.location, QStringLiteral("NSLocation"));
        if (m_tab.type != TextTab::Left)
            coder.encodeInt32(m_tab.type, QStringLiteral("NSTabStopType"));
    }
    bool decodeWithCoder(KeyedUnarchiver &coder) override
    {
        // Making the location finite also matters to ParagraphStyle::decodeWithCoder(), which
        // sorts tab stops by location: a NaN would break the ordering the sort relies on.
        m_tab.location = storedLength(coder.decodeFloatForKey(QStringLiteral("NSLocation")));
        const int type = coder.decodeInt32ForKey(QStringLiteral("NSTabStopType"));
        // The number is checked before the cast, so a kind outside Left to Decimal becomes a left
        // tab and not an enum value that no code expects.
        m_tab.type = type >= TextTab::Left && type <= TextTab::Decimal ? TextTab::Type(type) : TextTab::Left;
        return true;
    }
    QVariant objectAfterDecoding(const QVariant &) override { return QVariant::fromValue(m_tab); }

private:
    TextTab m_tab;
};

// ---- Attribute values ----------------------------------------------------

QVariant archivableValue(const QVariant &value, int depth);

// Turns a value into something the archiver can store. Types with an archive form are wrapped in a
// shared Archivable, plain values pass through, and lists and maps are converted element by
// element. An invalid result means the value cannot be stored, and the enclosing container leaves
// it out. `depth` counts the containers already entered.
QVariant archivableValue(const QVariant &value, int depth)
{
    const QMetaType type = value.metaType();
    // A value that is already wrapped is returned as it is, so converting twice does no harm.
    if (!value.isValid() || type == QMetaType::fromType<ArchivableRef>())
        return value;
    if (type == QMetaType::fromType<QFont>())
        return variantFromArchivable(std::make_shared<FontArchive>(value.value<QFont>()));
    if (type == QMetaType::fromType<QColor>()) {
        // An invalid colour has no components to write, so it is treated like an unsupported value
        // and its attribute disappears from the archive.
        const QColor color = value.value<QColor>();
        return color.isValid() ? variantFromArchivable(std::make_shared<ColorArchive>(color)) : QVariant();
    }
    if (type == QMetaType::fromType<ParagraphStyle>())
        return variantFromArchivable(std::make_shared<ParagraphStyle>(value.value<ParagraphStyle>()));
    // The copy is made as a plain ParagraphStyle, so a mutable style is stored under
    // NSParagraphStyle and reads back as the immutable kind. Mutable attributed strings, further
    // down, keep their own class.
    if (type == QMetaType::fromType<MutableParagraphStyle>())
        return variantFromArchivable(std::make_shared<ParagraphStyle>(value.value<MutableParagraphStyle>()));
    if (type == QMetaType::fromType<Shadow>())
        return variantFromArchivable(std::make_shared<ShadowArchive>(value.value<Shadow>()));
    if (type == QMetaType::fromType<TextTab>())
        return variantFromArchivable(std::make_shared<TextTabArchive>(value.value<TextTab>()));
    // The attachment's existing object is passed on, not a copy, so runs that refer to one
    // attachment hand the archiver the same object.
    if (type == QMetaType::fromType<TextAttachmentRef>())
        return variantFromArchivable(value.value<TextAttachmentRef>());
    if (type == QMetaType::fromType<FileWrapperRef>())
        return variantFromArchivable(value.value<FileWrapperRef>());
    if (type == QMetaType::fromType<AttributedString>())
        return variantFromArchivable(std::make_shared<AttributedString>(value.value<AttributedString>()));
    if (type == QMetaType::fromType<MutableAttributedString>())
        return variantFromArchivable(std::make_shared<MutableAttributedString>(value.value<MutableAttributedString>()));
    switch (type.id()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QDateTime:
    case QMetaType::QUrl:
        return value;
    case QMetaType::QStringList:
        return value;
    case QMetaType::QVariantList: {
        // The outermost container has depth 0, so 64 levels are converted, and a list or map at
        // depth 64 is dropped from its parent.
        if (depth >= kMaxValueDepth)
            return {};
        QVariantList out;
        for (const QVariant &element : value.toList()) {
            const QVariant converted = archivableValue(element, depth + 1);
            // An element that cannot be stored is removed and later ones move up, but an element
            // that was invalid to begin with keeps its place. A list of 1, an unsupported value
            // and an invalid one thus becomes 1 and an invalid one.
            if (converted.isValid() || !element.isValid())
                out.append(converted);
        }
        return out;
    }
    case QMetaType::QVariantMap: {
        if (depth >= kMaxValueDepth)
            return {};
        QVariantMap out;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QVariant converted = archivableValue(it.value(), depth + 1);
            // Unlike in a list, an invalid value is dropped here even if it was invalid before,
            // along with its key.
            if (converted.isValid())
                out.insert(it.key(), converted);
        }
        return out;
    }
    // Types not named above, QVariantHash among them, are not stored. A new attribute type needs
    // its own case here, or it is silently lost on writing.
    default:
        return {};
    }
}

// Attributes whose values are documented as int or double come back as
// those types (the archive keeps numbers only as integers and reals).
void restoreNumberTypes(QVariantMap &attributes)
{
    static const QStringList intNames = {UnderlineStyleAttributeName, StrikethroughStyleAttributeName,
                                         SuperscriptAttributeName, LigatureAttributeName};
    static const QStringList doubleNames = {BaselineOffsetAttributeName, KernAttributeName,
                                            StrokeWidthAttributeName, ObliquenessAttributeName,
                                            ExpansionAttributeName};
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        const int type = it.value().typeId();
        // Strings, booleans and other kinds of value are left as they were read, even under one of
        // the listed names.
        const bool numeric = type == QMetaType::LongLong || type == QMetaType::Double || type == QMetaType::Int;
        if (!numeric)
            continue;
        // An underline style read as the 64-bit number 1 becomes the int 1. A number that does not
        // fit an int keeps the type it was read with, because narrowing would change its value.
        if (intNames.contains(it.key())) {
            const qint64 v = it.value().toLongLong();
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                it.value() = int(v);
        } else if (doubleNames.contains(it.key())) {
            // A baseline offset of 2 may have been read as an integer; it becomes 2.0.
            it.value() = it.value().toDouble();
        }
    }
}

// A hash consistent with QVariantMap ==, to find equal dictionaries fast;
// values whose equality is hard to mirror contribute only their key.
size_t dictionaryHash(const QVariantMap &map)
{
    // The mixing below depends on the order of the entries. That is sound because QVariantMap
    // iterates in key order, so equal maps are visited in the same order.
    size_t h = qHash(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        size_t v = 0;
        const QVariant &value = it.value();
        switch (value.typeId()) {
        case QMetaType::QString:
            v = qHash(value.toString());
            break;
        // These kinds are hashed through double because QVariant compares numbers by value: int 1
        // and double 1.0 are equal and so must hash alike.
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Bool:
            v = qHash(value.toDouble());
            break;
        case QMetaType::QColor:
            v = qHash(quint64(value.value<QColor>().rgba64()));
            break;
        // Family and size do not tell two weights of a font apart. Such dictionaries share a hash,
        // and the full comparison in AttributedString::encodeWithCoder() separates them.
        case QMetaType::QFont:
            v = qHash(value.value<QFont>().family()) ^ qHash(value.value<QFont>().pointSizeF());
            break;
        default:
            break;
        }
        h ^= qHash(it.key()) + 0x9e3779b9 + (h << 6) + (h >> 2) + v;
    }
    return h;
}

// Writes seven bits per byte, lowest first, with the top bit set while more bytes follow. 300
// becomes the bytes AC 02, and 0 still takes one byte.
void appendVarint(QByteArray &out, quint64 value)
{
    while (value >= 0x80) {
        out.append(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

// Reads one base-128 number at `pos`; false at the end of the bytes or for
// a number longer than 63 bits.
bool readVarint(const QByteArray &bytes, qsizetype &pos, quint64 &value)
{
    // Reverses appendVarint(): AC 02 gives 0x2C plus 2 shifted left by 7, which is 44 + 256 = 300.
    // `pos` is left after the last byte read, ready for the next number, and on failure `value`
    // may hold part of a number.
    value = 0;
    // The shifts run from 0 to 56, so at most nine bytes are taken; a ninth byte that still
    // announces another makes the number too long.
    for (int shift = 0; shift < 63; shift += 7) {
        if (pos >= bytes.size())
            return false;
        const quint8 byte = quint8(bytes[pos++]);
        value |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// Missing attributes count as an empty dictionary, but a value of another type is an error. `*ok`
// is only ever set to false here, so a caller sets it to true once and can then gather the
// failures of several calls in it.
QVariantMap decodedAttributes(const QVariant &value, bool *ok)
{
    if (!value.isValid())
        return {};
    if (value.typeId() != QMetaType::QVariantMap) {
        *ok = false;
        return {};
    }
    QVariantMap map = value.toMap();
    restoreNumberTypes(map);
    return map;
}

} // namespace

// Starts the conversion at depth 0. ShadowArchive and AttributedString use it to convert the
// values nested in them.
QVariant archivableTextValue(const QVariant &value)
{
    return archivableValue(value, 0);
}

// ---- AttributedString ----------------------------------------------------

QString AttributedString::archiveClassName() const
{
    return QStringLiteral("NSAttributedString");
}

// Writes the text and then its attributes in the shortest form that fits. Without runs the text
// stands alone, one run needs just its dictionary, and several runs share a table of distinct
// dictionaries, so a format that recurs through a long text is stored once.
void AttributedString::encodeWithCoder(KeyedArchiver &coder) const
{
    const Data &data = *d;
    coder.encodeObject(data.string.isNull() ? QString(QLatin1String("")) : data.string, kString);
    if (data.runCount() == 0)
        return;
    // A single run covers the whole text, so its length need not be stored.
    if (data.runCount() == 1) {
        coder.encodeObject(archivableTextValue(data.attributes(0)), kAttributes);
        return;
    }
    QVariantList dictionaries;
    // Holds pointers to the original maps, so the runs must not change during the loop. Originals
    // are compared, not converted values, because wrapped fonts or colours would be separate
    // objects even when equal.
    QList<const QVariantMap *> distinct;
    QMultiHash<size_t, qsizetype> byHash;
    QByteArray info;
    for (qsizetype run = 0; run < data.runCount(); ++run) {
        const QVariantMap &attributes = data.attributes(run);
        const size_t hash = dictionaryHash(attributes);
        qsizetype index = -1;
        // Different dictionaries can have the same hash, so each candidate is compared in full
        // before its index is reused.
        for (auto it = byHash.constFind(hash); it != byHash.cend() && it.key() == hash; ++it) {
            if (*distinct[it.value()] == attributes) {
                index = it.value();
                break;
            }
        }
        // `distinct` and `dictionaries` grow together, so one index fits both. Converting a map at
        // depth 0 always gives a map, possibly an empty one, so no entry goes missing and shifts
        // the indexes.
        if (index < 0) {
            index = distinct.size();
            distinct.append(&attributes);
            byHash.insert(hash, index);
            dictionaries.append(archivableTextValue(attributes));
        }
        // For "Hello world" with a bold, a plain and a bold run of 5, 1 and 5 characters, the
        // table holds two dictionaries and the bytes are 05 00 01 01 05 00.
        appendVarint(info, quint64(data.runEnd(run) - data.start(run)));
        appendVarint(info, quint64(index));
    }
    coder.encodeObject(dictionaries, kAttributes);
    coder.encodeBytes(info, kAttributeInfo);
}

// Reads both forms that encodeWithCoder() writes and checks that the runs cover the text exactly.
bool AttributedString::decodeWithCoder(KeyedUnarchiver &coder)
{
    // A missing text is accepted and read as empty; a value that is present but is not a string is
    // an error.
    const QVariant stringValue = coder.decodeObjectForKey(kString);
    if (stringValue.isValid() && stringValue.typeId() != QMetaType::QString) {
        coder.failWithError(QStringLiteral("A stored attributed string has no text."));
        return false;
    }
    // Everything is built in a separate Data, so a failure returns with this string's own data
    // unchanged.
    Data fresh;
    fresh.string = stringValue.toString();
    const qsizetype length = fresh.string.size();
    const QVariant attributesValue = coder.decodeObjectForKey(kAttributes);
    bool ok = true;
    if (length == 0) {
        // No runs, whatever was stored for them.
    } else if (!coder.containsValueForKey(kAttributeInfo)) {
        // Without run information one dictionary applies to the whole text. If a list is found
        // instead, its first entry is used, and an empty list gives no attributes.
        fresh.appendRun(0, attributesValue.typeId() == QMetaType::QVariantList
                               ? decodedAttributes(attributesValue.toList().value(0), &ok)
                               : decodedAttributes(attributesValue, &ok));
    } else {
        // A lone dictionary next to run information is treated as a table with one entry, which
        // index 0 then refers to.
        const QVariantList list = attributesValue.typeId() == QMetaType::QVariantList
                                      ? attributesValue.toList()
                                      : QVariantList{attributesValue};
        // Each dictionary is converted once here, however many runs refer to it.
        std::vector<QVariantMap> dictionaries;
        dictionaries.reserve(size_t(list.size()));
        for (const QVariant &entry : list)
            dictionaries.push_back(decodedAttributes(entry, &ok));
        const QByteArray info = coder.decodeBytesForKey(kAttributeInfo);
        qsizetype pos = 0;
        qsizetype covered = 0;
        while (ok && pos < info.size()) {
            quint64 runLength = 0, index = 0;
            // The length is compared with what is left of the text while still unsigned, so a huge
            // number is refused before the cast to qsizetype below. With 6 of 11 characters
            // covered, a run of 6 fails because 5 remain. Empty runs and indexes past the table
            // fail too.
            if (!readVarint(info, pos, runLength) || !readVarint(info, pos, index) || runLength == 0
                || runLength > quint64(length - covered) || index >= dictionaries.size()) {
                ok = false;
                break;
            }
            const QVariantMap &attributes = dictionaries[size_t(index)];
            // appendRun() takes a start but no length, so leaving it out for equal attributes lets
            // the previous run extend over these characters.
            if (fresh.runs.empty() || fresh.runs.back().attributes != attributes)
                fresh.appendRun(covered, attributes);
            covered += qsizetype(runLength);
        }
        // Runs that end before the text does are an error as well, which includes empty run
        // information for a text that has characters.
        if (covered != length)
            ok = false;
    }
    if (!ok) {
        coder.failWithError(QStringLiteral("A stored attributed string has attribute runs that do not fit its text."));
        return false;
    }
    // A file that wrote equal neighbouring runs still reads as canonical runs.
    fresh.coalesce(1, fresh.runCount() - 1);
    // The checks are over by this point; the string itself is changed only from here on.
    Data &data = *d;
    data.string = std::move(fresh.string);
    data.charactersChanged();
    data.runs = std::move(fresh.runs);
    // Each text of an archive decodes dictionaries of its own: equal ones,
    // in this text and in the others, become one.
    shareEqualAttributes();
    return true;
}

QVariant AttributedString::objectAfterDecoding(const QVariant &)
{
    // Gives a copy by value, the type that archivableValue() recognises, so an attributed string
    // nested in an attribute can be written out again.
    return QVariant::fromValue(AttributedString(*this));
}

QString MutableAttributedString::archiveClassName() const
{
    return QStringLiteral("NSMutableAttributedString");
}

QStringList MutableAttributedString::archiveClassHierarchy() const
{
    // Runs from the most specific class to the root. The first name has to match
    // archiveClassName().
    return {QStringLiteral("NSMutableAttributedString"), QStringLiteral("NSAttributedString"),
            QStringLiteral("NSObject")};
}

// ---- ParagraphStyle ------------------------------------------------------

QString ParagraphStyle::archiveClassName() const
{
    return QStringLiteral("NSParagraphStyle");
}

// Alignment and tab stops are always written, the other settings only where they differ from the
// default style.
void ParagraphStyle::encodeWithCoder(KeyedArchiver &coder) const
{
    const Data &def = *sharedDefaultData();
    coder.encodeInt32(int(d->alignment), QStringLiteral("NSAlignment"));
    QVariantList tabs;
    for (const TextTab &tab : d->tabStops)
        tabs.append(variantFromArchivable(std::make_shared<TextTabArchive>(tab)));
    // Written even when empty: decoding takes a missing list to mean the default tab stops and an
    // empty one to mean none.
    coder.encodeObject(tabs, QStringLiteral("NSTabStops"));
    auto number = [&](float value, float defaultValue, const char *key) {
        if (value != defaultValue)
            coder.encodeFloat(value, QString::fromLatin1(key));
    };
    number(d->firstLineHeadIndent, def.firstLineHeadIndent, "NSFirstLineHeadIndent");
    number(d->headIndent, def.headIndent, "NSHeadIndent");
    number(d->tailIndent, def.tailIndent, "NSTailIndent");
    number(d->defaultTabInterval, def.defaultTabInterval, "NSDefaultTabInterval");
    number(d->minimumLineHeight, def.minimumLineHeight, "NSMinLineHeight");
    number(d->maximumLineHeight, def.maximumLineHeight, "NSMaxLineHeight");
    number(d->lineHeightMultiple, def.lineHeightMultiple, "NSLineHeightMultiple");
    number(d->lineSpacing, def.lineSpacing, "NSLineSpacing");
    number(d->paragraphSpacing, def.paragraphSpacing, "NSParagraphSpacing");
    number(d->paragraphSpacingBefore, def.paragraphSpacingBefore, "NSParagraphSpacingBefore");
    if (d->baseWritingDirection != def.baseWritingDirection)
        coder.encodeInt32(int(d->baseWritingDirection), QStringLiteral("NSWritingDirection"));
    if (d->lineBreakMode != def.lineBreakMode)
        coder.encodeInt32(int(d->lineBreakMode), QStringLiteral("NSLineBreakMode"));
}

// Starts from the default style, so alignment, tab stops and writing direction keep their defaults
// when their keys are absent. Enum numbers are checked against their range before being cast, and
// an unknown one gets a fallback instead of failing the style.
bool ParagraphStyle::decodeWithCoder(KeyedUnarchiver &coder)
{
    d = sharedDefaultData();
    Data &s = *d;
    if (coder.containsValueForKey(QStringLiteral("NSAlignment"))) {
        const int alignment = coder.decodeInt32ForKey(QStringLiteral("NSAlignment"));
        s.alignment = alignment >= 0 && alignment <= 4 ? TextAlignment(alignment) : TextAlignment::Natural;
    }
    if (coder.containsValueForKey(QStringLiteral("NSTabStops"))) {
        QList<TextTab> tabs;
        for (const QVariant &tab : coder.decodeObjectForKey(QStringLiteral("NSTabStops")).toList()) {
            // Entries that did not decode to a tab stop are skipped and the rest are kept.
            if (tab.metaType() == QMetaType::fromType<TextTab>())
                tabs.append(tab.value<TextTab>());
        }
        // Puts the stops in order of location whatever order they were stored in; the stable sort
        // leaves stops at the same location in their stored order.
        std::stable_sort(tabs.begin(), tabs.end(),
                         [](const TextTab &a, const TextTab &b) { return a.location < b.location; });
        s.tabStops = tabs;
    }
    // Each measurement passes through storedLength(), so a NaN indent becomes 0 and does not reach
    // layout.
    auto number = [&](const char *key) { return storedLength(coder.decodeFloatForKey(QString::fromLatin1(key))); };
    s.firstLineHeadIndent = number("NSFirstLineHeadIndent");
    s.headIndent = number("NSHeadIndent");
    s.tailIndent = number("NSTailIndent");
    s.defaultTabInterval = number("NSDefaultTabInterval");
    s.minimumLineHeight = number("NSMinLineHeight");
    s.maximumLineHeight = number("NSMaxLineHeight");
    s.lineHeightMultiple = number("NSLineHeightMultiple");
    s.lineSpacing = number("NSLineSpacing");
    s.paragraphSpacing = number("NSParagraphSpacing");
    s.paragraphSpacingBefore = number("NSParagraphSpacingBefore");
    if (coder.containsValueForKey(QStringLiteral("NSWritingDirection"))) {
        const int direction = coder.decodeInt32ForKey(QStringLiteral("NSWritingDirection"));
        // Accepts -1, 0 and 1; another number, such as 7, becomes Natural.
        s.baseWritingDirection = direction >= -1 && direction <= 1 ? WritingDirection(direction)
                                                                    : WritingDirection::Natural;
    }
    const int breakMode = coder.decodeInt32ForKey(QStringLiteral("NSLineBreakMode"));
    // A number outside 0 to 5 becomes word wrapping.
    s.lineBreakMode = breakMode >= 0 && breakMode <= 5 ? LineBreakMode(breakMode) : LineBreakMode::WordWrapping;
    return true;
}

QVariant ParagraphStyle::objectAfterDecoding(const QVariant &)
{
    return QVariant::fromValue(ParagraphStyle(*this));
}

QString MutableParagraphStyle::archiveClassName() const
{
    return QStringLiteral("NSMutableParagraphStyle");
}

QStringList MutableParagraphStyle::archiveClassHierarchy() const
{
    // Attribute values do not reach this name, since archivableValue() stores mutable styles as
    // plain ones; it applies when a mutable style is given to the archiver directly.
    return {QStringLiteral("NSMutableParagraphStyle"), QStringLiteral("NSParagraphStyle"),
            QStringLiteral("NSObject")};
}

// ---- FileWrapper and TextAttachment --------------------------------------

QString FileWrapper::archiveClassName() const
{
    return QStringLiteral("NSFileWrapper");
}

// The contents are always written, whereas the two names are written only when they are set.
void FileWrapper::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeBytes(m_contents.isNull() ? QByteArray("") : m_contents, QStringLiteral("NSContents"));
    if (!m_preferredFilename.isEmpty())
        coder.encodeObject(m_preferredFilename, QStringLiteral("NSPreferredFilename"));
    if (!m_filename.isEmpty())
        coder.encodeObject(m_filename, QStringLiteral("NSFilename"));
}

bool FileWrapper::decodeWithCoder(KeyedUnarchiver &coder)
{
    m_contents = coder.decodeBytesForKey(QStringLiteral("NSContents"));
    m_preferredFilename = coder.decodeObjectForKey(QStringLiteral("NSPreferredFilename")).toString();
    m_filename = coder.decodeObjectForKey(QStringLiteral("NSFilename")).toString();
    return true;
}

QString TextAttachment::archiveClassName() const
{
    return QStringLiteral("NSTextAttachment");
}

// The file wrapper is passed as the shared object itself. A custom cell is stored only if its
// class is also Archivable; otherwise the attachment is written without it and no error is raised.
void TextAttachment::encodeWithCoder(KeyedArchiver &coder) const
{
    if (m_fileWrapper)
        coder.encodeObject(variantFromArchivable(m_fileWrapper), QStringLiteral("NSFileWrapper"));
    if (hasCustomCell()) {
        if (auto archivable = std::dynamic_pointer_cast<Archivable>(m_cell))
            coder.encodeObject(variantFromArchivable(archivable), QStringLiteral("NSCell"));
    }
}

bool TextAttachment::decodeWithCoder(KeyedUnarchiver &coder)
{
    m_fileWrapper = coder.decodeObjectOfClass<FileWrapper>(QStringLiteral("NSFileWrapper"));
    const QVariant cell = coder.decodeObjectForKey(QStringLiteral("NSCell"));
    // The stored object is used only if it is a TextAttachmentCell. Anything else leaves the cell
    // unset, and the attachment still decodes.
    if (auto attachmentCell = std::dynamic_pointer_cast<TextAttachmentCell>(archivableFromVariant(cell)))
        setAttachmentCell(attachmentCell);
    return true;
}

QVariant TextAttachment::objectAfterDecoding(const QVariant &self)
{
    // Returns a shared pointer to the decoded object, not a copy as the value types above do. The
    // pointer is taken from `self`, which already shares ownership; one made from `this` would
    // not.
    return QVariant::fromValue(std::dynamic_pointer_cast<TextAttachment>(archivableFromVariant(self)));
}

// ---- Registration --------------------------------------------------------

void registerTextArchiveClasses()
{
    // Lets the function be called repeatedly and from several threads while registering once. A
    // std::once_flag is constant-initialised, so it is ready even when the call comes during
    // static initialisation, as it does at the end of this file.
    static std::once_flag once;
    std::call_once(once, [] {
        // Each factory makes an empty object for decodeWithCoder() to fill. The names have to
        // match what the archiveClassName() methods return, or archives written here could not be
        // read back.
        KeyedUnarchiver::registerClass(QStringLiteral("NSAttributedString"),
                                       [] { return std::make_shared<AttributedString>(); });
        KeyedUnarchiver::registerClass(QStringLiteral("NSMutableAttributedString"),
                                       [] { return std::make_shared<MutableAttributedString>(); });
        KeyedUnarchiver::registerClass(QStringLiteral("NSParagraphStyle"),
                                       [] { return std::make_shared<ParagraphStyle>(); });
        KeyedUnarchiver::registerClass(QStringLiteral("NSMutableParagraphStyle"),
                                       [] { return std::make_shared<MutableParagraphStyle>(); });
        // QFont, QColor, Shadow and TextTab are not Archivable themselves, so their wrappers are
        // registered in their place and objectAfterDecoding() yields the real value.
        KeyedUnarchiver::registerClass(QStringLiteral("NSTextTab"), [] { return std::make_shared<TextTabArchive>(); });
        KeyedUnarchiver::registerClass(QStringLiteral("NSFont"), [] { return std::make_shared<FontArchive>(); });
        KeyedUnarchiver::registerClass(QStringLiteral("NSColor"), [] { return std::make_shared<ColorArchive>(); });
        KeyedUnarchiver::registerClass(QStringLiteral("NSShadow"), [] { return std::make_shared<ShadowArchive>(); });
        KeyedUnarchiver::registerClass(QStringLiteral("NSTextAttachment"),
                                       [] { return std::make_shared<TextAttachment>(); });
        KeyedUnarchiver::registerClass(QStringLiteral("NSFileWrapper"), [] { return std::make_shared<FileWrapper>(); });
    });
}

namespace {

// This file holds AttributedString's archiving, so it is linked into every
// program that uses attributed strings, and so is this registration.
const bool registered = (registerTextArchiveClasses(), true);

} // namespace

} // namespace kit
