/*
 * Gives an attachment the cell that sizes and draws it, and wraps an attachment as text. An
 * attachment without a cell of its own gets one on the first request for it, built from the file
 * it holds at that moment and then kept. That cell reads and decodes the file's bytes once, in its
 * constructor, so sizing and drawing work from the finished image. Attachment and cell point at
 * each other: the attachment shares ownership of the cell, while the cell holds a bare pointer
 * that the attachment sets and clears.
 */
#include "kit/text/TextAttachment.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/AttributedString.h"
#include "kit/text/TextAttachmentCell.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <vector>

namespace kit {

namespace {

// The cell of an attachment that was given none: the file's image at its
// own size when the bytes are an image, else a small document placeholder.
class DefaultAttachmentCell : public TextAttachmentCell
{
public:
    explicit DefaultAttachmentCell(const FileWrapperRef &wrapper)
    {
        if (wrapper) {
            m_hasFile = true;
            const QByteArray bytes = wrapper->regularFileContents();
            if (!bytes.isEmpty())
                m_image = imageOf(bytes);
        }
    }

    QSizeF cellSize() const override
    {
        if (!m_image.isNull()) {
            // Pixels become points through the image's own ratio: 64 pixels at ratio 2 take 32
            // points.
            const qreal ratio = m_image.devicePixelRatio() > 0 ? m_image.devicePixelRatio() : 1.0;
            return QSizeF(m_image.width() / ratio, m_image.height() / ratio);
        }
        // A wrapper whose bytes are empty or no image still gets room for the placeholder; without
        // a wrapper the cell takes no room.
        return m_hasFile ? QSizeF(32.0, 32.0) : QSizeF(0.0, 0.0);
    }

    void draw(QPainter *painter, const QRectF &frame) override
    {
        if (!painter)
            return;
        if (!m_image.isNull()) {
            painter->drawImage(frame, m_image);
            return;
        }
        if (!m_hasFile || frame.isEmpty())
            return;
        // A sheet with a folded corner.
        const QRectF sheet = frame.adjusted(frame.width() * 0.2, frame.height() * 0.08, -frame.width() * 0.2,
                                            -frame.height() * 0.08);
        // In a 32 by 32 frame the sheet is 19.2 wide and 26.88 high, so the fold measures 5.76.
        const qreal fold = sheet.width() * 0.3;
        QPainterPath path;
        path.moveTo(sheet.topLeft());
        path.lineTo(sheet.right() - fold, sheet.top());
        path.lineTo(sheet.right(), sheet.top() + fold);
        path.lineTo(sheet.bottomRight());
        path.lineTo(sheet.bottomLeft());
        path.closeSubpath();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor(120, 120, 120), 1.0));
        painter->setBrush(Qt::white);
        painter->drawPath(path);
        painter->drawLine(QPointF(sheet.right() - fold, sheet.top()), QPointF(sheet.right() - fold, sheet.top() + fold));
        painter->drawLine(QPointF(sheet.right() - fold, sheet.top() + fold), QPointF(sheet.right(), sheet.top() + fold));
        painter->restore();
    }

private:
    // The image the bytes hold, decoded once for the few files met last: a
    // page's icons are attachments of their own wherever they stand, all
    // with the same bytes.
    static QImage imageOf(const QByteArray &bytes)
    {
        struct Decoded
        {
            QByteArray bytes;
            QImage image;
        };
        // One list per thread, so no lock is needed.
        thread_local std::vector<Decoded> recent;
        thread_local size_t next = 0;
        for (const Decoded &decoded : recent) {
            if (decoded.bytes == bytes)
                return decoded.image;
        }
        QImage image = QImage::fromData(bytes);
        // An image of exactly 4 MiB is still kept. Bytes that fail to decode give a null image of
        // size 0, which is kept too, so the failure is not repeated.
        if (image.sizeInBytes() > LargestKeptImage_k)
            return image;
        if (recent.size() < KeptImages_k) {
            recent.push_back({bytes, image});
        } else {
            // The list is full: the slots are replaced in turn from 0 to 7 and round again, so the
            // oldest entry goes first.
            recent[next] = {bytes, image};
            next = (next + 1) % KeptImages_k;
        }
        return image;
    }

    static constexpr size_t KeptImages_k = 8;
    static constexpr qsizetype LargestKeptImage_k = 4 * 1024 * 1024;
    QImage m_image;
    bool m_hasFile = false;
};

} // namespace

TextAttachment::TextAttachment() = default;

TextAttachment::TextAttachment(FileWrapperRef fileWrapper) : m_fileWrapper(std::move(fileWrapper)) {}

TextAttachment::~TextAttachment()
{
    // A cell given to another attachment since then points there; clearing it would cut that link.
    if (m_cell && m_cell->attachment() == this)
        m_cell->setAttachment(nullptr);
}

void TextAttachment::setFileWrapper(FileWrapperRef fileWrapper)
{
    m_fileWrapper = std::move(fileWrapper);
    // A cell set by the caller stays when the file changes.
    if (m_cellIsDefault) {
        m_cell.reset();
        m_cellIsDefault = false;
    }
}

std::shared_ptr<TextAttachmentCell> TextAttachment::attachmentCell() const
{
    if (!m_cell) {
        m_cell = std::make_shared<DefaultAttachmentCell>(m_fileWrapper);
        // The method is const but the back pointer is not, hence the cast and the mutable members.
        m_cell->setAttachment(const_cast<TextAttachment *>(this));
        m_cellIsDefault = true;
    }
    return m_cell;
}

void TextAttachment::setAttachmentCell(std::shared_ptr<TextAttachmentCell> cell)
{
    // The old cell is released before the new one is linked, so giving the same cell again still
    // leaves it pointing here.
    if (m_cell && m_cell->attachment() == this)
        m_cell->setAttachment(nullptr);
    m_cell = std::move(cell);
    m_cellIsDefault = false;
    if (m_cell)
        m_cell->setAttachment(this);
}

AttributedString TextAttachment::attributedStringWithAttachment(const std::shared_ptr<TextAttachment> &attachment)
{
    QVariantMap attributes;
    // A null attachment gives the bare U+FFFC character without attributes.
    if (attachment)
        attributes.insert(AttachmentAttributeName, QVariant::fromValue(attachment));
    return AttributedString(QString(QChar(AttachmentCharacter)), attributes);
}

} // namespace kit
