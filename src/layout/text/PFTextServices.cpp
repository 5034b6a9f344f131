#include "layout/text/PFTextServices.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/TextContainer.h"
#include "kit/text/TextStorage.h"
#include "layout/text/MQFlowTextView.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextAttachmentCell.h"
#include "page/table/MQImageDataCell.h"
#include "util/MarlquistStringExtensions.h"

#include <QDebug>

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

// Sets texts with the text engine in one container wider than any line, so
// that only paragraph ends break lines. One storage, layout manager and
// container serve every measurement (main thread only, like all layout).
class EngineMeasurer final : public PFTextServices::Measurer
{
public:
    EngineMeasurer()
    {
        m_container.setLineFragmentPadding(0.0);
        m_storage.addLayoutManager(&m_layoutManager);
        m_layoutManager.addTextContainer(&m_container);
    }

    QSizeF sizeOfAttributedString(const kit::AttributedString &text) const override
    {
        if (text.isEmpty())
            return QSizeF(0.0, 0.0);
        m_storage.setAttributedString(text);
        qreal width = 0.0;
        qreal top = 0.0;
        qreal bottom = 0.0;
        bool first = true;
        for (const kit::LineFragment &line : m_layoutManager.lineFragmentsForTextContainer(&m_container)) {
            const QRectF &used = line.usedRect;
            // A left-set line counts from the container's edge (its indent
            // included); a centred or right-set one by its own width.
            width = std::max(width, used.left() < kWidth / 4.0 ? used.right() : used.width());
            top = first ? line.rect.top() : std::min(top, line.rect.top());
            bottom = first ? line.rect.bottom() : std::max(bottom, line.rect.bottom());
            first = false;
        }
        m_storage.setAttributedString(kit::AttributedString());
        return QSizeF(width, bottom - top);
    }

private:
    static constexpr qreal kWidth = 10000000.0;
    mutable kit::TextStorage m_storage;
    mutable kit::LayoutManager m_layoutManager;
    mutable kit::TextContainer m_container{QSizeF(kWidth, kWidth)};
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

void PFTextServices::setPaddingforTextView(MQFlowTextView *view, float padding)
{
    if (view && view->textContainer())
        view->textContainer()->setLineFragmentPadding(padding);
}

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
