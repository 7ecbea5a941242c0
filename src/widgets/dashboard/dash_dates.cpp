/*
 * Turns points in time, day counts and mail addresses into the short texts a dashboard shows.
 * Dates are written through one fixed US English locale, so month and day names do not follow the
 * system's language. A server text is parsed first and handed back as it came when it is not a
 * date. Apart from that locale, nothing is kept between calls.
 */
#include "widgets/dashboard/dash_dates.h"

#include "api/clock.h"
#include "widgets/common/text_helpers.h"
#include "widgets/dashboard/dash_format.h"

#include <QLocale>

namespace Dash {

namespace {

const QLocale& usEnglish()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// The first n units of a text, one fewer when the n-th would leave half of a surrogate pair.
QString headOf(const QString& text, qsizetype n)
{
    // With "ab" followed by an emoji and n = 3, the third unit is the emoji's first half, so n
    // drops to 2 and the cut gives "ab".
    if (text.size() > n && n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

}  // namespace

QString agoText(const QDateTime& time)
{
    const qint64 seconds = time.msecsTo(Clock::now()) / 1000;  // truncated toward zero
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QStringLiteral("%1 min ago").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1 h ago").arg(seconds / 3600);
    if (seconds < 7 * 86400)
        return QStringLiteral("%1 d ago").arg(seconds / 86400);
    return usEnglish().toString(time, QStringLiteral("MMM d h:mm AP"));
}

QString shortDate(const QString& text)
{
    const QDateTime parsed = parseServerTime(text);
    return parsed.isValid() ? usEnglish().toString(parsed, QStringLiteral("d MMM")) : text;
}

QString dayDate(const boost::json::value* value)
{
    const QString shown = Dash::text(value);
    const QDateTime parsed = parseServerTime(shown);
    return parsed.isValid() ? usEnglish().toString(parsed, QStringLiteral("ddd d MMM")) : shown;
}

DueLabel dueLabel(qint64 days)
{
    if (days < 0)
        return {plural(-days, QStringLiteral("day")) + QStringLiteral(" overdue"), &LumaqTokens::danger};
    if (days == 0)
        return {QStringLiteral("Due today"), &LumaqTokens::warning};
    const QString label = QStringLiteral("Due in ") + plural(days, QStringLiteral("day"));
    return {label, days <= 3 ? &LumaqTokens::warning : &LumaqTokens::mutedText};
}

QString maskEmail(const QString& text)
{
    const QChar ellipsis(0x2026);
    const qsizetype at = text.indexOf(u'@');
    if (at < 0)
        return text.size() > 3 ? headOf(text, 3) + ellipsis : text;
    const QString local = text.left(at);
    // The ellipsis follows a short local part as well, so "ab" before the @ gives "ab…" and does
    // not tell that the name was complete.
    return (local.size() > 3 ? headOf(local, 3) : local) + ellipsis + text.mid(at);
}

}  // namespace Dash
