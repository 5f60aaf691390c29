/*
 * Turns moments and calendar days into localized text through ICU, while Qt does the calendar
 * arithmetic and translates the sentence around a relative time. The file-local helpers convert
 * locale ids, strings and zones between the two libraries. When ICU cannot supply a formatter, the
 * public functions fall back to plainer text instead of reporting an error.
 */
#include "app/Settings/Account/AccountDateText.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <QCoreApplication>
#include <QDateTime>
#include <cmath>
#include <memory>

namespace kelvara {

namespace {

// Canonicalising lets differently written ids such as "de-DE" and "de_DE" name the same locale.
icu::Locale localeFor(const std::string& id) {
  return id.empty() ? icu::Locale::getDefault() : icu::Locale::createCanonical(id.c_str());
}

// Both string types hold UTF-16, so the buffer is copied unit for unit, with no conversion.
QString toQString(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// An invalid zone becomes UTC, the same choice calendarDay() makes.
icu::UnicodeString zoneId(const QTimeZone& zone) {
  const QByteArray id = zone.isValid() ? zone.id() : QByteArray("UTC");
  return icu::UnicodeString::fromUTF8(icu::StringPiece(id.constData(), static_cast<int32_t>(id.size())));
}

// A whole-day word (today, yesterday, tomorrow) from ICU; empty when it has none.
QString dayWord(const icu::Locale& locale, UDateDirection direction) {
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(locale, nullptr, UDAT_STYLE_LONG,
                                           UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, status);
  // The empty result tells dayHeadingText() to print the date instead.
  if (U_FAILURE(status)) return {};
  icu::UnicodeString out;
  formatter.format(direction, UDAT_ABSOLUTE_DAY, out, status);
  if (U_FAILURE(status)) return {};
  return toQString(out);
}

}  // namespace

QString relativeTimeText(Date date, Date now, const std::string& locale) {
  // Negative for the past, positive for the future; the sign is kept through to formatNumeric().
  const double seconds = std::chrono::duration<double>(date.timePoint - now.timePoint).count();
  const double magnitude = std::fabs(seconds);
  struct Step {
    double limit;
    double size;
    URelativeDateTimeUnit unit;
  };
  // Rows must stay in ascending order. Each limit equals the next row's size, so a count of zero
  // can arise only in seconds. Ten days is 864000 s: past the 604800 limit for days, under the
  // 2592000 for weeks, so 864000 / 604800 truncates to 1 week.
  static constexpr Step steps[] = {
      {60, 1, UDAT_REL_UNIT_SECOND},
      {3600, 60, UDAT_REL_UNIT_MINUTE},
      {86400, 3600, UDAT_REL_UNIT_HOUR},
      {7 * 86400, 86400, UDAT_REL_UNIT_DAY},
      {30 * 86400, 7 * 86400, UDAT_REL_UNIT_WEEK},
      {365 * 86400, 30 * 86400, UDAT_REL_UNIT_MONTH},
      {INFINITY, 365 * 86400, UDAT_REL_UNIT_YEAR},
  };
  const Step* step = &steps[0];
  for (const Step& s : steps) {
    step = &s;
    // The limit is exclusive: exactly 60 s is already 1 minute. The INFINITY row catches whatever
    // is left.
    if (magnitude < s.limit) break;
  }
  const double amount = std::trunc(seconds / step->size);

  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(localeFor(locale), nullptr, UDAT_STYLE_SHORT,
                                           UDISPCTX_CAPITALIZATION_NONE, status);
  icu::UnicodeString out;
  // A moment that is now or just past reads "0 sec. ago", not "in 0 sec.".
  const double offset = amount == 0 ? (seconds > 0 ? 0.0 : -0.0) : amount;
  if (U_SUCCESS(status)) formatter.formatNumeric(offset, step->unit, out, status);
  // Covers failure of either the constructor or the formatting; the bare signed count has no unit.
  if (U_FAILURE(status)) return QString::number(static_cast<long long>(amount));
  return toQString(out);
}

// The locale argument affects only the time; the words around it follow the installed Qt
// translators.
QString lastActiveText(Date lastSeen, Date now, const std::string& locale) {
  return QCoreApplication::translate("AccountSettings", "Last active %1").arg(relativeTimeText(lastSeen, now, locale));
}

// The zone decides the day: 02:00 UTC on January 1 is still December 31 at UTC-5.
QDate calendarDay(Date date, const QTimeZone& zone) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.timePoint.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms, zone.isValid() ? zone : QTimeZone::utc()).date();
}

QString dayHeadingText(QDate day, QDate today, const std::string& locale) {
  const icu::Locale loc = localeFor(locale);
  // Positive when day lies after today, so -1 is yesterday, also across month and year ends.
  const qint64 offset = today.daysTo(day);
  if (offset == 0 || offset == -1 || offset == 1) {
    const QString word =
        dayWord(loc, offset == 0 ? UDAT_DIRECTION_THIS : (offset < 0 ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT));
    if (!word.isEmpty()) return word;
  }
  // The medium date of that calendar day, formatted at noon UTC so no zone can move it.
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, loc));
  if (!format) return day.toString(Qt::ISODate);
  // The formatter takes ownership of the zone. It must be UTC like the noon below: at UTC+13 that
  // noon would print as 01:00 on the next day.
  format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
  const double ms = static_cast<double>(QDateTime(day, QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch());
  icu::UnicodeString out;
  format->format(ms, out);
  return toQString(out);
}

QString shortTimeText(Date date, const QTimeZone& zone, const std::string& locale) {
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, localeFor(locale)));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.timePoint.time_since_epoch()).count();
  if (!format) return QDateTime::fromMSecsSinceEpoch(ms, zone).time().toString(QStringLiteral("HH:mm"));
  format->adoptTimeZone(icu::TimeZone::createTimeZone(zoneId(zone)));
  icu::UnicodeString out;
  format->format(static_cast<double>(ms), out);
  return toQString(out);
}

}  // namespace kelvara
