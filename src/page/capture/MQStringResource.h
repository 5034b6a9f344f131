#pragma once

// Named groups of comma-separated lines from a plain-text bundle resource:
//     <groupName>
//     red,#FF0000
//     a\,b,c          (item 1 "a,b", item 2 "c"; "\n" inside an item is a line feed)
//     </groupName>
// Lookups work on the current group, which each thread selects for itself, so
// the render thread and the main thread can share one instance.

#include "kit/archive/Archivable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <unordered_map>

class MQStringResource : public kit::Archivable
{
public:
    // The resource ":/<name>.txt", or null when the bundle has none.
    static std::unique_ptr<MQStringResource> stringResource(const QString &name);
    // A resource over bytes already read (what decoding an archive gives).
    explicit MQStringResource(const QByteArray &allStrings = {});
    ~MQStringResource() override;
    MQStringResource(const MQStringResource &) = delete;
    MQStringResource &operator=(const MQStringResource &) = delete;

    const QByteArray &allStrings() const { return m_allStrings; }

    void setCurrentGroup(const QString &group) const;
    QString currentGroup() const;        // null when this thread chose none
    qint64 curGroupBegin() const;        // -1 when none
    qint64 curGroupEnd() const;          // -1 when none
    int numberOfStrings() const;         // -1 when this thread chose no group

    int numberOfStringsInGroup(const QString &group) const;
    QString stringOfEntireGroup(const QString &group) const;
    QStringList allStringsInGroup(const QString &group) const;

    // The current group lives in per-thread tables, not in the object, so
    // choosing one is a const operation.

    // Lines and items count from 1; item 0 is the whole line. Null when the
    // line is not there; an empty string when the item is missing or empty.
    QString getStringAtIndex(uint line, uint itemNumber) const;
    QString getStringAtIndex(uint line) const { return getStringAtIndex(line, 0); }
    QString getStringAtIndex(uint line, uint itemNumber, const QString &fromGroup) const;
    QString getStringAtIndex(uint line, const QString &fromGroup) const { return getStringAtIndex(line, 0, fromGroup); }

    // The number of the first line whose item 1 is exactly `name`; 0 when none.
    uint getIndexOfNamedString(const QString &name) const;
    uint getIndexOfNamedString(const QString &name, const QString &fromGroup) const;
    QString getStringFromIndexString(const QString &name, uint itemNumber) const;
    QString getStringFromIndexString(const QString &name, uint itemNumber, const QString &fromGroup) const;

    // The steps of setCurrentGroup().
    qint64 findInAllStrings(const QByteArray &bytes) const;
    qint64 beginOffsetOfGroup(const QString &group) const;
    qint64 endOffsetOfGroup(const QString &group) const;
    int calculateNumberOfStrings(qint64 begin, qint64 end) const;

    static quint64 threadID();

    // Archived by position: the file bytes.
    QString archiveClassName() const override { return QStringLiteral("MQStringResource"); }
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;
    static void registerArchiveClass();

public:
    struct GroupState;

private:
    GroupState *state() const;         // this thread's state, or null
    GroupState &ensureState() const;
    static std::unordered_map<quint64, GroupState> &threadStates();

    QByteArray m_allStrings;
    quint64 m_id;
};
