/*
 * Turns attributed text into a QTextDocument and back, and lets the document lay out and draw
 * attachments. Going in, each run's attributes and each paragraph style present become visible
 * format properties and are also stored whole in the same format. Coming back, the stored value is
 * converted once more and compared with what the format shows: if they match, it is returned
 * unchanged; if not, the format was edited and its visible values are merged into the stored ones.
 * Both directions must therefore stay mirror images: a visible property added to one needs its
 * counterpart in the other.
 */
#include "kit/text/TextDocumentConverter.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextAttachmentCell.h"
#include "kit/text/TextFormat_p.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <cmath>

namespace kit {

namespace {

bool isTerminator(char16_t c)
{
    // U+2028 is not among these, so a line separator stays inside its paragraph.
    return c == u'\n' || c == u'\r' || c == 0x2029 || c == 0x0085 || c == 0x000C;
}

// The properties that show, without the ones that only carry our data.
QMap<int, QVariant> visibleProperties(const QTextFormat &format)
{
    // A format in the document may carry a terminator or an original character that a freshly
    // converted one lacks. Left in, they would make an untouched format look edited.
    QMap<int, QVariant> properties = format.properties();
    properties.remove(TextDocumentConverter::AttributesProperty);
    properties.remove(TextDocumentConverter::ParagraphStyleProperty);
    properties.remove(TextDocumentConverter::TerminatorProperty);
    properties.remove(TextDocumentConverter::OriginalCharacterProperty);
    return properties;
}

ParagraphStyle styleOfParagraphAt(const AttributedString &text, qsizetype index, bool *present)
{
    // The index may equal the length, for an empty text or after a final terminator; the result is
    // then the default style, with present set to false.
    const QVariant value = index < text.length() ? text.attribute(ParagraphStyleAttributeName, index) : QVariant();
    *present = value.isValid() && value.canConvert<ParagraphStyle>();
    return *present ? value.value<ParagraphStyle>() : ParagraphStyle::defaultParagraphStyle();
}

// Inserts one run of equal attributes. QTextCursor::insertText starts a new block at CR, U+FDD0
// and U+FDD1, so these go in as a harmless character whose format remembers the real one. With
// crOfCrLf set, "a\r" becomes "a" followed by a space that carries the value 13; U+FDD0 becomes
// U+FFFD carrying its own code.
void insertRun(QTextCursor &cursor, const QString &segment, const QVariantMap &attributes, bool crOfCrLf)
{
    const QTextCharFormat format = TextDocumentConverter::charFormatForAttributes(attributes);
    qsizetype plainStart = 0;
    auto flush = [&](qsizetype upTo) {
        if (upTo > plainStart)
            cursor.insertText(segment.mid(plainStart, upTo - plainStart), format);
    };
    for (qsizetype i = 0; i < segment.length(); ++i) {
        const char16_t c = segment.at(i).unicode();
        // A CR can stand only at the end of the run here, because the caller has already cut the
        // text at terminators.
        const bool cr = c == u'\r' && crOfCrLf && i == segment.length() - 1;
        if (!cr && c != 0xFDD0 && c != 0xFDD1)
            continue;
        flush(i);
        QTextCharFormat standIn = format;
        standIn.setProperty(TextDocumentConverter::OriginalCharacterProperty, int(c));
        cursor.insertText(QString(QChar(cr ? char16_t(u' ') : char16_t(0xFFFD))), standIn);
        plainStart = i + 1;
    }
    flush(segment.length());
}

} // namespace

QTextCharFormat TextDocumentConverter::charFormatForAttributes(const QVariantMap &attributes)
{
    QTextCharFormat format;
    // The font comes first: with FontPropertiesAll it also writes underline and strikeout, and
    // would undo the settings made below.
    format.setFont(textformat::attributeFont(attributes), QTextCharFormat::FontPropertiesAll);
    if (const QColor c = attributes.value(ForegroundColorAttributeName).value<QColor>(); c.isValid())
        format.setForeground(c);
    if (const QColor c = attributes.value(BackgroundColorAttributeName).value<QColor>(); c.isValid())
        format.setBackground(c);
    // The low byte says whether there is a line at all, the bits under 0x0F00 its pattern. A
    // pattern with a zero low byte draws nothing, and a pattern not listed here shows as a single
    // line.
    if (const int underline = attributes.value(UnderlineStyleAttributeName).toInt(); underline & 0xFF) {
        switch (underline & 0x0F00) {
        case UnderlinePatternDot: format.setUnderlineStyle(QTextCharFormat::DotLine); break;
        case UnderlinePatternDash: format.setUnderlineStyle(QTextCharFormat::DashUnderline); break;
        case UnderlinePatternDashDot: format.setUnderlineStyle(QTextCharFormat::DashDotLine); break;
        case UnderlinePatternDashDotDot: format.setUnderlineStyle(QTextCharFormat::DashDotDotLine); break;
        default: format.setUnderlineStyle(QTextCharFormat::SingleUnderline); break;
        }
        if (const QColor c = attributes.value(UnderlineColorAttributeName).value<QColor>(); c.isValid())
            format.setUnderlineColor(c);
    }
    if (attributes.value(StrikethroughStyleAttributeName).toInt() & 0xFF)
        format.setFontStrikeOut(true);
    if (const int level = attributes.value(SuperscriptAttributeName).toInt(); level != 0)
        format.setVerticalAlignment(level > 0 ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignSubScript);
    // A string converts to QUrl too, so text links also take the form that QUrl::toString gives
    // them.
    if (const QVariant link = attributes.value(LinkAttributeName); link.isValid()) {
        format.setAnchor(true);
        format.setAnchorHref(link.canConvert<QUrl>() ? link.toUrl().toString() : link.toString());
    }
    if (const QString tip = attributes.value(ToolTipAttributeName).toString(); !tip.isEmpty())
        format.setToolTip(tip);
    // The object type makes the document's layout turn to the handler registered for it when it
    // sizes and draws the character.
    if (attributes.contains(AttachmentAttributeName))
        format.setObjectType(AttachmentObjectType);
    // The whole map travels along, so attributes with no visible counterpart survive the trip.
    format.setProperty(AttributesProperty, attributes);
    return format;
}

QVariantMap TextDocumentConverter::attributesForCharFormat(const QTextCharFormat &format)
{
    QVariantMap attributes = format.property(AttributesProperty).toMap();
    // The hasProperty test tells a stored empty map from a format that carries no map at all.
    if (format.hasProperty(AttributesProperty)
        && visibleProperties(charFormatForAttributes(attributes)) == visibleProperties(format))
        return attributes;
    // The format was changed (or made) outside: read what it shows.
    if (format.hasProperty(QTextFormat::FontFamilies) || format.hasProperty(QTextFormat::FontPointSize)
        || format.hasProperty(QTextFormat::FontWeight) || format.hasProperty(QTextFormat::FontItalic))
        attributes.insert(FontAttributeName, format.font());
    // Here and below, a property that is gone also removes its attribute; otherwise a colour
    // cleared in the document would return from the stored map.
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        attributes.insert(ForegroundColorAttributeName, format.foreground().color());
    else
        attributes.remove(ForegroundColorAttributeName);
    if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
        attributes.insert(BackgroundColorAttributeName, format.background().color());
    else
        attributes.remove(BackgroundColorAttributeName);
    if (format.underlineStyle() != QTextCharFormat::NoUnderline || format.fontUnderline()) {
        // A stored value that already draws a line is kept, since it can hold detail that the
        // format shows merely as a single line.
        if (!(attributes.value(UnderlineStyleAttributeName).toInt() & 0xFF))
            attributes.insert(UnderlineStyleAttributeName, int(UnderlineStyleSingle));
    } else {
        attributes.remove(UnderlineStyleAttributeName);
        attributes.remove(UnderlineColorAttributeName);
    }
    if (format.fontStrikeOut()) {
        if (!(attributes.value(StrikethroughStyleAttributeName).toInt() & 0xFF))
            attributes.insert(StrikethroughStyleAttributeName, int(UnderlineStyleSingle));
    } else {
        attributes.remove(StrikethroughStyleAttributeName);
    }
    // The stored level stays while its sign agrees with the format: 2 under AlignSuperScript
    // remains 2, whereas 0 or -1 becomes 1.
    const int level = attributes.value(SuperscriptAttributeName).toInt();
    switch (format.verticalAlignment()) {
    case QTextCharFormat::AlignSuperScript:
        if (level <= 0)
            attributes.insert(SuperscriptAttributeName, 1);
        break;
    case QTextCharFormat::AlignSubScript:
        if (level >= 0)
            attributes.insert(SuperscriptAttributeName, -1);
        break;
    default: attributes.remove(SuperscriptAttributeName); break;
    }
    if (format.isAnchor() && !format.anchorHref().isEmpty()) {
        // The stored link is replaced only if neither its string nor its URL form equals the
        // address shown, so an unchanged link keeps its type.
        if (attributes.value(LinkAttributeName).toString() != format.anchorHref()
            && attributes.value(LinkAttributeName).toUrl().toString() != format.anchorHref())
            attributes.insert(LinkAttributeName, QUrl(format.anchorHref()));
    } else {
        attributes.remove(LinkAttributeName);
    }
    if (!format.toolTip().isEmpty())
        attributes.insert(ToolTipAttributeName, format.toolTip());
    else
        attributes.remove(ToolTipAttributeName);
    return attributes;
}

QTextBlockFormat TextDocumentConverter::blockFormatForParagraphStyle(const ParagraphStyle &style)
{
    QTextBlockFormat format;
    switch (style.alignment()) {
    // AlignAbsolute keeps the text at the left in a right-to-left paragraph too, where Qt would
    // otherwise mirror the side.
    case TextAlignment::Left: format.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); break;
    case TextAlignment::Right: format.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); break;
    case TextAlignment::Center: format.setAlignment(Qt::AlignHCenter); break;
    case TextAlignment::Justified: format.setAlignment(Qt::AlignJustify); break;
    // Nothing is set, and the way back reads the missing property as Natural.
    case TextAlignment::Natural: break;
    }
    if (style.headIndent() != 0.0f)
        format.setLeftMargin(style.headIndent());
    // Qt counts the first line's indent from the left margin. A head indent of 30 with a first
    // line at 10 gives margin 30 and indent -20; the way back adds them to 10 again.
    if (style.firstLineHeadIndent() != style.headIndent())
        format.setTextIndent(style.firstLineHeadIndent() - style.headIndent());
    // A negative tail indent is a distance from the right edge: -15 gives a right margin of 15. A
    // positive one has no visible form here and lives on in the stored style.
    if (style.tailIndent() < 0.0f)
        format.setRightMargin(-style.tailIndent());
    if (style.paragraphSpacingBefore() != 0.0f)
        format.setTopMargin(style.paragraphSpacingBefore());
    if (style.paragraphSpacing() != 0.0f)
        format.setBottomMargin(style.paragraphSpacing());
    // The multiple wins over the minimum height, which then does not show: 1.5 becomes 150
    // percent.
    if (style.lineHeightMultiple() > 0.0f)
        format.setLineHeight(style.lineHeightMultiple() * 100.0, QTextBlockFormat::ProportionalHeight);
    else if (style.minimumLineHeight() > 0.0f)
        format.setLineHeight(style.minimumLineHeight(), QTextBlockFormat::MinimumHeight);
    if (style.baseWritingDirection() == WritingDirection::RightToLeft)
        format.setLayoutDirection(Qt::RightToLeft);
    else if (style.baseWritingDirection() == WritingDirection::LeftToRight)
        format.setLayoutDirection(Qt::LeftToRight);
    // Default tab stops are left out, and the way back takes missing tab positions as the default.
    if (style.tabStops() != ParagraphStyle::defaultTabStops()) {
        QList<QTextOption::Tab> tabs;
        for (const TextTab &tab : style.tabStops()) {
            QTextOption::TabType type = QTextOption::LeftTab;
            switch (tab.type) {
            case TextTab::Left: break;
            case TextTab::Right: type = QTextOption::RightTab; break;
            case TextTab::Center: type = QTextOption::CenterTab; break;
            case TextTab::Decimal: type = QTextOption::DelimiterTab; break;
            }
            tabs.append(QTextOption::Tab(tab.location, type, type == QTextOption::DelimiterTab ? QChar('.') : QChar()));
        }
        format.setTabPositions(tabs);
    }
    format.setProperty(ParagraphStyleProperty, QVariant::fromValue(style));
    return format;
}

