/*
 * Makes a line that holds a lone attachment as tall as the attachment's cell. The layout engine
 * calls willSetLineFragmentRect for a line, which looks up the character of its first glyph and
 * asks loneAttachmentLineHeight whether that character stands alone between newlines or the ends
 * of the text. A result of -1.0 passes back through both helpers and leaves the line as it was
 * laid.
 */
#include "layout/text/PFTypesetter.h"

#include "kit/text/AttributeNames.h"
#include "kit/text/AttributedString.h"
#include "kit/text/LayoutManager.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextAttachmentCell.h"
#include "kit/text/TextStorage.h"

PFTypesetter *PFTypesetter::sharedTypesetter()
{
    static PFTypesetter *const typesetter = new PFTypesetter;
    return typesetter;
}

float PFTypesetter::loneAttachmentLineHeight(const kit::AttributedString &text, qsizetype c)
{
    const QString &string = text.string();
    const qsizetype length = string.length();
    if (c < 0 || c >= length || string.at(c) != QChar(kit::AttachmentCharacter))
        return -1.0f;
    // A paragraph edge is the end of the text or a '\n' and nothing else, so a space beside the
    // attachment already makes this return -1.0.
    if (c != 0 && string.at(c - 1) != u'\n')
        return -1.0f;
    if (c < length - 1 && string.at(c + 1) != u'\n')
        return -1.0f;
    const QVariant value = text.attribute(kit::AttachmentAttributeName, c);
    if (!value.canConvert<kit::TextAttachmentRef>())
        return -1.0f;
    const kit::TextAttachmentRef attachment = value.value<kit::TextAttachmentRef>();
    if (!attachment)
        return -1.0f;
    return float(attachment->attachmentCell()->cellSize().height());
}

float PFTypesetter::loneAttachmentLineHeightAtIndex(qsizetype glyphIndex) const
{
    kit::LayoutManager *manager = layoutManager();
    if (!manager || !manager->textStorage())
        return -1.0f;
    const kit::Range characters = manager->characterRangeForGlyphRange(kit::Range(glyphIndex, 1));
    if (characters.isNotFound())
        return -1.0f;
    return loneAttachmentLineHeight(manager->textStorage()->attributedString(), characters.location);
}

void PFTypesetter::willSetLineFragmentRect(QRectF *lineFragmentRect, kit::Range glyphRange, QRectF *usedRect,
                                           qreal *baselineOffset)
{
    const float height = loneAttachmentLineHeightAtIndex(glyphRange.location);
    // Written as a negated comparison so that NaN is turned away along with -1.0 and a cell of
    // zero height.
    if (!(height > 0.0f))
        return;
    // The baseline offset equals the full height, which puts the baseline at the bottom edge of
    // the line.
    if (baselineOffset)
        *baselineOffset = height;
    if (lineFragmentRect)
        lineFragmentRect->setHeight(height);
    if (usedRect)
        usedRect->setHeight(height);
}
