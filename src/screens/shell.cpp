/*
 * Builds the signed-in frame as one column: two banners on top, then a row whose left side is a
 * panel, a rail or nothing. layOut() decides that left side from the width and the folded flag,
 * and it is reached from the constructor, from resize and show events and from setCollapsed().
 * Signals of the state are wired in the constructor to floating messages, navigation, the banner
 * line and the location question. The slot views call back through a table of hooks, which is
 * filled before they are made. Pages and dialogs that run as coroutines are started with detach(),
 * so those calls return without waiting for them.
 */
#include "screens/shell.h"

#include "api/async.h"
#include "api/json_read.h"
#include "api/timings.h"
#include "screens/frame/chat_search.h"
#include "screens/frame/frame_drawer.h"
#include "screens/frame/navigation.h"
#include "screens/frame/pages.h"
#include "settings/keyboard_section.h"
#include "state/app_state.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/focus_home.h"
#include "settings/account_menu.h"
#include "widgets/panel/recent_chats.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

Shell::Shell(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("shell"));
    // It takes the keyboard when shown, for the frame's keys, but is no stop of Tab (a container,
    // it shows nothing there); a click on a control that takes no focus of its own (a top-bar
    // button) must not pull the keyboard from the message field to it.
    setFocusPolicy(Qt::NoFocus);

    // The banner line: one error or announcement of the state, with "Dismiss".
    m_bannerLine = new QWidget;
    m_bannerLine->setObjectName(QStringLiteral("bannerLine"));
    m_bannerLine->setAutoFillBackground(true);
    auto* bannerRow = new QHBoxLayout(m_bannerLine);
    bannerRow->setContentsMargins(16, 6, 8, 6);
    m_bannerText = new QLabel;
    m_bannerText->setObjectName(QStringLiteral("bannerText"));
    m_bannerText->setTextFormat(Qt::PlainText);
    m_bannerText->setWordWrap(true);
    m_bannerDismiss = new QPushButton(QStringLiteral("Dismiss"));
    m_bannerDismiss->setObjectName(QStringLiteral("bannerDismiss"));
    m_bannerDismiss->setFlat(true);
    bannerRow->addWidget(m_bannerText, 1);
    bannerRow->addWidget(m_bannerDismiss);
    connect(m_bannerDismiss, &QPushButton::clicked, &m_state, &AppState::clearBanner);

    m_divider = new QWidget;
    m_divider->setObjectName(QStringLiteral("frameDivider"));
    m_divider->setFixedWidth(1);
    m_divider->setAutoFillBackground(true);

    // The hooks are filled before the slot factories run, so a view that reads hooks() while it is
    // being built finds them ready.
    fillHooks();
    m_topBar = makeTopBar();
    m_chat = makeChatArea();
    auto* main = new QVBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(m_topBar);
    main->addWidget(m_chat, 1);

    // The divider is the row's first item for now; layOut() later inserts the panel or rail at
    // index 0, to the left of it.
    m_row = new QHBoxLayout;
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_row->addWidget(m_divider);
    m_row->addLayout(main, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeUpdateBanner());
    column->addWidget(m_bannerLine);
    column->addLayout(m_row, 1);

    // The drawer must exist before layOut() runs below, because layOut() closes it on a wide
    // frame. Being created after the column's widgets, it also stacks above them as a sibling.
    m_drawer = new FrameDrawer(drawerWidth, this);
    connect(m_drawer, &FrameDrawer::openChanged, this, &Shell::drawerChanged);

    // The state's one-shot streams.
    connect(&m_state, &AppState::notice, this, [this](const QString& text) {
        if (auto* host = FloatingMessageHost::of(this))
            host->post({text, 360, Timings::current().noticeMs, std::nullopt, {}, {}});
    });
    connect(&m_state, &AppState::toastRequested, this,
            [this](const QString& text) { toast(this, text, 380, Timings::current().toastMs); });
    connect(&m_state, &AppState::alarm, this, &Shell::showAlarm);
    connect(&m_state, &AppState::navRequested, this, [this](const NavRequest& r) { goTo(r.to, r.id); });

    connect(&m_state, &AppState::bannerChanged, this, &Shell::showBannerLine);
    connect(ThemeManager::instance(), &ThemeManager::changed, this, &Shell::paintColours);
    // The location question: after any change of the settings, outside the change itself.
    connect(&m_state, &AppState::settingsChanged, this, [this] { QTimer::singleShot(0, this, &Shell::maybeGate); });

    installKeyBindings();
    showBannerLine();
    paintColours();
    // The first layOut() emits wideChanged() while the constructor is still running. Slot views
    // made above can hear it, but whoever creates the frame cannot have connected yet and must
    // read isWide() instead.
    layOut();
}

