#pragma once

#include "kit/core/Range.h"
#include "kit/text/AttributedString.h"
#include "kit/text/TextAttachment.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace kit {

// Writes an attributed string as one HTML document (UTF-8, every style
// inline) that other programs paste with its formatting: each paragraph a
// <p> with its alignment, indents and spacing; each run a <span> with its
// font (family, size, weight, italic), colours, underline, strike-through,
// super- and subscript; links as <a href>. Images travel inside the
// document: an attachment whose file holds an image becomes an <img> with a
// data: URL of its PNG (other formats are converted), at the size the
// attachment's cell gives. Attachments that hold no image are left out.
// Nothing in the output refers to anything outside it.
class HTMLWriter
{
public:
    struct Options
    {
        // Asked first for every attachment: the HTML to write in its place
        // (an empty string leaves it out), or nothing for the default.
        std::function<std::optional<QString>(const TextAttachmentRef &)> attachmentHTML;
    };

    static QByteArray write(const AttributedString &text);
    // Only the characters in `range` (clipped to the text).
    static QByteArray write(const AttributedString &text, Range range, const Options &options = {});

    // The <img> element of the image in `bytes` as a PNG data: URL, shown at
    // `size` points (the image's own size when empty), or an empty string
    // when `bytes` is no image (or one larger than QImageReader allows).
    static QString imageElement(const QByteArray &bytes, QSizeF size = QSizeF());
    // `text` with &, <, > and " escaped.
    static QString escaped(const QString &text);
};

} // namespace kit
