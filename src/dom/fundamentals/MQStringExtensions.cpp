/*
 * Small edits and look-ups on UTF-16 strings, done in place on the caller's string where they
 * change it. Counts of zero or less and null character pointers change nothing, and deletions stop
 * at the string's length.
 */
#include "dom/fundamentals/MQStringExtensions.h"

#include <QHash>

QString MQStringExtensions::stringWithCharacter(char16_t character)
{
    return QString(QChar(character));
}

char16_t MQStringExtensions::characterAtIndex(QStringView string, qsizetype index, bool withChecks)
{
    // Without the check the caller must guarantee that the index lies inside the string.
    if (withChecks && (index < 0 || index >= string.size()))
        return 0xFFFF;
    return string[index].unicode();
}

bool MQStringExtensions::hasCharacter(QStringView string, char16_t character, qsizetype index)
{
    // An index outside the string also reads as 0xFFFF, so without this line a search for 0xFFFF
    // would succeed there.
    if (character == 0xFFFF)
        return false;
    return characterAtIndex(string, index, true) == character;
}

void MQStringExtensions::appendCharacter(QString &string, char16_t character)
{
    string.append(QChar(character));
}

void MQStringExtensions::appendCharacters(QString &string, const char16_t *characters, qsizetype count)
{
    if (!characters || count <= 0)
        return;
    string.append(reinterpret_cast<const QChar *>(characters), count);
}

void MQStringExtensions::prependCharacter(QString &string, char16_t character)
{
    string.prepend(QChar(character));
}

void MQStringExtensions::prependCharacters(QString &string, const char16_t *characters, qsizetype count)
{
    if (!characters || count <= 0)
        return;
    string.prepend(reinterpret_cast<const QChar *>(characters), count);
}

void MQStringExtensions::prependString(QString &string, const QString &prefix)
{
    if (prefix.isEmpty())
        return;
    string.prepend(prefix);
}

void MQStringExtensions::deleteCharactersFromStart(QString &string, qsizetype count)
{
    if (count <= 0)
        return;
    // Asked to delete 5 from "abc", this removes 3 and leaves it empty.
    string.remove(0, std::min(count, string.size()));
}

void MQStringExtensions::deleteCharactersFromEnd(QString &string, qsizetype count)
{
    if (count <= 0)
        return;
    string.chop(std::min(count, string.size()));
}

quint32 MQStringExtensions::stringHash(QStringView string)
{
    // A fixed seed, so that the value is the same for every caller and run.
    const size_t h = qHash(string, size_t(0));
    // Folds the upper half into the lower: 0x0000000100000002 gives 2 ^ 1 = 3. Widening first
    // keeps the shift defined where size_t has 32 bits. Different strings can share a value.
    return quint32(h ^ (quint64(h) >> 32));
}
