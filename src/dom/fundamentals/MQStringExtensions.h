#pragma once

#include <QString>
#include <QStringView>

// Single-character string operations shared by the scanners and the CSS
// engine, and the string hash that class selectors and elements share.
class MQStringExtensions
{
public:
    // A string of that one character.
    static QString stringWithCharacter(char16_t character);
    // With the check on and the index outside the string, 0xFFFF; otherwise
    // the character at the index.
    static char16_t characterAtIndex(QStringView string, qsizetype index, bool withChecks = true);
    // False for 0xFFFF (the "no character" answer of the check) and for an
    // index outside the string.
    static bool hasCharacter(QStringView string, char16_t character, qsizetype index);

    static void appendCharacter(QString &string, char16_t character);
    static void appendCharacters(QString &string, const char16_t *characters, qsizetype count);
    static void prependCharacter(QString &string, char16_t character);
    static void prependCharacters(QString &string, const char16_t *characters, qsizetype count);
    static void prependString(QString &string, const QString &prefix);
    // At most the whole string; nothing for 0 or less.
    static void deleteCharactersFromStart(QString &string, qsizetype count);
    static void deleteCharactersFromEnd(QString &string, qsizetype count);

    // The string hash of class names: elements hash each lower-cased class
    // name, class selectors hash their lower-cased name, and the two are
    // compared as a quick filter before the words are.
    static quint32 stringHash(QStringView string);
};
