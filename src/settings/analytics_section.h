#pragma once
// The "analytics" section: turns per day over the last 7 or 30 days, turns by mind, and the
// categories and tools the agent worked with (GET /api/me/analytics?days=7 or 30). Choosing
// another period replaces the loader, which loads that period at once.

#include "settings/settings_section.h"

#include "widgets/charts/count_bars.h"

#include <boost/json.hpp>

class SectionLoader;

class AnalyticsSection : public SettingsSection {
    Q_OBJECT
public:
    explicit AnalyticsSection(AppState& state, QWidget* parent = nullptr);

    // "Deep" for "deep"; a mind outside the table as it came.
    static QString mindLabel(const QString& mind);
    // The (label, count) pairs of a reply's list: `labelKey` as text ("_" read as a space when
    // asked), "n" as a whole number, its fraction cut off.
    static CountPairs pairs(const boost::json::object& reply, const char* listKey, const char* labelKey,
                            bool underscoresAsSpaces = false);

    int period() const { return m_period; }
    SectionLoader* loader() const { return m_loader; }

private:
    void load();
    QWidget* build(const std::optional<boost::json::object>& reply);

    int m_period = 7;
    SectionLoader* m_loader = nullptr;
};
