/*
 * Writes a date as text whose detail follows the width on offer and the date's age against a
 * reference time. The shorter overload reads the clock and passes the time to the longer one,
 * which tries its forms in turn and returns the first that fits. Formats and fixed phrases come
 * from a structure built once and shared by all calls.
 */
#include "util/MarlquistDateExtensions.h"

#include "kit/strings/LocalizedStrings.h"

#include <QLocale>

namespace MarlquistDateExtensions {

namespace {

// What the descriptions keep for the life of the process.
struct DateTexts
{
    QLocale locale;
    QString today;
    QString withinLastMinute;
    QString shortDate;
    QString longDate;
    QString time;
    QString dateAndTime;
};

const DateTexts &dateTexts()
{
    // The lambda runs inside the static's initialiser, which the language runs once even when
    // several threads arrive together.
    static const DateTexts texts = [] {
        DateTexts t;
        t.today = kit::localizedString(QStringLiteral("Today"));
        t.withinLastMinute = kit::localizedString(QStringLiteral("WithinLastMinute"));
        t.shortDate = t.locale.dateFormat(QLocale::ShortFormat);
        t.longDate = t.locale.dateFormat(QLocale::LongFormat);
        t.time = t.locale.timeFormat(QLocale::ShortFormat);
        t.dateAndTime = t.locale.dateTimeFormat(QLocale::LongFormat);
        return t;
    }();
    return texts;
}

} // namespace

QString localizedDescriptionForWidth(const QDateTime &date, float width, bool usePhrases)
{
    return localizedDescriptionForWidth(date, width, usePhrases, QDateTime::currentDateTime());
}

QString localizedDescriptionForWidth(const QDateTime &date, float width, bool usePhrases, const QDateTime &now)
{
    const DateTexts &t = dateTexts();
    const QDateTime local = date.toLocalTime();
    // Days are compared as short-format texts in local time, so 23:59 and 00:01 are different days
    // though two minutes apart.
    const bool today = t.locale.toString(local, t.shortDate) == t.locale.toString(now.toLocalTime(), t.shortDate);
    const qint64 since = date.secsTo(now);

    if (usePhrases && today) {
        if (since < 60)
            return t.withinLastMinute;
        if (since < 3600 && width > 130) {
            if (since < 120)
                return kit::localizedString(QStringLiteral("OneMinuteAgo"));
            // Integer division drops the seconds: 120 gives 2 and 3599 gives 59.
            return kit::localizedString(QStringLiteral("XMinutesAgo")).arg(since / 60);
        }
        // In a narrower column an older date of today leaves this block and ends as the time
        // alone.
        if (width > 130)
            return t.today + u' ' + t.locale.toString(local, t.time);
    }
    if (width > 300 && !t.dateAndTime.isEmpty())
        return t.locale.toString(local, t.dateAndTime);
    if (width > 200 && !t.longDate.isEmpty() && !t.time.isEmpty())
        return t.locale.toString(local, t.longDate + u' ' + t.time);
    if (width > 130 && !t.shortDate.isEmpty() && !t.time.isEmpty())
        return t.locale.toString(local, t.shortDate + u' ' + t.time);
    if (today && !t.time.isEmpty())
        return t.locale.toString(local, t.time);
    return t.locale.toString(local, t.shortDate);
}

} // namespace MarlquistDateExtensions