ParagraphStyle TextDocumentConverter::paragraphStyleForBlockFormat(const QTextBlockFormat &format)
{
    const QVariant stored = format.property(ParagraphStyleProperty);
    const ParagraphStyle base = stored.canConvert<ParagraphStyle>() ? stored.value<ParagraphStyle>()
                                                                    : ParagraphStyle::defaultParagraphStyle();
    // When no style is stored, the base is the default style, so a plain block also returns here.
    if (visibleProperties(blockFormatForParagraphStyle(base)) == visibleProperties(format))
        return base;
    MutableParagraphStyle style(base);
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    // This test must come first, because alignment() reports AlignLeft for a block that has none
    // set.
    if (!format.hasProperty(QTextFormat::BlockAlignment))
        style.setAlignment(TextAlignment::Natural);
    else if (alignment & Qt::AlignJustify)
        style.setAlignment(TextAlignment::Justified);
    else if (alignment & Qt::AlignHCenter)
        style.setAlignment(TextAlignment::Center);
    else if (alignment & Qt::AlignRight)
        style.setAlignment(TextAlignment::Right);
    else if (alignment & Qt::AlignLeft)
        style.setAlignment(TextAlignment::Left);
    style.setHeadIndent(float(format.leftMargin()));
    style.setFirstLineHeadIndent(float(format.leftMargin() + format.textIndent()));
    // A right margin in the format decides. Without one, a negative indent must have been cleared
    // and becomes 0, while a positive one never produced a margin and is kept.
    if (format.hasProperty(QTextFormat::BlockRightMargin))
        style.setTailIndent(float(-format.rightMargin()));
    else if (base.tailIndent() < 0.0f)
        style.setTailIndent(0.0f);
    style.setParagraphSpacingBefore(float(format.topMargin()));
    style.setParagraphSpacing(float(format.bottomMargin()));
    if (format.lineHeightType() == QTextBlockFormat::ProportionalHeight) {
        style.setLineHeightMultiple(float(format.lineHeight() / 100.0));
    } else if (format.lineHeightType() == QTextBlockFormat::MinimumHeight) {
        style.setLineHeightMultiple(0.0f);
        style.setMinimumLineHeight(float(format.lineHeight()));
    } else if (!format.hasProperty(QTextFormat::LineHeightType)) {
        // No line height is shown, so the multiple goes. The minimum goes only if the base had no
        // multiple: with 1.5 and 12 the minimum was hidden to begin with, so its absence says
        // nothing and 12 stays.
        style.setLineHeightMultiple(0.0f);
        if (base.lineHeightMultiple() <= 0.0f)
            style.setMinimumLineHeight(0.0f);
    }
    if (format.hasProperty(QTextFormat::LayoutDirection))
        style.setBaseWritingDirection(format.layoutDirection() == Qt::RightToLeft ? WritingDirection::RightToLeft
                                                                                  : WritingDirection::LeftToRight);
    else
        style.setBaseWritingDirection(WritingDirection::Natural);
    if (format.hasProperty(QTextFormat::TabPositions)) {
        QList<TextTab> tabs;
        for (const QTextOption::Tab &tab : format.tabPositions()) {
            TextTab t;
            t.location = float(tab.position);
            switch (tab.type) {
            case QTextOption::LeftTab: t.type = TextTab::Left; break;
            case QTextOption::RightTab: t.type = TextTab::Right; break;
            case QTextOption::CenterTab: t.type = TextTab::Center; break;
            case QTextOption::DelimiterTab: t.type = TextTab::Decimal; break;
            }
            tabs.append(t);
        }
        style.setTabStops(tabs);
    } else {
        style.setTabStops(ParagraphStyle::defaultTabStops());
    }
    return ParagraphStyle(style);
}

