#pragma once
// The full pages the frame opens, one factory each. Until a page exists it stands as a
// PlaceholderPage that shows and records the arguments it was opened with; building the page
// means replacing the body of its factory with one line that makes the real page.

#include "widgets/common/page_stack.h"
#include "widgets/common/page_scaffold.h"

#include <QVariantMap>

class AppState;

namespace Pages {
// Tabs 0 Tasks, 1 Goals, 2 Watches, 3 Reminders, 4 Notifications.
Page* work(AppState& state, int initialTab);
// Tabs 0 "What it did", 1 "Permissions", 2 "Planned".
Page* activity(AppState& state, int initialTab);
// Tabs 0 Terminal, 1 Files, 2 Tools.
Page* computer(AppState& state, int initialTab);
// Tabs 0 Today, 1 People, 2 Campaigns, 3 Review, 4 Trips.
Page* network(AppState& state, int initialTab);
// The catalogue with a search text, a tab ("all" or "connected") and a category ("" for none).
Page* integrations(AppState& state, const QString& query, const QString& tab, const QString& category);
Page* dashboard(AppState& state, const QString& category);
Page* ideas(AppState& state);
Page* learning(AppState& state);
// The settings window, opened on one section: beside its list (the dialog) or, compact, as a
// full page that opens on the list.
Page* settings(AppState& state, const QString& section, bool compact = false);
}  // namespace Pages

// A page that is not built yet: the page scaffold with its name and the arguments it was opened with.
class PlaceholderPage : public PageScaffold {
    Q_OBJECT
public:
    PlaceholderPage(const QString& kind, const QString& title, QVariantMap arguments, QWidget* parent = nullptr);
    const QString& kind() const { return m_kind; }
    const QVariantMap& arguments() const { return m_arguments; }

private:
    QString m_kind;
    QVariantMap m_arguments;
};
