/*
 * Finds groups in the text by their "<name>" and "</name>" markers and reads lines and
 * comma-separated items straight from the bytes, without building a parsed table.
 * setCurrentGroup() stores a group's offsets and line count in the calling thread's GroupState,
 * and the lookups without a group argument rely on that state, so a group must be chosen first on
 * the same thread. The overloads that take a group choose it and leave it chosen for later calls.
 */
#include "page/capture/MQStringResource.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"
#include "kit/core/Resources.h"

#include <QFile>
#include <QThread>

#include <atomic>
#include <unordered_map>

namespace {

// The most bytes getStringAtIndex() puts in one result; longer text is cut there.
// stringOfEntireGroup() has no such limit.
constexpr qsizetype kLongestResult = 32766;

// Group names and results are bytes in the 8-bit C-string encoding; here that
// is Latin-1, which maps every byte to one character and never fails.
QByteArray groupNameBytes(const QString &name) { return name.toLatin1(); }

// Atomic, so that resources constructed on different threads at the same time still get different
// keys.
std::atomic<quint64> nextResourceID{1};

} // namespace

// Offsets into m_allStrings, both inclusive. For "<g>\na,b\n</g>" begin is 4 (the "a") and end is
// 7 (the last line feed), with one string. The value -1 marks a missing marker, or a group not
// chosen yet.
struct MQStringResource::GroupState {
    QString currentGroup;
    qint64 begin = -1;
    qint64 end = -1;
    int numberOfStrings = -1;
};

std::unique_ptr<MQStringResource> MQStringResource::stringResource(const QString &name)
{
    kit::ensureResources();
    QFile file(QStringLiteral(":/") + name + QStringLiteral(".txt"));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return std::make_unique<MQStringResource>(file.readAll());
}

MQStringResource::MQStringResource(const QByteArray &allStrings)
    : m_allStrings(allStrings)
    , m_id(nextResourceID.fetch_add(1))
{
}

MQStringResource::~MQStringResource() = default;

