#pragma once
// The one way to a named place of the client.
//
// Targets: "chat" and "dashboards" (back to the conversation; "dashboard" without an id too),
// "dashboard" (id: the category), "settings" (id: the section, default "general"; opened over
// whatever is shown), "work" (id: a tab name or number), "activity", "computer" (id "files"
// opens its file tab), "network" (id "people", "campaigns", "review", "trips"), "integrations"
// (id: the catalogue tab, default "all"). Any other target opens the work page on its first tab.
//
// The screen shown is recorded on the state while its page is open and "chat" again when it
// closes, unless a later navigation recorded its own screen in between.

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class QWidget;

// Finishes when the page it opened has closed (at once for "chat" and "dashboards"). Callers
// normally detach() it.
QCoro::Task<> goTo(QWidget* context, AppState& state, QString to, std::optional<QString> id = std::nullopt);

// Opens the settings on a section over whatever is shown; finishes when they close.
QCoro::Task<> showSettings(QWidget* context, AppState& state, QString section = QStringLiteral("general"));

// Pushes a page made by the caller over whatever is shown (nothing closes) and records `screen`
// while it is open; finishes when it closes. For pages opened with more than a target's id (the
// integrations catalogue with a search text, the ideas page).
QCoro::Task<> openPage(QWidget* context, AppState& state, class Page* page, QString screen,
                       std::optional<QString> dashboard = std::nullopt);

// The network page's tab for a target id: "people" 1, "campaigns" 2, "review" 3, "trips" 4
// (compared exactly), else 0.
int networkTabIndex(const std::optional<QString>& id);
