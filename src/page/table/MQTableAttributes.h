#pragma once

// Attribute names the renderer writes into rendered text and the layout reads
// back: nested tables, float and clear markers, anchors. The strings are the
// stored attribute names.

#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

// A one-character run of U+200B whose value is the nested table
// (QVariant holding an MQTableObjectRef).
inline const QString MQTableAttributeName = QStringLiteral("MQTableAttribute");
// On the same run as a nested table that floats: "left" or "right"
// (the layout also accepts "center").
inline const QString MQObjectAlignmentAttributeName = QStringLiteral("MQObjectAlignmentAttribute");
// A one-character run of U+200B after a line feed: "left", "right" or "all".
inline const QString MQObjectAlignmentClearAttributeName = QStringLiteral("MQObjectAlignmentClearAttribute");
// Text and images inside an anchor: a QVariantMap holding MQAnchorHRefKey
// (QUrl) and/or MQAnchorNameKey (QString); never empty.
inline const QString MQAnchorAttributeName = QStringLiteral("com.marlquist.LinkAttribute");
inline const QString MQAnchorHRefKey = QStringLiteral("com.marlquist.AnchorHRef");
inline const QString MQAnchorNameKey = QStringLiteral("com.marlquist.AnchorName");

// The values of the alignment attributes.
inline const QString MQObjectAlignmentLeft = QStringLiteral("left");
inline const QString MQObjectAlignmentRight = QStringLiteral("right");
inline const QString MQObjectAlignmentCenter = QStringLiteral("center");
inline const QString MQObjectAlignmentClearAll = QStringLiteral("all");

// The zero-width space nested tables and clear points stand on.
inline constexpr char16_t MQAttachmentCharacter = 0x200B;

// The one-character string U+200B, made once for the whole process (safe to
// ask from any thread).
const QString &MQAttachmentString();

namespace kit {
class MutableAttributedString;
}
class MQTableObject;

// Appends a nested table: one U+200B carrying MQTableAttributeName = the
// table, the paragraph style (invalid: none) and, for a floating table,
// MQObjectAlignmentAttributeName = `floatSide` ("left" or "right"; empty:
// in the flow).
void MQAppendNestedTable(kit::MutableAttributedString *text, const std::shared_ptr<MQTableObject> &table,
                         const QVariant &paragraphStyle, const QString &floatSide = QString());
// Appends a clear point: a line feed unless the text already ends with one,
// then one U+200B carrying MQObjectAlignmentClearAttributeName = `side`
// ("left", "right" or "all") and the paragraph style. Other sides append
// nothing.
void MQAppendClearPoint(kit::MutableAttributedString *text, const QString &side, const QVariant &paragraphStyle);
// The anchor dictionary for a link and/or a name; invalid when both are missing.
QVariant MQAnchorAttributeValue(const QUrl &href, const QString &name);
