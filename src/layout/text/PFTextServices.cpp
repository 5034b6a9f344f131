#include "layout/text/PFTextServices.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextAttachmentCell.h"
#include "page/table/MQImageDataCell.h"
#include "util/MarlquistStringExtensions.h"

#include <QDebug>
#include <QImage>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// White space and line breaks: Unicode's separators (Zs, Zl, Zp), the
// controls U+0009 to U+000D and U+0085 (next line), as inclusive ranges in
// code point order.
struct CodeRange
{
    char16_t first;
    char16_t last;
};
constexpr CodeRange wordDividers_k[] = {
    {0x0009, 0x000D}, // tab, line feed, vertical tab, form feed, carriage return
    {0x0020, 0x0020}, // space
    {0x0085, 0x0085}, // next line
    {0x00A0, 0x00A0}, // no-break space
    {0x1680, 0x1680}, // ogham space mark
    {0x2000, 0x200A}, // en quad .. hair space
    {0x2028, 0x2028}, // line separator
    {0x2029, 0x2029}, // paragraph separator
    {0x202F, 0x202F}, // narrow no-break space
    {0x205F, 0x205F}, // medium mathematical space
    {0x3000, 0x3000}, // ideographic space
};

bool hasAttachmentAt(const kit::AttributedString &text, qsizetype index)
{
    if (index < 0 || index >= text.length())
        return false;
    return text.attribute(kit::AttachmentAttributeName, index).isValid();
}

kit::TextAttachmentRef attachmentAt(const kit::AttributedString &text, qsizetype index)
{
    if (index < 0 || index >= text.length())
        return nullptr;
    const QVariant value = text.attribute(kit::AttachmentAttributeName, index);
    return value.canConvert<kit::TextAttachmentRef>() ? value.value<kit::TextAttachmentRef>() : nullptr;
}

// A 72-dpi device, so that a font of 12 points measures 12 units.
QPaintDevice *referenceDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835); // 72.009 dpi, which Qt rounds to 72
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

