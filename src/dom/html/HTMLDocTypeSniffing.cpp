/*
 * Decides from the start of a page whether its DOCTYPE calls for quirks. DoDocTypeSniffing has
 * parseDocTypeDeclaration find the declaration and split it into flags, a public and a system
 * identifier, then lower-cases the public identifier and looks it up with findDoctypeEntry. The
 * table gives each listed identifier two modes, and the presence of a system identifier chooses
 * between them. A missing or malformed declaration means quirks, while a well-formed one with an
 * unlisted identifier does not.
 */
#include "dom/html/HTMLDocTypeSniffing.h"

#include "dom/fundamentals/MQScannerTraits.h"

#include <QHash>

// Keys must be lower case, because only the page's identifier is lowered before the lookup. The
// whole identifier has to match, so forms differing only by a trailing "//" need entries of their
// own.
const SDocTypeEntry kDocTypeEntries[77] = {
    {"+//silmaril//dtd html pro v0r11 19970101//en", 0, 0},
    {"-//advasoft ltd//dtd html 3.0 aswedit + extensions//en", 0, 0},
    {"-//as//dtd html 3.0 aswedit + extensions//en", 0, 0},
    {"-//ietf//dtd html 2.0 level 1//en", 0, 0},
    {"-//ietf//dtd html 2.0 level 2//en", 0, 0},
    {"-//ietf//dtd html 2.0 strict level 1//en", 0, 0},
    {"-//ietf//dtd html 2.0 strict level 2//en", 0, 0},
    {"-//ietf//dtd html 2.0 strict//en", 0, 0},
    {"-//ietf//dtd html 2.0//en", 0, 0},
    {"-//ietf//dtd html 2.1e//en", 0, 0},
    {"-//ietf//dtd html 3.0//en", 0, 0},
    {"-//ietf//dtd html 3.0//en//", 0, 0},
    {"-//ietf//dtd html 3.2 final//en", 0, 0},
    {"-//ietf//dtd html 3.2//en", 0, 0},
    {"-//ietf//dtd html 3//en", 0, 0},
    {"-//ietf//dtd html level 0//en", 0, 0},
    {"-//ietf//dtd html level 0//en//2.0", 0, 0},
    {"-//ietf//dtd html level 1//en", 0, 0},
    {"-//ietf//dtd html level 1//en//2.0", 0, 0},
    {"-//ietf//dtd html level 2//en", 0, 0},
    {"-//ietf//dtd html level 2//en//2.0", 0, 0},
    {"-//ietf//dtd html level 3//en", 0, 0},
    {"-//ietf//dtd html level 3//en//3.0", 0, 0},
    {"-//ietf//dtd html strict level 0//en", 0, 0},
    {"-//ietf//dtd html strict level 0//en//2.0", 0, 0},
    {"-//ietf//dtd html strict level 1//en", 0, 0},
    {"-//ietf//dtd html strict level 1//en//2.0", 0, 0},
    {"-//ietf//dtd html strict level 2//en", 0, 0},
    {"-//ietf//dtd html strict level 2//en//2.0", 0, 0},
    {"-//ietf//dtd html strict level 3//en", 0, 0},
    {"-//ietf//dtd html strict level 3//en//3.0", 0, 0},
    {"-//ietf//dtd html strict//en", 0, 0},
    {"-//ietf//dtd html strict//en//2.0", 0, 0},
    {"-//ietf//dtd html strict//en//3.0", 0, 0},
    {"-//ietf//dtd html//en", 0, 0},
    {"-//ietf//dtd html//en//2.0", 0, 0},
    {"-//ietf//dtd html//en//3.0", 0, 0},
    {"-//metrius//dtd metrius presentational//en", 0, 0},
    {"-//microsoft//dtd internet explorer 2.0 html strict//en", 0, 0},
    {"-//microsoft//dtd internet explorer 2.0 html//en", 0, 0},
    {"-//microsoft//dtd internet explorer 2.0 tables//en", 0, 0},
    {"-//microsoft//dtd internet explorer 3.0 html strict//en", 0, 0},
    {"-//microsoft//dtd internet explorer 3.0 html//en", 0, 0},
    {"-//microsoft//dtd internet explorer 3.0 tables//en", 0, 0},
    {"-//netscape comm. corp.//dtd html//en", 0, 0},
    {"-//netscape comm. corp.//dtd strict html//en", 0, 0},
    {"-//o'reilly and associates//dtd html 2.0//en", 0, 0},
    {"-//o'reilly and associates//dtd html extended 1.0//en", 0, 0},
    {"-//o'reilly and associates//dtd html extended relaxed 1.0//en", 0, 0},
    {"-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//en", 0, 0},
    {"-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//en", 0, 0},
    {"-//spyglass//dtd html 2.0 extended//en", 0, 0},
    {"-//sq//dtd html 2.0 hotmetal + extensions//en", 0, 0},
    {"-//sun microsystems corp.//dtd hotjava html//en", 0, 0},
    {"-//sun microsystems corp.//dtd hotjava strict html//en", 0, 0},
    {"-//w30//dtd w3 html 2.0//en", 0, 0},
    {"-//w3c//dtd html 3 1995-03-24//en", 0, 0},
    {"-//w3c//dtd html 3.2 draft//en", 0, 0},
    {"-//w3c//dtd html 3.2 final//en", 0, 0},
    {"-//w3c//dtd html 3.2//en", 0, 0},
    {"-//w3c//dtd html 3.2s draft//en", 0, 0},
    {"-//w3c//dtd html 4.0 frameset//en", 0, 0},
    {"-//w3c//dtd html 4.0 transitional//en", 0, 0},
    {"-//w3c//dtd html experimental 19960712//en", 0, 0},
    {"-//w3c//dtd html experimental 970421//en", 0, 0},
    {"-//w3c//dtd w3 html//en", 0, 0},
    {"-//w3o//dtd w3 html 3.0//en", 0, 0},
    {"-//w3o//dtd w3 html 3.0//en//", 0, 0},
    {"-//w3o//dtd w3 html strict 3.0//en//", 0, 0},
    {"-//webtechs//dtd mozilla html 2.0//en", 0, 0},
    {"-//webtechs//dtd mozilla html//en", 0, 0},
    {"-/w3c/dtd html 4.0 transitional/en", 0, 0},
    {"html", 0, 0},
    {"-//w3c//dtd html 4.01 frameset//en", 0, 2},
    {"-//w3c//dtd html 4.01 transitional//en", 0, 2},
    {"-//w3c//dtd xhtml 1.0 frameset//en", 2, 2},
    {"-//w3c//dtd xhtml 1.0 transitional//en", 2, 2},
};

