/*
 * Keeps an inline picture as shared encoded bytes and works out its size, drawing, selection
 * highlight and archive form. Making a cell from data decodes the picture once for its size and
 * drops it; image() decodes it again when drawing needs it and then keeps the result.
 * constrainedCellSize shrinks the size to the maximum and cellSize adds the spacing. Static
 * functions walk a whole text to turn file attachments into these cells, to turn them back, and to
 * mark the selected ones. Archives name the bytes by a reference into the shared data store.
 */
#include "page/table/MQImageDataCell.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextAttachment.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPalette>

#include <atomic>
#include <cmath>

namespace {

const QString kKeyDataPtr = QStringLiteral("dataPtr");
const QString kKeyImageName = QStringLiteral("ImageName");
const QString kKeyCurWidth = QStringLiteral("CurWidth");
const QString kKeyCurHeight = QStringLiteral("CurHeight");
const QString kKeyOrgWidth = QStringLiteral("OrgWidth");
const QString kKeyOrgHeight = QStringLiteral("OrgHeight");
const QString kKeyMaxWidth = QStringLiteral("MaxWidth");
const QString kKeyMaxHeight = QStringLiteral("MaxHeight");
const QString kKeyOverrideWidth = QStringLiteral("OverrideWidth");
const QString kKeyOverrideHeight = QStringLiteral("OverrideHeight");
const QString kKeyHSpace = QStringLiteral("HSpace");
const QString kKeyVSpace = QStringLiteral("VSpace");
const QString kKeyBorderSize = QStringLiteral("BorderSize");
const QString kKeyImageData = QStringLiteral("ImageData");

// Taking the height reserve off this value leaves it unchanged, as floats just below it lie 128
// apart, so a new cell is unlimited in both directions.
constexpr float kNoLimit = 2147483648.0f;
constexpr float kMaximumHeightReserve = 15.0f;

// One switch for all cells: while it is off no highlight is painted, but each cell keeps its
// mIsSelected.
std::atomic<bool> sShouldDrawSelections{true};
// The text (by identity only) and selection the last selection update handled.
const void *sLastString = nullptr;
kit::Range sLastRange;

// Answers a null image for empty bytes and for bytes Qt has no reader for. Callers test isNull; no
// error text is passed on.
QImage decodeImage(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer);
    QImage image;
    if (!reader.read(&image))
        return QImage();
    return image;
}

// Guards the divisions in setWidth and setHeight: zero, negative, NaN and infinite sizes all fail.
bool usable(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

// Null both for an attachment without a custom cell and for one whose custom cell is of another
// class, so callers treat the two alike.
std::shared_ptr<MQImageDataCell> imageCellOf(const kit::TextAttachmentRef &attachment)
{
    if (!attachment || !attachment->hasCustomCell())
        return nullptr;
    return std::dynamic_pointer_cast<MQImageDataCell>(attachment->attachmentCell());
}

} // namespace

MQImageDataCell::MQImageDataCell()
{
    setMaximumSize(QSizeF(kNoLimit, kNoLimit));
}

MQImageDataCell::~MQImageDataCell() = default;

// The order matters: the size can only be measured once the bytes are in place. With null data, or
// data that does not decode, the cell is still returned and its sizes stay as constructed.
std::shared_ptr<MQImageDataCell> MQImageDataCell::imageCellForData(Bytes data)
{
    auto cell = std::make_shared<MQImageDataCell>();
    cell->setImageData(std::move(data));
    cell->initializeImageSize();
    return cell;
}

void MQImageDataCell::setShouldDrawSelection(bool draw)
{
    sShouldDrawSelections.store(draw);
}

bool MQImageDataCell::shouldDrawSelection()
{
    return sShouldDrawSelections.load();
}

// Dropping the decoded picture makes the next image() call read the new bytes; until then the
// sizes are still those of the old ones.
void MQImageDataCell::setImageData(Bytes data)
{
    mImageData = std::move(data);
    mCachedImage = QImage();
}