QFont layoutFont(const QVariant &value)
{
    QFont font = value.canConvert<QFont>() ? value.value<QFont>() : kit::defaultFont();
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// One paragraph (no terminator inside) set on one line: its width and
// height, attachments counted at their cells' sizes.
QSizeF paragraphSize(const kit::AttributedString &text, kit::Range paragraph)
{
    if (paragraph.length == 0) {
        QTextLayout layout(QStringLiteral(" "), layoutFont(text.attribute(kit::FontAttributeName,
                                                                          std::max<qsizetype>(paragraph.location - 1, 0))),
                           referenceDevice());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        return QSizeF(0.0, line.isValid() ? line.height() : 0.0);
    }
    QString plain;
    QList<QTextLayout::FormatRange> formats;
    qreal attachmentsWidth = 0.0;
    qreal attachmentsHeight = 0.0;
    text.enumerateAttributes(paragraph, [&](const QVariantMap &attributes, kit::Range run, bool *) {
        QString chunk = text.string().mid(run.location, run.length);
        const QVariant attachmentValue = attributes.value(kit::AttachmentAttributeName);
        if (attachmentValue.canConvert<kit::TextAttachmentRef>()) {
            if (const kit::TextAttachmentRef attachment = attachmentValue.value<kit::TextAttachmentRef>()) {
                const QSizeF size = attachment->attachmentCell()->cellSize();
                const qsizetype count = chunk.count(QChar(kit::AttachmentCharacter));
                attachmentsWidth += size.width() * qreal(count);
                attachmentsHeight = std::max(attachmentsHeight, size.height());
                chunk.remove(QChar(kit::AttachmentCharacter));
            }
        }
        if (chunk.isEmpty())
            return;
        QTextLayout::FormatRange range;
        range.start = int(plain.length());
        range.length = int(chunk.length());
        range.format.setFont(layoutFont(attributes.value(kit::FontAttributeName)));
        const QVariant kern = attributes.value(kit::KernAttributeName);
        if (kern.isValid()) {
            range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            range.format.setFontLetterSpacing(kern.toDouble());
        }
        formats.append(range);
        plain += chunk;
    });
    if (plain.isEmpty())
        return QSizeF(attachmentsWidth, attachmentsHeight);
    QTextLayout layout(plain, formats.isEmpty() ? layoutFont(QVariant()) : formats.first().format.font(), referenceDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return QSizeF(attachmentsWidth, attachmentsHeight);
    return QSizeF(line.naturalTextWidth() + attachmentsWidth, std::max(line.height(), attachmentsHeight));
}

class EngineMeasurer final : public PFTextServices::Measurer
{
public:
    QSizeF sizeOfAttributedString(const kit::AttributedString &text) const override
    {
        const QString &string = text.string();
        qreal width = 0.0;
        qreal height = 0.0;
        qsizetype start = 0;
        const qsizetype length = string.length();
        for (qsizetype i = 0; i <= length; ++i) {
            if (i < length && !kit::isParagraphSeparator(string.at(i)))
                continue;
            const QSizeF size = paragraphSize(text, kit::Range(start, i - start));
            width = std::max(width, size.width());
            height += size.height();
            if (i + 1 < length && string.at(i) == u'\r' && string.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
            if (i + 1 == length) // a final terminator adds no empty line
                break;
        }
        return QSizeF(width, height);
    }
};

} // namespace

const PFTextServices::Measurer &PFTextServices::defaultMeasurer()
{
    static const EngineMeasurer measurer;
    return measurer;
}

bool PFTextServices::isWordDivider(char16_t c)
{
    const auto *end = std::end(wordDividers_k);
    const auto *it = std::lower_bound(std::begin(wordDividers_k), end, c,
                                      [](const CodeRange &r, char16_t value) { return r.last < value; });
    return it != end && c >= it->first;
}

std::unique_ptr<PFTextServices> PFTextServices::serviceForMutableAttributedString(const kit::AttributedString &text,
                                                                                  const Measurer *measurer)
{
    return std::make_unique<PFTextServices>(text, measurer);
}

PFTextServices::PFTextServices(kit::MutableAttributedString *text, const Measurer *measurer)
    : string_m(text ? text : &own_m)
    , measurer_m(measurer ? measurer : &defaultMeasurer())
{
}

PFTextServices::PFTextServices(const kit::AttributedString &text, const Measurer *measurer)
    : own_m(text)
    , string_m(&own_m)
    , measurer_m(measurer ? measurer : &defaultMeasurer())
{
}

PFTextServices::~PFTextServices() = default;

float PFTextServices::widthOf(const kit::AttributedString &text) const
{
    return float(measurer_m->sizeOfAttributedString(text).width());
}

QFont PFTextServices::fontAtIndex(qsizetype index) const
{
    const QVariant value = string_m->attribute(kit::FontAttributeName, index);
    return value.canConvert<QFont>() ? value.value<QFont>() : kit::defaultFont();
}

float PFTextServices::plainWidthInFirstFont(const QString &string) const
{
    QVariantMap attributes;
    attributes.insert(kit::FontAttributeName, fontAtIndex(0));
    const float width = std::ceil(widthOf(kit::AttributedString(string, attributes)));
    return std::max(1.0f, width);
}

float PFTextServices::maxWidth()
{
    float w = stringWidth();
    if (w > ImplausibleWidth_k && string_m->length() == 1) {
        const char16_t c = string_m->string().at(0).unicode();
        const kit::TextAttachmentRef attachment = c == kit::AttachmentCharacter ? attachmentAt(*string_m, 0) : nullptr;
        if (attachment)
            w = float(attachment->attachmentCell()->cellSize().width());
        else
            w = plainWidthInFirstFont(string_m->string());
    }
    if (w > ImplausibleWidth_k)
        w = 100.0f;
    return w;
}

float PFTextServices::minWidth()
{
    const float w = largestWord();
    return w > ImplausibleWidth_k ? 10.0f : w;
}

float PFTextServices::stringWidth_vask()
{
    const QString &text = string_m->string();
    if (text.isEmpty())
        return 0.0f;

    const kit::Range paragraph = longestParagraphRange();
    const float estimate = firstFontSizeInRange(paragraph) * 0.5f * float(paragraph.length);
    if (paragraph.length > EstimatedParagraphLength_k)
        return estimate;

    bool hasNonAttachment = false;
    bool onlyInvisible = true;
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c != kit::AttachmentCharacter)
            hasNonAttachment = true;
        if (c != u'\n' && c != 0x200B && c != 0x200C && c != 0x200D)
            onlyInvisible = false;
    }
    if (onlyInvisible)
        return 0.0f;

    float w = text.length() > LongText_k ? widthOf(string_m->attributedSubstring(paragraph)) : widthOf(*string_m);
    if (w > 10.0f * estimate)
        w = stringWidth_old();
    if (w == 0.0f)
        w = stringWidth_old();
    if (hasNonAttachment)
        w += 8.0f;
    return w;
}

float PFTextServices::stringWidth_old()
{
    const QString &text = string_m->string();
    const qsizetype length = text.length();
    if (length == 0)
        return 0.0f;

    float widest = 0.0f;
    qsizetype position = 0;
    while (position < length) {
        qsizetype start = kit::NotFound;
        for (qsizetype i = position; i < length; ++i) {
            if (isAlphaNumeric(text.at(i).unicode())) {
                start = i;
                break;
            }
        }
        const qsizetype attachment = indexOfNexttAttachmentFromIndex(position, kit::Range(position, length - position));
        if (start == kit::NotFound && attachment == kit::NotFound)
            break;
        if (attachment != kit::NotFound && attachment < start)
            start = attachment;
        qsizetype end = length;
        for (qsizetype i = start + 1; i < length; ++i) {
            if (isLineDivider(text.at(i).unicode())) {
                end = i;
                break;
            }
        }
        widest = std::max(widest, widthOf(string_m->attributedSubstring(kit::Range(start, end - start))));
        position = end;
    }
    if (widest == 0.0f)
        return plainWidthInFirstFont(text);
    return widest;
}

