#pragma once

#include "kit/encoding/StringEncoding.h"

#include <array>

namespace kit {

// The Windows code pages and font character sets RTF names, as kit
// encodings, and fast byte tables for the single-byte ones.

using CodePageTable = std::array<char16_t, 256>;

// The encoding of a Windows code page number (\ansicpg, \cpg):
// kStringEncodingInvalid for one we do not know or cannot convert.
StringEncoding encodingForCodePage(int codePage);
// The code page number of an encoding, 0 when it has none.
int codePageForEncoding(StringEncoding encoding);
// The encoding of a font's \fcharset; kStringEncodingInvalid for the ANSI
// and default sets (0 and 1: the document's code page) and unknown ones.
StringEncoding encodingForCharset(int charset);

// Each byte's character in a single-byte encoding (U+FFFD where a byte has
// none), made once per encoding; null for multi-byte encodings. Thread-safe.
const CodePageTable *singleByteTable(StringEncoding encoding);

} // namespace kit