// A successful decode sets the original size, resets the current size to it and then applies the
// overrides again, so a chosen width or height outlives the dropping of the picture. When decoding
// fails the sizes stay untouched, and a cell read from an archive keeps its stored ones.
QImage MQImageDataCell::image()
{
    if (mCachedImage.isNull() && mImageData) {
        mCachedImage = decodeImage(*mImageData);
        if (!mCachedImage.isNull()) {
            mOriginalSize = {float(mCachedImage.width()), float(mCachedImage.height())};
            mCurrentSize = mOriginalSize;
            if (mOverrideSize.width > 0.0f)
                setWidth(mOverrideSize.width);
            if (mOverrideSize.height > 0.0f)
                setHeight(mOverrideSize.height);
        }
    }
    return mCachedImage;
}

// Called for its effect on the sizes alone. The decoded picture is released at once, so a text
// with many images does not hold them all in memory before they are drawn.
void MQImageDataCell::initializeImageSize()
{
    image();
    mCachedImage = QImage();
}

// Stores the width as an override and lets the height follow in proportion, unless a height
// override of at least 1 is set. A 400 x 200 picture set to width 100 becomes 100 x 50; with a
// height override of 80 it becomes 100 x 80. Before the first decode there is no original size to
// scale by, so the height waits for image().
void MQImageDataCell::setWidth(float width)
{
    mOverrideSize.width = width;
    mCurrentSize.width = width;
    if (mOverrideSize.height < 1.0f && usable(mOriginalSize.width)) {
        const float height = mOriginalSize.height * width / mOriginalSize.width;
        if (std::isfinite(height))
            mCurrentSize.height = height;
    }
}

// The counterpart of setWidth: height 50 on a 400 x 200 picture gives width 100. Once both
// overrides are at least 1, neither call changes the other's dimension.
void MQImageDataCell::setHeight(float height)
{
    mOverrideSize.height = height;
    mCurrentSize.height = height;
    if (mOverrideSize.width < 1.0f && usable(mOriginalSize.height)) {
        const float width = mOriginalSize.width * height / mOriginalSize.height;
        if (std::isfinite(width))
            mCurrentSize.width = width;
    }
}

// The reserve comes off the height only: a maximum of 500 x 400 is kept as 500 x 385. Passing an
// already reduced height back in would reduce it again.
void MQImageDataCell::setMaximumSize(QSizeF size)
{
    mMaximumSize = {float(size.width()), float(size.height()) - kMaximumHeightReserve};
}

// Shrinks in proportion by the larger of the two ratios and never enlarges. With a maximum of 400
// x 385 and 10 of horizontal spacing, 380 is available: an 800 x 300 picture has ratios 2.1 and
// 0.78, so both sides are divided by 2.1, giving 380 x 142.5.
QSizeF MQImageDataCell::constrainedCellSize() const
{
    const float availableWidth = mMaximumSize.width - 2.0f * mHSpace;
    const float availableHeight = mMaximumSize.height - 2.0f * mVSpace;
    const float w = width();
    const float h = height();
    if (w > availableWidth || h > availableHeight) {
        // When the spacing uses up the whole maximum the picture gets an empty box; this also
        // keeps zero and negative divisors out of the ratios below.
        if (!(availableWidth > 0.0f) || !(availableHeight > 0.0f))
            return QSizeF(0.0, 0.0);
        const float widthRatio = w / availableWidth;
        const float heightRatio = h / availableHeight;
        const float r = widthRatio > heightRatio ? widthRatio : heightRatio;
        return QSizeF(w / r, h / r);
    }
    return QSizeF(w, h);
}

// The spacing counts on both sides, so the 380 x 142.5 picture with 10 of horizontal spacing takes
// a box of 400 x 142.5.
QSizeF MQImageDataCell::cellSize() const
{
    const QSizeF size = constrainedCellSize();
    return QSizeF(size.width() + 2.0f * mHSpace, size.height() + 2.0f * mVSpace);
}

QRectF MQImageDataCell::cellFrame(const QRectF &, QPointF, qsizetype) const
{
    return QRectF(QPointF(0.0, 0.0), cellSize());
}

