// The slots of the frame: each factory makes the view of one slot. A slot whose view does not
// exist yet gets a placeholder carrying the slot's object name. To plug a view in, replace the
// factory's body with one line (and add the view's #include just above its factory).

#include "screens/shell.h"

#include "api/async.h"
#include "screens/frame/pages.h"
#include "state/app_state.h"
#include "widgets/theme/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
// Every slot has its view at the moment; this stays for the next slot that does not yet.
[[maybe_unused]] QWidget* placeholderSlot(const char* objectName, const QString& text)
{
    auto* slot = new QWidget;
    slot->setObjectName(QString::fromLatin1(objectName));
    auto* column = new QVBoxLayout(slot);
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, tokens().subtleText);
    label->setPalette(p);
    column->addWidget(label);
    return slot;
}
}  // namespace

// ---- left panel ("leftPanelSlot")
#include "settings/account_menu.h"
#include "widgets/panel/left_panel.h"
QWidget* Shell::makeLeftPanel(bool inDrawer)
{
    // In the drawer the panel has no "Close sidebar"; picking something there closes the drawer.
    auto* panel = new LeftPanel(
        m_state, [this] { panelNavigated(); }, inDrawer ? std::function<void()>() : [this] { setCollapsed(true); });
    panel->setObjectName(QStringLiteral("leftPanelSlot"));
    connect(panel, &LeftPanel::dashboardRequested, this,
            [this](const QString& category) { m_hooks.openDashboard(category); });
    connect(panel, &LeftPanel::accountMenuRequested, panel,
            [this, panel](const QMargins& fromEdges) { showAccountMenu(panel, m_state, fromEdges); });
    connect(panel, &LeftPanel::workRequested, this, [this](int tab) { pushPage(Pages::work(m_state, tab)); });
    connect(panel, &LeftPanel::integrationsRequested, this,
            [this](const QString& query, const QString& tab, const QString& category) {
                pushPage(Pages::integrations(m_state, query, tab, category));
            });
    return panel;
}

// ---- rail ("railSlot")
#include "widgets/topbar/rail.h"
QWidget* Shell::makeRail()
{
    auto* rail = new Rail(m_state, m_hooks);
    rail->setObjectName(QStringLiteral("railSlot"));
    return rail;
}

// ---- top bar ("topBarSlot")
#include "widgets/topbar/top_bar.h"
QWidget* Shell::makeTopBar()
{
    auto* bar = new TopBar(m_state, m_hooks, isWide());
    bar->setObjectName(QStringLiteral("topBarSlot"));
    connect(this, &Shell::wideChanged, bar, &TopBar::setWide);
    return bar;
}

// ---- conversation ("chatSlot")
#include "widgets/chat/chat_view.h"
#include "widgets/common/focus_home.h"
#include "widgets/composer/composer.h"

#include <QPlainTextEdit>
QWidget* Shell::makeChatArea()
{
    auto* chat = new ChatView(&m_state);
    chat->setObjectName(QStringLiteral("chatSlot"));
    auto* composer = new Composer(m_state, chat);
    chat->setComposer(composer);
    // In the chat the person acts next in the composer.
    FocusHome::set(this, composer->editor());
    return chat;
}

// ---- update banner
#include "widgets/update/update_banner.h"
QWidget* Shell::makeUpdateBanner()
{
    return new UpdateBanner(m_state);
}

// ---- key bindings
#include "widgets/keys/frame_key_bindings.h"
void Shell::installKeyBindings()
{
    m_keys = new FrameKeyBindings(m_state, this, m_hooks);
}

// ---- location question
#include "widgets/location/location_views.h"
void Shell::showLocationGate()
{
    detach(::showLocationGate(this, m_state), "asking for the location");
}

bool Shell::locationNeeded() const
{
    return m_state.needsLocation();
}