kit::Range PFTextServices::longestParagraphRange() const
{
    const QString &text = string_m->string();
    kit::Range longest(0, 0);
    qsizetype start = 0;
    const qsizetype length = text.length();
    for (qsizetype i = 0; i <= length; ++i) {
        if (i == length || text.at(i) == u'\n') {
            if (i - start > longest.length)
                longest = kit::Range(start, i - start);
            start = i + 1;
        }
    }
    return longest;
}

float PFTextServices::firstFontSizeInRange(kit::Range range) const
{
    const qsizetype length = string_m->length();
    const qsizetype end = std::min(range.end(), length);
    qsizetype index = std::max<qsizetype>(range.location, 0);
    while (index < end) {
        kit::Range run;
        const QVariant value = string_m->attribute(kit::FontAttributeName, index, &run);
        if (value.canConvert<QFont>()) {
            const QFont font = value.value<QFont>();
            return float(font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize());
        }
        if (run.isNotFound() || run.end() <= index)
            break;
        index = run.end();
    }
    return 12.0f;
}

float PFTextServices::largestWord()
{
    const QString &text = string_m->string();
    if (text.isEmpty())
        return 0.0f;
    const float largestImage = widthOfLargestImage();

    const bool hasVisible = std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() > 0x0020 && c.unicode() != kit::AttachmentCharacter;
    });
    if (!hasVisible)
        return largestImage;

    const kit::MutableAttributedString words = createLargestWordString();
    float w = widthOf(words);
    if (w >= ImplausibleWordWidth_k) {
        qWarning().noquote() << QStringLiteral("largestWord can't sizeToFit %1 chars!").arg(words.length());
        const float again = widthOf(words);
        if (again > ImplausibleWordWidth_k) {
            qWarning().noquote() << QStringLiteral("sizeMe has bogus 'size' too (%1)").arg(double(again), 0, 'f', 6);
            w = 100.0f;
        } else {
            w = again + 5.0f;
        }
    } else if (w == 0.0f) {
        w = 8.0f * float(text.length());
    }
    return std::max(largestImage, w + 3.0f);
}

kit::MutableAttributedString PFTextServices::createLargestWordString() const
{
    const QList<kit::Range> words = MarlquistStringExtensions::createWordRanges(string_m->string());
    if (words.isEmpty())
        return *string_m;

    const int slotCount = int(std::min<qsizetype>(words.size(), MaximumWords_k));
    QList<kit::Range> keptWords(slotCount, kit::Range(0, 0));
    for (const kit::Range &word : words) {
        int shortest = 0;
        for (int i = 1; i < slotCount; ++i) {
            if (keptWords.at(i).length < keptWords.at(shortest).length)
                shortest = i;
        }
        if (word.length > keptWords.at(shortest).length)
            keptWords[shortest] = word;
    }

    kit::MutableAttributedString result;
    for (const kit::Range &slot : keptWords) {
        if (slot.length == 0)
            continue;
        if (!result.isEmpty())
            result.append(QStringLiteral("\n"));
        result.append(string_m->attributedSubstring(slot));
    }
    result.removeAttribute(kit::ParagraphStyleAttributeName, kit::Range(0, result.length()));
    return result;
}

float PFTextServices::widthOfLargestImage() const
{
    float widest = 0.0f;
    string_m->enumerateAttribute(kit::AttachmentAttributeName, kit::Range(0, string_m->length()),
                                 [&widest](const QVariant &value, kit::Range, bool *) {
                                     if (!value.canConvert<kit::TextAttachmentRef>())
                                         return;
                                     const kit::TextAttachmentRef attachment = value.value<kit::TextAttachmentRef>();
                                     if (attachment)
                                         widest = std::max(widest, float(attachment->attachmentCell()->cellSize().width()));
                                 });
    return widest;
}

qsizetype PFTextServices::indexOfNexttAttachmentFromIndex(qsizetype index, kit::Range searchRange) const
{
    const qsizetype length = string_m->length();
    if (index < 0 || index >= length)
        return kit::NotFound;
    if (hasAttachmentAt(*string_m, index))
        return index;
    const kit::Range limit = kit::intersection(searchRange, kit::Range(0, length));
    if (!limit.contains(index))
        return kit::NotFound;
    kit::Range run;
    string_m->attribute(kit::AttachmentAttributeName, index, &run, limit);
    if (run.location <= limit.location && run.end() >= limit.end())
        return kit::NotFound;
    return hasAttachmentAt(*string_m, run.end()) ? run.end() : kit::NotFound;
}

bool PFTextServices::doesStringContainCharacters(const kit::AttributedString &text)
{
    const QString &string = text.string();
    return std::any_of(string.begin(), string.end(), [](QChar c) { return isAlphaNumeric(c.unicode()); });
}

void PFTextServices::setMaximumImageSize(QSizeF size)
{
    MQImageDataCell::specializeCellsInMutableAttributedString(string_m, size, nullptr);
}
