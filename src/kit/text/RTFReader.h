#pragma once

#include "kit/text/AttributedString.h"
#include "kit/text/FileWrapper.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace kit {

// Reads Rich Text Format into an attributed string: the font and colour
// tables, the document's and each font's code page (through kit's
// encodings), \u characters with their \uc fallbacks, \'hh bytes, paragraph
// formatting (alignment, indents, spacing, line height, tab stops, writing
// direction) as a ParagraphStyle, character formatting (font, size, bold,
// italic, underline, strike-through, colours, super- and subscript, baseline
// offset, kerning), PNG and JPEG pictures as image attachments, HYPERLINK
// fields as link attributes. Destinations it does not know that are marked
// ignorable (\*) are skipped with everything inside them.
//
// Every run of text carries a font (the font table's font, or the default
// font's family, at the \fs size). A paragraph whose formatting is RTF's
// default (no \pard setting used) carries no paragraph style; foreground and
// background colours are present only where the text names a colour.
//
// RTF comes from other programs and the clipboard, so it is taken as hostile:
// groups nest at most maxGroupDepth deep, the text is at most maxTextLength
// characters, a picture at most maxPictureBytes and all pictures together at
// most maxTextLength bytes (and at most maxPictures become attachments; the
// rest are left out), \bin lengths are checked against the data, and a
// picture becomes an attachment only when QImageReader reads its header as a
// PNG or JPEG image whose decoded size is within QImageReader's allocation
// limit. Bad input gives nothing and a clear reason in `error`, never a crash,
// a hang or memory out of proportion to the input. Data that simply stops
// (groups left open) is read as far as it goes.
class RTFReader
{
public:
    struct Limits
    {
        int maxGroupDepth = 256;
        qsizetype maxTextLength = 64 * 1024 * 1024;
        qsizetype maxPictureBytes = 32 * 1024 * 1024;
        int maxPictures = 10000;   // pictures past this many are left out
    };

    // Answers the file an RTFD picture reference (\NeXTGraphic name) stands
    // for, or null when there is none. Used by readRTFD.
    using AttachmentResolver = std::function<FileWrapperRef(const QString &fileName)>;

    // The text of the RTF in `data`, or nothing (and the reason in `error`)
    // when it is not RTF or breaks a limit.
    static std::optional<AttributedString> read(const QByteArray &data, QString *error = nullptr);
    static std::optional<AttributedString> read(const QByteArray &data, QString *error, const Limits &limits,
                                                const AttachmentResolver &resolver = {});

    // Reads an RTFD folder: its "TXT.rtf" with the pictures it references as
    // attachments holding the files' bytes. Only plain file names directly
    // inside the folder are resolved (no paths, no "..", no links out of it).
    static std::optional<AttributedString> readRTFD(const QString &folderPath, QString *error = nullptr);
};

} // namespace kit
