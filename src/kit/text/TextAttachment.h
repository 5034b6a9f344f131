#pragma once

#include "kit/archive/Archivable.h"
#include "kit/text/FileWrapper.h"

#include <QMetaType>

#include <memory>

namespace kit {

class AttributedString;
class TextAttachmentCell;

// An object inside text (an image, a rule, a placeholder ...), standing on one
// U+FFFC character as the value of AttachmentAttributeName. It may carry a
// file (its bytes and name) and has a cell that sizes and draws it. Text holds
// attachments by shared handle (TextAttachmentRef); copies of a text share them.
//
// Archivable ("NSTextAttachment"): its file under "NSFileWrapper" and, when
// it has a cell of its own that is also an Archivable, the cell under
// "NSCell". It decodes as a QVariant holding a TextAttachmentRef.
class TextAttachment : public Archivable
{
public:
    TextAttachment();
    explicit TextAttachment(FileWrapperRef fileWrapper);
    ~TextAttachment() override;
    TextAttachment(const TextAttachment &) = delete;
    TextAttachment &operator=(const TextAttachment &) = delete;

    FileWrapperRef fileWrapper() const { return m_fileWrapper; }
    // Also drops a default cell made for the previous file, so the next
    // attachmentCell() shows the new one.
    void setFileWrapper(FileWrapperRef fileWrapper);

    // The cell given with setAttachmentCell(), or else a default cell that
    // shows the file: the image when its bytes are one, a document placeholder
    // otherwise, an empty box without a file. Never null.
    std::shared_ptr<TextAttachmentCell> attachmentCell() const;
    // Whether a cell was given (attachmentCell() is not the default one).
    bool hasCustomCell() const { return m_cell && !m_cellIsDefault; }
    // Gives the attachment its cell (null: back to the default) and sets the
    // cell's back pointer to this attachment.
    void setAttachmentCell(std::shared_ptr<TextAttachmentCell> cell);

    // A one-character text: U+FFFC carrying the attachment.
    static AttributedString attributedStringWithAttachment(const std::shared_ptr<TextAttachment> &attachment);

    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool decodeWithCoder(KeyedUnarchiver &coder) override;
    QVariant objectAfterDecoding(const QVariant &self) override;

private:
    FileWrapperRef m_fileWrapper;
    mutable std::shared_ptr<TextAttachmentCell> m_cell;
    mutable bool m_cellIsDefault = false;
};

using TextAttachmentRef = std::shared_ptr<TextAttachment>;

} // namespace kit

Q_DECLARE_METATYPE(kit::TextAttachmentRef)
