// Pictures standing for form controls: buttons, pop-up menus, text fields,
// check boxes and radio buttons, drawn on the rendering thread.

#include "page/render/MQHTMLRenderer.h"

#include "dom/html/nodes/HTMLElementNode.h"
#include "dom/html/nodes/HTMLTextNode.h"
#include "kit/text/FileWrapper.h"
#include "kit/text/TextAttachment.h"
#include "page/capture/MQHTMLObject.h"

#include <QBuffer>
#include <QHash>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace {

// The encoded pictures kept per thread; the cache starts again past this
// many (a page can name any number of distinct buttons).
constexpr qsizetype kMaxEncodedFormPictures = 256;

// Both colours are half transparent, so the page's background shows through a control; the outline
// colour is also the pen for its text.
const QColor kFill = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.5f);
const QColor kOutline = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f);

// Mini is the pop-up menu's size, the other the button's; callers measure and draw with the same
// font, so widths match the text.
QFont controlFont(bool mini)
{
    QFont font;
    font.setPointSizeF(mini ? 9.0 : 13.0);
    return font;
}

// A transparent picture whose painter has the origin at the bottom left, y
// growing upwards, as the drawings are given.
QImage newPicture(qreal width, qreal height)
{
    // A fractional width, which measured text often gives, is rounded up so that the right end is
    // not cut off.
    QImage image(QSize(int(std::ceil(width)), int(std::ceil(height))), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be cleared before anything is painted with
    // partial opacity.
    image.fill(Qt::transparent);
    return image;
}

// Maps a drawing's y to height - y: with a height of 22, y = 19.5 lands 2.5 below the top. It must
// run before any path is drawn, with the same height the picture was made with.
void flip(QPainter &painter, qreal height)
{
    painter.translate(0.0, height);
    painter.scale(1.0, -1.0);
}

// The fill goes first so that the outline lies over its edge. The fill uses no pen and drawPath
// has no brush set, so neither repeats the other.
void fillAndOutline(QPainter &painter, const QPainterPath &path)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, kFill);
    painter.setPen(QPen(kOutline, 1.0));
    painter.drawPath(path);
}

QPainterPath octagon(qreal w, qreal top, qreal upper)
{
    QPainterPath path(QPointF(0.5, 5.5));
    path.lineTo(0.5, upper);
    path.lineTo(5.5, top);
    path.lineTo(w - 6.0, top);
    path.lineTo(w - 1.0, upper);
    path.lineTo(w - 1.0, 5.5);
    path.lineTo(w - 6.0, 0.5);
    path.lineTo(5.5, 0.5);
    path.closeSubpath();
    return path;
}

// `origin` is the bottom left of the text in the flipped coordinates, not its baseline.
void drawText(QPainter &painter, qreal height, const QPointF &origin, const QString &text, const QFont &font)
{
    // Text is drawn upright: back to top-left coordinates for it.
    painter.save();
    // Under the flipped transform the glyphs would come out mirrored; restore() brings the flip
    // back for later drawing.
    painter.resetTransform();
    painter.setFont(font);
    painter.setPen(kOutline);
    const QFontMetricsF metrics(font);
    // The baseline stands one descent above the origin: for a height of 22 and an origin at y = 3
    // it is at 19 - descent from the top.
    painter.drawText(QPointF(origin.x(), height - origin.y() - metrics.descent()), text);
    painter.restore();
}

} // namespace

QImage MQHTMLRenderer::buttonStandInImageWithTitle(const QString &title)
{
    const QFont font = controlFont(false);
    // The cap bounds the picture's memory for very long titles. A title 50 wide gives a picture 70
    // wide: the outline ends at 65 and the text runs from 7 to 57.
    const qreal width = std::min(QFontMetricsF(font).horizontalAdvance(title), 10000.0) + 20.0;
    QImage image = newPicture(width, 22.0);
    QPainter painter(&image);
    flip(painter, 22.0);
    fillAndOutline(painter, octagon(width - 4.0, 19.5, 14.5));
    drawText(painter, 22.0, QPointF(7.0, 3.0), title, font);
    return image;
}

QImage MQHTMLRenderer::popUpMenuStandInImageFromOptions(const QStringList &labels, qsizetype selected)
{
    // An index out of range falls back to the first label; with no labels at all, value() gives an
    // empty string and an empty menu is drawn.
    if (selected < 0 || selected >= labels.size())
        selected = 0;
    const QString label = labels.value(selected);
    const QFont font = controlFont(true);
    // The label's share is held between 64 and 600, so pictures are 84 to 620 wide; a label 30
    // wide still gets 84.
    const qreal width = std::max(64.0, std::min(600.0, QFontMetricsF(font).horizontalAdvance(label))) + 20.0;
    QImage image = newPicture(width, 16.0);
    QPainter painter(&image);
    flip(painter, 16.0);
    fillAndOutline(painter, octagon(width - 4.0, 13.5, 8.5));
    drawText(painter, 16.0, QPointF(7.0, 2.0), label, font);
    return image;
}

