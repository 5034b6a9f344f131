// Images, rules, lone images and background images.

#include "page/render/MQHTMLRenderer.h"
#include "page/render/MQHTMLRenderer_p.h"

#include "dom/css/properties/background/CSSPropertyBackground.h"
#include "dom/css/properties/layout/CSSPropertyBoxLengths.h"
#include "dom/html/nodes/HTMLElementNode.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/TextAttachment.h"
#include "page/capture/MQHTMLObject.h"
#include "page/table/MQHorizRuleCell.h"
#include "page/table/MQImageDataCell.h"
#include "page/table/MQTableAttributes.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

namespace {

QString lastPathComponent(const QString &urlString)
{
    const QString path = QUrl(urlString).path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// Gives -1 for a missing property, for a kind or unit other than a pixel length and for a number
// that is not finite. A negative length passes through unchanged, so callers test for a result
// above 0 and not merely for -1.
float pixelLength(const CSSPropertyDictionary *properties, const CSSPropertyName &name)
{
    const auto property = MQHTMLRendererPrivate::typedProperty<CSSPropertyPositioner>(properties, name);
    if (!property)
        return -1.0f;
    const SCSSPositionerInfo info = property->positionerInfo();
    if (info.kind != SCSSPositionerInfo::kLength || info.number.type != SCSSNumber::kPixels
        || !std::isfinite(info.number.value))
        return -1.0f;
    return float(std::min(info.number.value, MQHTMLRendererPrivate::kMaxLengthPixels));
}

// An attribute's number when it holds no '%' and is 0 or more.
float spaceAttribute(HTMLElementNode *element, QStringView name)
{
    const QString value = element->attributeForKey(name);
    if (value.isNull() || value.contains(QLatin1Char('%')))
        return 0.0f;
    // The whole trimmed text must be a number: "12" gives 12, while "12px" fails the conversion
    // and gives 0. A NaN fails the comparison with 0 and also ends as 0.
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    return ok && number >= 0.0 && number < MQHTMLRendererPrivate::kMaxLengthPixels ? float(number) : 0.0f;
}

} // namespace

// Resources of the page are asked before anything is fetched. When the URL cannot be completed,
// the string as written is looked up among the resources and no fetch follows.
MQHTMLRenderer::Bytes MQHTMLRenderer::dataFromURLString(const QString &urlString)
{
    if (urlString.isNull() || !mPage)
        return nullptr;
    const QString complete = mPage->completeURL(urlString);
    if (Bytes bytes = mPage->dataFromResourcesForURLString(complete.isEmpty() ? urlString : complete))
        return bytes;
    if (!complete.isEmpty()) {
        const QByteArray data = mPage->dataForCSSFromURL(QUrl(complete));
        // The test is for null, not for empty: a fetch that yields zero bytes still counts as
        // found.
        if (!data.isNull())
            return std::make_shared<const QByteArray>(data);
    }
    return nullptr;
}

QImage MQHTMLRenderer::resolvedBackgroundImageForCSSProperties(const CSSPropertyDictionary &properties)
{
    const auto property = std::dynamic_pointer_cast<const CSSProperty_background_image>(
        properties.property(MQHTMLRendererPrivate::propertyNames().backgroundImage));
    if (!property || property->backgroundImageNone())
        return QImage();
    const QString url = property->backgroundImageURL().toString();
    if (url.isEmpty())
        return QImage();
    // Only decoded images enter the cache. A URL that fails takes the whole path again at the next
    // call.
    const auto cached = mResolvedImageCache.constFind(url);
    if (cached != mResolvedImageCache.constEnd())
        return cached.value();
    const Bytes bytes = dataFromURLString(url);
    if (!bytes)
        return QImage();
    // QImageReader keeps a pointer to the buffer and opens it itself, so the buffer is declared
    // first and outlives the reader.
    QBuffer buffer;
    buffer.setData(*bytes);
    QImageReader reader(&buffer);
    // A claimed size beyond what a page background needs is not decoded.
    const QSize size = reader.size();
    // The product is taken in 64 bits, because 50000 by 50000 is 2,500,000,000 and would overflow
    // an int before the comparison.
    if (size.isValid() && qint64(size.width()) * size.height() > MQHTMLRendererPrivate::kMaxDecodedImagePixels)
        return QImage();
    const QImage image = reader.read();
    if (image.isNull())
        return QImage();
    mResolvedImageCache.insert(url, image);
    return image;
}

// Finds the bytes, wraps them in a cell and an attachment, and appends the result to the text. A
// cell is made even when no bytes are found, so the picture still takes its place. The format may
// be null, in which case no style is applied.
void MQHTMLRenderer::appendImageForElement(HTMLElementNode *element, kit::MutableAttributedString &text,
                                           MQASFormatState *format)
{
    if (!element || !mPage)
        return;
    const bool isEmbed = element->elementKind() == EHTMLElement_EMBED;
    const QString url = element->URLStringAttributeForKey(u"src");
    Bytes bytes;
    if (!url.isEmpty()) {
        // The attribute is looked up as written first, then completed and fetched, and last
        // matched by file name alone. Each step runs only if those before it found nothing.
        bytes = mPage->dataFromResourcesForURLString(url);
        if (!bytes) {
            const QString complete = mPage->completeURL(url);
            if (!complete.isEmpty()) {
                const QByteArray data = mPage->dataForCSSFromURL(QUrl(complete));
                if (!data.isNull())
                    bytes = std::make_shared<const QByteArray>(data);
            }
        }
        const QString name = lastPathComponent(url);
        if (!bytes && !name.isEmpty()) {
            // The last resource of that name: the names are made once a
            // rendering, not once a picture.
            if (!mResourcesByName) {
                const MQHTMLObject::ResourceDictionary resources = mPage->resourceDictionary();
                mResourcesByName.emplace();
                mResourcesByName->reserve(size_t(resources.size()));
                // Walking from the end puts the last resource first in the list, so the forward
                // search below can stop at its first match. The decrement comes before the use
                // because constEnd() points past the last entry.
                for (auto it = resources.constEnd(); it != resources.constBegin();) {
                    --it;
                    mResourcesByName->emplace_back(lastPathComponent(it.key()), it.value());
                }
            }
            for (const auto &[resourceName, resourceBytes] : *mResourcesByName) {
                if (resourceName == name) {
                    bytes = resourceBytes;
                    break;
                }
            }
        }
    }
    // Movies keep their bytes: no poster frame is made here, and the cell
    // shows its stand-in for bytes it cannot decode.
    const float w = pixelLength(cssPropertiesForEntity(element), MQHTMLRendererPrivate::propertyNames().width);
    const float h = pixelLength(cssPropertiesForEntity(element), MQHTMLRendererPrivate::propertyNames().height);
    // Done before the cell is made, so that the cell receives the bytes shareData returns and not
    // the ones found above.
    if (bytes && mStore)
        bytes = mStore->shareData(bytes);
    const std::shared_ptr<MQImageDataCell> cell = MQImageDataCell::imageCellForData(bytes);
    cell->setImageFilename(lastPathComponent(url));
    auto attachment = std::make_shared<kit::TextAttachment>();
    attachment->setAttachmentCell(cell);
    kit::MutableAttributedString image(kit::TextAttachment::attributedStringWithAttachment(attachment));
    // A picture inside a link carries the link's attributes itself, since no text run around it
    // would supply them.
    const QVariantMap anchor = anchorAttributesForEntity(element);
    if (!anchor.isEmpty())
        image.addAttribute(MQAnchorAttributeName, anchor, kit::Range(0, image.length()));
    // Both -1 (no usable length) and 0 leave the cell's own width in place; the height follows the
    // same rule.
    if (w > 0.0f)
        cell->setWidth(w);
    if (h > 0.0f)
        cell->setHeight(h);
    if (!isEmbed) {
        cell->setHorizSpace(spaceAttribute(element, u"hspace"));
        cell->setVertSpace(spaceAttribute(element, u"vspace"));
    }
    const QString side = element->elementKind() == EHTMLElement_IFRAME ? resolvedAlignAtributeForEntity(element)
                                                                       : QString();
    if (!side.isEmpty()) {
        // The table gets its own copy of the string, because image is emptied below and reused to
        // hold the table's marker.
        MQTableObjectRef table =
            MQTableObject::simpleTableFromMutableAttributedString(std::make_shared<kit::MutableAttributedString>(image));
        table->setWidthSizeType(MQTableSizeAuto);
        table->setDesiredWidth(MQTableUnsetValue);
        if (MQTableCell *tableCell = table->cellAtColumnIndex(0, 0)) {
            tableCell->setWidthSizeType(MQTableSizeAuto);
            tableCell->setDesiredWidth(MQTableUnsetValue);
            tableCell->setHeightSizeType(MQTableSizeAuto);
            tableCell->setDesiredHeight(MQTableUnsetValue);
        }
        image = kit::MutableAttributedString();
        MQAppendNestedTable(&image, table, QVariant(), side);
        if (format)
            format->applyCurrentParagraphStyleTo(image, kit::Range(0, 1));
    } else if (format) {
        // The style must reach the format before the paragraph style is read from it. The format
        // belongs to the caller, so these changes remain in it after the return.
        applyCSSForEntity(element, *format);
        format->applyCurrentParagraphStyleTo(image, kit::Range(0, image.length()));
    }
    text.append(image);
}

void MQHTMLRenderer::appendHorizontalRule(HTMLElementNode *element, kit::MutableAttributedString &text,
                                          MQASFormatState &)
{
    auto cell = std::make_shared<MQHorizRuleCell>();
    auto attachment = std::make_shared<kit::TextAttachment>();
    attachment->setAttachmentCell(cell);
    // Presence decides, not content: an empty but non-null value turns the shading off as well.
    if (!element->attributeForKey(u"noshade").isNull())
        cell->setNoShade(true);
    // Puts the rule on a line of its own; with an empty text there is no line to end.
    if (!text.isEmpty())
        ensureEndsInLineFeeds(1, text, nullptr);
    // Reads the leading digits and stops at the first other character: "50%" gives 50, "12px"
    // gives 12 and "-3" gives 0. The bound is checked before each further digit, so a long run of
    // digits cannot overflow the 64-bit sum.
    const auto integer = [element](QStringView name) {
        const QString value = element->attributeForKey(name).trimmed();
        qint64 n = 0;
        for (qsizetype i = 0; i < value.size() && value.at(i).isDigit() && n < MQHTMLRendererPrivate::kMaxAttributeNumber; ++i)
            n = n * 10 + value.at(i).digitValue();
        return int(n);
    };
    // Zero stands for missing or unreadable as well as for a written 0; in each case the cell
    // keeps the size it was made with.
    if (const int size = integer(u"size"))
        cell->setSize(float(size));
    // The digits alone lose the unit, so the raw attribute is searched again for '%': "50%"
    // becomes setWidth(50, true).
    if (const int width = integer(u"width"))
        cell->setWidth(float(width), element->attributeForKey(u"width").contains(QLatin1Char('%')));
    // Values other than left and right, "center" among them, leave the cell's alignment as it was
    // made.
    const QString align = element->lowercaseAttributeForKey(u"align");
    if (align == QLatin1String("left"))
        cell->setAlign(0);
    else if (align == QLatin1String("right"))
        cell->setAlign(1);
    const QColor color = colorFromHTMLColor(element->attributeForKey(u"color"));
    if (color.isValid())
        cell->setColor(color);
    kit::MutableAttributedString rule(kit::TextAttachment::attributedStringWithAttachment(attachment));
    // The line feed closes the rule's line, so what is appended later starts below it. It gets an
    // empty attribute map and carries no attachment.
    rule.append(QStringLiteral("\n"), QVariantMap());
    text.append(rule);
}

// Goes through the text line by line and replaces each line that is exactly one picture with a
// nested table holding it. Pictures with other characters on their line stay inline. A text of a
// single character is left alone.
void MQHTMLRenderer::encapsulateLoneImageLinesWithinTablesForString(kit::MutableAttributedString &text)
{
    if (text.length() < 2)
        return;
    qsizetype i = 0;
    while (i < text.length()) {
        // Fetched anew on each turn, because replaceCharacters below changes the text.
        const QString &string = text.string();
        qsizetype lineEnd = string.indexOf(QLatin1Char('\n'), i);
        if (lineEnd < 0)
            lineEnd = string.size();
        // In "ab\n", a picture and "\ncd", the picture is at 3 and its line ends at 4, so the
        // difference is 1. A line holding a picture and a space gives 2 and is passed over.
        if (lineEnd - i == 1 && string.at(i) == QChar(kit::AttachmentCharacter)) {
            const auto attachment = text.attribute(kit::AttachmentAttributeName, i).value<kit::TextAttachmentRef>();
            const auto cell = attachment ? std::dynamic_pointer_cast<MQImageDataCell>(attachment->attachmentCell())
                                         : nullptr;
            if (attachment && (attachment->fileWrapper() || cell)) {
                // The picture and its paragraph style are both read from the text before the
                // replacement removes them.
                auto one = std::make_shared<kit::MutableAttributedString>(text.attributedSubstring(kit::Range(i, 1)));
                MQTableObjectRef table = MQTableObject::simpleTableFromMutableAttributedString(one);
                table->setDesiredHeight(float(attachment->attachmentCell()->cellSize().height()));
                kit::MutableAttributedString marker;
                MQAppendNestedTable(&marker, table, text.attribute(kit::ParagraphStyleAttributeName, i));
                // The picture's own line feed is replaced along with it; on a last line without
                // one, only the picture is.
                const qsizetype length = lineEnd < string.size() ? 2 : 1;
                text.replaceCharacters(kit::Range(i, length), marker);
                // Steps past the first character of the marker, so that the new table is not
                // examined as another lone attachment.
                i += 1;
                continue;
            }
        }
        i = lineEnd;
        // Skips the line feed just reached and any blank lines after it, so the next turn begins
        // at a line with content or at the end.
        while (i < text.length() && text.string().at(i) == QLatin1Char('\n'))
            ++i;
    }
}
