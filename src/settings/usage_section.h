#pragma once
// The "usage" section: the daily turn limit and this month's use (GET /api/me/usage), loaded
// each time the page is shown. Its figures and texts are worked out by the pure functions below;
// `stat` is the value-over-label statistic the storage and analytics pages use too.

#include "settings/settings_section.h"

#include <QDateTime>

#include <boost/json.hpp>
#include <optional>

class SectionLoader;

class UsageSection : public SettingsSection {
    Q_OBJECT
public:
    explicit UsageSection(AppState& state, QWidget* parent = nullptr);

    // The share of the daily limit left: 1 without a limit; (limit − used) ÷ limit clamped to
    // 0..1; a limit of 0 leaves nothing.
    static double fractionLeft(std::optional<qint64> limit, qint64 used);
    // 100 × the fraction, halves up, and "% left".
    static QString percentLeftText(double fraction);
    // A token count: "999", "1.5k", "2.3M"; none counts as 0.
    static QString tokensText(std::optional<double> count);
    // A span: "now" when negative, else "2d 2h".
    static QString spanText(qint64 seconds);
    // The reset text for "resets_at" (any value) at `now`: "" when absent or unreadable.
    static QString resetText(const boost::json::value* resetsAt, const QDateTime& now);
    // The value (20, bold) over its label (12.5, subtle).
    static QWidget* stat(const QString& label, const QString& value);

    SectionLoader* loader() const { return m_loader; }

private:
    QWidget* build(const boost::json::object& usage);
    SectionLoader* m_loader;
};