QImage MQHTMLRenderer::textInputFieldStandInImageForLength(qint32 length)
{
    // Lengths outside 1 to 80 count as 20, including the 0 appendFormElement passes for a missing
    // or unreadable size. That makes a picture 100 wide with a box of 93.
    if (length < 1 || length > 80)
        length = 20;
    const qreal width = 5.0 * length;
    QImage image = newPicture(width, 22.0);
    QPainter painter(&image);
    flip(painter, 22.0);
    QPainterPath path;
    path.addRect(QRectF(1.5, 1.5, width - 7.0, 19.0));
    fillAndOutline(painter, path);
    return image;
}

QImage MQHTMLRenderer::checkboxStandInImage()
{
    // The 12-unit box sits inside a wider picture, which leaves room between the control and the
    // text beside it.
    QImage image = newPicture(20.0, 13.0);
    QPainter painter(&image);
    flip(painter, 13.0);
    QPainterPath path;
    path.addRect(QRectF(3.5, 0.5, 12.0, 12.0));
    fillAndOutline(painter, path);
    return image;
}

QImage MQHTMLRenderer::radioButtonStandInImage()
{
    QImage image = newPicture(20.0, 13.0);
    QPainter painter(&image);
    flip(painter, 13.0);
    QPainterPath path;
    // The circle fills the same square as the check box, so the two line up in a form.
    path.addEllipse(QRectF(3.5, 0.5, 12.0, 12.0));
    fillAndOutline(painter, path);
    return image;
}

// Walks the SELECT's subtree in document order without recursion. Labels and values are appended
// in pairs, so one index serves both lists.
std::optional<MQHTMLRenderer::FormOptions> MQHTMLRenderer::parseFormOptionsForSelectElement(HTMLElementNode *element)
{
    if (!element || element->elementKind() != EHTMLElement_SELECT)
        return std::nullopt;
    const Bytes data = mPage ? mPage->data() : nullptr;
    const kit::StringEncoding encoding = mPage ? mPage->cocoaEncoding() : kit::kStringEncodingInvalid;
    FormOptions options;
    // Stays -1 until an option is marked, which keeps "none marked" apart from index 0.
    qsizetype selected = -1;
    HTMLTreeNode *node = element->firstChildNode();
    // Finds the node after n's whole subtree by climbing until a sibling turns up. Stopping at the
    // SELECT keeps the walk from running on into the rest of the page.
    const auto skipping = [element](HTMLTreeNode *n) -> HTMLTreeNode * {
        for (; n && n != element; n = n->parentNode()) {
            if (HTMLTreeNode *sibling = n->nextSiblingNode())
                return sibling;
        }
        return nullptr;
    };
    while (node) {
        HTMLTreeNode *next = node->firstChildNode() ? node->firstChildNode() : skipping(node);
        if (node->entityKind() == EHTMLEntity_StartTag) {
            auto *e = static_cast<HTMLElementNode *>(node);
            if (e->elementKind() == EHTMLElement_OPTION) {
                // The size before appending is this option's own index, and a later marked option
                // overrides an earlier one. Group labels count too: a group "A" with options x and
                // y, y marked, gives 2.
                if (!e->attributeForKey(u"selected").isNull())
                    selected = options.labels.size();
                QString label = e->attributeForKey(u"label");
                // A label attribute wins; otherwise the label is put together from the option's
                // direct text children, decoded from the page's bytes.
                if (label.isEmpty() && data) {
                    label.clear();
                    for (HTMLTreeNode *child = e->firstChildNode(); child; child = child->nextSiblingNode()) {
                        // Ranges are byte positions in the page's data; one that is unset or
                        // reaches past the end is skipped rather than read.
                        const HTMLRange range = child->range();
                        if (child->entityKind() != EHTMLEntity_Text || range.location == HTMLRange::kNotFound
                            || qsizetype(range.location) + qsizetype(range.length) > data->size())
                            continue;
                        label += MQHTMLObject::fullyDecodedTextFromData(*data, range, encoding, 0, &label);
                    }
                }
                options.labels.append(label);
                const QString value = e->attributeForKey(u"value");
                options.values.append(value.isNull() ? QString(u""_qs) : value);
                // The option's text has been read already, so the walk goes straight on to its
                // sibling.
                if (e->nextSiblingNode())
                    next = skipping(e);
            } else if (e->elementKind() == EHTMLElement_OPTGROUP && e->firstChildElementOfKind(EHTMLElement_OPTION)
                       && !e->attributeForKey(u"label").isEmpty()) {
                // A labelled group with options gets an entry of its own with an empty value; the
                // walk then goes down into its options.
                options.labels.append(e->attributeForKey(u"label"));
                options.values.append(QString(u""_qs));
            }
        }
        node = next;
    }
    if (options.labels.isEmpty())
        return std::nullopt;
    options.selected = selected < 0 ? 0 : selected;
    return options;
}

