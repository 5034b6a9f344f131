#pragma once

// The cell of an image inside rendered or edited text. It holds the image's
// bytes (the shared data store's own object for them), the sizes the page
// asked for and the space around it; it draws the image scaled into the
// maximum size the layout gives it and shows whether it is selected. Only
// the bytes stay with the cell between drawings; the decoded image is made
// on demand.
//
// Archived ("MQImageDataCell") with the text that holds it: the bytes as the
// reference string of the store ("dataPtr"), the file name and the sizes.

#include "kit/archive/Archivable.h"
#include "kit/core/Range.h"
#include "kit/text/TextAttachmentCell.h"
#include "page/capture/PFSharedDataController.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>

namespace kit {
class AttributedString;
class MutableAttributedString;
}

class MQImageDataCell : public kit::TextAttachmentCell, public kit::Archivable
{
public:
    using Bytes = PFSharedDataController::Bytes;

    // No bytes, all sizes 0 by 0, no spaces, no limit, not selected.
    MQImageDataCell();
    ~MQImageDataCell() override;

    // A cell for the bytes (may be null), its sizes measured once.
    static std::shared_ptr<MQImageDataCell> imageCellForData(Bytes data);

    // Whether cells draw their selection (a thumbnail turns it off while it
    // draws). Main thread.
    static void setShouldDrawSelection(bool draw);
    static bool shouldDrawSelection();

    // Turns the plain image attachments of `text` (file wrappers without an
    // image cell) into image cells whose bytes are shared into `store`, then
    // gives every image cell the maximum size, unless it is (0, 0). With no
    // store, attachments whose bytes would need sharing are left as they
    // are. Image cells already in the text get their bytes shared into the
    // store too, so pasted images belong to the document.
    static void specializeCellsInMutableAttributedString(kit::MutableAttributedString *text, QSizeF maxSize,
                                                         PFSharedDataController *store);
    // Turns image cells back into file-wrapper attachments, for copying out;
    // a cell without a file name leaves its character without an attachment.
    static void normalizeCellsInMutableAttributedString(kit::MutableAttributedString *text);
    // Tells the image cells of `text` whether they lie in `selection`,
    // visiting only what changed since the last call for the same text.
    // Main thread.
    static void updateSelectionForImagesInMutableAttributedString(const kit::AttributedString *text,
                                                                  kit::Range selection);

    const Bytes &imageData() const { return mImageData; }
    // Holds the new bytes and drops the decoded image.
    void setImageData(Bytes data);
    QString imageFilename() const { return mImageFilename; }
    void setImageFilename(const QString &name) { mImageFilename = name; }

    // The decoded image (null when the bytes do not decode); decoding
    // measures the intrinsic size again and applies the page's sizes.
    QImage image();
    // Decodes once to learn the sizes, then drops the image.
    void initializeImageSize();

    // The current size (before the maximum size applies).
    float width() const { return mCurrentSize.width; }
    float height() const { return mCurrentSize.height; }
    // The page's width (or height): the other dimension follows in
    // proportion unless the page gave it too. Without an intrinsic size to
    // take the proportion from, the other dimension stays as it is.
    void setWidth(float width);
    void setHeight(float height);

    // Stores (width, height - 15).
    void setMaximumSize(QSizeF size);
    QSizeF maximumSize() const { return QSizeF(mMaximumSize.width, mMaximumSize.height); }
    QSizeF originalSize() const { return QSizeF(mOriginalSize.width, mOriginalSize.height); }
    QSizeF overrideSize() const { return QSizeF(mOverrideSize.width, mOverrideSize.height); }

    void setHorizSpace(float space) { mHSpace = space; }
    void setVertSpace(float space) { mVSpace = space; }
    float horizSpace() const { return mHSpace; }
    float vertSpace() const { return mVSpace; }
    float borderSize() const { return mBorderSize; }

    bool isSelected() const { return mIsSelected; }
    void setIsSelected(bool selected) { mIsSelected = selected; }

    // The current size scaled into the maximum size less the spaces; (0, 0)
    // when the spaces leave no room.
    QSizeF constrainedCellSize() const;
    // constrainedCellSize plus the spaces on both sides.
    QSizeF cellSize() const override;
    QPointF cellBaselineOffset() const override { return QPointF(0.0, 0.0); }
    QRectF cellFrame(const QRectF &lineFragment, QPointF glyphPosition, qsizetype characterIndex) const override;
    void draw(QPainter *painter, const QRectF &frame) override;

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;

    // Part of registerPageArchiveClasses (page/PageArchiveClasses.h).
    static void registerArchiveClass();

private:
    struct SizeF
    {
        float width = 0.0f;
        float height = 0.0f;
    };

    Bytes mImageData;
    QString mImageFilename;
    QImage mCachedImage;
    SizeF mCurrentSize;
    SizeF mOriginalSize;
    SizeF mMaximumSize;
    SizeF mOverrideSize;
    float mHSpace = 0.0f;
    float mVSpace = 0.0f;
    float mBorderSize = 0.0f;
    bool mIsSelected = false;
};
