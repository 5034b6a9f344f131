#pragma once

// How the DOM utilities and the inspector turn a text node's bytes into the
// text a reader sees: decoded in the page's encoding, character references
// replaced, line ends unified and (style 0) white space collapsed, taking the
// text that precedes it into account. The captured-page layer, which holds the
// full table of character references, installs its own decoder with
// setShared(); until then a built-in decoder serves, which knows the numeric
// references and the common named ones.

#include "dom/html/HTMLRange.h"
#include "kit/encoding/StringEncoding.h"

#include <QByteArray>
#include <QString>

class DOMTextDecoder
{
public:
    virtual ~DOMTextDecoder() = default;

    // The bytes of the range decoded; null for an empty range. `following`
    // is the text that comes before (none: the start of a text).
    virtual QString fullyDecodedTextFromData(const QByteArray &data, HTMLRange range, kit::StringEncoding encoding,
                                             int whitespaceStyle, const QString *following) const = 0;

    // The installed decoder, else the built-in one; never null.
    static const DOMTextDecoder &shared();
    // Installs a decoder that outlives every use (null puts the built-in one back).
    static void setShared(const DOMTextDecoder *decoder);
    static const DOMTextDecoder &builtIn();
};
