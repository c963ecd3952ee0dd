// SPDX-License-Identifier: MIT
#include "platform/services/date_time_text.h"

namespace platform {

namespace {

bool IsBlankOrComma(QChar c) {
    return c.isSpace() || c == QLatin1Char(',');
}

// The format without its time zone field, and without the brackets, blanks and comma that set
// the field off: "h:mm:ss AP t" -> "h:mm:ss AP", "H:mm:ss (t)" -> "H:mm:ss", "t HH:mm:ss" ->
// "HH:mm:ss". Quoted text stays as it is.
QString WithoutTimeZone(const QString &format) {
    bool quoted = false;
    for (qsizetype at = 0; at < format.size(); ++at) {
        if (format[at] == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || format[at] != QLatin1Char('t'))
            continue;
        qsizetype start = at;
        qsizetype end = at;
        while (end < format.size() && format[end] == QLatin1Char('t'))
            ++end;
        const bool bracketed =
            start > 0 && end < format.size() &&
            ((format[start - 1] == QLatin1Char('(') && format[end] == QLatin1Char(')')) ||
             (format[start - 1] == QLatin1Char('[') && format[end] == QLatin1Char(']')));
        if (bracketed) {
            --start;
            ++end;
        }
        QString before = format.left(start);
        QString after = format.mid(end);
        if (after.trimmed().isEmpty()) {
            while (!before.isEmpty() && IsBlankOrComma(before.back()))
                before.chop(1);
            after.clear();
        } else {
            while (!after.isEmpty() && IsBlankOrComma(after.front()))
                after.remove(0, 1);
        }
        return WithoutTimeZone(before + after);
    }
    return format;
}

// The format with its AM/PM designator as the locale writes it: Qt's "AP", which its locale data
// uses, would write "e pasdites" or "pm" in capitals. The day period "B" (zh_TW's "Bh:mm:ss"),
// which Qt does not know and would print as a letter B, becomes the designator too.
QString DesignatorAsItIs(const QString &format) {
    QString result;
    bool quoted = false;
    for (qsizetype at = 0; at < format.size(); ++at) {
        const QChar c = format[at];
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        const bool designator = c.toLower() == QLatin1Char('a') || c == QLatin1Char('B');
        if (quoted || !designator) {
            result += c;
            continue;
        }
        result += QLatin1String("Ap");
        // Past the rest of the field: the P of "AP", or the further Bs of "BBBB".
        if (c == QLatin1Char('B')) {
            while (at + 1 < format.size() && format[at + 1] == QLatin1Char('B'))
                ++at;
        } else if (at + 1 < format.size() && format[at + 1].toLower() == QLatin1Char('p')) {
            ++at;
        }
    }
    return result;
}

} // namespace

QString LongTimeFormat(const QLocale &locale) {
    return DesignatorAsItIs(WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

QString DateTimeText(const QDateTime &moment, const QLocale &locale) {
    const QTime time = moment.time();
    return QString::fromStdString(window_logic::DateTimeText(
        locale.toString(moment.date(), QLocale::ShortFormat).toStdString(),
        locale.toString(time, LongTimeFormat(locale)).toStdString(),
        {time.hour(), time.minute(), time.second()}));
}

std::string LocaleClock::NowText() const {
    return DateTimeText(QDateTime::currentDateTime(), locale_).toStdString();
}

} // namespace platform