Shell::~Shell() = default;

bool Shell::drawerOpen() const
{
    return m_drawer->isOpen();
}

QWidget* Shell::drawerPanel() const
{
    return m_drawer->panel();
}

void Shell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void Shell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layOut();
    // The composer is focused when it is first shown (the frame itself where it cannot be), so
    // the person can type, and the frame's key bindings act, at once.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        if (!FocusHome::restore(this))
            setFocus(Qt::OtherFocusReason);
    }
    // The location question waits while a page covers the frame; it comes when the frame shows.
    QTimer::singleShot(0, this, &Shell::maybeGate);
}

// Nothing is rebuilt while the width stays on one side of the threshold. Going from 1000 to 900
// removes the side widget, hides the divider and emits wideChanged(false); going on from 900 to
// 800 changes nothing.
void Shell::layOut()
{
    const bool wide = width() >= wideFrom;
    const bool wideChangedNow = !m_laidOut || wide != m_wide;
    // The side is stale when the threshold was crossed, when a wide frame has no side widget, or
    // when the widget there does not match the folded flag. That match is read from the object
    // name, so the rail must keep the name "railSlot" and the panel must not take it; otherwise
    // the side would be rebuilt on each resize.
    const bool sideStale = wideChangedNow ||
                           (wide && m_side && (m_side->objectName() == QLatin1String("railSlot")) != m_collapsed) ||
                           (wide && !m_side);
    m_wide = wide;
    m_laidOut = true;
    if (sideStale) {
        // The panel and the rail are made afresh each time they appear.
        if (m_side) {
            // Out of sight at once: until it is deleted it would still cover the narrow row.
            m_row->removeWidget(m_side);
            m_side->hide();
            // Deletion is deferred because this can run from a click inside the panel itself: its
            // "Close sidebar" leads through setCollapsed() to here, and the sender must survive
            // its own signal.
            m_side->deleteLater();
            m_side = nullptr;
        }
        if (wide) {
            m_side = m_collapsed ? makeRail() : makeLeftPanel(false);
            m_side->setFixedWidth(m_collapsed ? railWidth : panelWidth);
            m_row->insertWidget(0, m_side);
        }
    }
    m_divider->setVisible(wide);
    // Listeners are told last, when the side widget and m_wide already agree. The drawer closes
    // first, so the panel is not shown both in it and in the row.
    if (wideChangedNow) {
        if (wide)
            m_drawer->close();
        emit wideChanged(wide);
    }
}

// On a narrow frame only the flag and the signal change, as neither panel nor rail is in the row;
// the next layOut() that finds the frame wide picks the right one.
void Shell::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    if (m_wide)
        layOut();
    emit collapsedChanged(collapsed);
}

void Shell::openDrawer()
{
    if (m_wide || m_drawer->isOpen())
        return;
    QWidget* panel = makeLeftPanel(true);
    panel->setFixedWidth(drawerWidth);
    m_drawer->open(panel);
}

void Shell::closeDrawer()
{
    m_drawer->close();
}

void Shell::panelNavigated()
{
    if (!m_wide)
        m_drawer->close();
}

void Shell::snack(const QString& text)
{
    toast(this, text, 260, Timings::current().snackMs);
}

// The leading :: is needed here and in the two methods below: the plain name would find the
// member, whose parameters do not fit the call.
void Shell::goTo(const QString& to, const std::optional<QString>& id)
{
    detach(::goTo(this, m_state, to, id), "opening a page");
}

