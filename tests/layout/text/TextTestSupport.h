#pragma once

// Helpers shared by the text tests of the layout: attachments of a fixed
// size, texts in a given font, and a measurer whose sizes the test decides.

#include "kit/text/AttributeNames.h"
#include "kit/text/MutableAttributedString.h"
#include "kit/text/TextAttachment.h"
#include "kit/text/TextAttachmentCell.h"
#include "layout/text/PFTextServices.h"

#include <QFont>

#include <functional>
#include <memory>

namespace pftest {

class FixedSizeCell : public kit::TextAttachmentCell
{
public:
    explicit FixedSizeCell(QSizeF size) : m_size(size) {}
    QSizeF cellSize() const override { return m_size; }
    void draw(QPainter *, const QRectF &) override {}

private:
    QSizeF m_size;
};

// U+FFFC carrying an attachment whose cell is `size`.
inline kit::AttributedString attachmentText(QSizeF size)
{
    auto attachment = std::make_shared<kit::TextAttachment>();
    attachment->setAttachmentCell(std::make_shared<FixedSizeCell>(size));
    return kit::TextAttachment::attributedStringWithAttachment(attachment);
}

inline QVariantMap fontAttributes(qreal points, const QString &family = QStringLiteral("DejaVu Sans"))
{
    QFont font(family);
    font.setPointSizeF(points);
    QVariantMap attributes;
    attributes.insert(kit::FontAttributeName, font);
    return attributes;
}

inline kit::MutableAttributedString textInFont(const QString &text, qreal points)
{
    return kit::MutableAttributedString(text, fontAttributes(points));
}

// Sizes from a function of the measured text; by default every character is
// 6 points wide (an attachment its cell's width), the widest paragraph
// counts, and each paragraph is 10 points high. Records what it measured.
class FakeMeasurer : public PFTextServices::Measurer
{
public:
    std::function<QSizeF(const kit::AttributedString &)> size;
    mutable QList<QString> measured;

    static QSizeF perCharacter(const kit::AttributedString &text, qreal characterWidth = 6.0)
    {
        qreal widest = 0.0, line = 0.0, height = 10.0;
        const QString &s = text.string();
        for (qsizetype i = 0; i < s.length(); ++i) {
            if (s.at(i) == u'\n' || s.at(i) == u'\r') {
                widest = std::max(widest, line);
                line = 0.0;
                height += 10.0;
                continue;
            }
            const QVariant value = text.attribute(kit::AttachmentAttributeName, i);
            if (value.canConvert<kit::TextAttachmentRef>() && value.value<kit::TextAttachmentRef>())
                line += value.value<kit::TextAttachmentRef>()->attachmentCell()->cellSize().width();
            else
                line += characterWidth;
        }
        return QSizeF(std::max(widest, line), height);
    }

    QSizeF sizeOfAttributedString(const kit::AttributedString &text) const override
    {
        measured.append(text.string());
        return size ? size(text) : perCharacter(text);
    }
};

} // namespace pftest
