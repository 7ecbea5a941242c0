/*
 * Turns raw values into short texts for display: failures, server times, ages and byte counts. The
 * errText() overloads feed one another down to the string version, which does the trimming, and
 * agoText() relies on parseServerTime(). An absent error or unreadable time gives an empty text,
 * not a failure.
 */
#include "widgets/common/text_helpers.h"

#include "api/clock.h"

#include <QRegularExpression>
#include <cmath>

QString errText(const QString& errorText)
{
    static const QRegularExpression prefix(QStringLiteral("^(ApiException: )?HTTP \\d+: "));
    QString text = errorText;
    const auto match = prefix.match(text);
    // "ApiException: HTTP 404: Not found" becomes "Not found". The pattern is anchored, so a
    // status further inside the text stays.
    if (match.hasMatch())
        text.remove(0, match.capturedLength());
    const qsizetype stray = text.indexOf(QLatin1String("ApiException: "));
    // sizeof counts the closing null character, hence the minus 1. Just the first remaining
    // occurrence is removed.
    if (stray >= 0)
        text.remove(stray, qsizetype(sizeof("ApiException: ") - 1));
    return text;
}

QString errText(const std::exception& error)
{
    return errText(QString::fromUtf8(error.what()));
}

QString errText(std::exception_ptr error)
{
    if (!error)
        return QString();
    try {
        // An exception_ptr can be read only by throwing it again; the handlers below keep it from
        // leaving this function.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString failureText(std::exception_ptr error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QDateTime parseServerTime(const QString& raw)
{
    QString text = raw.trimmed();
    if (text.isEmpty())
        return {};
    // "2026-03-07 10:00:00" as well as "2026-03-07T10:00:00".
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    // Qt reads at most milliseconds: cut longer fractions (microseconds from the server).
    static const QRegularExpression fraction(QStringLiteral("(T\\d{2}:\\d{2}:\\d{2})\\.(\\d+)"));
    const auto m = fraction.match(text);
    // Digits are cut, not rounded: ".123456" becomes ".123", and a zone offset after it stays. The
    // pattern expects the "T", so the space must have been replaced before.
    if (m.hasMatch() && m.capturedLength(2) > 3)
        text.replace(m.capturedStart(2), m.capturedLength(2), m.captured(2).left(3));
    // A text without a zone offset is taken as local time.
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A bare date that did not parse above becomes the start of that day in local time.
    if (!parsed.isValid() && text.size() == 10) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid())
            parsed = date.startOfDay();
    }
    return parsed;
}

QString agoText(const std::optional<QString>& value, const QDateTime& now)
{
    const QDateTime when = parseServerTime(value.value_or(QString()));
    if (!when.isValid())
        return QString();
    const QDateTime local = when.toLocalTime();
    const qint64 seconds = local.secsTo(now);
    // Whole units, truncated toward zero; a time ahead of now counts as "just now".
    const qint64 minutes = seconds / 60;
    // 119 seconds is still "just now"; 120 gives "2 min ago".
    if (minutes < 2)
        return QStringLiteral("just now");
    const qint64 hours = seconds / 3600;
    if (hours < 1)
        return QStringLiteral("%1 min ago").arg(minutes);
    const qint64 days = seconds / 86400;
    if (days < 1)
        return QStringLiteral("%1 h ago").arg(hours);
    if (days < 30)
        return QStringLiteral("%1 d ago").arg(days);
    // From 30 days on the local calendar date is shown, without leading zeros: "7/3/2026" is 7
    // March.
    const QDate d = local.date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

QString agoText(const std::optional<QString>& value)
{
    return agoText(value, Clock::now());
}

QString bytesText(qint64 n)
{
    // std::round rounds halves away from zero, as the sizes are meant to read.
    auto fixed = [](double value, int decimals) {
        const double scale = std::pow(10.0, decimals);
        // Rounding comes before formatting: 2560 bytes is 2.5 and reads "3 KB".
        return QString::number(std::round(value * scale) / scale, 'f', decimals);
    };
    constexpr qint64 gb = qint64(1) << 30;
    constexpr qint64 mb = qint64(1) << 20;
    constexpr qint64 kb = 1024;
    // The largest unit is tested first; smaller counts fall through to plain bytes.
    if (n >= gb)
        return fixed(double(n) / double(gb), 2) + QStringLiteral(" GB");
    if (n >= mb)
        return fixed(double(n) / double(mb), 1) + QStringLiteral(" MB");
    if (n >= kb)
        return fixed(double(n) / double(kb), 0) + QStringLiteral(" KB");
    return QString::number(n) + QStringLiteral(" B");
}

// Works on its own copy: "R&D" becomes "R&&D". Apply it once, since a second pass would double the
// marks again.
QString literalAmpersands(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
