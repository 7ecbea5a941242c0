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

#include <QSize>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class QWidget;

// Finishes when the page it opened has closed (at once for "chat" and "dashboards"). Callers
// normally detach() it.
QCoro::Task<> goTo(QWidget* context, AppState& state, QString to, std::optional<QString> id = std::nullopt);

// Opens the settings on a section over whatever is shown (a dialog on a window at least 720
// wide, the whole window below that); finishes when they close.
QCoro::Task<> showSettings(QWidget* context, AppState& state, QString section = QStringLiteral("general"));

// Pushes a page made by the caller over whatever is shown (nothing closes). Only goTo records
// the screen shown: pages that buttons push themselves (ideas, computer, a dashboard from the
// menu or the panel, the panel's work list and catalogue) leave the record as it is.
void pushPage(QWidget* context, class Page* page);

// The network page's tab for a target id: "people" 1, "campaigns" 2, "review" 3, "trips" 4
// (compared exactly), else 0.
int networkTabIndex(const std::optional<QString>& id);

// The settings box for a window size: the window less 24 on each side, between 600 × 480 and
// 1100 × 780; the whole window when it is narrower than 720.
QSize settingsBox(QSize window);