void MQImageDataCell::draw(QPainter *painter, const QRectF &frame)
{
    if (!painter)
        return;
    const QImage picture = image();
    if (!picture.isNull()) {
        // Negative spacing makes the box smaller than the picture and starts the picture outside
        // the frame: at -5 it sticks out by 5 on each side. The clip cuts that off.
        const bool clip = mHSpace < 0.0f || mVSpace < 0.0f;
        if (clip) {
            painter->save();
            painter->setClipRect(frame, Qt::IntersectClip);
        }
        const QRectF target(QPointF(frame.x() + mHSpace, frame.y() + mVSpace), constrainedCellSize());
        // Mode and opacity are put back by hand because the painter's state is saved only when
        // clipping. The picture itself is drawn fully opaque, whatever the caller had set.
        const QPainter::CompositionMode mode = painter->compositionMode();
        const qreal opacity = painter->opacity();
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->setOpacity(1.0);
        painter->drawImage(target, picture);
        painter->setCompositionMode(mode);
        painter->setOpacity(opacity);
        if (clip)
            painter->restore();
    }
    // Painted after the picture and half transparent, so the picture shows through. It covers the
    // whole frame with its spacing, and appears even when the picture could not be decoded.
    if (sShouldDrawSelections.load() && mIsSelected) {
        QColor selection = qGuiApp ? QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight)
                                   : QColor(0x30, 0x8c, 0xc6);
        selection.setAlphaF(0.5f);
        painter->fillRect(frame, selection);
    }
}

// Gives file attachments an image cell whose bytes live in the store, and moves the bytes of
// existing image cells there too. A custom cell of another class is replaced as well if its
// attachment has a file wrapper.
void MQImageDataCell::specializeCellsInMutableAttributedString(kit::MutableAttributedString *text, QSizeF maxSize,
                                                               PFSharedDataController *store)
{
    if (!text)
        return;
    // A size of 0 x 0 means no maximum was given, and the cells then keep the one they have.
    const bool applyMaximum = !(maxSize.width() == 0.0 && maxSize.height() == 0.0);
    text->enumerateAttribute(
        kit::AttachmentAttributeName, kit::Range(0, text->length()), [&](const QVariant &value, kit::Range, bool *) {
            if (value.metaType() != QMetaType::fromType<kit::TextAttachmentRef>())
                return;
            const kit::TextAttachmentRef attachment = value.value<kit::TextAttachmentRef>();
            if (!attachment)
                return;
            std::shared_ptr<MQImageDataCell> cell = imageCellOf(attachment);
            if (!cell && attachment->fileWrapper()) {
                const kit::FileWrapperRef wrapper = attachment->fileWrapper();
                const QByteArray contents = wrapper->regularFileContents();
                // Without a store there is nowhere to share the bytes, so the attachment keeps its
                // wrapper and stays as it was. An empty file needs no store and becomes a cell
                // without data.
                if (!contents.isEmpty() && !store)
                    return;
                Bytes shared = contents.isEmpty() ? nullptr : store->shareData(contents);
                cell = imageCellForData(std::move(shared));
                cell->setImageFilename(wrapper->preferredFilename().isEmpty() ? wrapper->filename()
                                                                              : wrapper->preferredFilename());
                attachment->setAttachmentCell(cell);
                attachment->setFileWrapper(nullptr);
            } else if (cell && store && cell->imageData() && !cell->imageData()->isEmpty()) {
                // Cells that came in by paste hold bytes no store has seen;
                // the document's archive only names bytes of its store.
                Bytes shared = store->shareData(cell->imageData());
                // The pointers are compared, not the contents. The decoded picture is kept across
                // the swap; setImageData would drop it and cost another decode.
                if (shared != cell->imageData()) {
                    const QImage decoded = cell->mCachedImage;
                    cell->mImageData = std::move(shared);
                    cell->mCachedImage = decoded;
                }
            }
            if (applyMaximum && cell)
                cell->setMaximumSize(maxSize);
        });
}

