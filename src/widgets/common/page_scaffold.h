#pragma once
// The frame of a page pushed over the chat: a title bar (back, title, trailing actions, a busy
// spinner), an optional strip of tabs under it (it scrolls sideways when it does not fit) and the
// body. A tab's view is built when the tab is first shown; a kept tab keeps its view (and its
// scroll position) from then on, a rebuilt tab is built anew each time it is shown, unless it was
// left holding typed text (typed_text.h): then it shows again as it was left.
//
// Usage:
//   class WorkScreen : public PageScaffold {
//   public:
//       WorkScreen(AppState& state, int initialTab) : PageScaffold(QStringLiteral("Tasks & goals"))
//       {
//           addAction(Icon::Refresh, QStringLiteral("Refresh"), [this] { reload(); });
//           setTabs({{QStringLiteral("Tasks (0)"), [this] { return tasksView(); }},
//                    {QStringLiteral("Terminal"), [this] { return terminal(); }, PageScaffold::Rebuilt}},
//                   initialTab);
//       }
//   };
//   setBusy(true);            // the spinner in place of the actions while loading
//   setTabLabel(0, QStringLiteral("Tasks (3)"));
//   setBody(view);            // a page without tabs
//   setTitle(QStringLiteral("Shopping"), icon);  // shows "🛒  Shopping", read "Shopping"
//   setTabsHeader(summary);   // a strip between the tab row and the tab views
//   setCover(onboarding);     // shown in place of the tab views (the tab row stays); null: the tabs again
//   dropTabViews();           // every tab is built anew when it is next shown

#include "widgets/common/page_stack.h"
#include "widgets/common/icons.h"

#include <functional>
#include <vector>

class IconButton;
class QHBoxLayout;
class QStackedWidget;
class QTabBar;
class Spinner;
class ToneLabel;

class PageScaffold : public Page {
    Q_OBJECT
public:
    enum Keep { Kept, Rebuilt };
    struct Tab {
        QString label;
        std::function<QWidget*()> build;
        Keep keep = Kept;
    };

    explicit PageScaffold(const QString& title, QWidget* parent = nullptr);

    // The title shown and read; a `mark` (an emoji) is shown before it and is no part of what a
    // screen reader reads.
    void setTitle(const QString& title, const QString& mark = QString());
    QString title() const;
    // A page without tabs.
    void setBody(QWidget* body);
    // Tabs, opened on `initialTab` (clamped into range).
    void setTabs(std::vector<Tab> tabs, int initialTab = 0);
    void setTabLabel(int index, const QString& label);
    int currentTab() const;
    void setCurrentTab(int index);
    // The view of a tab, when it is built now.
    QWidget* tabView(int index) const;
    QTabBar* tabBar() const { return m_tabBar; }
    // A widget between the tab row and the tab views (the page owns it; the one before goes);
    // null removes it. It is hidden while a cover shows.
    void setTabsHeader(QWidget* header);
    QWidget* tabsHeader() const { return m_header; }
    // A view shown in place of the tab views and their header while the tab row stays (the page
    // owns it; the one before goes); null shows the current tab again, built when it is not.
    void setCover(QWidget* cover);
    QWidget* cover() const { return m_cover; }
    // Forgets every built tab view (deleted later), so each is built anew when it is next shown;
    // the current one at once unless a cover shows.
    void dropTabViews();

    // An icon button at the end of the title bar, in the order added.
    IconButton* addAction(Icon icon, const QString& tooltip, std::function<void()> onClick);
    // Any widget at the end of the title bar.
    void addTrailing(QWidget* widget);
    // A spinner in place of the trailing actions.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

signals:
    void tabChanged(int index);

private:
    void showTab(int index);

    ToneLabel* m_title;
    QHBoxLayout* m_trailing;
    QWidget* m_actions;
    Spinner* m_spinner;
    QTabBar* m_tabBar;
    QStackedWidget* m_outer;  // the tab area (header and tab views), or the cover
    QWidget* m_tabArea;
    QStackedWidget* m_stack;
    QWidget* m_header = nullptr;
    QWidget* m_cover = nullptr;
    std::vector<Tab> m_tabs;
    std::vector<QWidget*> m_views;  // per tab; null until built
    QWidget* m_body = nullptr;
    bool m_busy = false;
};
