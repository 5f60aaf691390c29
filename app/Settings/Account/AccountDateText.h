#pragma once
// The dates and times the account and credits tabs show, in the person's language and time zone.
//
// `locale` is an ICU locale id ("en_US", "de_DE"); empty means the process's locale (from
// LC_ALL / LC_MESSAGES / LANG). Time zones are Qt's (QTimeZone::systemTimeZone() in the app;
// tests fix one). Every function is pure given its arguments; formatters are made per call.

#include <QDate>
#include <QString>
#include <QTimeZone>
#include <string>

#include "SharedModels/Date.h"

namespace kelvara {

/// "2 min. ago", "in 3 hr.", "3 days ago": the abbreviated relative time of `date` as seen at
/// `now`, in the largest whole unit (seconds, minutes, hours, days, weeks, months of 30 days,
/// years of 365 days) that fits, truncated toward zero. A moment within the last second (or
/// exactly now) reads as past ("0 sec. ago").
QString relativeTimeText(Date date, Date now, const std::string& locale = {});

/// "Last active " followed by relativeTimeText().
QString lastActiveText(Date lastSeen, Date now, const std::string& locale = {});

/// The calendar day of `date` in `zone`.
QDate calendarDay(Date date, const QTimeZone& zone);

/// A day's heading: the locale's own words for today, yesterday and tomorrow (capitalised as
/// a heading), otherwise its medium date ("Dec 24, 2026", "24.12.2026").
QString dayHeadingText(QDate day, QDate today, const std::string& locale = {});

/// The locale's short time of `date` in `zone` ("3:05 PM", "15:05").
QString shortTimeText(Date date, const QTimeZone& zone, const std::string& locale = {});

}  // namespace kelvara
