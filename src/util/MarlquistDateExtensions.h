#pragma once

// A date written to suit a column of a given width, with phrases for recent
// times ("within the last minute", "so many minutes ago", "today").

#include <QDateTime>
#include <QString>

namespace MarlquistDateExtensions {

// Decided in this order (widths compared strictly, in points):
// with phrases and a date of today: under 60 s old (or in the future) the
// "WithinLastMinute" text; under an hour and wider than 130, "OneMinuteAgo"
// (under 120 s) or "XMinutesAgo" with the whole minutes; wider than 130,
// "Today" and the time. Else: wider than 300 the long date and time, wider
// than 200 the long date and the time, wider than 130 the short date and the
// time, the time alone for a date of today, else the short date.
// The locale (and the texts of "Today" and "WithinLastMinute") are taken once,
// at the first call, from the application's default locale.
QString localizedDescriptionForWidth(const QDateTime &date, float width, bool usePhrases);
// The same as seen at `now`.
QString localizedDescriptionForWidth(const QDateTime &date, float width, bool usePhrases, const QDateTime &now);

} // namespace MarlquistDateExtensions
