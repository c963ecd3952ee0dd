// SPDX-License-Identifier: MIT
// The date and time of an alert line in each locale: its short date, and its long time whole
// (units, separators, the AM/PM designator as the locale writes it, and the locale's own digits),
// without the time zone.
// Each row names the long time format Qt holds for the locale, so that a change of Qt's locale
// data shows here as such, and gives the text that format makes by hand.

#include "platform/services/date_time_text.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include <string>

namespace {

struct LocaleCase {
    const char *locale;
    const char *longTimeFormat; // Qt's, time zone included
    QTime time;
    const char *text; // on 6 January 2025
};

const LocaleCase kCases[] = {
    {"C", "HH:mm:ss t", {13, 5, 7}, "6 Jan 2025 13:05:07"},
    {"en_US", "h:mm:ss AP t", {13, 5, 7}, "1/6/25 1:05:07 PM"},
    {"en_US", "h:mm:ss AP t", {0, 30, 0}, "1/6/25 12:30:00 AM"},
    {"de_DE", "HH:mm:ss t", {9, 5, 7}, "06.01.25 09:05:07"},
    {"zh_CN", "t HH:mm:ss", {13, 5, 7}, "2025/1/6 13:05:07"},
    {"ja_JP", "H時mm分ss秒 t", {13, 5, 7}, "2025/01/06 13時05分07秒"},
    {"ja_JP", "H時mm分ss秒 t", {9, 0, 1}, "2025/01/06 9時00分01秒"},
    {"ko_KR", "AP h시 m분 s초 t", {13, 5, 7}, "25. 1. 6. 오후 1시 5분 7초"},
    {"ko_KR", "AP h시 m분 s초 t", {0, 30, 0}, "25. 1. 6. 오전 12시 30분 0초"},
    {"bg_BG", "H:mm:ss 'ч'. t", {13, 5, 7}, "6.01.25 г. 13:05:07 ч."},
    {"fa_IR", "H:mm:ss (t)", {13, 5, 7}, "۲۰۲۵/۱/۶ ۱۳:۰۵:۰۷"},
    {"sq_AL", "h:mm:ss AP, t", {13, 5, 7}, "6.1.25 1:05:07 e pasdites"},
    {"en_AU", "h:mm:ss AP t", {13, 5, 7}, "6/1/25 1:05:07 pm"},
    {"fi_FI", "H.mm.ss t", {13, 5, 7}, "6.1.2025 13.05.07"},
    // The day period "B", which Qt would print as a letter, is the designator.
    {"zh_TW", "Bh:mm:ss [t]", {13, 5, 7}, "2025/1/6 下午1:05:07"},
};

TEST(AlertTimeText, EachLocaleShowsItsLongTimeWholeWithoutTheTimeZone) {
    for (const LocaleCase &c : kCases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.time.toString().toStdString());
        const QLocale locale{QString::fromLatin1(c.locale)};
        ASSERT_EQ(locale.timeFormat(QLocale::LongFormat).toStdString(), c.longTimeFormat);
        const QDateTime moment(QDate(2025, 1, 6), c.time);
        EXPECT_EQ(platform::DateTimeText(moment, locale).toStdString(), c.text);
    }
}

// The milliseconds play no part: the first second after midnight is the date alone, and the
// next one shows the whole time.
TEST(AlertTimeText, TheFirstSecondAfterMidnightIsTheDateAlone) {
    const QLocale locale{QStringLiteral("ja_JP")};
    const QDate date(2025, 1, 6);
    EXPECT_EQ(platform::DateTimeText(QDateTime(date, QTime(0, 0, 0, 999)), locale).toStdString(),
              "2025/01/06");
    EXPECT_EQ(platform::DateTimeText(QDateTime(date, QTime(0, 0, 1)), locale).toStdString(),
              "2025/01/06 0時00分01秒");
}

} // namespace