quint64 MQStringResource::threadID()
{
    return quint64(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

// Only looks up and adds no entry, so asking a resource about its group before one is chosen
// leaves the table as it was.
MQStringResource::GroupState *MQStringResource::state() const
{
    auto &states = threadStates();
    auto found = states.find(m_id);
    return found == states.end() ? nullptr : &found->second;
}

MQStringResource::GroupState &MQStringResource::ensureState() const
{
    return threadStates()[m_id];
}

std::unordered_map<quint64, MQStringResource::GroupState> &MQStringResource::threadStates()
{
    // Each thread keeps its own current group per resource, keyed by a number
    // that is never reused, so a new resource at a freed address starts clean.
    thread_local std::unordered_map<quint64, GroupState> states;
    return states;
}

qint64 MQStringResource::findInAllStrings(const QByteArray &bytes) const
{
    return qint64(m_allStrings.indexOf(bytes, 0));
}

qint64 MQStringResource::beginOffsetOfGroup(const QString &group) const
{
    const QByteArray marker = '<' + groupNameBytes(group) + '>';
    const qint64 at = findInAllStrings(marker);
    // The extra 1 steps over the line feed after the marker, so that line end must be a single
    // byte.
    return at < 0 ? -1 : at + marker.size() + 1;
}

qint64 MQStringResource::endOffsetOfGroup(const QString &group) const
{
    const qint64 at = findInAllStrings("</" + groupNameBytes(group) + '>');
    return at < 0 ? -1 : at - 1;
}

// Counts line feeds with end included, as the last line's own line feed sits there. A missing or
// empty group fails the range test and has 0 strings, unlike the -1 of a thread that chose no
// group.
int MQStringResource::calculateNumberOfStrings(qint64 begin, qint64 end) const
{
    if (!(0 <= begin && begin < end))
        return 0;
    const qint64 last = std::min<qint64>(end, m_allStrings.size() - 1);
    int count = 0;
    for (qint64 i = begin; i <= last; ++i)
        count += m_allStrings.at(i) == '\n';
    return count;
}

void MQStringResource::setCurrentGroup(const QString &group) const
{
    GroupState &s = ensureState();
    // A null QString equals an empty one, so without the null test a fresh state would match the
    // group name "" and keep its -1 values unsearched.
    if (!s.currentGroup.isNull() && s.currentGroup == group)
        return;
    s.currentGroup = group;
    s.begin = beginOffsetOfGroup(group);
    s.end = endOffsetOfGroup(group);
    s.numberOfStrings = calculateNumberOfStrings(s.begin, s.end);
}

QString MQStringResource::currentGroup() const
{
    const GroupState *s = state();
    return s ? s->currentGroup : QString();
}

qint64 MQStringResource::curGroupBegin() const
{
    const GroupState *s = state();
    return s ? s->begin : -1;
}

qint64 MQStringResource::curGroupEnd() const
{
    const GroupState *s = state();
    return s ? s->end : -1;
}

int MQStringResource::numberOfStrings() const
{
    const GroupState *s = state();
    return s ? s->numberOfStrings : -1;
}

int MQStringResource::numberOfStringsInGroup(const QString &group) const
{
    setCurrentGroup(group);
    return numberOfStrings();
}

QString MQStringResource::stringOfEntireGroup(const QString &group) const
{
    setCurrentGroup(group);
    const qint64 begin = curGroupBegin();
    const qint64 end = std::min<qint64>(curGroupEnd(), m_allStrings.size());
    if (begin < 0 || end < 0 || begin > end)
        return QString(QLatin1String(""));
    // Leaves out the byte at end, the last line feed, so splitting the text yields no extra empty
    // string after the last line.
    return QString::fromLatin1(m_allStrings.constData() + begin, qsizetype(end - begin));
}

QStringList MQStringResource::allStringsInGroup(const QString &group) const
{
    // A missing or empty group gives a list with one empty string, not an empty list, because
    // split() keeps empty parts.
    return stringOfEntireGroup(group).split(QLatin1Char('\n'));
}

QString MQStringResource::getStringAtIndex(uint line, uint itemNumber) const
{
    const GroupState *s = state();
    if (!s || !(0 <= s->begin && s->begin < s->end) || line == 0)
        return QString();
    // The group's last byte (its last line feed) belongs to it.
    const qint64 limit = std::min<qint64>(s->end + 1, m_allStrings.size());
    const char *bytes = m_allStrings.constData();
    qint64 pos = s->begin;
    // Steps over line - 1 line feeds. An escaped "\n" is a backslash and a letter in the bytes, so
    // it does not end a line here.
    for (uint passed = 1; passed < line; ++passed) {
        while (pos < limit && bytes[pos] != '\n')
            ++pos;
        if (pos >= limit)
            return QString();
        ++pos;
    }
    if (pos >= limit)
        return QString();

    // Walks to item `itemNumber` (item 0 is the whole line), stepping over
    // escaped commas and line feeds as units.
    if (itemNumber >= 1) {
        uint item = 1;
        // For "a\,b,c" and item 2, the escaped comma is passed as a pair and not counted; the
        // plain comma after "b" raises item to 2 and leaves pos at "c".
        while (item < itemNumber && pos < limit && bytes[pos] != '\n') {
            if (bytes[pos] == '\\' && pos + 1 < limit && (bytes[pos + 1] == ',' || bytes[pos + 1] == 'n'))
                pos += 2;
            else if (bytes[pos++] == ',')
                ++item;
        }
        if (item < itemNumber || pos >= limit || bytes[pos] == '\n' || bytes[pos] == ',')
            return QString(QLatin1String(""));
    }

    QByteArray result;
    // Undoes the escapes while copying. Item 0 runs on through plain commas, so "a\,b,c" gives
    // "a,b,c" and the two kinds of comma can no longer be told apart. A backslash before any other
    // character is kept.
    while (pos < limit && bytes[pos] != '\n' && result.size() < kLongestResult) {
        const char c = bytes[pos];
        if (c == '\\' && pos + 1 < limit && bytes[pos + 1] == 'n') {
            result.append('\n');
            pos += 2;
        } else if (c == '\\' && pos + 1 < limit && bytes[pos + 1] == ',') {
            result.append(',');
            pos += 2;
        } else if (c == ',' && itemNumber >= 1) {
            break;
        } else {
            result.append(c);
            ++pos;
        }
    }
    return QString::fromLatin1(result);
}

QString MQStringResource::getStringAtIndex(uint line, uint itemNumber, const QString &fromGroup) const
{
    setCurrentGroup(fromGroup);
    return getStringAtIndex(line, itemNumber);
}

uint MQStringResource::getIndexOfNamedString(const QString &name) const
{
    const int lines = numberOfStrings();
    // With no group chosen the count is -1 and the loop does not run. Names are compared after
    // unescaping, and each step walks again from the group's start.
    for (int line = 1; line <= lines; ++line) {
        if (getStringAtIndex(uint(line), 1) == name)
            return uint(line);
    }
    return 0;
}

uint MQStringResource::getIndexOfNamedString(const QString &name, const QString &fromGroup) const
{
    setCurrentGroup(fromGroup);
    return getIndexOfNamedString(name);
}

QString MQStringResource::getStringFromIndexString(const QString &name, uint itemNumber) const
{
    const uint line = getIndexOfNamedString(name);
    // Null means the name was not found; a name found on a line without that item gives an empty
    // string.
    return line == 0 ? QString() : getStringAtIndex(line, itemNumber);
}

QString MQStringResource::getStringFromIndexString(const QString &name, uint itemNumber, const QString &fromGroup) const
{
    setCurrentGroup(fromGroup);
    return getStringFromIndexString(name, itemNumber);
}

void MQStringResource::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    // Only the text is stored; the id and the chosen groups belong to the running process.
    coder.encodeObject(m_allStrings);
}

bool MQStringResource::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    // A new object: no thread has chosen a group of it yet.
    m_allStrings = coder.decodeObject().toByteArray();
    return true;
}

void MQStringResource::registerArchiveClass()
{
    kit::KeyedUnarchiver::registerClass(QStringLiteral("MQStringResource"),
                                        [] { return std::make_shared<MQStringResource>(); });
}
