#include "widgets/topbar/top_bar.h"

#include "widgets/common/labels.h"
#include "state/app_state.h"
#include "widgets/location/location_views.h"
#include "widgets/theme/theme.h"
#include "widgets/topbar/bar_buttons.h"
#include "widgets/topbar/pickers.h"

#include <QHBoxLayout>
#include <QPainter>

TopBar::TopBar(AppState& state, FrameHooks hooks, bool wide, QWidget* parent)
    : QWidget(parent), m_state(state), m_hooks(std::move(hooks)), m_wide(wide)
{
    setObjectName(QStringLiteral("topBar"));
    setFixedHeight(52);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 1);
    row->setSpacing(2);

    m_menu = new BadgeButton(Icon::Menu, QStringLiteral("Menu"));
    m_title = new ElidedLabel;
    m_title->setObjectName(QStringLiteral("chatTitle"));
    // The title shrinks along with the pickers' labels instead of giving all its room first; it
    // may shrink to nothing, so the bar never holds the window wider than the panel beside it allows.
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QFont tf = m_title->font();
    tf.setPixelSize(15);
    tf.setWeight(QFont::DemiBold);
    m_title->setFont(tf);
    m_location = new LocationPill(state);
    m_language = new LanguagePicker(state);
    m_mind = new MindPicker(state);
    m_ideas = new BadgeButton(Icon::Bulb, QStringLiteral("Ideas"));
    m_ideas->setBadgeColor([] { return tokens().warning; });
    m_network =
        new BadgeButton(Icon::Hub, QString::fromUtf8("Network \xe2\x80\x94 people, who to message today, outreach"));
    m_computer =
        new BadgeButton(Icon::Terminal, QString::fromUtf8("Computer \xe2\x80\x94 what the agent ran, its files"));
    m_dashboards = new DashboardsMenu(state, m_hooks.openDashboard);
    m_share = new BadgeButton(Icon::Share, QStringLiteral("Share chat"));
    m_tasks = new BadgeButton(Icon::Checklist, QStringLiteral("Tasks & goals"));
    m_notifications = new BadgeButton(Icon::Bell, QStringLiteral("Notifications"));
    m_notifications->setBadgeColor([] { return tokens().accent; });
    m_activity = new BadgeButton(Icon::History, QStringLiteral("Activity"));
    m_settings = new BadgeButton(Icon::Gear, QStringLiteral("Settings"));

    row->addWidget(m_menu);
    row->addSpacing(6);
    row->addWidget(m_title, 1);
    row->addSpacing(8);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_location, m_language, m_mind, m_ideas, m_network, m_computer, m_dashboards,
                                         m_share, m_tasks, m_notifications, m_activity, m_settings})
        row->addWidget(w);

    connect(m_menu, &QToolButton::clicked, this, [this] {
        if (m_hooks.openDrawer)
            m_hooks.openDrawer();
    });
    connect(m_ideas, &QToolButton::clicked, this, [this] {
        if (m_hooks.openIdeas)
            m_hooks.openIdeas();
    });
    connect(m_network, &QToolButton::clicked, this, [this] { goTo(QStringLiteral("network")); });
    connect(m_computer, &QToolButton::clicked, this, [this] {
        if (m_hooks.openComputer)
            m_hooks.openComputer();
    });
    connect(m_share, &QToolButton::clicked, this, [this] {
        if (m_state.currentThread && m_hooks.shareChat)
            m_hooks.shareChat(*m_state.currentThread);
    });
    connect(m_tasks, &QToolButton::clicked, this, [this] { goTo(QStringLiteral("work")); });
    connect(m_notifications, &QToolButton::clicked, this,
            [this] { goTo(QStringLiteral("work"), QStringLiteral("notifications")); });
    connect(m_activity, &QToolButton::clicked, this, [this] { goTo(QStringLiteral("activity")); });
    connect(m_settings, &QToolButton::clicked, this, [this] { goTo(QStringLiteral("settings")); });

    for (auto signal : {&AppState::threadsChanged, &AppState::messagesChanged})
        connect(&m_state, signal, this, [this] {
            showTitle();
            showFeatures();  // "Share chat" needs an open chat
        });
    connect(&m_state, &AppState::sessionChanged, this, [this] {
        showTitle();
        showFeatures();
        showIdeas();
        showUnread();
    });
    connect(&m_state, &AppState::meChanged, this, &TopBar::showFeatures);
    connect(&m_state, &AppState::ideasChanged, this, &TopBar::showIdeas);
    connect(&m_state, &AppState::notificationsChanged, this, &TopBar::showUnread);
    followTheme(this, [this] { update(); });

    showTitle();
    showFeatures();
    showIdeas();
    showUnread();
}

QSize TopBar::sizeHint() const
{
    return {QWidget::sizeHint().width(), 52};
}

void TopBar::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    m_menu->setVisible(!m_wide);
}

QString TopBar::title() const
{
    return m_title->text();
}

void TopBar::goTo(const QString& to, const std::optional<QString>& id)
{
    if (m_hooks.goTo)
        m_hooks.goTo(to, id);
    else
        m_state.navigate(to, id);
}

void TopBar::showTitle()
{
    const auto& t = m_state.currentThread;
    m_title->setText(t && t->title && !t->title->isEmpty() ? *t->title : QStringLiteral("New chat"));
}

void TopBar::showFeatures()
{
    // Until the account record (or its cached hidden list) is known, feature() is false for
    // every name: the bar then shows only the menu button, the title and "Settings".
    auto show = [this](QWidget* w, const char* name) { w->setVisible(m_state.feature(QString::fromUtf8(name))); };
    m_menu->setVisible(!m_wide);
    show(m_location, "location");
    show(m_language, "language");
    show(m_mind, "model");
    show(m_ideas, "ideas");
    show(m_network, "network");
    show(m_computer, "computer");
    show(m_dashboards, "dashboards");
    m_share->setVisible(m_state.currentThread.has_value() && m_state.feature(QStringLiteral("share")));
    show(m_tasks, "tasks");
    show(m_notifications, "notifications");
    show(m_activity, "activity");
    m_settings->setVisible(true);
}

void TopBar::showIdeas()
{
    m_ideas->setCount(m_state.newIdeas());
}

void TopBar::showUnread()
{
    m_notifications->setCount(m_state.unread());
}

void TopBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const LumaqTokens& t = tokens();
    p.fillRect(rect(), t.surface);
    p.fillRect(QRect(0, height() - 1, width(), 1), t.border);
}
