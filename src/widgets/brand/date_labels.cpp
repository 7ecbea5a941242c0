/*
 * Turns a chat's update time into its list heading: the one-argument form supplies the clock, the
 * other compares local dates and gets the day number from ordinalDay().
 */
#include "widgets/brand/date_labels.h"

#include "api/clock.h"

#include <array>

QString ordinalDay(int day)
{
    const int lastTwo = std::abs(day) % 100;
    const char* suffix = "th";
    // 11 to 13 keep "th" whatever their last digit: 12 gives "12th", while 22 goes on to the
    // switch and gives "22nd".
    if (lastTwo < 11 || lastTwo > 13) {
        switch (std::abs(day) % 10) {
        case 1: suffix = "st"; break;
        case 2: suffix = "nd"; break;
        case 3: suffix = "rd"; break;
        default: break;
        }
    }
    return QString::number(day) + QLatin1String(suffix);
}

QString threadSectionLabel(const QDateTime& updatedAt, const QDateTime& now)
{
    // Fixed English month names, not the locale's: June, July and Sept are spelled out longer.
    static const std::array<const char*, 12> months{"Jan",  "Feb", "Mar",  "Apr", "May", "June",
                                                    "July", "Aug", "Sept", "Oct", "Nov", "Dec"};
    const QDate day = updatedAt.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    // An invalid time also ends here; its month() would be 0 and index the table out of range.
    if (!day.isValid() || day >= today)
        return QStringLiteral("Today");
    QString label = ordinalDay(day.day()) + QLatin1Char(' ') + QLatin1String(months[size_t(day.month() - 1)]);
    if (day.year() != today.year())
        label += QLatin1Char(' ') + QString::number(day.year());
    return label;
}

QString threadSectionLabel(const QDateTime& updatedAt)
{
    return threadSectionLabel(updatedAt, Clock::now());
}
