#include "widgets/topbar/top_bar.h"

#include "widgets/common/labels.h"
#include "state/app_state.h"
#include "widgets/location/location_views.h"
#include "widgets/theme/theme.h"
#include "widgets/topbar/bar_buttons.h"
#include "widgets/topbar/pickers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>
#include <vector>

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
    // The title takes the room the controls leave, down to its first words; below that the
    // pickers fold their labels away (fitLabels).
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

QSize TopBar::minimumSizeHint() const
{
    // The row's controls with every picker folded, and the title's first words. It does not
    // follow the labels: a long city or language name never holds the window wider.
    return {QWidget::minimumSizeHint().width() + titleRoom + m_keptRoom, 52};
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
    // While no chat is open the bar keeps the room of "Share chat" all the same: its least width,
    // and so the window's, stays put when a chat opens or closes. The room is settled first, as
    // showing the button lays the window out at once.
    const bool shares = m_state.feature(QStringLiteral("share"));
    const bool shareShown = m_state.currentThread.has_value() && shares;
    const int keptRoom = shares && !shareShown ? m_share->width() + layout()->spacing() : 0;
    if (keptRoom != m_keptRoom) {
        m_keptRoom = keptRoom;
        updateGeometry();
    }
    m_share->setVisible(shareShown);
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

void TopBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitLabels();
}

bool TopBar::event(QEvent* event)
{
    // A label or a control that came or went: the row was laid out again just before this.
    const bool done = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest)
        fitLabels();
    return done;
}

void TopBar::fitLabels()
{
    // The room beside the controls (every picker folded) and the title's first words (or its
    // whole text when shorter). The shorter labels take it first, so a long city name folds
    // before it crowds out two short ones.
    const int titleNeed = std::min(m_title->sizeHint().width(), titleRoom);
    int spare = width() - QWidget::minimumSizeHint().width() - titleNeed;
    std::vector<PickerButton*> pickers{m_location, m_language, m_mind};
    std::stable_sort(pickers.begin(), pickers.end(),
                     [](PickerButton* a, PickerButton* b) { return a->labelRoom() < b->labelRoom(); });
    bool changed = false;
    for (PickerButton* picker : pickers) {
        const bool whole = picker->isVisibleTo(this) && picker->labelRoom() <= spare;
        if (whole)
            spare -= picker->labelRoom();
        changed = changed || picker->isFolded() == whole;
        picker->setFolded(!whole);
    }
    // Lay the row out with the new sizes now, not after a frame drawn with the old ones.
    if (changed && layout())
        layout()->activate();
}

void TopBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const LumaqTokens& t = tokens();
    p.fillRect(rect(), t.surface);
    p.fillRect(QRect(0, height() - 1, width(), 1), t.border);
}
