#pragma once

#include "kit/text/AttributedString.h"
#include "kit/text/ParagraphStyle.h"

#include <QObject>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextObjectInterface>

#include <memory>

class QTextDocument;

namespace kit {

// Converts between attributed strings and QTextDocument, exactly both ways:
// an attributed string made into a document and back is the same string, and
// a document made into an attributed string and back has the same text and
// formats. Positions in the document equal indexes in the string: a CR LF
// keeps its CR as a space in the block (flagged, so it comes
// back as CR), and the other terminators (LF, CR, U+2029, U+0085, U+000C)
// are the block separators, each remembered in the format of the block it
// opens.
//
// Each run's attribute dictionary rides in its character format
// (AttributesProperty), each paragraph's style in its block format
// (ParagraphStyleProperty). Reading a document back takes those where the
// visible format is still what they would give, and otherwise reads the
// attributes from the format (a font, colour or underline changed in an
// editor), keeping the rest of the dictionary.
class TextDocumentConverter
{
public:
    enum Property : int {
        AttributesProperty = QTextFormat::UserProperty + 0x4B10,
        ParagraphStyleProperty,
        TerminatorProperty,      // block format: the character that ended the block before
        OriginalCharacterProperty, // character format: the character a stand-in replaces (the CR
                                   // of CR LF as a space, U+FDD0 and U+FDD1 as U+FFFD)
    };
    // The object type of attachments in documents (their character's format).
    static constexpr int AttachmentObjectType = QTextFormat::UserObject + 0x4B1;

    // Replaces the document's text with `text`.
    static void setDocumentText(QTextDocument *document, const AttributedString &text);
    static std::unique_ptr<QTextDocument> documentFromAttributedString(const AttributedString &text);
    static AttributedString attributedStringFromDocument(const QTextDocument *document);

    // One run's format, and the attributes a format stands for.
    static QTextCharFormat charFormatForAttributes(const QVariantMap &attributes);
    static QVariantMap attributesForCharFormat(const QTextCharFormat &format);
    static QTextBlockFormat blockFormatForParagraphStyle(const ParagraphStyle &style);
    static ParagraphStyle paragraphStyleForBlockFormat(const QTextBlockFormat &format);

    // Has the document size and draw attachments through their cells (the
    // attachment rides in the attributes of its character's format).
    static void registerAttachmentHandler(QTextDocument *document);
};

// The object handler registerAttachmentHandler installs.
class TextAttachmentObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument *document, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int posInDocument,
                    const QTextFormat &format) override;
};

} // namespace kit