void TextDocumentConverter::setDocumentText(QTextDocument *document, const AttributedString &text)
{
    if (!document)
        return;
    const bool undo = document->isUndoRedoEnabled();
    // Filling the document is no step to undo. Switching this off also empties the undo history;
    // the former setting returns at the end.
    document->setUndoRedoEnabled(false);
    document->clear();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    const QString &string = text.string();
    const qsizetype length = string.length();
    bool hasStyle = false;
    ParagraphStyle style = styleOfParagraphAt(text, 0, &hasStyle);
    // A cleared document still has one empty block, so the first paragraph formats that block and
    // the later ones insert theirs.
    if (hasStyle)
        cursor.setBlockFormat(blockFormatForParagraphStyle(style));
    qsizetype start = 0;
    while (start <= length) {
        // The paragraph's text and its terminator.
        qsizetype end = start;
        while (end < length && !isTerminator(string.at(end).unicode()))
            ++end;
        qsizetype terminator = end;
        const bool crLf = end + 1 < length && string.at(end) == u'\r' && string.at(end + 1) == u'\n';
        if (crLf)
            terminator = end + 1;   // the CR stays in the block, the LF ends it
        const qsizetype blockEnd = crLf ? end + 1 : end;
        if (blockEnd > start) {
            text.enumerateAttributes(Range(start, blockEnd - start), [&](const QVariantMap &attributes, Range run, bool *) {
                insertRun(cursor, string.mid(run.location, run.length), attributes, crLf && run.end() == blockEnd);
            });
        }
        // The last paragraph has no terminator, so no block follows it. After a final terminator
        // one more pass comes here with an empty paragraph.
        if (terminator >= length)
            break;
        const qsizetype next = terminator + 1;
        ParagraphStyle nextStyle = styleOfParagraphAt(text, next, &hasStyle);
        // An empty format is passed for a paragraph without a style, so that it does not take over
        // the format of the block before.
        QTextBlockFormat blockFormat = hasStyle ? blockFormatForParagraphStyle(nextStyle) : QTextBlockFormat();
        // The terminator is noted on the block it opens, not the one it ends. LF is the default on
        // the way back and is not stored.
        if (string.at(terminator) != u'\n')
            blockFormat.setProperty(TerminatorProperty, int(string.at(terminator).unicode()));
        // The new block's character format holds the terminator's attributes, which
        // attributedStringFromDocument reads back from there.
        cursor.insertBlock(blockFormat, charFormatForAttributes(text.attributesAtIndex(terminator)));
        start = next;
    }
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
}

