/*
 * Builds the marker characters and attribute maps that carry nested tables, clear points and
 * anchors in rendered text. Both append functions put the same one-character string at the end of
 * the caller's text, so its attributes alone tell a table from a clear point, and they leave the
 * text unchanged when their arguments do not fit. The anchor function touches no text; it just
 * makes a value.
 */
#include "page/table/MQTableAttributes.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "page/table/MQTableObject.h"

const QString &MQAttachmentString()
{
    static const QString string{QChar(MQAttachmentCharacter)};
    return string;
}

void MQAppendNestedTable(kit::MutableAttributedString *text, const std::shared_ptr<MQTableObject> &table,
                         const QVariant &paragraphStyle, const QString &floatSide)
{
    // Checked first because a null table would give an invalid attribute value and leave a marker
    // that stands for nothing.
    if (!text || !table)
        return;
    QVariantMap attributes{{MQTableAttributeName, MQTableObject::attributeValueForTable(table)}};
    if (paragraphStyle.isValid())
        attributes.insert(kit::ParagraphStyleAttributeName, paragraphStyle);
    if (!floatSide.isEmpty())
        attributes.insert(MQObjectAlignmentAttributeName, floatSide);
    text->append(MQAttachmentString(), attributes);
}

void MQAppendClearPoint(kit::MutableAttributedString *text, const QString &side, const QVariant &paragraphStyle)
{
    if (!text || (side != MQObjectAlignmentLeft && side != MQObjectAlignmentRight && side != MQObjectAlignmentClearAll))
        return;
    // An empty text does not end with a line feed either, so it gets one, without attributes,
    // before its first clear point.
    if (!text->string().endsWith(u'\n')) {
        // The line feed continues the text before it, but never a nested
        // table's marker: behind a table it would make the marker a run of
        // two characters, read as the same table twice.
        QVariantMap before = text->isEmpty() ? QVariantMap() : text->attributesAtIndex(text->length() - 1);
        before.remove(MQTableAttributeName);
        before.remove(MQObjectAlignmentAttributeName);
        text->append(QStringLiteral("\n"), before);
    }
    QVariantMap attributes{{MQObjectAlignmentClearAttributeName, side}};
    if (paragraphStyle.isValid())
        attributes.insert(kit::ParagraphStyleAttributeName, paragraphStyle);
    text->append(MQAttachmentString(), attributes);
}

QVariant MQAnchorAttributeValue(const QUrl &href, const QString &name)
{
    QVariantMap anchor;
    // A key goes in only with a usable value, so a reader can rely on its presence. With neither,
    // the result is an invalid value, not an empty map.
    if (href.isValid() && !href.isEmpty())
        anchor.insert(MQAnchorHRefKey, href);
    if (!name.isEmpty())
        anchor.insert(MQAnchorNameKey, name);
    return anchor.isEmpty() ? QVariant() : QVariant(anchor);
}
