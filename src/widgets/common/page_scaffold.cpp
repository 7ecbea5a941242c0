/*
 * Builds a page from a title bar, a tab bar and two nested stacks: the outer one switches between
 * the tab area and a cover, the inner one holds the tab views and the body. A tab picked by the
 * user or through setCurrentTab reaches showTab by the tab bar's signal, while setTabs, setCover
 * and dropTabViews call it directly. showTab builds a view from its entry in m_tabs, stores it at
 * the same index in m_views, and builds nothing while a cover is set.
 */
#include "widgets/common/page_scaffold.h"

#include "widgets/common/controls.h"
#include "widgets/common/labels.h"
#include "widgets/common/screen_reader.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/theme.h"
#include "widgets/common/typed_text.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

PageScaffold::PageScaffold(const QString& title, QWidget* parent) : Page(parent)
{
    setAutoFillBackground(true);
    // What a screen reader says as the keyboard lands on the page's first control.
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("pageTitleBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 16, 6);
    row->setSpacing(8);
    auto* back = new IconButton(Icon::ArrowBack, QStringLiteral("Back"), &LumaqTokens::text, 20);
    back->setObjectName(QStringLiteral("pageBack"));
    connect(back, &QToolButton::clicked, this, &Page::back);
    m_title = new ToneLabel(title, &LumaqTokens::text, 20, QFont::DemiBold);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    // The actions share one container, so setBusy hides them together, whatever has been added.
    m_actions = new QWidget;
    m_trailing = new QHBoxLayout(m_actions);
    m_trailing->setContentsMargins(0, 0, 0, 0);
    m_trailing->setSpacing(4);
    m_spinner = new Spinner(20, [] { return tokens().accent; });
    m_spinner->setObjectName(QStringLiteral("pageBusy"));
    m_spinner->hide();
    row->addWidget(back);
    row->addWidget(m_title, 1);
    row->addWidget(m_actions);
    row->addWidget(m_spinner);
    column->addWidget(bar);

    m_tabBar = new QTabBar;
    m_tabBar->setObjectName(QStringLiteral("pageTabs"));
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setDrawBase(true);
    m_tabBar->setElideMode(Qt::ElideNone);
    // Read as a tab list named by the page it switches, not by its current tab.
    m_tabBar->setAccessibleName(title);
    ScreenReader::setTabList(m_tabBar);
    m_tabBar->hide();
    auto* tabs = new QHBoxLayout;
    tabs->setContentsMargins(12, 0, 12, 0);
    tabs->addWidget(m_tabBar, 1);
    column->addLayout(tabs);
    connect(m_tabBar, &QTabBar::currentChanged, this, &PageScaffold::showTab);

    m_outer = new QStackedWidget;
    m_tabArea = new QWidget;
    auto* area = new QVBoxLayout(m_tabArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    m_stack = new QStackedWidget;
    area->addWidget(m_stack, 1);
    m_outer->addWidget(m_tabArea);
    column->addWidget(m_outer, 1);
}

void PageScaffold::setTabsHeader(QWidget* header)
{
    // The header already in place must return here: the steps below would delete it.
    if (m_header == header)
        return;
    if (m_header)
        m_header->deleteLater();
    m_header = header;
    // Index 0 puts the header above m_stack; both sit in m_tabArea, so a cover hides them
    // together.
    if (header)
        static_cast<QVBoxLayout*>(m_tabArea->layout())->insertWidget(0, header);
}

void PageScaffold::setCover(QWidget* cover)
{
    if (m_cover == cover)
        return;
    if (m_cover) {
        // deleteLater acts only once control is back in the event loop, so the old cover is taken
        // out of the stack at once.
        m_outer->removeWidget(m_cover);
        m_cover->deleteLater();
    }
    // Set before showTab runs below, which builds no view while m_cover is set.
    m_cover = cover;
    if (cover) {
        m_outer->addWidget(cover);
        m_outer->setCurrentWidget(cover);
        return;
    }
    m_outer->setCurrentWidget(m_tabArea);
    if (currentTab() >= 0)
        showTab(currentTab());
}

void PageScaffold::dropTabViews()
{
    for (QWidget*& view : m_views) {
        if (!view)
            continue;
        m_stack->removeWidget(view);
        view->deleteLater();
        // The null marks the tab as not built, which makes showTab call its build function again.
        view = nullptr;
    }
    if (!m_cover && currentTab() >= 0)
        showTab(currentTab());
}

void PageScaffold::setTitle(const QString& title, const QString& mark)
{
    // Each name is set only when it changes: a screen reader hears every setting as a new name,
    // and a page sets its title again as it loads. The title's own name first: a label named
    // so tells no change of the text it shows.
    const QString spokenTitle = mark.isEmpty() ? QString() : title;
    if (m_title->accessibleName() != spokenTitle)
        m_title->setAccessibleName(spokenTitle);
    m_title->setText(mark.isEmpty() ? title : mark + QStringLiteral("  ") + title);
    if (accessibleName() != title)
        setAccessibleName(title);
    if (m_tabBar->accessibleName() != title)
        m_tabBar->setAccessibleName(title);
}

// Gives the text as shown, so a mark and the two spaces after it are part of the result.
QString PageScaffold::title() const
{
    return m_title->text();
}

void PageScaffold::setBody(QWidget* body)
{
    if (m_body) {
        m_stack->removeWidget(m_body);
        m_body->deleteLater();
    }
    m_body = body;
    m_stack->addWidget(body);
    m_stack->setCurrentWidget(body);
}

void PageScaffold::setTabs(std::vector<Tab> tabs, int initialTab)
{
    for (QWidget* view : m_views) {
        if (view) {
            m_stack->removeWidget(view);
            view->deleteLater();
        }
    }
    m_tabs = std::move(tabs);
    // m_views keeps one slot per tab, so an index checked against m_tabs also fits m_views.
    m_views.assign(m_tabs.size(), nullptr);
    // Removing and adding tabs changes the current index; unblocked, each change would run showTab
    // on a half-filled bar.
    const QSignalBlocker quiet(m_tabBar);
    while (m_tabBar->count() > 0)
        m_tabBar->removeTab(0);
    for (const Tab& tab : m_tabs)
        m_tabBar->addTab(literalAmpersands(tab.label));
    m_tabBar->setVisible(!m_tabs.empty());
    if (m_tabs.empty())
        return;
    // Needs at least one tab, hence the return above. With three tabs, an initialTab of 5 opens
    // tab 2 and -1 opens tab 0.
    const int first = std::clamp(initialTab, 0, int(m_tabs.size()) - 1);
    m_tabBar->setCurrentIndex(first);
    // Called by hand because the bar's signals are still blocked here.
    showTab(first);
}

void PageScaffold::setTabLabel(int index, const QString& label)
{
    if (index < 0 || index >= int(m_tabs.size()))
        return;
    m_tabs[size_t(index)].label = label;
    m_tabBar->setTabText(index, literalAmpersands(label));
}

int PageScaffold::currentTab() const
{
    return m_tabs.empty() ? -1 : m_tabBar->currentIndex();
}

void PageScaffold::setCurrentTab(int index)
{
    // The bar's currentChanged signal does the rest; asking for the tab already current changes
    // nothing.
    if (index >= 0 && index < int(m_tabs.size()))
        m_tabBar->setCurrentIndex(index);
}

QWidget* PageScaffold::tabView(int index) const
{
    return index >= 0 && index < int(m_views.size()) ? m_views[size_t(index)] : nullptr;
}

void PageScaffold::showTab(int index)
{
    if (index < 0 || index >= int(m_tabs.size()))
        return;
    // A rebuilt tab that is left goes, so it starts fresh when shown again; one holding typed text
    // (an unsaved file, a command not run) stays as it is until it is left without any.
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        // With tab 0 kept and tab 1 rebuilt, going from 1 to 0 drops view 1, while going from 0 to
        // 1 leaves view 0 in place.
        if (int(i) != index && m_tabs[i].keep == Rebuilt && m_views[i] && !TypedText::heldWithin(m_views[i])) {
            m_stack->removeWidget(m_views[i]);
            m_views[i]->deleteLater();
            m_views[i] = nullptr;
        }
    }
    if (m_cover) {
        // The cover stays; the tab is built when the cover goes.
        emit tabChanged(index);
        return;
    }
    // A reference, so the view built below lands in m_views and is found there next time.
    QWidget*& view = m_views[size_t(index)];
    if (!view) {
        view = m_tabs[size_t(index)].build ? m_tabs[size_t(index)].build() : new QWidget;
        m_stack->addWidget(view);
    }
    m_stack->setCurrentWidget(view);
    // Sent once the view is in place, so a listener gets it from tabView(index); under a cover
    // that may still be null.
    emit tabChanged(index);
}

IconButton* PageScaffold::addAction(Icon icon, const QString& tooltip, std::function<void()> onClick)
{
    auto* button = new IconButton(icon, tooltip);
    connect(button, &QToolButton::clicked, this, [onClick = std::move(onClick)] {
        if (onClick)
            onClick();
    });
    m_trailing->addWidget(button);
    return button;
}

void PageScaffold::addTrailing(QWidget* widget)
{
    m_trailing->addWidget(widget);
}

void PageScaffold::setBusy(bool busy)
{
    // A plain flag, not a count: one setBusy(false) ends any number of setBusy(true) calls.
    m_busy = busy;
    m_actions->setVisible(!busy);
    m_spinner->setVisible(busy);
}
