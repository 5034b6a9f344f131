/*
 * Describes a frame and moves it to and from an archive. The page is held either strongly or, when
 * it encloses the frame, through a weak reference, and HTMLObject() hides the difference from the
 * other methods. The archive has no keys, so encoding and decoding must go through the fields in
 * the same order.
 */
#include "page/capture/MQHTMLFrame.h"

#include "page/capture/MQHTMLObject.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"

// A new frame starts with an empty page, so HTMLObject() is not null and there is a page to carry
// the URL before any data arrives.
MQHTMLFrame::MQHTMLFrame()
    : mHTMLObject(std::make_shared<MQHTMLObject>())
{
}

MQHTMLFrame::~MQHTMLFrame() = default;

void MQHTMLFrame::setScrollModeFromString(const QString &text)
{
    if (text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
        mScrollMode = 2;
    else if (text.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
        mScrollMode = 1;
    else if (text.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
        mScrollMode = 0;
}

QString MQHTMLFrame::description() const
{
    QString text = QStringLiteral("{<MQHTMLFrame: %1>").arg(QString::asprintf("%p", static_cast<const void *>(this)));
    // The local shared pointer keeps a weakly held page alive while it is described.
    if (const auto page = HTMLObject()) {
        text += QStringLiteral(" html=%1").arg(QString::asprintf("%p", static_cast<const void *>(page.get())));
        text += QStringLiteral(" url=%1").arg(page->URLString());
    }
    if (!mName.isNull())
        text += QStringLiteral(" name=%1").arg(mName);
    if (!mTitle.isNull())
        text += QStringLiteral(" title=%1").arg(mTitle);
    text += QStringLiteral(" border=%1 marginheight=%2 marginwidth=%3}").arg(mBorderPixels).arg(mMarginHeight).arg(mMarginWidth);
    return text;
}

void MQHTMLFrame::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    coder.encodeObject(kit::variantFromArchivable(HTMLObject()));
    // A null name or title is written as a null object, so that it does not come back as an empty
    // string.
    coder.encodeObject(mName.isNull() ? QVariant() : QVariant(mName));
    coder.encodeObject(mTitle.isNull() ? QVariant() : QVariant(mTitle));
    coder.encodeInt32(mBorderPixels);
    coder.encodeInt32(mMarginHeight);
    coder.encodeInt32(mMarginWidth);
    coder.encodeInt32(mScrollMode);
}

bool MQHTMLFrame::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    auto page = std::dynamic_pointer_cast<MQHTMLObject>(kit::archivableFromVariant(coder.decodeObject()));
    // A page still being decoded holds this frame: a reference back, kept
    // weak so that the cycle does not keep both alive for ever.
    if (page && MQHTMLObject::isBeingDecoded(page.get())) {
        // The page made by the constructor must go, because HTMLObject() prefers a strong page to
        // the back reference.
        mHTMLObject.reset();
        mBackReference = page;
    } else {
        // This also takes null, when the archive held no page or something else, and the frame
        // then has none.
        setHTMLObject(std::move(page));
    }
    const QVariant name = coder.decodeObject();
    // The object has been read whatever its type, so a wrong one costs the name but does not shift
    // the fields that follow.
    mName = name.typeId() == QMetaType::QString ? name.toString() : QString();
    const QVariant title = coder.decodeObject();
    mTitle = title.typeId() == QMetaType::QString ? title.toString() : QString();
    mBorderPixels = coder.decodeInt32();
    mMarginHeight = coder.decodeInt32();
    mMarginWidth = coder.decodeInt32();
    mScrollMode = coder.decodeInt32();
    return true;
}
