#pragma once

// A date that archives itself as its text in PFCalendarDateFormat, the form in
// which documents may hold the dates of captured pages.

#include "kit/archive/Archivable.h"

#include <QDateTime>
#include <QStringView>

#include <optional>

// Four-digit year, month, day, "T", hour (00-23), minute, second, a literal
// "+" and then the offset from GMT as a sign and four digits: a date one hour
// east of GMT reads «2006-03-04T12:34:56++0100», eight hours west
// «2006-03-04T12:34:56+-0800».
inline constexpr char PFCalendarDateFormat[] = "%Y-%m-%dT%H:%M:%S+%z";

class PFCalendarDate : public kit::Archivable
{
public:
    PFCalendarDate() = default;
    explicit PFCalendarDate(const QDateTime &date) : m_date(date) {}

    const QDateTime &date() const { return m_date; }

    // The date's text in its own offset from GMT.
    static QString stringFromDate(const QDateTime &date);
    // The date of such a text, keeping its offset; nothing for any other text.
    static std::optional<QDateTime> dateFromString(QStringView text);

    // Lets keyed archives decode the class; call once before reading documents.
    static void registerArchiveClass();

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    // One positional object: the date's text.
    void encodeWithCoder(kit::KeyedArchiver &coder) const override;
    bool decodeWithCoder(kit::KeyedUnarchiver &coder) override;
    // Decoded dates are handed out as plain dates (QDateTime), as the rest of
    // the system makes its own.
    QVariant objectAfterDecoding(const QVariant &self) override;

private:
    QDateTime m_date;
};