namespace {

// Characters past the end read as a value that is none of the characters tested.
inline int at(QByteArrayView text, qsizetype i)
{
    // The cast gives bytes from 0x80 up as 128 to 255, even where char is signed. 0xFFFF lies
    // outside that range, so callers can test index and index + 1 without checking the length
    // first.
    return i >= 0 && i < text.size() ? uchar(text[i]) : 0xFFFF;
}

qsizetype find(QByteArrayView text, QByteArrayView what, qsizetype from)
{
    // indexOf would count a negative start from the end of the text, so it is refused here. A
    // start at or past the end, as after a quote that is the last byte, finds nothing.
    if (from < 0 || from >= text.size())
        return -1;
    return text.indexOf(what, from);
}

inline bool isSniffWhite(int c)
{
    // Form feed is not in this set, unlike the scanner's below: between the parts of a declaration
    // it is not skipped, but around a public identifier it is trimmed.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The white-space set of the scanner: space, tab, LF, FF, CR.
inline bool isScannerWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

QByteArray trimmed(QByteArrayView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isScannerWhite(text[start]))
        ++start;
    while (end > start && isScannerWhite(text[end - 1]))
        --end;
    return text.sliced(start, end - start).toByteArray();
}

} // namespace

// Skips any run of white space and "--" comments and returns the index of what follows. For " -- a
// -- PUBLIC" from 0, it stops at the dashes at 1, finds the closing pair at 6, goes on from 8 and
// returns 9, the "P". The result may be the end of the text, which at() and containsString accept.
qsizetype parseDocTypePart(QByteArrayView text, qsizetype index)
{
    while (true) {
        while (isSniffWhite(at(text, index)))
            ++index;
        if (at(text, index) == '-' && at(text, index + 1) == '-') {
            const qsizetype close = find(text, "--", index + 2);
            // An unclosed comment leaves the index on its opening dashes. No caller accepts a dash
            // there, so the declaration is then reported as malformed.
            if (close < 0)
                return index;
            index = close + 2;
            continue;
        }
        return index;
    }
}

// Tests whether `part` stands at `index`, ignoring ASCII case. What follows the match is not
// looked at.
bool containsString(QByteArrayView part, QByteArrayView text, qsizetype index)
{
    // With an index past the end the difference is negative, so the test fails before any byte is
    // read.
    if (index < 0 || part.size() > text.size() - index)
        return false;
    for (qsizetype i = 0; i < part.size(); ++i) {
        if (MQToLowerASCII(part[i]) != MQToLowerASCII(text[index + i]))
            return false;
    }
    return true;
}

