#pragma once

// Text operations applied across the application to page texts, titles and
// short values: one-paragraph flattening, tag and loose-punctuation removal,
// the system's one word splitter, middle truncation and ASCII-safe escapes.
// Each function takes the text it works on as its first argument.

#include "kit/core/Range.h"

#include <QList>
#include <QString>
#include <QStringView>

class QFont;

namespace MarlquistStringExtensions {

// A range of UTF-16 code units of a text.
using WordRange = kit::Range;

// The text as one paragraph: every no-break space, object replacement
// character, tab, carriage return and line feed becomes a space; with
// `collapse`, every run of spaces then becomes one space. Nothing is trimmed.
QString continuousParagraphCollapsingWhitespace(const QString &text, bool collapse);

// The text with each tag ("<" followed by a character that can start a tag,
// through the next ">" or the end) replaced by one space; other "<" stay.
QString stringByDeletingHTMLTags(const QString &text);

// The text without the punctuation that does not sit inside a word: a
// punctuation character goes when it ends the text, when white space follows
// it, or when white space is the last character kept before it. Answers the
// text itself when nothing goes.
QString stringByDeletingUnembeddedPunctuation(const QString &text);

// The ranges of the text's words, in text order; empty for a text of
// separators only. Runs of separators (controls, space, U+FFFC) split words;
// a terminator ("-!?.,/)]>", and scripts written without spaces such as Thai
// or the ideographs) ends the word it follows and is a word of its own when
// it stands alone. Safe to call from several threads at once.
QList<WordRange> createWordRanges(QStringView text);
// The word createWordRanges finds first from `*position` on (where a word
// ends or the text starts) in `*word`, and `*position` moved past it; false
// when no word is left. For walks over the words that keep none of them.
bool nextWordRange(QStringView text, qsizetype *position, WordRange *word);

// The text from its first "#" (included) to its end, or a null string.
QString anchorFragment(const QString &text);

// The four-character code of a text of exactly four characters, first
// character in the most significant byte (characters above U+00FF keep their
// low byte); 0 for any other length.
quint32 OSTypeRepresentation(const QString &text);

// The text shortened in the middle with an ellipsis (U+2026) until `font`
// measures it no wider than `width`; the text itself when it fits. Each pass
// drops the two characters around the middle and puts one ellipsis there;
// shortening stops at the ellipsis alone (a one-character text stays as it is)
// even when that is still too wide.
QString truncatedToWidth(const QString &text, qreal width, const QFont &font);

// The text itself when it is all ASCII; otherwise a copy with every UTF-16
// code unit above 127 written as "&#N;" (N in decimal).
QString ampersandHTMLEscapedString(const QString &text);

} // namespace MarlquistStringExtensions

// The text in non-lossy ASCII: every UTF-16 code unit above 127 written as
// "\uXXXX" (four lower-case hexadecimal digits) and a backslash as "\\".
QString NonLossyASCIIFrom(const QString &text);

// Indents `text` in place by four spaces per level: in front of the text and
// after every line feed in it (a final one included). Level 0 or less changes
// nothing.
void IndentString(QString *text, int level);
