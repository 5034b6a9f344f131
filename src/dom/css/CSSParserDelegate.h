#pragma once

#include <QByteArray>
#include <QUrl>

// Where a CSS parser gets the bytes of the sheets that a page links or
// imports: the parser fetches nothing itself. The captured page answers from
// the resources it holds.
class CSSParserDelegate
{
public:
    virtual ~CSSParserDelegate() = default;
    // The bytes of the style sheet at that absolute URL, or a null array.
    virtual QByteArray dataForCSSFromURL(const QUrl &url) = 0;
};
