#pragma once

// The renderer's current text format while it walks a page: font state,
// traits, sub- and superscript, line height and the stacks of paragraph
// styles that blocks, lists and definition lists push and pop. Applying the
// state writes it as text attributes over a range.

#include "kit/core/Range.h"
#include "kit/text/ParagraphStyle.h"
#include "page/render/MQASFontState.h"

#include <QVarLengthArray>
#include <QVariantMap>

namespace kit {
class MutableAttributedString;
}

class MQASFormatState
{
public:
    // A stack of paragraph styles: a few deep on any page, kept in place
    // (a state is made for every table cell, and its stacks with it).
    using ParagraphStyles = QVarLengthArray<kit::MutableParagraphStyle, 4>;

    // Font trait bits.
    enum : quint32 { kItalic = 1, kBold = 2, kUnbold = 4, kUnitalic = 0x01000000 };
    // Points per indent step.
    static constexpr float kIndentStep = 40.0f;

    // Font state from the preferences, one default style on each stack.
    MQASFormatState();
    // A copy with fresh stacks: a default base style and a copy of the
    // source's current style on each.
    MQASFormatState copy() const;

    MQASFontState &fontState() { return mFontState; }
    const MQASFontState &fontState() const { return mFontState; }
    ParagraphStyles &paragraphStyleArray() { return mParagraphStyles; }
    const ParagraphStyles &paragraphStyleArray() const { return mParagraphStyles; }
    ParagraphStyles &DLParagraphStyleArray() { return mDLParagraphStyles; }

    quint32 fontTraitMask() const { return mFontTraitMask; }
    void setFontTraitMask(quint32 mask) { mFontTraitMask = mask; }
    void addFontTrait(quint32 trait) { mFontTraitMask |= trait; }
    void removeFontTrait(quint32 trait) { mFontTraitMask &= ~trait; }

    bool isSubscript() const { return mIsSubscript; }
    bool isSuperscript() const { return mIsSuperscript; }
    void setIsSubscript(bool value);
    void setIsSuperscript(bool value);

    float lineHeight() const { return mLineHeight; }
    void setLineHeight(float height) { mLineHeight = height; }

    kit::TextAlignment currentTextAlignment() const;
    void setCurrentTextAlignment(kit::TextAlignment alignment);
    kit::WritingDirection currentBaseWritingDirection() const;
    void setCurrentBaseWritingDirection(kit::WritingDirection direction);
    void resetParagraphStyleAlignments();

    // Pushes a new style; indents are counts of steps added to the current
    // style's indents. Alignments outside 0..4 keep the default.
    void changeParagraphStyleToAlignment(qint32 alignment, quint32 headIndent, quint32 tailIndent);
    void pushNewParagraphStyleWithHeadIndent(quint32 headIndent, quint32 tailIndent)
    {
        changeParagraphStyleToAlignment(4, headIndent, tailIndent);
    }
    // A new style for a block inside the current one: it keeps the enclosing
    // indents (a paragraph in a quotation or a list stays indented).
    void pushNewParagraphStyle();
    void applyListFormattingOfType(qint32 listType, float indent);
    void applyDescriptionListFormattingWithIndent(float indent);
    void changeCurrentListIndentsForDefinition(bool isDefinition);
    void revertToPreviousParagraphStyle();
    void revertToPreviousDLParagraphStyle();

    void applyCurrentParagraphStyleTo(kit::MutableAttributedString &text, kit::Range range);
    // The paragraph style applyCurrentParagraphStyleTo gives text, as an
    // attribute value.
    QVariant currentParagraphStyleValue();
    void applyCurrentFormatTo(kit::MutableAttributedString &text, kit::Range range);
    // The attributes applyCurrentFormatTo gives text that has none of them:
    // the same dictionary (shared, not copied) for every run while the
    // format stays the same.
    const QVariantMap &currentFormatAttributes();

    QString description() const;

private:
    // The given font state, one default style on each stack.
    explicit MQASFormatState(const MQASFontState &fontState);
    // Every attribute of the format but the script level.
    const QVariantMap &formatAttributes();
    kit::MutableParagraphStyle &top() { return mParagraphStyles.last(); }
    // The line height as the top style's minimum.
    void setTopMinimumLineHeight();
    const kit::MutableParagraphStyle &top() const { return mParagraphStyles.last(); }

    bool mIsSubscript = false;
    bool mIsSuperscript = false;
    MQASFontState mFontState;
    ParagraphStyles mParagraphStyles;
    ParagraphStyles mDLParagraphStyles;
    quint32 mFontTraitMask = 0;
    float mLineHeight = 0.0f;
};