// The reverse of specializeCellsInMutableAttributedString: each image cell's bytes go back into a
// file wrapper, empty if the cell has none.
void MQImageDataCell::normalizeCellsInMutableAttributedString(kit::MutableAttributedString *text)
{
    if (!text)
        return;
    struct Change
    {
        qsizetype index;
        std::shared_ptr<MQImageDataCell> cell;
    };
    // The cells are collected first, because changing attributes during the enumeration would
    // alter the runs being walked. The indexes stay valid in the second loop since it changes
    // attributes and no characters.
    QList<Change> changes;
    text->enumerateAttribute(kit::AttachmentAttributeName, kit::Range(0, text->length()),
                             [&](const QVariant &value, kit::Range range, bool *) {
                                 if (value.metaType() != QMetaType::fromType<kit::TextAttachmentRef>())
                                     return;
                                 if (auto cell = imageCellOf(value.value<kit::TextAttachmentRef>()))
                                     changes.append({range.location, cell});
                             });
    for (const Change &change : changes) {
        const QByteArray contents = change.cell->imageData() ? *change.cell->imageData() : QByteArray();
        auto wrapper = std::make_shared<kit::FileWrapper>(contents);
        // The image cell's attachment goes in any case; a wrapper-based one takes its place only
        // if the cell has a filename.
        text->removeAttribute(kit::AttachmentAttributeName, kit::Range(change.index, 1));
        const QString name = change.cell->imageFilename();
        if (!name.isEmpty()) {
            wrapper->setPreferredFilename(name);
            auto attachment = std::make_shared<kit::TextAttachment>(wrapper);
            text->addAttribute(kit::AttachmentAttributeName, QVariant::fromValue(attachment),
                               kit::Range(change.index, 1));
        }
    }
}

// Runs on selection changes, so it visits only the characters whose state can differ from the last
// call. A text other than the last one is visited in full.
void MQImageDataCell::updateSelectionForImagesInMutableAttributedString(const kit::AttributedString *text,
                                                                         kit::Range selection)
{
    if (!text || text->isEmpty())
        return;
    kit::Range visit(0, text->length());
    if (text == sLastString) {
        if (selection == sLastRange)
            return;
        // Moving a caret selects nothing before or after, so no cell changes. sLastRange may keep
        // the older caret, as that is just as empty.
        if (sLastRange.length == 0 && selection.length == 0)
            return;
        // With one end fixed, only the stretch between the two moving ends changes. From location
        // 5, length 10 to location 8, length 7 both end at 15, so 5 to 7 are visited; from 5,
        // length 10 to 5, length 14 it is 15 to 18. If both ends moved, the whole text is visited.
        if (sLastRange.end() == selection.end()) {
            const qsizetype start = std::min(sLastRange.location, selection.location);
            visit = kit::Range(start, std::abs(sLastRange.location - selection.location));
        } else if (sLastRange.location == selection.location) {
            if (sLastRange.length < selection.length)
                visit = kit::Range(sLastRange.end(), selection.length - sLastRange.length);
            else
                visit = kit::Range(selection.end(), sLastRange.length - selection.length);
        }
    }
    // The remembered range may reach past the end of a text that has become shorter since; the cut
    // keeps characters.at within bounds.
    visit = kit::intersection(visit, kit::Range(0, text->length()));
    const QString &characters = text->string();
    for (qsizetype i = visit.location; i < visit.end(); ++i) {
        if (characters.at(i) != QChar(kit::AttachmentCharacter))
            continue;
        const QVariant value = text->attribute(kit::AttachmentAttributeName, i);
        if (value.metaType() != QMetaType::fromType<kit::TextAttachmentRef>())
            continue;
        if (auto cell = imageCellOf(value.value<kit::TextAttachmentRef>()))
            cell->setIsSelected(selection.contains(i));
    }
    sLastString = text;
    sLastRange = selection;
}

QString MQImageDataCell::archiveClassName() const
{
    return QStringLiteral("MQImageDataCell");
}