void Shell::showChatSearch()
{
    detach(::showChatSearch(this, m_state), "searching chats");
}

void Shell::pushPage(Page* page)
{
    ::pushPage(this, page);
}

// The hooks capture this frame by pointer, so a view must not call them once the frame is gone.
void Shell::fillHooks()
{
    m_hooks.goTo = [this](const QString& to, const std::optional<QString>& id) { goTo(to, id); };
    m_hooks.openDrawer = [this] { openDrawer(); };
    m_hooks.expandPanel = [this] { setCollapsed(false); };
    m_hooks.showChatSearch = [this] { showChatSearch(); };
    m_hooks.showShortcuts = [this] { detach(showShortcutsDialog(this, m_state), "showing the shortcuts"); };
    m_hooks.openIdeas = [this] { pushPage(Pages::ideas(m_state)); };
    m_hooks.openComputer = [this] { pushPage(Pages::computer(m_state, 0)); };
    m_hooks.openDashboard = [this](const QString& category) { pushPage(Pages::dashboard(m_state, category)); };
    m_hooks.shareChat = [this](const Thread& thread) {
        detach(showShareDialog(this, m_state, thread), "sharing a chat");
    };
    m_hooks.showAccountMenu = [this](const QMargins& fromEdges) { showAccountMenu(this, m_state, fromEdges); };
}

void Shell::showBannerLine()
{
    m_bannerLine->setVisible(m_state.banner.has_value());
    m_bannerText->setText(m_state.banner.value_or(QString()));
}

void Shell::paintColours()
{
    const auto& t = tokens();
    QColor tint = t.warning;
    tint.setAlphaF(0.12);
    QPalette p = m_bannerLine->palette();
    p.setColor(QPalette::Window, blendOver(tint, t.surface));
    p.setColor(QPalette::WindowText, t.text);
    m_bannerLine->setPalette(p);
    QPalette d = m_divider->palette();
    d.setColor(QPalette::Window, t.border);
    m_divider->setPalette(d);
}

void Shell::showAlarm(const AppNotification& n)
{
    auto* host = FloatingMessageHost::of(this);
    if (!host)
        return;
    std::optional<QString> reminderId;
    if (n.data) {
        // A missing, null or empty reminder_id leaves the alarm an ordinary one, which closes by
        // itself and has no "Done".
        if (const auto* value = n.data->if_contains("reminder_id"); value && !value->is_null()) {
            const QString text = JsonRead::asText(*value);
            if (!text.isEmpty())
                reminderId = text;
        }
    }
    const QString body = n.body.value_or(QString());
    FloatingMessage message;
    message.text =
        QStringLiteral("\u23F0 ") + n.title + (body.isEmpty() ? QString() : QStringLiteral(" \u2014 ") + body);
    message.width = 420;
    // The message may still be up when the state is gone, so its callbacks hold a guarded pointer
    // and test it, and they capture no frame.
    QPointer<AppState> state(&m_state);
    if (reminderId) {
        // A reminder's alarm stays until it is answered or dismissed.
        message.durationMs = 0;
        message.actionLabel = QStringLiteral("Done");
        message.onAction = [state, id = *reminderId] {
            if (!state)
                return;
            state->stopRinging();
            detach(state->ackReminder(id), "acknowledging a reminder");
        };
    } else {
        message.durationMs = Timings::current().alarmMessageMs;
    }
    // However it closes, the ring stops.
    message.onClosed = [state] {
        if (state)
            state->stopRinging();
    };
    host->post(std::move(message));
}

void Shell::maybeGate()
{
    // This is called after each show and each settings change, so it must be cheap to refuse: it
    // waits until the frame is visible, the user is signed in and the settings are loaded.
    if (m_gateShown || !isVisible() || !m_state.signedIn() || !m_state.settingsLoaded)
        return;
    if (!locationNeeded())
        return;
    // The flag is set before the dialog is queued, so further calls arriving meanwhile do not
    // queue a second one. The need is tested again when the timer fires, since the settings may
    // have changed in between.
    m_gateShown = true;
    QTimer::singleShot(0, this, [this] {
        if (locationNeeded())
            showLocationGate();
    });
}