// Leaves the text untouched for a SELECT without options, a hidden input, a button without a
// title, a picture that fails to encode and any other element.
void MQHTMLRenderer::appendFormElement(HTMLElementNode *element, MQASFormatState &format,
                                       kit::MutableAttributedString &text)
{
    // What the picture shows, as the key of its encoded form, and how it is drawn.
    QString key;
    // Drawing is put off until the cache has missed; the lambdas capture by value what they draw.
    std::function<QImage()> draw;
    if (element->elementKind() == EHTMLElement_SELECT) {
        const std::optional<FormOptions> options = parseFormOptionsForSelectElement(element);
        if (!options)
            return;
        const QString label = options->labels.value(options->selected);
        // The prefix keeps kinds apart: a menu and a button both reading "Go" need different
        // pictures.
        key = QStringLiteral("menu:") + label;
        draw = [label] { return popUpMenuStandInImageFromOptions({label}, 0); };
    } else if (element->elementKind() == EHTMLElement_INPUT) {
        const QString type = element->lowercaseAttributeForKey(u"type");
        if (type.isNull() || type == QLatin1String("text") || type == QLatin1String("password")) {
            bool ok = false;
            const qint32 size = element->attributeForKey(u"size").trimmed().toInt(&ok);
            const qint32 length = ok ? size : 0;
            key = QStringLiteral("field:") + QString::number(length);
            draw = [length] { return textInputFieldStandInImageForLength(length); };
        } else if (type == QLatin1String("image")) {
            // An image input is a real picture, so it takes the path of images and bypasses the
            // cache of drawn controls.
            appendImageForElement(element, text, &format);
            return;
        } else if (type == QLatin1String("checkbox")) {
            key = QStringLiteral("checkbox");
            draw = [] { return checkboxStandInImage(); };
        } else if (type == QLatin1String("radio")) {
            key = QStringLiteral("radio");
            draw = [] { return radioButtonStandInImage(); };
        } else if (type == QLatin1String("hidden")) {
            return;
        } else {
            QString title;
            const QString value = element->attributeForKey(u"value");
            if (!value.isNull() && mPage)
                title = MQHTMLObject::fullyDecodedTextFromEncodedString(value, mPage->cocoaEncoding(), 0, nullptr);
            // Only a missing value gets the default title; one given but empty leaves the button
            // without a title, and so without a picture.
            if (value.isNull()) {
                if (type == QLatin1String("submit"))
                    title = QStringLiteral("Submit");
                else if (type == QLatin1String("reset"))
                    title = QStringLiteral("Reset");
            }
            if (title.isEmpty())
                return;
            key = QStringLiteral("button:") + title;
            draw = [title] { return buttonStandInImageWithTitle(title); };
        }
    } else {
        return;
    }
    // Drawing and encoding a picture costs more than the rest of a page's
    // form: the encoded pictures are kept per thread (most pages of a site
    // have the same search field and button), a bounded few.
    thread_local QHash<QString, QByteArray> encoded;
    QByteArray tiff = encoded.value(key);
    if (tiff.isNull()) {
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        if (!draw().save(&buffer, "TIFF"))
            return;
        // Emptied before the insert, so the cache never holds more than the limit; `tiff` is this
        // call's own copy and survives the clearing.
        if (encoded.size() >= kMaxEncodedFormPictures)
            encoded.clear();
        encoded.insert(key, tiff);
    }
    auto attachment = std::make_shared<kit::TextAttachment>(
        std::make_shared<kit::FileWrapper>(tiff, QStringLiteral("formelement.tif")));
    // Noted before appending so that the format is applied to the attachment alone, not to the
    // text before it.
    const qsizetype at = text.length();
    text.append(kit::TextAttachment::attributedStringWithAttachment(attachment));
    // The element's style has to be in the format before it is applied to the new range; the
    // change is made to the caller's format.
    applyCSSForEntity(element, format);
    format.applyCurrentFormatTo(text, kit::Range(at, text.length() - at));
}
