#pragma once

// Quirks or standards mode from a page's DOCTYPE: none, a malformed one, or a
// public identifier naming an old or loose HTML version means quirks mode; no
// public identifier, an internal subset, or an identifier not in the table
// means standards mode. Declarations are read in their SGML shape: keyword,
// root name, PUBLIC or SYSTEM, quoted literals, "--" comments and "[".

#include <QByteArray>
#include <QByteArrayView>

// Flags of a declaration.
enum : qint32 {
    kDocTypeFound = 1,
    kDocTypeHasPublicIdentifier = 2,
    kDocTypeHasSystemIdentifier = 4,
    kDocTypeHasInternalSubset = 8
};

struct SDocTypeEntry
{
    const char *publicIdentifier;   // lower case
    qint32 modeWithoutSystemIdentifier;   // 0 or 1 quirks, 2 standards
    qint32 modeWithSystemIdentifier;
};

// The table of known public identifiers.
extern const SDocTypeEntry kDocTypeEntries[77];

// text is "<!" + the declaration's contents + ">". quirks: whether the page
// renders in quirks mode; found: whether the text held a DOCTYPE that settles it.
void DoDocTypeSniffing(QByteArrayView text, bool *quirks, bool *found);
// Whether the declaration is well formed; identifiers start empty.
bool parseDocTypeDeclaration(QByteArrayView text, qint32 *flags, QByteArray *publicIdentifier,
                             QByteArray *systemIdentifier);
// The entry of a lower-case public identifier, or null.
const SDocTypeEntry *findDoctypeEntry(QByteArrayView publicIdentifier);
// The index of the next significant character: skips space, tab, LF, CR and
// "--" ... "--" comments.
qsizetype parseDocTypePart(QByteArrayView text, qsizetype index);
// Whether text has part at index, ignoring ASCII case.
bool containsString(QByteArrayView part, QByteArrayView text, qsizetype index);
