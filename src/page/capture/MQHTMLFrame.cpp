#include "page/capture/MQHTMLFrame.h"

#include "page/capture/MQHTMLObject.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"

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
    if (mHTMLObject) {
        text += QStringLiteral(" html=%1").arg(QString::asprintf("%p", static_cast<const void *>(mHTMLObject.get())));
        text += QStringLiteral(" url=%1").arg(mHTMLObject->URLString());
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
    coder.encodeObject(kit::variantFromArchivable(mHTMLObject));
    coder.encodeObject(mName.isNull() ? QVariant() : QVariant(mName));
    coder.encodeObject(mTitle.isNull() ? QVariant() : QVariant(mTitle));
    coder.encodeInt32(mBorderPixels);
    coder.encodeInt32(mMarginHeight);
    coder.encodeInt32(mMarginWidth);
    coder.encodeInt32(mScrollMode);
}

bool MQHTMLFrame::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    mHTMLObject = std::dynamic_pointer_cast<MQHTMLObject>(kit::archivableFromVariant(coder.decodeObject()));
    const QVariant name = coder.decodeObject();
    mName = name.typeId() == QMetaType::QString ? name.toString() : QString();
    const QVariant title = coder.decodeObject();
    mTitle = title.typeId() == QMetaType::QString ? title.toString() : QString();
    mBorderPixels = coder.decodeInt32();
    mMarginHeight = coder.decodeInt32();
    mMarginWidth = coder.decodeInt32();
    mScrollMode = coder.decodeInt32();
    return true;
}
