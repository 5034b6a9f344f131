#pragma once

// Character references and the decoding of page text: the free functions that
// sit beside MQHTMLObject's class-level decoders (declared in MQHTMLObject.h).

#include <QHash>
#include <QString>
#include <QVariantMap>

// The reference names (letter case counts) and the code point each stands
// for: the character entity references of HTML 4.01 plus a few that pages use,
// with the live resource "ampcodesOverrides" merged over them. Built once.
const QHash<QString, quint32> &AmpCodes();

// White-space styles are the CSS white-space codes: 0 normal, 1 pre,
// 2 nowrap, 3 pre-wrap, 4 pre-line.
bool ShouldStrip(char16_t c, int whitespaceStyle);
bool ShouldSkip(char16_t c, char16_t previous, int whitespaceStyle);

// 0x80..0x9F read as Windows-1252 (the five codes it leaves undefined map to
// themselves); every other unit unchanged.
char16_t Twiddle128To159(char16_t c);

// The built-in table with `overrides` (name -> number) merged over it: what
// AmpCodes() holds, given the live resource.
QHash<QString, quint32> AmpCodesMergedWith(const QVariantMap &overrides);
