/*
 * Holds an optional pinned time that now() prefers to the system clock; advance() pins an unpinned
 * clock as well.
 */
#include "api/clock.h"

std::optional<QDateTime>& Clock::fixed()
{
    static std::optional<QDateTime> value;
    return value;
}

QDateTime Clock::now()
{
    const auto& f = fixed();
    return f ? *f : QDateTime::currentDateTime();
}

void Clock::set(const QDateTime& when)
{
    fixed() = when;
}

void Clock::advance(qint64 msecs)
{
    fixed() = now().addMSecs(msecs);
}

void Clock::reset()
{
    fixed().reset();
}
