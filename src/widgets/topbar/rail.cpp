/*
 * Lays out the collapsed panel's column and passes most of its clicks on through the hooks; "New
 * chat" goes straight to the state instead. The tile and the sidebar button look up the theme's
 * colours at each paint, so a repaint is enough to recolour them. Account data flows one way:
 * showAccount() reads the state and sets the avatar, and initial() reads the letter back from
 * there. Both cast m_avatar from its base class, so it must stay an AvatarButton.
 */
#include "widgets/topbar/rail.h"

#include "api/async.h"
#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/avatar/user_avatar.h"
#include "widgets/common/plain_text.h"
#include "widgets/panel/panel_logic.h"
#include "widgets/theme/theme.h"
#include "widgets/topbar/bar_buttons.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

// The brand tile: a 28 × 28 accent square, corner radius 8, with a white sparkle.
class BrandTile : public QWidget {
public:
    BrandTile() { setFixedSize(28, 28); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tokens().accent);
        p.drawRoundedRect(rect(), 8, 8);
        // Centred in the tile: 6 + 16 + 6 = 28.
        Icons::paint(p, Icon::Sparkle, QRectF(6, 6, 16, 16), Qt::white);
    }
};

// "Open sidebar": the panel glyph (20, muted) in a 36 × 36 button.
class SidebarButton : public QToolButton {
public:
    SidebarButton()
    {
        setPlainToolTip(this, QStringLiteral("Open sidebar"));
        setAccessibleName(toolTip());
        // With auto-raise on, a tool button repaints when the pointer enters or leaves, which the
        // hover fill in paintEvent relies on.
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(36, 36);
    }

protected:
    // Replaces the tool button's own drawing entirely, so the hover look has to be painted here.
    // The glyph is centred: 8 + 20 + 8 = 36.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            QColor hover = tokens().text;
            hover.setAlphaF(0.07);
            p.setPen(Qt::NoPen);
            p.setBrush(hover);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        }
        Icons::paint(p, Icon::Sidebar, QRectF(8, 8, 20, 20), tokens().mutedText);
    }
};

// The user's round avatar (radius 16) in a circular clickable area.
class AvatarButton : public QToolButton {
public:
    AvatarButton() : m_avatar(new UserAvatar(16, this))
    {
        setPlainToolTip(this, QStringLiteral("Account"));
        setAccessibleName(toolTip());
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(40, 40);
        // Must follow setFixedSize, as the ellipse is taken from the current rect. The mask also
        // keeps clicks in the square's corners from counting.
        setMask(QRegion(rect(), QRegion::Ellipse));
        // The avatar covers most of the button; without this it would receive the clicks in the
        // button's place.
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Radius 16 makes the avatar 32 across, so 4 on each side fills the 40.
        m_avatar->move(4, 4);
    }
    UserAvatar* avatar() const { return m_avatar; }

protected:
    // Left empty so that no button frame shows; the avatar is a child and paints itself.
    void paintEvent(QPaintEvent*) override {}

private:
    UserAvatar* m_avatar;
};

}  // namespace

Rail::Rail(AppState& state, FrameHooks hooks, QWidget* parent)
    : QWidget(parent), m_state(state), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("rail"));
    setFixedWidth(56);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(4);
    column->addWidget(new BrandTile, 0, Qt::AlignHCenter);
    // The column adds its own spacing of 4 to these 6, which makes a gap of 10 under the tile.
    column->addSpacing(10 - 4);
    m_open = new SidebarButton;
    m_newChat = new BadgeButton(Icon::Compose, QStringLiteral("New chat"));
    m_search = new BadgeButton(Icon::Search, QStringLiteral("Search chats"));
    auto* avatar = new AvatarButton;
    m_avatar = avatar;
    column->addWidget(m_open, 0, Qt::AlignHCenter);
    column->addWidget(m_newChat, 0, Qt::AlignHCenter);
    column->addWidget(m_search, 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);

    // Any hook may be unset, and calling an empty std::function throws, so each is tested before
    // use.
    connect(m_open, &QAbstractButton::clicked, this, [this] {
        if (m_hooks.expandPanel)
            m_hooks.expandPanel();
    });
    connect(m_newChat, &QAbstractButton::clicked, this, [this] { detach(m_state.newThread(), "starting a new chat"); });
    connect(m_search, &QAbstractButton::clicked, this, [this] {
        if (m_hooks.showChatSearch)
            m_hooks.showChatSearch();
    });
    connect(m_avatar, &QAbstractButton::clicked, this, [this] {
        if (m_hooks.showAccountMenu)
            m_hooks.showAccountMenu(accountMenuEdges(window()->size()));
    });
    for (auto signal : {&AppState::meChanged, &AppState::sessionChanged})
        connect(&m_state, signal, this, &Rail::showAccount);
    followTheme(this, [this] { update(); });
    showAccount();
}

QString Rail::initial() const
{
    return static_cast<AvatarButton*>(m_avatar)->avatar()->initial();
}

// A 1280 × 800 window gives left 8, top 360, right 960 and bottom 20, which leaves an area of 312
// × 420. At 300 × 400 both differences would be negative and become 0.
QMargins Rail::accountMenuEdges(const QSize& window)
{
    // Left, top, right, bottom distances; a window lower than the menu keeps it at the top edge.
    return QMargins(8, std::max(0, window.height() - 440), std::max(0, window.width() - 320), 20);
}

void Rail::showAccount()
{
    // Stays unset without an account record, or when its "avatar" is missing or not a string. The
    // initial is worked out and passed along in every case.
    std::optional<QString> avatar;
    if (m_state.me)
        if (const auto* v = JsonRead::present(*m_state.me, "avatar"); v && v->is_string())
            avatar = JsonRead::toQString(v->get_string());
    // With no name at all the shown name is "User", so the initial is "U".
    const QString initial = PanelLogic::initialOf(PanelLogic::shownName(m_state.me, m_state.email, m_state.userId));
    static_cast<AvatarButton*>(m_avatar)->avatar()->set(avatar, initial);
}

void Rail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), tokens().sidePanel);
}
