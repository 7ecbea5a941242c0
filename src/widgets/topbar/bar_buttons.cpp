/*
 * Paints the bar's buttons by hand from the current tokens and opens menus beside them. Both
 * button classes replace QToolButton's painting but keep its hover, press and click handling.
 * followTheme() ties buttons and themed menus to theme changes: a colour read while painting needs
 * only a repaint, one stored in an icon or a palette is set again. openMenuOnClick() joins a
 * button to a menu, and a mouse click or an arrow key takes the same way from there, through
 * clicked() to menuPosition() and popup().
 */
#include "widgets/topbar/bar_buttons.h"

#include "widgets/common/plain_text.h"
#include "widgets/common/screen_reader.h"
#include "widgets/theme/keyboard_feel.h"
#include "widgets/theme/theme.h"

#include <QEvent>
#include <QAbstractButton>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <algorithm>
#include <cmath>

namespace {
void paintHover(QToolButton* button, QPainter& p)
{
    if (!button->isEnabled() || !(button->underMouse() || button->isDown()))
        return;
    QColor hover = tokens().text;
    // The wash is the text colour at 7 % opacity under the mouse and 12 % while pressed, so it
    // stands out from the surface in light and dark themes alike.
    hover.setAlphaF(button->isDown() ? 0.12 : 0.07);
    p.setPen(Qt::NoPen);
    p.setBrush(hover);
    p.drawRoundedRect(QRectF(button->rect()).adjusted(1, 1, -1, -1), 10, 10);
}

// The badge's count: 10 high, bold.
QFont badgeFont(QFont font)
{
    font.setPixelSize(10);
    font.setBold(true);
    return font;
}
}  // namespace

BadgeButton::BadgeButton(Icon glyph, const QString& tooltip, QWidget* parent) : QToolButton(parent), m_glyph(glyph)
{
    setPlainToolTip(this, tooltip);
    setAccessibleName(tooltip);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(36, 36);
    setIconSize(QSize(20, 20));
    refreshIcon();
    // The icon is made with the colour of the moment, so a theme change needs a new one; a repaint
    // alone would show the old colour.
    followTheme(this, [this] { refreshIcon(); });
}

void BadgeButton::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    update();
}

void BadgeButton::setGlyph(Icon glyph)
{
    m_glyph = glyph;
    refreshIcon();
}

void BadgeButton::refreshIcon()
{
    setIcon(Icons::icon(m_glyph, tokens().mutedText, 20));
    update();
}

bool BadgeButton::event(QEvent* e)
{
    // paintHover() depends on underMouse(), so the wash appears and goes only if both crossings
    // cause a repaint.
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        update();
    return QToolButton::event(e);
}

void BadgeButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintHover(this, p);
    const QRect iconRect(QPoint((width() - 20) / 2, (height() - 20) / 2), QSize(20, 20));
    icon().paint(&p, iconRect);
    if (m_count <= 0)
        return;
    const QRectF pill = badgeRect();
    p.setPen(Qt::NoPen);
    // The colour function is called at each paint, so a colour it takes from the theme stays
    // current.
    p.setBrush(m_badgeColor ? m_badgeColor() : tokens().accent);
    // The radius of 10 is more than half the height of 14; Qt limits it to 7, which gives fully
    // round ends.
    p.drawRoundedRect(pill, 10, 10);
    p.setPen(Qt::white);
    p.setFont(badgeFont(font()));
    p.drawText(pill, Qt::AlignCenter, badgeText());
}

QRectF BadgeButton::badgeRect() const
{
    if (m_count <= 0)
        return {};
    const qreal h = 14;
    // Measured in the font paintEvent() draws with. Text 6 wide gives the minimum of 14, a circle;
    // text 12 wide gives 20, so the pill starts at 36 - 8 - 20 = 8.
    const qreal w = std::max(h, QFontMetricsF(badgeFont(font())).horizontalAdvance(badgeText()) + 8);
    // The badge's top right corner sits 8 from the button's top and right edges: over the icon's
    // top right corner.
    return {width() - 8 - w, 8, w, h};
}

PickerButton::PickerButton(Icon glyph, const QString& tooltip, QWidget* parent) : QToolButton(parent), m_glyph(glyph)
{
    setPlainToolTip(this, tooltip);
    setAccessibleName(tooltip);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(36);
    // A tool button keeps its whole size hint; this one may be narrowed down to its icon and
    // arrow, so a long label never holds the window wider.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Set on the widget itself, so that labelRoom() and shownLabel() measure the same font that
    // paintEvent() draws.
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    followTheme(this, [this] { update(); });
}

void PickerButton::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    // Read after the button's name, also while the label is folded away.
    ScreenReader::setValue(this, label);
    // The size hint depends on the label, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void PickerButton::setIconPainter(std::function<void(QPainter&, const QRectF&)> painter)
{
    m_iconPainter = std::move(painter);
    update();
}

void PickerButton::setGlyph(Icon glyph, std::function<QColor()> color)
{
    m_glyph = glyph;
    m_glyphColor = std::move(color);
    // paintEvent() prefers a custom painter to the glyph, so a painter left in place would hide
    // the new glyph.
    m_iconPainter = nullptr;
    update();
}

void PickerButton::setFolded(bool folded)
{
    if (folded == m_folded)
        return;
    m_folded = folded;
    updateGeometry();
    update();
}

int PickerButton::labelRoom() const
{
    // The gap of 5 and the label, with a little room for rounding.
    return 5 + int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_label))) + 2;
}

