#pragma once
// The one source of "now" for the client, so tests can pin time instead of sleeping.

#include <QDateTime>
#include <optional>

class Clock {
public:
    static QDateTime now();
    // Tests only: every later now() gives this time until reset().
    static void set(const QDateTime& fixed);
    static void advance(qint64 msecs);
    static void reset();

private:
    static std::optional<QDateTime>& fixed();
};
