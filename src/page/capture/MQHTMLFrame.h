#pragma once

// One frame of a frameset: the captured page it shows and the FRAME
// element's name, title, border, margins and scrolling. Archived by position:
// the page, name and title, then border, margin height, margin width and
// scroll mode as 32-bit integers.

#include "kit/archive/Archivable.h"

#include <QString>

#include <memory>

class MQHTMLObject;

class MQHTMLFrame : public kit::Archivable
{
public:
    MQHTMLFrame();
    ~MQHTMLFrame() override;

    // The page shown; a frame read from a document that shows a page
    // holding the frame (the page itself, or any page around it) keeps it
    // as a weak back reference, so the pages are freed.
    std::shared_ptr<MQHTMLObject> HTMLObject() const { return mHTMLObject ? mHTMLObject : mBackReference.lock(); }
    void setHTMLObject(std::shared_ptr<MQHTMLObject> page)
    {
        mHTMLObject = std::move(page);
        mBackReference.reset();
    }
    bool showsPageAroundIt() const { return !mHTMLObject && !mBackReference.expired(); }
    const QString &name() const { return mName; }
    void setName(const QString &name) { mName = name; }
    const QString &title() const { return mTitle; }
    void setTitle(const QString &title) { mTitle = title; }
    qint32 frameBorderPixels() const { return mBorderPixels; }
    void setFrameBorderPixels(qint32 pixels) { mBorderPixels = pixels; }
    qint32 marginHeight() const { return mMarginHeight; }
    void setMarginHeightPixels(qint32 pixels) { mMarginHeight = pixels; }
    qint32 marginWidth() const { return mMarginWidth; }
    void setMarginWidthPixels(qint32 pixels) { mMarginWidth = pixels; }
    // 0 auto, 1 no scrolling, 2 scrolling.
    qint32 scrollMode() const { return mScrollMode; }
    void setScrollMode(qint32 mode) { mScrollMode = mode; }
    // "yes", "no" or "auto" without regard to case; anything else changes nothing.
    void setScrollModeFromString(const QString &text);

    QString description() const;

    QString archiveClassName() const override { return QStringLiteral("MQHTMLFrame"); }
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;

private:
    std::shared_ptr<MQHTMLObject> mHTMLObject;
    std::weak_ptr<MQHTMLObject> mBackReference;
    QString mName;
    QString mTitle;
    qint32 mBorderPixels = -1;
    qint32 mMarginHeight = -1;
    qint32 mMarginWidth = -1;
    qint32 mScrollMode = 0;
};