std::unique_ptr<QTextDocument> TextDocumentConverter::documentFromAttributedString(const AttributedString &text)
{
    auto document = std::make_unique<QTextDocument>();
    // Registered before the text goes in, so the handler is in place when attachments are first
    // measured.
    registerAttachmentHandler(document.get());
    setDocumentText(document.get(), text);
    return document;
}

AttributedString TextDocumentConverter::attributedStringFromDocument(const QTextDocument *document)
{
    MutableAttributedString out;
    if (!document)
        return out;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat blockFormat = block.blockFormat();
        const QVariant stored = blockFormat.property(ParagraphStyleProperty);
        const ParagraphStyle style = paragraphStyleForBlockFormat(blockFormat);
        // A paragraph whose block was restyled outside takes the new style.
        const bool restyled = stored.canConvert<ParagraphStyle>() ? style != stored.value<ParagraphStyle>()
                                                                  : style != ParagraphStyle::defaultParagraphStyle();
        // Only a restyled paragraph gets the attribute written; otherwise text that never had a
        // style would come back with an explicit one.
        auto withStyle = [&](QVariantMap attributes) {
            if (restyled)
                attributes.insert(ParagraphStyleAttributeName, QVariant::fromValue(style));
            return attributes;
        };
        // Each block but the first is preceded by its terminator, so three blocks give two
        // terminators and none is added at the end.
        if (block != document->begin()) {
            const QVariant terminator = blockFormat.property(TerminatorProperty);
            const QChar c = terminator.isValid() ? QChar(char16_t(terminator.toInt())) : QChar(u'\n');
            out.append(AttributedString(QString(c), withStyle(attributesForCharFormat(block.charFormat()))));
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            QString text = fragment.text();
            if (format.hasProperty(OriginalCharacterProperty)) {
                const QChar original(char16_t(format.intProperty(OriginalCharacterProperty)));
                for (QChar &c : text)
                    c = original;
            }
            out.append(AttributedString(text, withStyle(attributesForCharFormat(format))));
        }
    }
    return out;
}

