/*
 * Ties each page the frame can open to the screen class behind it, so callers handle a plain Page
 * without including the screens' headers. The factories pass no parent: whoever asks for a page
 * must hand it to a stack or dialog, or delete it. PlaceholderPage stands apart and lists its
 * arguments as text.
 */
#include "screens/frame/pages.h"

#include "screens/activity/activity_screen.h"
#include "screens/computer/computer_screen.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/ideas/ideas_screen.h"
#include "screens/integrations/integrations_screen.h"
#include "screens/learning/learning_screen.h"
#include "screens/network/network_screen.h"
#include "screens/work/work_screen.h"
#include "settings/settings_window.h"
#include "widgets/common/labels.h"

// ---- work page
Page* Pages::work(AppState& state, int initialTab)
{
    return new WorkScreen(state, initialTab);
}

// ---- activity page
Page* Pages::activity(AppState& state, int initialTab)
{
    return new ActivityScreen(state, initialTab);
}

// ---- workspace computer page
Page* Pages::computer(AppState& state, int initialTab)
{
    return new ComputerScreen(state, initialTab);
}

// ---- network page
Page* Pages::network(AppState& state, int initialTab)
{
    // goTo gets the index from networkTabIndex, so the target id "trips" arrives here as 4.
    return new NetworkScreen(state, initialTab);
}

// ---- integrations catalogue
Page* Pages::integrations(AppState& state, const QString& query, const QString& tab, const QString& category)
{
    return new IntegrationsScreen(state, query, tab, category);
}

// ---- dashboard of one category
Page* Pages::dashboard(AppState& state, const QString& category)
{
    return new DashboardScreen(state, category);
}

// ---- ideas page
Page* Pages::ideas(AppState& state)
{
    return new IdeasScreen(state);
}

// ---- learning page
Page* Pages::learning(AppState& state)
{
    return new LearningScreen(state);
}

// ---- settings window
Page* Pages::settings(AppState& state, const QString& section, bool compact)
{
    // showSettings sets compact for a window under 720 wide: 719 gives the full page, 720 the
    // dialog.
    return new SettingsWindow(state, section, compact);
}

// Reads m_arguments in the body, since the parameter has been moved from by then.
PlaceholderPage::PlaceholderPage(const QString& kind, const QString& title, QVariantMap arguments, QWidget* parent)
    : PageScaffold(title, parent), m_kind(kind), m_arguments(std::move(arguments))
{
    setObjectName(kind + QStringLiteral("Page"));
    QStringList lines;
    // The map runs in key order, not the order of insertion: "category" is listed above "tab".
    for (auto it = m_arguments.cbegin(); it != m_arguments.cend(); ++it)
        lines << it.key() + QStringLiteral(": ") + it.value().toString();
    auto* args = new ToneLabel(lines.isEmpty() ? QStringLiteral("Coming soon") : lines.join(QLatin1Char('\n')),
                               &LumaqTokens::mutedText, 14);
    args->setAlignment(Qt::AlignCenter);
    setBody(args);
}
