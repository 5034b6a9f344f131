/*
 * Turns a rendered table into plain text that tests can compare. One form is an indented outline
 * of tables, cells, fonts, links and attachments; the other keeps just the words. Both walk the
 * cells in cellArray order and recurse wherever a cell's text holds a nested table. Output is
 * appended to one string passed down by reference, while depth travels by value and sets the
 * indent.
 */
#include "RenderDescription.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/TextAttachment.h"
#include "page/table/MQHorizRuleCell.h"
#include "page/table/MQImageDataCell.h"
#include "page/table/MQTableAttributes.h"

#include <QFont>
#include <QUrl>

namespace pftest {
namespace {

// The value counts only for absolute and percent sizes: 50 gives "50pt" or "50%". Any other type
// prints "auto" and drops the value.
QString sizeText(qint32 type, float value)
{
    switch (type) {
    case MQTableSizeAbsolute: return QString::number(double(value)) + QStringLiteral("pt");
    case MQTableSizePercent: return QString::number(double(value)) + QStringLiteral("%");
    default: return QStringLiteral("auto");
    }
}

// Declared early because describe and describeText call each other, one level of nesting at a
// time.
void describeText(const kit::AttributedString &text, int depth, QString &out);

QString number(float value)
{
    // Six significant digits hide the noise of widening a float, so 0.1f prints as "0.1".
    return QString::number(double(value), 'g', 6);
}

// The font a run is drawn in, as the renderer resolved it.
QString fontText(const QVariantMap &attributes)
{
    const QVariant value = attributes.value(kit::FontAttributeName);
    if (!value.isValid())
        return QStringLiteral("default");
    const QFont font = value.value<QFont>();
    // Gives text such as "Serif 12 bold". A font sized in pixels shows -1, because pointSizeF has
    // no point size to return.
    QString text = font.family() + QLatin1Char(' ') + QString::number(font.pointSizeF());
    if (font.bold())
        text += QStringLiteral(" bold");
    if (font.italic())
        text += QStringLiteral(" italic");
    return text;
}

void describe(const MQTableObject &table, int depth, QString &out)
{
    const QString indent(depth * 2, QLatin1Char(' '));
    // Columns come before rows: two columns and one row at half width print "table 2x1 w=50%".
    out += indent + QStringLiteral("table %1x%2 w=%3").arg(table.numOfCols()).arg(table.numOfRows())
        .arg(sizeText(table.widthSizeType(), table.desiredWidth()));
    if (table.isFrameSet())
        out += QStringLiteral(" frameset");
    // An unset border and a zero border both print nothing, so the outline does not tell them
    // apart.
    if (table.borderSize() != MQTableUnsetValue && table.borderSize() != 0.0f)
        out += QStringLiteral(" border=%1").arg(double(table.borderSize()));
    out += QLatin1Char('\n');
    for (const auto &cell : table.cellArray()) {
        out += indent + QStringLiteral(" cell %1,%2").arg(cell->colNum()).arg(cell->rowNum());
        if (cell->colSpan() != 1 || cell->rowSpan() != 1)
            out += QStringLiteral(" span=%1x%2").arg(cell->colSpan()).arg(cell->rowSpan());
        if (cell->widthSizeType() != MQTableSizeAuto)
            out += QStringLiteral(" w=") + sizeText(cell->widthSizeType(), cell->desiredWidth());
        if (cell->isFrame())
            out += QStringLiteral(" frame");
        out += QStringLiteral(": ");
        // The text pointer is used unchecked, so each cell must have a string, even if an empty
        // one.
        describeText(*cell->MAString(), depth + 1, out);
        out += QLatin1Char('\n');
    }
}

void describeText(const kit::AttributedString &text, int depth, QString &out)
{
    const QString &string = text.string();
    // Remembers the last font printed, so a run in the same font adds no new mark. It starts empty
    // in every call, so a nested cell names its font afresh.
    QString lastFont;
    qsizetype i = 0;
    while (i < string.size()) {
        kit::Range range;
        const QVariantMap attributes = text.attributesAtIndex(i, &range);
        // The end is clamped to the string. It must still lie beyond i, or the outer loop would
        // not advance.
        const qsizetype end = std::min<qsizetype>(range.end(), string.size());
        for (qsizetype j = i; j < end; ++j) {
            const QChar ch = string.at(j);
            // Asked first because clear marks and nested tables share one character; if both
            // attributes are present, the clear mark wins. A null string, as opposed to an empty
            // one, means the character is not an attachment.
            if (const QString attachment = describeAttachment(ch, attributes); !attachment.isNull()) {
                out += attachment;
            } else if (ch == QChar(MQAttachmentCharacter) && attributes.contains(MQTableAttributeName)) {
                out += QLatin1Char('{');
                if (attributes.contains(MQObjectAlignmentAttributeName))
                    out += QStringLiteral("float=") + attributes.value(MQObjectAlignmentAttributeName).toString() + QLatin1Char(' ');
                out += QLatin1Char('\n');
                // When the attribute yields no table, the braces are still printed with nothing
                // between them. A table nested in a top-level cell is described at depth 2, four
                // spaces in, and its closing brace sits two spaces in.
                if (const MQTableObjectRef nested = MQTableObject::tableFromAttributeValue(attributes.value(MQTableAttributeName)))
                    describe(*nested, depth + 1, out);
                out += QString(depth * 2, QLatin1Char(' ')) + QLatin1Char('}');
            } else if (ch == QLatin1Char('\n')) {
                out += QStringLiteral("\\n");
            } else {
                // Marks open and close around each styled run.
                if (j == i) {
                    const QString font = fontText(attributes);
                    if (font != lastFont) {
                        out += QStringLiteral("<font ") + font + QLatin1Char('>');
                        lastFont = font;
                    }
                    // Only the sign matters, so 1 and 2 both give "<sup>". A missing attribute
                    // reads as 0 and prints no mark.
                    const int script = attributes.value(kit::SuperscriptAttributeName).toInt();
                    if (script > 0)
                        out += QStringLiteral("<sup>");
                    if (script < 0)
                        out += QStringLiteral("<sub>");
                    if (attributes.contains(MQAnchorAttributeName)) {
                        const QVariantMap anchor = attributes.value(MQAnchorAttributeName).toMap();
                        out += QStringLiteral("<a");
                        // The target has no label, unlike the name: "<a page.html name=top>". An
                        // anchor with neither key prints a bare "<a>".
                        if (anchor.contains(MQAnchorHRefKey))
                            out += QLatin1Char(' ') + anchor.value(MQAnchorHRefKey).toUrl().toString();
                        if (anchor.contains(MQAnchorNameKey))
                            out += QStringLiteral(" name=") + anchor.value(MQAnchorNameKey).toString();
                        out += QLatin1Char('>');
                    }
                }
                out += ch;
                // The test for the run's last character comes first, so j + 1 is read only while
                // it is still inside the run.
                if (j == end - 1 || string.at(j + 1) == QLatin1Char('\n')
                    || string.at(j + 1) == QChar(MQAttachmentCharacter) || string.at(j + 1) == QChar(kit::AttachmentCharacter)) {
                    if (attributes.contains(MQAnchorAttributeName))
                        out += QStringLiteral("</a>");
                    const int script = attributes.value(kit::SuperscriptAttributeName).toInt();
                    if (script > 0)
                        out += QStringLiteral("</sup>");
                    if (script < 0)
                        out += QStringLiteral("</sub>");
                    if (j != end - 1) {
                        // The mark reopens after the special character.
                        i = j + 1;
                        goto nextRun;
                    }
                }
            }
        }
        i = end;
        continue;
    nextRun:
        continue;
    }
}

// Collects text without marks and leaves stray spaces and line breaks in place; renderedWords
// tidies them at the end.
void words(const MQTableObject &table, QString &out)
{
    for (const auto &cell : table.cellArray()) {
        const kit::AttributedString &text = *cell->MAString();
        const QString &string = text.string();
        for (qsizetype i = 0; i < string.size(); ++i) {
            const QChar ch = string.at(i);
            if (ch == QChar(MQAttachmentCharacter)) {
                // A character that yields no table adds nothing, not even a space, so the text on
                // either side of it joins up.
                if (const MQTableObjectRef nested =
                        MQTableObject::tableFromAttributeValue(text.attribute(MQTableAttributeName, i))) {
                    out += QLatin1Char(' ');
                    words(*nested, out);
                    out += QLatin1Char(' ');
                }
            } else if (ch == QChar(kit::AttachmentCharacter)) {
                // The space keeps words on either side of an image or rule apart.
                out += QLatin1Char(' ');
            } else {
                out += ch;
            }
        }
        // Separates neighbouring cells: "a" and "b" become "a b " rather than "ab".
        out += QLatin1Char(' ');
    }
}

} // namespace

QString describeAttachment(QChar character, const QVariantMap &attributes)
{
    if (character == QChar(MQAttachmentCharacter) && attributes.contains(MQObjectAlignmentClearAttributeName))
        return QStringLiteral("[clear=") + attributes.value(MQObjectAlignmentClearAttributeName).toString() + QLatin1Char(']');
    if (character != QChar(kit::AttachmentCharacter))
        return QString();
    const auto attachment = attributes.value(kit::AttachmentAttributeName).value<kit::TextAttachmentRef>();
    const auto cell = attachment ? attachment->attachmentCell() : nullptr;
    // Casting a null cell gives null, so a missing attachment or cell passes both casts and ends
    // as "[attachment]".
    if (const auto rule = std::dynamic_pointer_cast<MQHorizRuleCell>(cell)) {
        // A half-width rule of size 2 without shading, aligned left, reads "[hr 50% size=2 noshade
        // left]".
        QString text = QStringLiteral("[hr ") + number(rule->width())
            + (rule->widthIsPercent() ? QStringLiteral("%") : QStringLiteral("pt"));
        text += QStringLiteral(" size=") + number(rule->size());
        if (rule->noShade())
            text += QStringLiteral(" noshade");
        // Alignments other than 0 and 1 add no word.
        if (rule->alignment() == 0 || rule->alignment() == 1)
            text += rule->alignment() == 0 ? QStringLiteral(" left") : QStringLiteral(" right");
        return text + QLatin1Char(']');
    }
    if (const auto image = std::dynamic_pointer_cast<MQImageDataCell>(cell)) {
        QString text = QStringLiteral("[img ") + number(image->width()) + QLatin1Char('x') + number(image->height());
        // Spacing and border appear only when they are not zero, so a plain image is just "[img
        // 10x20]".
        if (image->horizSpace() != 0.0f)
            text += QStringLiteral(" hspace=") + number(image->horizSpace());
        if (image->vertSpace() != 0.0f)
            text += QStringLiteral(" vspace=") + number(image->vertSpace());
        if (image->borderSize() != 0.0f)
            text += QStringLiteral(" border=") + number(image->borderSize());
        return text + QLatin1Char(']');
    }
    return QStringLiteral("[attachment]");
}

QString describeTable(const MQTableObject &table)
{
    QString out;
    describe(table, 0, out);
    return out;
}

QString renderedWords(const MQTableObject &table)
{
    QString out;
    words(table, out);
    // Trims both ends and folds each stretch of whitespace, line breaks included, into one space,
    // so tests need not depend on how many separators were added.
    return out.simplified();
}

} // namespace pftest
