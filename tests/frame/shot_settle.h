#pragma once
// Waiting for a window to show its data before it is written to a picture: no list and no
// section still saying it loads.

#include "await_task.h"
#include "screenshots.h"
#include "state/app_state.h"
#include "widgets/common/list_state_view.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/theme/theme.h"

#include <QCoreApplication>
#include <QTest>

namespace ShotSettle {

inline bool stillLoading(QWidget* root)
{
    for (ListStateView* list : root->findChildren<ListStateView*>())
        if (list->isVisibleTo(root) && list->state() == ListStateView::State::Loading)
            return true;
    for (EmptyBox* box : root->findChildren<EmptyBox*>())
        if (box->isVisibleTo(root) && box->text() == QStringLiteral("Loading\u2026"))
            return true;
    return false;
}

// Waits until nothing under `root` loads (or five seconds passed: the picture then shows what a
// user would see still loading), then lets layouts and animations of zero length finish.
inline void settle(QWidget* root)
{
    // Past the wait the picture shows what is still loading: that is worth seeing too.
    (void)QTest::qWaitFor([root] { return !stillLoading(root); }, 5'000);
    QTest::qWait(60);
    QCoreApplication::processEvents();
}

// Gives the signed-in client the look of the screenshot row being run (light, dark or high
// contrast) as a user does, through the general settings, and waits until it is painted with
// it. False when the setting is refused or the look never arrives.
inline bool useRowLook(AppState& state, bool dark)
{
    if (!awaitTask(state.savePrefs(boost::json::object{
            {"general", boost::json::object{{"appearance", dark ? "dark" : "light"},
                                            {"contrast", Screenshots::highContrastRow() ? "high" : "standard"}}}})))
        return false;
    auto* theme = ThemeManager::instance();
    return QTest::qWaitFor([theme] { return theme->tokens() == theme->current().tokens; });
}

// Gives `window` that size. A window narrowed past the frame's wide layout only takes the last
// pixels once the narrow layout (with its smaller minimum) is in: it is resized again until it
// fits. False when it never does.
inline bool resizeTo(QWidget& window, QSize size)
{
    for (int i = 0; i < 3 && window.size() != size; ++i) {
        window.resize(size);
        QCoreApplication::processEvents();
    }
    return window.size() == size;
}

}  // namespace ShotSettle
