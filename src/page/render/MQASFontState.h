#pragma once

// The font part of the renderer's current text format: colour, family, size,
// decoration bits and shadow. A small value: copies share nothing mutable.

#include "kit/text/Shadow.h"

#include <QColor>
#include <QString>

#include <optional>

class MQASFontState
{
public:
    // Decoration bits, as the CSS engine gives them.
    enum : quint32 { kUnderline = 1, kOverline = 2, kLineThrough = 4, kBlink = 8 };

    // Black "Helvetica" at 14 points, no decoration, no shadow.
    MQASFontState();
    // Black, the default font preference's family at its size (no face when
    // no such font can be made).
    static MQASFontState initWithUserDefaults();

    QColor fontColor() const { return mFontColor; }
    void setFontColor(const QColor &color) { mFontColor = color; }
    QString fontFace() const { return mFontFace; }
    void setFontFace(const QString &face) { mFontFace = face; }
    float fontSizeInPoints() const { return mFontSize; }
    void setFontSizeInPoints(float size) { mFontSize = size; }
    quint32 textDecoration() const { return mTextDecoration; }
    void setTextDecoration(quint32 decoration) { mTextDecoration = decoration; }
    const std::optional<kit::Shadow> &textShadow() const { return mTextShadow; }
    void setTextShadow(const std::optional<kit::Shadow> &shadow) { mTextShadow = shadow; }

    bool isStrikethrough() const { return (mTextDecoration & kLineThrough) != 0; }
    QString description() const;

private:
    QColor mFontColor;
    QString mFontFace;
    float mFontSize = 14.0f;
    quint32 mTextDecoration = 0;
    std::optional<kit::Shadow> mTextShadow;
};