QSize PickerButton::sizeHint() const
{
    // 8 + icon 18 + 5 + label + 4 + arrow 12 + 8.
    const QSize folded = minimumSizeHint();
    // The folded width is 50. A label 40.2 wide adds 5 + 41 + 2 = 48, so the full hint is 98.
    return m_folded ? folded : QSize(folded.width() + labelRoom(), folded.height());
}

QSize PickerButton::minimumSizeHint() const
{
    return {8 + 18 + 4 + 12 + 8, 36};
}

QString PickerButton::shownLabel() const
{
    if (m_folded)
        return {};
    // At a width of 98 this leaves 43 for that label of 40.2, so it stays whole. Below 55 the room
    // is negative and counts as 0.
    const int room = width() - minimumSizeHint().width() - 5;
    const QString shown = QFontMetrics(font()).elidedText(m_label, Qt::ElideRight, std::max(room, 0));
    // The ellipsis alone says nothing.
    return shown == QString::fromUtf8("\xe2\x80\xa6") ? QString() : shown;
}

void PickerButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintHover(this, p);
    const LumaqTokens& t = tokens();
    const QRectF iconBox(8, (height() - 18) / 2.0, 18, 18);
    if (m_iconPainter)
        m_iconPainter(p, iconBox);
    else
        Icons::paint(p, m_glyph, iconBox, m_glyphColor ? m_glyphColor() : t.mutedText);
    // Set after the icon, since a custom icon painter may leave another pen or font behind.
    p.setPen(t.mutedText);
    p.setFont(font());
    // The right edge of the icon box is 26, so the text starts at 31 and gets width - 55, the same
    // room that shownLabel() cuts to.
    const QRectF textBox(iconBox.right() + 5, 0, width() - iconBox.right() - 5 - 4 - 12 - 8, height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, shownLabel());
    Icons::paint(p, Icon::ChevronDown, QRectF(width() - 8 - 12, (height() - 12) / 2.0, 12, 12), t.mutedText);
}

void followTheme(QObject* receiver, std::function<void()> onChange)
{
    // The receiver is the connection's context: Qt drops the connection when it is destroyed, so
    // the callback may use it freely. The manager is looked up only now; one made later is not
    // followed.
    if (auto* manager = ThemeManager::instance())
        QObject::connect(manager, &ThemeManager::changed, receiver, std::move(onChange));
}

QMenu* themedMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // The menu lives as long as its button, across theme changes: its colours follow them (the
    // rows it holds take theirs from it).
    const auto dress = [menu] {
        const LumaqTokens& t = tokens();
        QPalette p = menu->palette();
        p.setColor(QPalette::Window, t.surface);
        p.setColor(QPalette::Base, t.surface);
        p.setColor(QPalette::WindowText, t.text);
        p.setColor(QPalette::Text, t.text);
        p.setColor(QPalette::ButtonText, t.text);
        p.setColor(QPalette::Highlight, t.softAccent);
        p.setColor(QPalette::HighlightedText, t.text);
        menu->setPalette(p);
    };
    // Needed once by hand, because followTheme() runs it only at the next change.
    dress();
    followTheme(menu, dress);
    return menu;
}

QPoint menuPosition(QWidget* anchor, QMenu* menu)
{
    QWidget* window = anchor->window();
    const QSize size = menu->sizeHint();
    const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height()));
    int x = below.x();
    // In a window from 0 to 799, a button at 700, 60 wide, with a menu of 200 would reach 900,
    // past 791; the menu starts at 760 - 200 = 560 instead.
    if (x + size.width() > frame.right() - 8)
        x = anchor->mapToGlobal(QPoint(anchor->width(), 0)).x() - size.width();
    // Applied last, so the left margin wins: a menu wider than the window runs over on the right.
    x = std::max(x, frame.left() + 8);
    int y = below.y();
    // Moves above only if the whole menu fits there inside the window; otherwise it stays below,
    // even past the bottom edge.
    if (y + size.height() > frame.bottom() - 8 && anchor->mapToGlobal(QPoint(0, 0)).y() - size.height() >= frame.top())
        y = anchor->mapToGlobal(QPoint(0, 0)).y() - size.height();
    return {x, y};
}

namespace {

// Up and Down open a menu button's menu, as they open a drop-down's list.
class ArrowsOpenMenu : public QObject {
public:
    // The button is the parent and so deletes the filter with itself; m_button cannot outlive it.
    explicit ArrowsOpenMenu(QAbstractButton* button) : QObject(button), m_button(button)
    {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The type is tested first because the cast holds only for key events.
        if (event->type() != QEvent::KeyPress || !KeyboardFeel::isPickerArrow(static_cast<QKeyEvent*>(event)))
            return false;
        // click() goes through clicked() like the mouse and does nothing on a disabled button.
        // Returning true keeps the arrow from also moving the focus.
        m_button->click();
        return true;
    }

private:
    QAbstractButton* m_button;
};

}  // namespace

// Call it once per button and menu: each call adds another filter and another connection.
void openMenuOnClick(QAbstractButton* button, QMenu* menu)
{
    new ArrowsOpenMenu(button);
    // QToolButton's own menu runs a nested event loop (QMenu::exec) inside the click; popup()
    // returns at once and lets the window go on.
    QObject::connect(button, &QAbstractButton::clicked, menu, [button, menu] {
        if (menu->isVisible())
            return;
        // The position is worked out at each click, as the button or the window may have moved or
        // changed size since the last one.
        menu->popup(menuPosition(button, menu));
    });
}