// Returns false for a malformed declaration and true otherwise, also when there is none;
// kDocTypeFound tells those two apart. On false the outputs may be partly filled, so the result
// must be checked before they are used.
bool parseDocTypeDeclaration(QByteArrayView s, qint32 *flags, QByteArray *publicIdentifier,
                             QByteArray *systemIdentifier)
{
    *flags = 0;
    *publicIdentifier = QByteArrayLiteral("");
    *systemIdentifier = QByteArrayLiteral("");
    qsizetype i = 0;
    while (true) {
        i = find(s, "<", i);
        if (i < 0)
            return true;   // no DOCTYPE
        const int c = at(s, i + 1);
        if (c == '!' && containsString("doctype", s, i + 2)) {
            *flags |= kDocTypeFound;
            // The "<" is at i and the seven letters of "doctype" start at i + 2, so the rest
            // begins at i + 9.
            i = parseDocTypePart(s, i + 9);
            if (!containsString("html", s, i))
                return false;
            i = parseDocTypePart(s, i + 4);
            if (containsString("public", s, i)) {
                i = parseDocTypePart(s, i + 6);
                const int q = at(s, i);
                if (q != '"' && q != '\'')
                    return false;
                // The opening quote itself is the search pattern, so a literal opened with one
                // kind of quote may contain the other kind.
                const qsizetype close = find(s, QByteArrayView(s.data() + i, 1), i + 1);
                if (close < 0)
                    return false;
                // Both quotes are left out. In <!DOCTYPE html PUBLIC "x"> the quotes are at 22 and
                // 24, so the slice starts at 23 and has length 1.
                const QByteArrayView literal = s.sliced(i + 1, close - i - 1);
                const qsizetype j = parseDocTypePart(s, close + 1);
                const int d = at(s, j);
                if (d == '"' || d == '\'') {
                    const qsizetype systemClose = find(s, QByteArrayView(s.data() + j, 1), j + 1);
                    if (systemClose < 0)
                        return false;
                    *flags |= kDocTypeHasSystemIdentifier;
                    *systemIdentifier = s.sliced(j + 1, systemClose - j - 1).toByteArray();
                } else if (d == '[') {
                    *flags |= kDocTypeHasInternalSubset;
                } else if (d != '>') {
                    // The end of the text also lands here, since at() then gives none of the
                    // accepted characters.
                    return false;
                }
                *publicIdentifier = trimmed(literal);
                *flags |= kDocTypeHasPublicIdentifier;
                return true;
            }
            if (containsString("system", s, i)) {
                *flags |= kDocTypeHasSystemIdentifier;
                i = parseDocTypePart(s, i + 6);
                const int q = at(s, i);
                if (q != '"' && q != '\'')
                    return false;
                const qsizetype close = find(s, QByteArrayView(s.data() + i, 1), i + 1);
                if (close < 0)
                    return false;
                *systemIdentifier = s.sliced(i + 1, close - i - 1).toByteArray();
                // Moves past the literal, so the check below serves this form and a plain
                // <!DOCTYPE html> alike.
                i = parseDocTypePart(s, close + 1);
            }
            const int e = at(s, i);
            if (e == '[') {
                *flags |= kDocTypeHasInternalSubset;
                return true;
            }
            return e == '>';
        }
        if (c == '!' || c == '?') {
            const qsizetype gt = find(s, ">", i);
            if (gt < 0)
                return true;
            // The next search starts on the ">", which is beyond the "<" just handled, so each
            // round advances. This is how an XML declaration ahead of the DOCTYPE is passed over.
            i = gt;
            continue;
        }
        return true;   // the first ordinary tag ends the search
    }
}

const SDocTypeEntry *findDoctypeEntry(QByteArrayView publicIdentifier)
{
    // Built once, on the first call. The values point into kDocTypeEntries, which lives as long as
    // the program, so returned pointers stay valid.
    static const QHash<QByteArray, const SDocTypeEntry *> entries = [] {
        QHash<QByteArray, const SDocTypeEntry *> map;
        for (const SDocTypeEntry &entry : kDocTypeEntries) {
            // An entry with an empty identifier is not indexed, so PUBLIC "" would find nothing.
            if (*entry.publicIdentifier)
                map.insert(QByteArray(entry.publicIdentifier), &entry);
        }
        return map;
    }();
    return entries.value(publicIdentifier.toByteArray(), nullptr);
}

void DoDocTypeSniffing(QByteArrayView text, bool *quirks, bool *found)
{
    *quirks = false;
    *found = false;
    qint32 flags = 0;
    QByteArray publicIdentifier;
    QByteArray systemIdentifier;
    // `found` stays false here, even if the word DOCTYPE was read before the error.
    if (!parseDocTypeDeclaration(text, &flags, &publicIdentifier, &systemIdentifier)) {
        *quirks = true;
        return;
    }
    if (!(flags & kDocTypeFound)) {
        *quirks = true;
        return;
    }
    *found = true;
    // Without a public identifier there is nothing to look up, so <!DOCTYPE html> is not quirks.
    // An internal subset also rules quirks out, whatever the identifier.
    if (!(flags & kDocTypeHasPublicIdentifier) || (flags & kDocTypeHasInternalSubset))
        return;
    for (char &c : publicIdentifier)
        c = MQToLowerASCII(c);
    const SDocTypeEntry *entry = findDoctypeEntry(publicIdentifier);
    if (!entry)
        return;
    // HTML 3.2 has 0 in both columns and is quirks either way; XHTML 1.0 Transitional has 2 in
    // both and never is. For HTML 4.01 Transitional the columns differ, so the system identifier's
    // presence decides; its text is not examined.
    const qint32 mode = (flags & kDocTypeHasSystemIdentifier) ? entry->modeWithSystemIdentifier
                                                              : entry->modeWithoutSystemIdentifier;
    *quirks = mode == 0 || mode == 1;
}
