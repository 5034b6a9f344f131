/*
 * Converts dates to and from a fixed text form and uses that text as the archived content.
 * Encoding writes the text as one object; decoding starts from an empty instance made by the
 * registered factory, fills it in decodeWithCoder and finally replaces it with the plain date in
 * objectAfterDecoding. Both directions keep the date's own offset instead of converting to GMT.
 */
#include "util/PFCalendarDate.h"

#include "kit/archive/KeyedArchiver.h"
#include "kit/archive/KeyedUnarchiver.h"

#include <QRegularExpression>
#include <QTimeZone>

QString PFCalendarDate::stringFromDate(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const int offset = date.offsetFromUtc();
    // The sign is written separately, so the parts come from the absolute offset: -12600 seconds
    // is 210 minutes, written as "-", "03", "30".
    const int minutes = qAbs(offset) / 60;
    const QDate day = date.date();
    const QTime time = date.time();
    return QStringLiteral("%1-%2-%3T%4:%5:%6+%7%8%9")
        .arg(day.year(), 4, 10, QChar(u'0'))
        .arg(day.month(), 2, 10, QChar(u'0'))
        .arg(day.day(), 2, 10, QChar(u'0'))
        .arg(time.hour(), 2, 10, QChar(u'0'))
        .arg(time.minute(), 2, 10, QChar(u'0'))
        .arg(time.second(), 2, 10, QChar(u'0'))
        .arg(offset < 0 ? QChar(u'-') : QChar(u'+'))
        .arg(minutes / 60, 2, 10, QChar(u'0'))
        .arg(minutes % 60, 2, 10, QChar(u'0'));
}

std::optional<QDateTime> PFCalendarDate::dateFromString(QStringView text)
{
    // The first plus is the literal one and the second group of signs belongs to the offset, which
    // makes the sign group 7.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})\\+([+-])(\\d{2})(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    auto field = [&](int i) { return match.capturedView(i).toInt(); };
    const QDate day(field(1), field(2), field(3));
    const QTime time(field(4), field(5), field(6));
    const int hours = field(8);
    const int minutes = field(9);
    // The pattern checks digits only, so 30 February or hour 25 gets past it and is refused here.
    if (!day.isValid() || !time.isValid() || hours > 14 || minutes > 59)
        return std::nullopt;
    // Hours and minutes are joined before the sign is applied, so it covers both: "-0330" gives
    // 12600, then -12600 seconds.
    int offset = (hours * 60 + minutes) * 60;
    if (match.capturedView(7) == u"-")
        offset = -offset;
    const QDateTime date(day, time, QTimeZone(offset));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

void PFCalendarDate::registerArchiveClass()
{
    kit::KeyedUnarchiver::registerClass(QStringLiteral("PFCalendarDate"),
                                        [] { return std::make_shared<PFCalendarDate>(); });
}

QString PFCalendarDate::archiveClassName() const
{
    return QStringLiteral("PFCalendarDate");
}

QStringList PFCalendarDate::archiveClassHierarchy() const
{
    return {QStringLiteral("PFCalendarDate"), QStringLiteral("NSCalendarDate"), QStringLiteral("NSDate"),
            QStringLiteral("NSObject")};
}

void PFCalendarDate::encodeWithCoder(kit::KeyedArchiver &coder) const
{
    coder.encodeObject(QVariant(stringFromDate(m_date)));
}

bool PFCalendarDate::decodeWithCoder(kit::KeyedUnarchiver &coder)
{
    const QVariant text = coder.decodeObject();
    // The type is compared exactly because toString would also turn a number into text.
    if (text.metaType() != QMetaType::fromType<QString>()) {
        coder.failWithError(QStringLiteral("PFCalendarDate: no date text"));
        return false;
    }
    const std::optional<QDateTime> date = dateFromString(text.toString());
    if (!date) {
        coder.failWithError(QStringLiteral("PFCalendarDate: unreadable date text \"%1\"").arg(text.toString()));
        return false;
    }
    // Assigned only after every check has passed, so a failed decode leaves the earlier date in
    // place.
    m_date = *date;
    return true;
}

QVariant PFCalendarDate::objectAfterDecoding(const QVariant &)
{
    return QVariant(m_date);
}
