// The slots of the frame: each factory makes the view of one slot. Until a view exists its
// factory returns a placeholder carrying the slot's object name. To plug a view in, replace the
// factory's body with one line (and add the view's #include just above its factory).

#include "screens/shell.h"

#include "state/app_state.h"
#include "widgets/theme/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QWidget* placeholderSlot(const char* objectName, const QString& text)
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

// ---- left panel
QWidget* Shell::makeLeftPanel(bool inDrawer)
{
    QWidget* slot = placeholderSlot("leftPanelSlot", QStringLiteral("Left panel"));
    slot->setAutoFillBackground(true);
    QPalette p = slot->palette();
    p.setColor(QPalette::Window, tokens().sidePanel);
    slot->setPalette(p);
    if (!inDrawer) {
        auto* close = new QPushButton(QStringLiteral("Close sidebar"));
        close->setObjectName(QStringLiteral("closeSidebar"));
        connect(close, &QPushButton::clicked, this, [this] { setCollapsed(true); });
        static_cast<QVBoxLayout*>(slot->layout())->insertWidget(0, close, 0, Qt::AlignRight);
    }
    return slot;
}

// ---- rail
QWidget* Shell::makeRail()
{
    QWidget* slot = placeholderSlot("railSlot", QString());
    auto* open = new QPushButton(QStringLiteral("\u25B8"));
    open->setObjectName(QStringLiteral("openSidebar"));
    open->setToolTip(QStringLiteral("Open sidebar"));
    connect(open, &QPushButton::clicked, this, [this] { setCollapsed(false); });
    static_cast<QVBoxLayout*>(slot->layout())->insertWidget(0, open, 0, Qt::AlignHCenter);
    return slot;
}

// ---- top bar
QWidget* Shell::makeTopBar()
{
    QWidget* slot = placeholderSlot("topBarSlot", QString());
    slot->setFixedHeight(52);
    auto* menu = new QPushButton(QStringLiteral("\u2630"));
    menu->setObjectName(QStringLiteral("menuButton"));
    menu->setToolTip(QStringLiteral("Menu"));
    menu->setVisible(!isWide());
    connect(menu, &QPushButton::clicked, this, &Shell::openDrawer);
    connect(this, &Shell::wideChanged, menu, [menu](bool wide) { menu->setVisible(!wide); });
    static_cast<QVBoxLayout*>(slot->layout())->insertWidget(0, menu, 0, Qt::AlignLeft);
    return slot;
}

// ---- conversation
QWidget* Shell::makeChatArea()
{
    return placeholderSlot("chatSlot", QStringLiteral("Conversation"));
}

// ---- update banner
QWidget* Shell::makeUpdateBanner()
{
    auto* none = new QWidget;
    none->setObjectName(QStringLiteral("updateBanner"));
    none->hide();
    return none;
}

// ---- key bindings
void Shell::installKeyBindings() {}

// ---- location question
void Shell::showLocationGate() {}

bool Shell::locationNeeded() const
{
    if (!m_state.settingsLoaded)
        return false;
    const boost::json::object controls = m_state.section(QStringLiteral("data_controls"));
    const auto* location = controls.if_contains("location");
    if (!location || !location->is_object())
        return true;
    const auto* enabled = location->as_object().if_contains("enabled");
    return !(enabled && enabled->is_bool() && enabled->as_bool());
}