QStringList MQImageDataCell::archiveClassHierarchy() const
{
    return {QStringLiteral("MQImageDataCell"), QStringLiteral("NSTextAttachmentCell"), QStringLiteral("NSCell"),
            QStringLiteral("NSObject")};
}

void MQImageDataCell::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    // Without bytes the key is left out, and decoding then finds no reference string. The decoded
    // picture and the selection state are not stored at all.
    if (mImageData && !mImageData->isEmpty())
        coder.encodeObject(PFSharedDataController::referenceString(mImageData), kKeyDataPtr);
    coder.encodeObject(mImageFilename.isNull() ? QVariant() : QVariant(mImageFilename), kKeyImageName);
    coder.encodeFloat(mCurrentSize.width, kKeyCurWidth);
    coder.encodeFloat(mCurrentSize.height, kKeyCurHeight);
    coder.encodeFloat(mOriginalSize.width, kKeyOrgWidth);
    coder.encodeFloat(mOriginalSize.height, kKeyOrgHeight);
    coder.encodeFloat(mMaximumSize.width, kKeyMaxWidth);
    coder.encodeFloat(mMaximumSize.height, kKeyMaxHeight);
    coder.encodeFloat(mOverrideSize.width, kKeyOverrideWidth);
    coder.encodeFloat(mOverrideSize.height, kKeyOverrideHeight);
    coder.encodeFloat(mHSpace, kKeyHSpace);
    coder.encodeFloat(mVSpace, kKeyVSpace);
    coder.encodeFloat(mBorderSize, kKeyBorderSize);
}

// Looks for the bytes by reference in the store set up for unarchiving, then for bytes held inline
// in the archive. If neither is found the cell still loads, without a picture but with its stored
// sizes.
bool MQImageDataCell::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    const QVariant name = coder.decodeObjectForKey(kKeyImageName);
    mImageFilename = name.typeId() == QMetaType::QString ? name.toString() : QString();
    auto store = PFSharedDataController::unarchiveSharedDataController();
    mImageData = nullptr;
    const QVariant reference = coder.decodeObjectForKey(kKeyDataPtr);
    if (store && reference.typeId() == QMetaType::QString)
        mImageData = store->dataForReference(reference.toString());
    // encodeWithCoder does not write this key. Inline bytes go into the store when there is one,
    // so that the cell can later be archived by reference; otherwise the cell holds its own copy.
    if (!mImageData && coder.containsValueForKey(kKeyImageData)) {
        const QVariant inlineData = coder.decodeObjectForKey(kKeyImageData);
        const QByteArray bytes = inlineData.typeId() == QMetaType::QByteArray ? inlineData.toByteArray() : QByteArray();
        if (!bytes.isEmpty())
            mImageData = store ? store->shareData(bytes) : std::make_shared<const QByteArray>(bytes);
    }
    // Sizes from a damaged file must still lay out: anything not finite reads 0.
    auto read = [&coder](const QString &key) {
        const float value = coder.decodeFloatForKey(key);
        return std::isfinite(value) ? value : 0.0f;
    };
    mCurrentSize = {read(kKeyCurWidth), read(kKeyCurHeight)};
    mOriginalSize = {read(kKeyOrgWidth), read(kKeyOrgHeight)};
    // Assigned directly because the stored height already lacks the reserve; setMaximumSize would
    // take off another 15 on each load, 385 becoming 370.
    mMaximumSize = {read(kKeyMaxWidth), read(kKeyMaxHeight)};
    mOverrideSize = {read(kKeyOverrideWidth), read(kKeyOverrideHeight)};
    mHSpace = read(kKeyHSpace);
    mVSpace = read(kKeyVSpace);
    mBorderSize = read(kKeyBorderSize);
    mIsSelected = false;
    mCachedImage = QImage();
    return true;
}

// The name has to match archiveClassName, under which the cells are stored. The factory makes an
// empty cell for decodeWithCoder to fill.
void MQImageDataCell::registerArchiveClass()
{
    kit::KeyedUnarchiver::registerClass(QStringLiteral("MQImageDataCell"),
                                        [] { return std::make_shared<MQImageDataCell>(); });
}
