// SPDX-License-Identifier: MIT
#include "platform/services/date_time_text.h"

namespace platform {

namespace {

// What the locale's long time format says about the parts we show.
struct TimeShape {
    bool leadingZeroHour = false;
    bool twelveHour = false;
    bool designatorFirst = false;
    QString hourMinuteSeparator = QStringLiteral(":");
    QString minuteSecondSeparator = QStringLiteral(":");
};

// The literal text between the end of the run of `from` letters and the next run of `to`.
QString TextBetween(const QString &format, qsizetype fromEnd, QChar to) {
    // The search starts at the end of the first run, so only what lies between the two parts is
    // taken; quotes around literal text are dropped. In "HH'h'mm" with fromEnd 2 the result is
    // "h". Without a following `to` letter the result is empty and the caller keeps its default.
    const qsizetype next = format.indexOf(to, fromEnd);
    return next < 0 ? QString() : format.mid(fromEnd, next - fromEnd).remove(QLatin1Char('\''));
}

// Returns the index just past the run of equal letters that begins at start, which must be a valid
// index: for "HH:mm" and 0 that is 2.
qsizetype RunEnd(const QString &format, qsizetype start) {
    qsizetype end = start;
    while (end < format.size() && format[end] == format[start])
        ++end;
    return end;
}

// Reads the shape out of the format string. For "h:mm:ss AP" the hour is at 0 and the designator
// at 8, giving twelve hours, no leading zero, the designator behind and ":" twice.
TimeShape LongTimeShape(const QLocale &locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    TimeShape shape;
    qsizetype hour = format.indexOf(QLatin1Char('h'));
    const qsizetype hour24 = format.indexOf(QLatin1Char('H'));
    const qsizetype designator = format.indexOf(QLatin1String("ap"), 0, Qt::CaseInsensitive);
    shape.twelveHour = designator >= 0 && hour >= 0;
    // In Qt's formats a lower-case h without a designator also counts 24 hours, so it serves when
    // there is no H.
    if (!shape.twelveHour)
        hour = hour24 >= 0 ? hour24 : hour;
    // With no hour to start from, the defaults stand: 24 hours, no leading zero, colons.
    if (hour < 0)
        return shape;
    shape.designatorFirst = shape.twelveHour && designator < hour;
    const qsizetype hourEnd = RunEnd(format, hour);
    shape.leadingZeroHour = hourEnd - hour >= 2;
    const qsizetype minute = format.indexOf(QLatin1Char('m'), hourEnd);
    if (minute >= 0) {
        const QString first = TextBetween(format, hourEnd, QLatin1Char('m'));
        const QString second = TextBetween(format, RunEnd(format, minute), QLatin1Char('s'));
        if (!first.isEmpty())
            shape.hourMinuteSeparator = first;
        if (!second.isEmpty())
            shape.minuteSecondSeparator = second;
    }
    return shape;
}

QString TimeText(const QTime &time, const QLocale &locale) {
    const TimeShape shape = LongTimeShape(locale);
    int hour = time.hour();
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    if (shape.twelveHour)
        hour = hour % 12 == 0 ? 12 : hour % 12;
    const auto twoDigits = [](int value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    const QString clock = (shape.leadingZeroHour ? twoDigits(hour) : QString::number(hour)) +
                          shape.hourMinuteSeparator + twoDigits(time.minute()) +
                          shape.minuteSecondSeparator + twoDigits(time.second());
    if (!shape.twelveHour)
        return clock;
    // The choice needs the 24-hour value, as `hour` has been folded to 1-12 by now.
    const QString designator = time.hour() < 12 ? locale.amText() : locale.pmText();
    return shape.designatorFirst ? designator + QLatin1Char(' ') + clock
                                 : clock + QLatin1Char(' ') + designator;
}

} // namespace

QString DateTimeText(const QDateTime &moment, const QLocale &locale) {
    const QString date = locale.toString(moment.date(), QLocale::ShortFormat);
    const QTime time = moment.time();
    // Milliseconds are not looked at, so 00:00:00.500 also gives the date alone.
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return date;
    return date + QLatin1Char(' ') + TimeText(time, locale);
}

std::string LocaleClock::NowText() const {
    return DateTimeText(QDateTime::currentDateTime(), locale_).toStdString();
}

} // namespace platform
