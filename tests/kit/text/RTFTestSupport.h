#pragma once

// Shared by the RTF reader and writer tests: a short text of a run's
// attributes, so table rows can say what they expect in one string.

#include "kit/text/AttributeNames.h"
#include "kit/text/AttributedString.h"
#include "kit/text/ParagraphStyle.h"
#include "kit/text/TextAttachment.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QUrl>

#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace rtftest {

// "font=Times/14/b/i fg=#ff0000 ul=1 ...": the attributes in name order,
// the paragraph style left out (see paragraphOf).
inline QString describe(const QVariantMap &attributes)
{
    QStringList parts;
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
        const QString &name = it.key();
        const QVariant &v = it.value();
        if (name == kit::ParagraphStyleAttributeName)
            continue;
        if (name == kit::FontAttributeName) {
            const QFont f = v.value<QFont>();
            QString s = QStringLiteral("font=%1/%2").arg(f.family()).arg(f.pointSizeF());
            if (f.bold())
                s += QStringLiteral("/b");
            if (f.italic())
                s += QStringLiteral("/i");
            parts << s;
        } else if (v.metaType() == QMetaType::fromType<QColor>()) {
            parts << name + u'=' + v.value<QColor>().name();
        } else if (name == kit::LinkAttributeName) {
            parts << name + u'=' + v.toUrl().toString();
        } else if (name == kit::AttachmentAttributeName) {
            const auto a = v.value<kit::TextAttachmentRef>();
            parts << name + u'=' + (a && a->fileWrapper() ? a->fileWrapper()->preferredFilename() : QString());
        } else {
            parts << name + u'=' + v.toString();
        }
    }
    return parts.join(u' ');
}

inline QString describeAt(const kit::AttributedString &text, qsizetype index)
{
    return describe(text.attributesAtIndex(index));
}

// The paragraph style at `index` as ParagraphStyle::description() gives
// it, "none" without one.
inline QString paragraphOf(const kit::AttributedString &text, qsizetype index)
{
    const QVariant v = text.attribute(kit::ParagraphStyleAttributeName, index);
    return v.isValid() ? v.value<kit::ParagraphStyle>().description() : QStringLiteral("none");
}

} // namespace rtftest
