/*
 * Holds the field block that a ParagraphStyle points to; its initial values are the default style,
 * and its QSharedData base carries the reference count that lets copies share it.
 */
#pragma once

// The fields behind ParagraphStyle, shared by its implementation files.

#include "kit/text/ParagraphStyle.h"

#include <QSharedData>

namespace kit {

class ParagraphStyle::Data : public QSharedData
{
public:
    TextAlignment alignment = TextAlignment::Natural;
    float firstLineHeadIndent = 0.0f;
    float headIndent = 0.0f;
    float tailIndent = 0.0f;
    // Any block starts with the twelve default stops, so a style without tab stops has to be given
    // an empty list.
    QList<TextTab> tabStops = ParagraphStyle::defaultTabStops();
    float defaultTabInterval = 0.0f;
    float minimumLineHeight = 0.0f;
    float maximumLineHeight = 0.0f;
    float lineHeightMultiple = 0.0f;
    float lineSpacing = 0.0f;
    float paragraphSpacing = 0.0f;
    float paragraphSpacingBefore = 0.0f;
    WritingDirection baseWritingDirection = WritingDirection::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;

    bool operator==(const Data &o) const
    {
        // A field added to the block must be compared here too: otherwise styles that differ in
        // that field alone count as equal, and code that leaves out styles equal to the default
        // would lose it.
        return alignment == o.alignment && firstLineHeadIndent == o.firstLineHeadIndent
            && headIndent == o.headIndent && tailIndent == o.tailIndent && tabStops == o.tabStops
            && defaultTabInterval == o.defaultTabInterval && minimumLineHeight == o.minimumLineHeight
            && maximumLineHeight == o.maximumLineHeight && lineHeightMultiple == o.lineHeightMultiple
            && lineSpacing == o.lineSpacing && paragraphSpacing == o.paragraphSpacing
            && paragraphSpacingBefore == o.paragraphSpacingBefore
            && baseWritingDirection == o.baseWritingDirection && lineBreakMode == o.lineBreakMode;
    }
};

} // namespace kit