void TextDocumentConverter::registerAttachmentHandler(QTextDocument *document)
{
    if (!document || !document->documentLayout())
        return;
    // The handler belongs to the layout, not the document: after a different layout is set, it has
    // to be registered again.
    document->documentLayout()->registerHandler(AttachmentObjectType, new TextAttachmentObject(document));
}

namespace {
TextAttachmentCell *cellOfFormat(const QTextFormat &format)
{
    const QVariantMap attributes = format.property(TextDocumentConverter::AttributesProperty).toMap();
    const auto attachment = attributes.value(AttachmentAttributeName).value<TextAttachmentRef>();
    // The bare pointer outlives the local handles because the map inside the format still holds
    // the attachment, and the attachment holds its cell. It must not be kept longer than the
    // format.
    return attachment ? attachment->attachmentCell().get() : nullptr;
}
} // namespace

QSizeF TextAttachmentObject::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    const TextAttachmentCell *cell = cellOfFormat(format);
    // A format without an attachment gives an invalid size.
    if (!cell)
        return QSizeF();
    const QSizeF size = cell->cellSize();
    // Sizes come from any cell class, so they are limited before the layout uses them: -5 and
    // infinity become 0, and 2e6 becomes 1e6. Non-finite values are sorted out first, because
    // clamp would let NaN through.
    auto clean = [](qreal v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0e6) : 0.0; };
    return QSizeF(clean(size.width()), clean(size.height()));
}

void TextAttachmentObject::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int,
                                      const QTextFormat &format)
{
    if (TextAttachmentCell *cell = cellOfFormat(format)) {
        // Pen, brush or transform changes made by the cell must not reach the text painted after
        // it.
        painter->save();
        cell->draw(painter, rect);
        painter->restore();
    }
}

} // namespace kit
