/*
 * Paints and measures the application's Qt controls from the theme's tokens and leaves to Fusion
 * whatever it does not handle. Sizes and positions come from sizeFromContents, subControlRect,
 * subElementRect and pixelMetric; the draw methods fill the same rectangles, so a width reserved
 * in one place has to match what is painted in another. Looks chosen for a single widget travel as
 * dynamic properties, set by the free functions and read while measuring or painting. The polish
 * overloads attach the keyboard and focus helpers and the event filter, which then repaints,
 * widens or recolours as focus, visibility or palette changes.
 */
#include "widgets/theme/lumaq_style.h"

#include "widgets/theme/focus_mark.h"
#include "widgets/theme/focus_visible.h"
#include "widgets/theme/keyboard_feel.h"
#include "widgets/theme/menu_look.h"
#include "widgets/theme/theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusFrame>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace {
// Dynamic property names that tie the free setters below to the style: the setter writes the
// property on the widget, and painting, measuring or polish reads it back. A widget without the
// property gets the default look or behaviour.
const char* const kToneProperty = "lumaqTone";
const char* const kFilledProperty = "lumaqFilledField";
const char* const kTypesTabProperty = "lumaqTypesTab";

// Sizes of the design, in logical pixels.
constexpr int kControlHeight = 36;    // buttons, fields, combo boxes
constexpr int kButtonPadding = 16;    // left and right of a button's label
constexpr int kFieldPadding = 11;     // left and right of a field's text, inside its border
constexpr int kFilledPadding = 6;     // the same in a filled field, which has no border
constexpr int kComboArrowWidth = 30;  // the chevron's column in a combo box
// The step arrows' column in a spin box. subControlRect makes the arrows 20 wide and leaves the
// last 4 pixels free, so they stand clear of the rounded border.
constexpr int kSpinArrowWidth = 24;
constexpr int kTextEditFrame = 4;  // keeps a text edit's viewport inside its rounded border
// Where a field's text starts, from its outer edge: the padding and the line edit's own margin of
// 2. A field of several lines starts its text there too.
constexpr int kFieldTextInset = kFieldPadding + 2;
// Space between a menu's border and its entries. CT_MenuItem counts it again, with the 1 pixel
// panel width, when it limits an entry to the screen: 2 * (6 + 1) = 14 pixels in all.
constexpr int kMenuMargin = 6;
constexpr int kGlyphGap = 8;  // between a button's glyph and its label
constexpr int kMenuItemHeight = 32;
// How far labels move right when a menu has a column for ticks and icons: a 16 pixel glyph and 10
// pixels of space after it.
constexpr int kMenuIconColumn = 26;
constexpr int kItemRadius = 8;  // hover tints inside menus, tool buttons, focus rings
constexpr int kTooltipRadius = 8;
constexpr int kScrollBarExtent = 10;
// A tab strip that scrolls shows two round arrow buttons at its end, each in a column of its own.
constexpr int kTabArrowColumn = 34;
// Inside the 34 pixel column this leaves 6 pixels, shared between the two sides of the disc.
constexpr int kTabArrowSize = 28;

const LumaqTokens& t()
{
    return tokens();
}

// Roomy menus (MenuLook::setRoomy): icons at their own size, rows around the taller of icon and
// label.
constexpr int kRoomyIconMax = 36;
constexpr int kRoomyIconGap = 12;
constexpr int kRoomyRowPadding = 12;
constexpr int kRoomySeparator = 16;
// The chevron's width on an entry that leads on. Painting takes this plus 8 from the label's room,
// and roomy entries reserve the same 26 pixels, so change both together.
constexpr int kLeadsOnChevron = 18;

// False for anything but a QMenu, so the entries of a combo box's list keep the ordinary measures.
// Both CT_MenuItem and CE_MenuItem ask this, and they have to agree on the answer for the row's
// height and its contents to fit.
bool isRoomyMenu(const QWidget* w)
{
    return qobject_cast<const QMenu*>(w) && w->property(MenuLook::kRoomyProperty).toBool();
}

// QIcon::actualSize may return less than the size asked for but not more, so a small icon keeps
// its own size. Without an icon the result is an invalid QSize, which callers test with isValid()
// before they reserve any room.
QSize roomyIconSize(const QStyleOptionMenuItem* mi)
{
    return mi->icon.isNull() ? QSize() : mi->icon.actualSize(QSize(kRoomyIconMax, kRoomyIconMax));
}

// Whether the entry a menu draws in `rect` asked for a look (a MenuLook property).
bool entryAsks(const QWidget* w, const QRect& rect, const char* property)
{
    // The style option carries no QAction, so the entry is found again by its position: the middle
    // of its rectangle is looked up in the menu. This needs the rectangle as laid out in the menu,
    // which painting has and measuring does not. A widget that is no menu, or a spot without an
    // entry, gives false.
    const auto* menu = qobject_cast<const QMenu*>(w);
    const QAction* action = menu ? menu->actionAt(rect.center()) : nullptr;
    return action && action->property(property).toBool();
}

bool leadsOn(const QWidget* w, const QRect& rect)
{
    return entryAsks(w, rect, MenuLook::kLeadsOnProperty);
}

bool isTextEdit(const QWidget* w)
{
    // Both classes are tested because QPlainTextEdit does not derive from QTextEdit. A
    // QTextBrowser does, so it counts as a text edit here.
    return qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

// The margin a text edit's document keeps around its text, inside the viewport.
int documentMarginOf(const QWidget* w)
{
    // The document keeps its margin as a real number; it is rounded because subElementRect
    // subtracts it from whole-pixel insets.
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return qRound(plain->document()->documentMargin());
    if (const auto* rich = qobject_cast<const QTextEdit*>(w))
        return qRound(rich->document()->documentMargin());
    return 0;
}

bool isComboPopup(const QWidget* w)
{
    // The pop-up's class is private to Qt and has no public header to cast to, so it is recognised
    // by its class name. Null gives false, which lets callers pass a parentWidget() unchecked.
    return w && w->inherits("QComboBoxPrivateContainer");
}

// The grid of days inside a calendar.
bool isCalendarDays(const QWidget* w)
{
    return qobject_cast<const QAbstractItemView*>(w) && qobject_cast<const QCalendarWidget*>(w->parentWidget());
}

bool isFilledField(const QWidget* w)
{
    return w && w->property(kFilledProperty).toBool();
}

// The scroll arrows a tab bar adds when its tabs do not fit.
bool isTabScrollArrow(const QWidget* w)
{
    return qobject_cast<const QToolButton*>(w) && qobject_cast<const QTabBar*>(w->parentWidget());
}

QPainterPath roundedPath(const QRectF& r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QRegion roundedRegion(const QRect& r, int radius)
{
    // A region consists of whole pixels, so the curve is flattened to an integer polygon and has
    // hard edges. It serves as the window mask of menus and tooltips, with the same radii their
    // panels are painted with.
    return QRegion(roundedPath(QRectF(r), radius).toFillPolygon().toPolygon());
}

// A rounded box: fill, then a border of `width` drawn inside the rectangle.
void box(QPainter* p, const QRectF& r, qreal radius, const QColor& fill, const QColor& border, qreal width = 1.0)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the path moves in by half the width to keep the whole
    // stroke inside `r`. A 100 by 36 box with a border of 2 is drawn along a 98 by 34 path.
    const qreal inset = border.isValid() ? width / 2 : 0;
    const QRectF inner = r.adjusted(inset, inset, -inset, -inset);
    // The radius is held to half of the shorter side after the inset. A 36 pixel high button asks
    // for 18 and, with a 1 pixel border, gets 17.5, which still gives fully round ends.
    const qreal rad = std::max<qreal>(0, std::min({radius, inner.height() / 2, inner.width() / 2}));
    // An invalid QColor means that part is left out: no border, or no fill. Callers rely on this
    // when they pass {} for a colour.
    p->setPen(border.isValid() ? QPen(border, width) : QPen(Qt::NoPen));
    p->setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    p->drawRoundedRect(inner, rad, rad);
    p->restore();
}

enum class Way { Up, Down, Left, Right };

// A chevron centred in `r`, its arms `size` long.
void chevron(QPainter* p, const QRectF& r, Way way, const QColor& color, qreal size = 4.5, qreal width = 1.6)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    // The line spans twice `size` across and `size` along its direction, so it stays centred
    // whichever way it points. With centre (8, 8), size 4 and Way::Down the points are (4, 6), (8,
    // 10) and (12, 6).
    const qreal h = size / 2;
    QPolygonF line;
    switch (way) {
    case Way::Down:
        line << QPointF(c.x() - size, c.y() - h) << QPointF(c.x(), c.y() + h) << QPointF(c.x() + size, c.y() - h);
        break;
    case Way::Up:
        line << QPointF(c.x() - size, c.y() + h) << QPointF(c.x(), c.y() - h) << QPointF(c.x() + size, c.y() + h);
        break;
    case Way::Left:
        line << QPointF(c.x() + h, c.y() - size) << QPointF(c.x() - h, c.y()) << QPointF(c.x() + h, c.y() + size);
        break;
    case Way::Right:
        line << QPointF(c.x() - h, c.y() - size) << QPointF(c.x() + h, c.y()) << QPointF(c.x() - h, c.y() + size);
        break;
    }
    p->drawPolyline(line);
    p->restore();
}

void tick(QPainter* p, const QRectF& r, const QColor& color, qreal width = 1.8)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The tick is laid out in fractions of the largest square centred in `r`, so it keeps its
    // shape in any rectangle. In a 16 pixel square it runs from (3.2, 8.3) through (6.7, 11.8) to
    // (12.8, 4.8).
    const qreal s = std::min(r.width(), r.height());
    const QPointF o(r.center().x() - s / 2, r.center().y() - s / 2);
    p->drawPolyline(
        QPolygonF{o + QPointF(0.2 * s, 0.52 * s), o + QPointF(0.42 * s, 0.74 * s), o + QPointF(0.8 * s, 0.3 * s)});
    p->restore();
}

void cross(QPainter* p, const QRectF& r, const QColor& color, qreal width = 1.6)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    // Each arm reaches 0.3 of the shorter side from the centre: in a 16 pixel icon the cross spans
    // 3.2 to 12.8 both ways.
    const qreal s = std::min(r.width(), r.height()) * 0.3;
    const QPointF c = r.center();
    p->drawLine(c + QPointF(-s, -s), c + QPointF(s, s));
    p->drawLine(c + QPointF(-s, s), c + QPointF(s, -s));
    p->restore();
}

QPixmap painted(int size, const std::function<void(QPainter*, const QRectF&)>& paint)
{
    // The pixmap holds physical pixels while `paint` works in logical ones: at a ratio of 2 a size
    // of 16 makes 32 by 32 pixels, yet the painter still sees 16 by 16. For that the ratio must be
    // set before the painter is opened. `paint` has finished when this returns, so its lambda may
    // capture locals by reference.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(size, size) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRectF(0, 0, size, size));
    return pm;
}

// What one button is painted with in its present state. An invalid fill or border is not drawn at
// all (see box); the label colour also serves the menu chevron.
struct ButtonColors {
    QColor fill;
    QColor border;
    QColor label;
};

// The one place where tone and state become colours. The panel, the label and the menu chevron are
// painted by separate calls that each ask here, so they agree as long as they pass the same tone,
// option and flat flag.
ButtonColors buttonColors(ButtonTone tone, const QStyleOption* o, bool flat)
{
    const LumaqTokens& k = t();
    const bool enabled = o->state & QStyle::State_Enabled;
    // A checked button counts as held down, so a toggle that is on looks pressed. Unlike hover,
    // this is not tied to the button being enabled.
    const bool down = o->state & (QStyle::State_Sunken | QStyle::State_On);
    const bool hover = enabled && (o->state & QStyle::State_MouseOver);
    // Taken from the active group on purpose: the label stands on the accent, which does not
    // change when the window loses activation or the button is disabled.
    const QColor onAccent = o->palette.color(QPalette::Active, QPalette::HighlightedText);
    // A filled button darkens (light theme) or lightens (dark theme) a little under the pointer.
    const auto shade = [&](QColor c) {
        if (!enabled)
            return c;
        // Pressed is tested before hover, since a button under a held mouse is both. The theme is
        // judged by the surface's lightness (0 to 255): below 128 it counts as dark and the colour
        // is lightened by 18 percent, otherwise it is darkened.
        if (down)
            return k.surface.lightness() < 128 ? c.lighter(118) : c.darker(118);
        if (hover)
            return k.surface.lightness() < 128 ? c.lighter(109) : c.darker(109);
        return c;
    };
    ButtonColors c;
    switch (tone) {
    case ButtonTone::Primary: c = {enabled ? shade(k.accent) : k.border, {}, enabled ? onAccent : k.subtleText}; break;
    case ButtonTone::Inverse: c = {enabled ? shade(k.text) : k.border, {}, enabled ? k.surface : k.subtleText}; break;
    case ButtonTone::DangerFilled:
        c = {enabled ? shade(k.danger) : k.border, {}, enabled ? QColor(Qt::white) : k.subtleText};
        break;
    case ButtonTone::Danger:
        // Pressed comes before hover, and hover before the resting fill. Flat takes away the
        // border and the resting fill but keeps the feedback under the pointer; Outlined below
        // follows the same pattern.
        c = {down    ? k.border
             : hover ? k.secondSurface
                     : (flat ? QColor() : k.surface),
             flat ? QColor() : (enabled ? k.danger : k.border), enabled ? k.danger : k.subtleText};
        break;
    case ButtonTone::Tonal:
        c = {enabled ? shade(k.softAccent) : k.border, {}, enabled ? k.accent : k.subtleText};
        break;
    case ButtonTone::Text:
        c = {down ? k.border : hover ? k.secondSurface : QColor(), {}, enabled ? k.accent : k.subtleText};
        break;
    case ButtonTone::Outlined:
        c = {down    ? k.border
             : hover ? k.secondSurface
                     : (flat ? QColor() : k.surface),
             flat ? QColor() : k.border, enabled ? k.text : k.subtleText};
        break;
    }
    return c;
}

bool keyboardFocus(const QStyleOption* o)
{
    // Both flags are needed: the first says the control has the focus, the second that the window
    // is showing focus marks because the keyboard moved it. After a click the first can stand
    // alone, and then there is no ring.
    return (o->state & QStyle::State_HasFocus) && (o->state & QStyle::State_KeyboardFocusChange);
}

void focusRing(QPainter* p, const QRectF& r, qreal radius)
{
    // The rectangle moves in by 1 and box keeps the 2 pixel stroke inside it, so the ring covers
    // the pixels from 1 to 3 inside the edge of `r`.
    box(p, r.adjusted(1, 1, -1, -1), radius, {}, t().accent, 2);
}

// The outlined field of line edits, combo and spin boxes; a filled field shows its outline only
// while focused.
void field(QPainter* p, const QStyleOption* o, bool focused, bool filled = false)
{
    const LumaqTokens& k = t();
    const bool enabled = o->state & QStyle::State_Enabled;
    if (filled) {
        box(p, QRectF(o->rect), ThemeMetrics::inputRadius, k.secondSurface, focused && enabled ? k.accent : QColor(),
            ThemeMetrics::inputFocusBorderWidth);
        return;
    }
    const QColor fill = enabled ? k.surface : k.secondSurface;
    // Focus changes both colour and width. As box draws borders inwards, the wider one grows into
    // the field and the outer size stays the same.
    if (focused && enabled)
        box(p, QRectF(o->rect), ThemeMetrics::inputRadius, fill, k.accent, ThemeMetrics::inputFocusBorderWidth);
    else
        box(p, QRectF(o->rect), ThemeMetrics::inputRadius, fill, k.border, ThemeMetrics::inputBorderWidth);
}
// A combo box opens its list as wide as the box; an entry wider than that would be cut short.
// The list grows to its widest entry, within the screen.
void widenToEntries(QWidget* popup)
{
    auto* view = popup->findChild<QAbstractItemView*>();
    if (!view || !popup->screen())
        return;
    // The widest entry plus what the pop-up spends around its viewport. With a 200 pixel pop-up, a
    // 186 pixel viewport and a 260 pixel entry this is 260 + 14 = 274. The pop-up is only ever
    // widened here, as a smaller need returns below.
    const int needed = view->sizeHintForColumn(0) + (popup->width() - view->viewport()->width());
    if (needed <= popup->width())
        return;
    const QRect screen = popup->screen()->availableGeometry();
    QRect g = popup->geometry();
    // The width is capped first and the position corrected after, so the left edge cannot end up
    // off the screen. On a screen from 0 to 1919 a pop-up at 1800 that becomes 274 wide would end
    // at 2073; it moves to 1646.
    g.setWidth(std::min(needed, screen.width()));
    if (g.right() > screen.right())
        g.moveRight(screen.right());
    popup->setGeometry(g);
}

// A button's glyph and label, centred together with kGlyphGap between them (the base style
// leaves 4 px, which reads as none next to a bold label); mirrored right to left.
void drawGlyphAndLabel(const QStyle* style, const QStyleOptionButton& b, QPainter* p)
{
    const QRect area = b.rect;
    const QSize glyph = b.iconSize;
    const int textWidth = b.fontMetrics.boundingRect(area, Qt::TextShowMnemonic, b.text).width();
    // Glyph, gap and text are centred as one block. In a 120 pixel button with a 16 pixel glyph
    // and 60 pixels of text the total is 84, so the glyph starts at 18 and the text at 42. If the
    // block is wider than the button, it starts at the edge instead of at a negative offset.
    const int total = glyph.width() + kGlyphGap + textWidth;
    const int left = area.x() + std::max(0, (area.width() - total) / 2);
    const QRect glyphRect = QStyle::visualRect(
        b.direction, area, QRect(left, area.y() + (area.height() - glyph.height()) / 2, glyph.width(), glyph.height()));
    // Positions are worked out left to right and visualRect mirrors them. The text rectangle runs
    // to the end of the area, not just over the measured width, so a small rounding difference
    // cuts nothing off.
    const int textLeft = left + glyph.width() + kGlyphGap;
    const QRect textRect = QStyle::visualRect(
        b.direction, area, QRect(textLeft, area.y(), std::max(0, area.right() + 1 - textLeft), area.height()));
    const bool enabled = b.state & QStyle::State_Enabled;
    b.icon.paint(p, glyphRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled,
                 (b.state & QStyle::State_On) ? QIcon::On : QIcon::Off);
    const Qt::Alignment side = b.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    // The mnemonic's ampersand is neither shown nor underlined, and the measurement above leaves
    // it out as well, so the centring holds for labels that have one.
    const int flags = int(side | Qt::AlignVCenter) | int(Qt::TextHideMnemonic) | int(Qt::TextSingleLine);
    style->drawItemText(p, textRect, flags, b.palette, enabled, b.text, QPalette::ButtonText);
}

}  // namespace

// Painting reads the tone from the property each time, and setting a dynamic property repaints
// nothing by itself, hence the update(). The tone changes no size, so no new layout is needed.
void setButtonTone(QAbstractButton* button, ButtonTone tone)
{
    button->setProperty(kToneProperty, int(tone));
    button->update();
}

// Null, and a button that was never given a tone, count as Outlined, so painting can ask for any
// widget.
ButtonTone buttonTone(const QWidget* button)
{
    const QVariant v = button ? button->property(kToneProperty) : QVariant();
    return v.isValid() ? ButtonTone(v.toInt()) : ButtonTone::Outlined;
}

// Filled fields have a smaller text inset (6 instead of 11) and an outline only while focused. The
// size hint is the same for both kinds, so a repaint is enough here.
void setFilledField(QLineEdit* field)
{
    field->setProperty(kFilledProperty, true);
    field->update();
}

// Works before and after the style has polished the editor. The property makes polish leave the
// Tab behaviour alone, and the direct call undoes what an earlier polish may have set.
void setTypesTab(QPlainTextEdit* editor)
{
    editor->setProperty(kTypesTabProperty, true);
    editor->setTabChangesFocus(false);
}

// QProxyStyle takes ownership of the Fusion style given to it. Each override below that does not
// answer a case passes it on to that base.
LumaqStyle::LumaqStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setObjectName(QStringLiteral("lumaq"));
}

// Shared by menu entries and the lists of combo boxes, so the current entry looks the same in
// both.
void LumaqStyle::paintMenuHighlight(QPainter& p, const QRectF& entry)
{
    const LumaqTokens& k = t();
    box(&p, entry, kItemRadius, k.softAccent, k.accent, 2);
}

void LumaqStyle::paintSwitch(QPainter& p, const QRectF& r, bool on, bool enabled, bool hovered)
{
    const SwitchColors c = Theme::switchColorsFor(t());
    // Just the left edge and the vertical middle of `r` are used; the size is the fixed one of the
    // switch, so a taller rectangle centres it and a wider one leaves room to the right.
    const QRectF track(r.left(), r.center().y() - switchHeight / 2.0, switchWidth, switchHeight);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (!enabled)
        p.setOpacity(0.45);
    QColor trackFill = on ? c.trackOn : c.trackOff;
    if (hovered && enabled)
        trackFill = t().surface.lightness() < 128 ? trackFill.lighter(112) : trackFill.darker(106);
    p.setPen(QPen(on ? c.outlineOn : c.outlineOff, 1.5));
    p.setBrush(trackFill);
    const QRectF inner = track.adjusted(0.75, 0.75, -0.75, -0.75);
    p.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    // The thumb stays concentric with the track's round ends: 3 pixels from the edge when on, 5
    // when off. A track height of 24, for instance, gives thumbs of 18 and 14.
    const qreal d = on ? switchHeight - 6.0 : switchHeight - 10.0;  // the thumb grows when on
    const qreal cx = on ? track.right() - 3 - d / 2 : track.left() + 5 + d / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(on ? c.thumbOn : c.thumbOff);
    p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
    p.restore();
}

void LumaqStyle::polish(QPalette& palette)
{
    // The theme's palette is set on the application by ThemeManager; the base style's own
    // palette must not replace it when the style is installed.
    QProxyStyle::polish(palette);
}

void LumaqStyle::polish(QApplication* app)
{
    // The helpers are children of the style, and each is made only if it is not there yet, so
    // polishing the application again adds no second event filter. Their order matters, because Qt
    // calls the filter installed last first.
    QProxyStyle::polish(app);
    if (!m_keyboard)
        m_keyboard = new KeyboardFeel(this);
    // Made last, it sees each key and press first, before a filter of the application's (the
    // keys Enter presses a button with) takes it.
    if (!m_focusVisible)
        m_focusVisible = new FocusVisible::Tracker(this);
    // Built on the tracker, so it has to come after the tracker exists.
    if (!m_focusMark)
        m_focusMark = new FocusMark::Follower(m_focusVisible, this);
}

void LumaqStyle::unpolish(QApplication* app)
{
    // Taken down in the reverse order of polish: the mark was given the tracker and goes before
    // it. The keyboard helper and the tracker remove their application filters in their
    // destructors, and deleting a null pointer does nothing.
    delete m_focusMark.data();
    delete m_focusVisible.data();
    delete m_keyboard.data();
    QProxyStyle::unpolish(app);
}

void LumaqStyle::polish(QWidget* w)
{
    // The base style goes first, so that the settings below are the ones that remain.
    QProxyStyle::polish(w);
    // Tab and Shift+Tab move on from a field one types several lines into, as from any other
    // control (a tab character is never what a message or a form needs), unless the field types
    // tabs (a text editor). A text browser keeps Tab for its links.
    if (!w->property(kTypesTabProperty).toBool()) {
        // A plain text edit gets this even when read-only. A rich one gets it only if it can be
        // edited at the time it is polished.
        if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
            edit->setTabChangesFocus(true);
        else if (auto* text = qobject_cast<QTextEdit*>(w);
                 text && !qobject_cast<QTextBrowser*>(w) && !text->isReadOnly())
            text->setTabChangesFocus(true);
    }
    // A scroll area is a Tab stop only while it shows nothing else the keyboard reaches and has
    // something to scroll; KeyboardFeel settles it again before each Tab, as its content changes.
    if (qobject_cast<QScrollArea*>(w))
        KeyboardFeel::settleScrollAreaStops(w);
    // WA_Hover makes Qt repaint the widget as the pointer enters and leaves. The hover colours in
    // the draw methods depend on that to appear and to go away again.
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QScrollBar*>(w) ||
        qobject_cast<QTabBar*>(w) || qobject_cast<QAbstractSpinBox*>(w))
        w->setAttribute(Qt::WA_Hover);
    if (isTextEdit(w) || qobject_cast<QAbstractSpinBox*>(w))
        w->installEventFilter(this);  // the outline follows the focus
    if (isComboPopup(w))
        w->installEventFilter(this);  // widened to its entries when it opens
    if (auto* view = qobject_cast<QAbstractItemView*>(w); view && isComboPopup(view->parentWidget())) {
        // The pop-up's rounded panel shows through the list.
        view->viewport()->setAutoFillBackground(false);
        view->setAutoFillBackground(false);
        view->setFrameShape(QFrame::NoFrame);
    }
    // Dressed once here and again from eventFilter on each palette change, which is why the filter
    // is installed as well.
    if (auto* calendar = qobject_cast<QCalendarWidget*>(w)) {
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar->setGridVisible(false);
        calendar->installEventFilter(this);
        dressCalendar(calendar);
    }
}

void LumaqStyle::unpolish(QWidget* w)
{
    // Removing a filter that was not installed does nothing, so it is not necessary to repeat the
    // type tests of polish.
    w->removeEventFilter(this);
    QProxyStyle::unpolish(w);
}

// Reacts to the events of the widgets polish chose and consumes none itself: each branch goes on
// to the base, and the widget still handles the event.
bool LumaqStyle::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (auto* w = qobject_cast<QWidget*>(watched))
            w->update();
        break;
    case QEvent::PaletteChange:
        if (auto* calendar = qobject_cast<QCalendarWidget*>(watched))
            dressCalendar(calendar);
        break;
    case QEvent::Show:
        // The filter also sits on text edits, spin boxes and calendars, whose Show events arrive
        // here too, so the pop-up is checked for again.
        if (auto* popup = qobject_cast<QWidget*>(watched); popup && isComboPopup(popup))
            widenToEntries(popup);
        break;
    default: break;
    }
    return QProxyStyle::eventFilter(watched, event);
}

void LumaqStyle::dressCalendar(QCalendarWidget* calendar) const
{
    // The calendar colours its weekend red and its header in the highlight colour through text
    // formats and a palette of its own navigation bar that no style hook reaches; these are set
    // here from the tokens again whenever the palette (the theme) changes.
    static bool dressing = false;
    // Changing the calendar's formats and style sheet can itself raise a palette change, which
    // would come back here through eventFilter. The flag breaks that circle. It is static and
    // shared by all calendars, which works because the calls are synchronous and nested.
    if (dressing)
        return;
    dressing = true;
    const LumaqTokens& k = t();
    QTextCharFormat day;
    day.setForeground(k.text);
    // Qt numbers the days 1 (Monday) to 7 (Sunday); setting each one replaces the weekend's own
    // colour too.
    for (int d = Qt::Monday; d <= Qt::Sunday; ++d)
        calendar->setWeekdayTextFormat(Qt::DayOfWeek(d), day);
    QTextCharFormat header;
    header.setForeground(k.subtleText);
    header.setFontWeight(QFont::DemiBold);
    calendar->setHeaderTextFormat(header);
    // The selectors name the object names Qt gives the calendar's inner widgets. The numbered
    // places are, in order, the surface, the border, the text, the second surface, the accent and
    // the text colour on the accent.
    calendar->setStyleSheet(
        QStringLiteral("#qt_calendar_navigationbar{background:%1;border-bottom:1px solid %2;}"
                       "#qt_calendar_navigationbar QToolButton{color:%3;background:transparent;border:none;"
                       "border-radius:8px;padding:4px 8px;font-weight:600;}"
                       "#qt_calendar_navigationbar QToolButton:hover{background:%4;}"
                       "#qt_calendar_navigationbar QToolButton::menu-indicator{image:none;width:0;}"
                       "QTableView{background:%1;selection-background-color:%5;selection-color:%6;"
                       "alternate-background-color:%1;outline:0;}")
            .arg(k.surface.name(), k.border.name(), k.text.name(), k.secondSurface.name(), k.accent.name(),
                 calendar->palette().color(QPalette::HighlightedText).name()));
    // The arrows are pixmaps with the text colour painted in, so they have to be made anew when
    // the theme changes. A button that is not found under its name is passed over.
    for (const char* name : {"qt_calendar_prevmonth", "qt_calendar_nextmonth"}) {
        if (auto* b = calendar->findChild<QToolButton*>(QString::fromLatin1(name))) {
            const bool prev = qstrcmp(name, "qt_calendar_prevmonth") == 0;
            b->setIcon(QIcon(painted(16, [prev, &k](QPainter* p, const QRectF& r) {
                chevron(p, r, prev ? Way::Left : Way::Right, k.text);
            })));
        }
    }
    dressing = false;
}

// A case that returns has painted the element completely, or leaves it blank on purpose. A case
// that breaks falls through to Fusion at the end.
void LumaqStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* o, QPainter* p, const QWidget* w) const
{
    const LumaqTokens& k = t();
    switch (element) {
    case PE_PanelLineEdit: {
        const auto* f = qstyleoption_cast<const QStyleOptionFrame*>(o);
        // The field of a combo or spin box is drawn by the box itself.
        if (w && (qobject_cast<const QComboBox*>(w->parentWidget()) ||
                  qobject_cast<const QAbstractSpinBox*>(w->parentWidget())))
            return;
        // A line width of 0 marks a field without a frame, which gets no background or outline
        // here. pixelMetric answers 1 for line edits, so framed ones pass this test.
        if (f && f->lineWidth > 0)
            field(p, o, o->state & State_HasFocus, isFilledField(w));
        return;
    }
    // The panel above has already drawn the outline together with the fill; a frame here would
    // draw a second one.
    case PE_FrameLineEdit: return;
    case PE_Frame:
        if (isComboPopup(w)) {
            box(p, QRectF(o->rect), ThemeMetrics::menuRadius, k.surface, k.border);
            return;
        }
        if (isTextEdit(w)) {
            field(p, o, w->hasFocus());
            return;
        }
        p->save();
        p->setPen(k.border);
        p->setBrush(Qt::NoBrush);
        // Moving in by half a pixel puts the 1 pixel pen on pixel centres, which keeps the line
        // sharp and inside the rectangle.
        p->drawRect(QRectF(o->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        p->restore();
        return;
    case PE_PanelButtonCommand: {
        const auto* b = qstyleoption_cast<const QStyleOptionButton*>(o);
        const bool flat = b && (b->features & QStyleOptionButton::Flat);
        const ButtonColors c = buttonColors(buttonTone(w), o, flat);
        // A radius of half the height gives the button fully round ends. Without a widget,
        // buttonTone falls back to Outlined.
        box(p, QRectF(o->rect), o->rect.height() / 2.0, c.fill, c.border);
        return;
    }
    case PE_FrameDefaultButton:
    case PE_FrameButtonBevel:
    case PE_FrameButtonTool: return;
    case PE_PanelButtonTool: {
        const bool enabled = o->state & State_Enabled;
        const bool autoRaise = o->state & State_AutoRaise;
        const bool down = o->state & State_Sunken;
        const bool on = o->state & State_On;
        const bool hover = enabled && (o->state & State_MouseOver);
        if (isTabScrollArrow(w)) {
            // A round button centred in its column, no taller than the tabs' text line.
            const QRectF disc(o->rect.center().x() - kTabArrowSize / 2.0 + 0.5,
                              o->rect.center().y() - kTabArrowSize / 2.0 + 0.5, kTabArrowSize, kTabArrowSize);
            box(p, disc, kTabArrowSize / 2.0, down ? k.border : hover ? k.secondSurface : k.surface, k.border);
            return;
        }
        // A tool button whose sides differ by at most 4 pixels is drawn round, a longer one with
        // small corners: 32 by 30 gets a radius of 15, 80 by 30 gets 8.
        const qreal radius = std::abs(o->rect.width() - o->rect.height()) <= 4 ? o->rect.height() / 2.0 : kItemRadius;
        // Pressed wins over checked and checked over hover. An auto-raise button at rest has
        // neither fill nor border; one that is not gets the surface colour and a border.
        QColor fill = down ? k.border : on ? k.softAccent : hover ? k.secondSurface : QColor();
        if (!autoRaise && !fill.isValid())
            fill = k.surface;
        box(p, QRectF(o->rect), radius, fill, autoRaise ? QColor() : k.border);
        return;
    }
    case PE_FrameFocusRect:
        // A list rings its current entry; every other control is ringed by the focus frame
        // (CE_FocusFrame), so that the focus shows once, in one way.
        if ((o->state & State_KeyboardFocusChange) && w &&
            (qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractItemView*>(w->parentWidget())))
            focusRing(p, QRectF(o->rect), kItemRadius);
        return;
    case PE_IndicatorCheckBox: {
        const bool enabled = o->state & State_Enabled;
        const QRectF r = QRectF(o->rect).adjusted(1, 1, -1, -1);
        // On and partly checked share the filled box and differ in the mark: a tick or, for
        // State_NoChange, a short bar. With the 18 pixel indicator of pixelMetric the box is 16
        // pixels wide after the inset.
        if (o->state & (State_On | State_NoChange)) {
            box(p, r, 5, enabled ? k.accent : k.border, {});
            const QColor mark = o->palette.color(QPalette::Active, QPalette::HighlightedText);
            if (o->state & State_NoChange) {
                p->save();
                p->setRenderHint(QPainter::Antialiasing);
                p->setPen(QPen(mark, 1.8, Qt::SolidLine, Qt::RoundCap));
                p->drawLine(QPointF(r.left() + 4, r.center().y()), QPointF(r.right() - 4, r.center().y()));
                p->restore();
            } else {
                tick(p, r, mark);
            }
        } else {
            box(p, r, 5, enabled ? k.surface : k.secondSurface, (o->state & State_MouseOver) ? k.subtleText : k.border,
                1.5);
        }
        return;
    }
    case PE_IndicatorRadioButton: {
        const bool enabled = o->state & State_Enabled;
        const QRectF r = QRectF(o->rect).adjusted(1, 1, -1, -1);
        const bool on = o->state & State_On;
        box(p, r, r.height() / 2, k.surface, on && enabled ? k.accent : k.border, 1.5);
        if (on) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(enabled ? k.accent : k.subtleText);
            // The dot's radius is the ring's width divided by 4.5, so a 16 pixel ring holds a dot
            // about 7 pixels across.
            p->drawEllipse(r.center(), r.width() / 4.5, r.height() / 4.5);
            p->restore();
        }
        return;
    }
    case PE_PanelMenu: box(p, QRectF(o->rect), ThemeMetrics::menuRadius, k.surface, k.border); return;
    // A menu's border is part of PE_PanelMenu above, so the separate frame stays empty.
    case PE_FrameMenu:
    case PE_PanelMenuBar: return;
    case PE_PanelTipLabel:
        box(p, QRectF(o->rect), kTooltipRadius, o->palette.color(QPalette::ToolTipBase), k.border);
        return;
    case PE_IndicatorArrowDown:
    case PE_IndicatorArrowUp:
    case PE_IndicatorArrowLeft:
    case PE_IndicatorArrowRight:
    case PE_IndicatorButtonDropDown: {
        if (element == PE_IndicatorButtonDropDown)
            return;
        const Way way = element == PE_IndicatorArrowDown   ? Way::Down
                        : element == PE_IndicatorArrowUp   ? Way::Up
                        : element == PE_IndicatorArrowLeft ? Way::Left
                                                           : Way::Right;
        // A third of the shorter side, kept between 3 and 5: a 12 pixel square gives 4, a 30 pixel
        // one 5 and a 6 pixel one 3.
        const qreal size = std::clamp(std::min(o->rect.width(), o->rect.height()) / 3.0, 3.0, 5.0);
        chevron(p, QRectF(o->rect), way, (o->state & State_Enabled) ? k.mutedText : k.border, size);
        return;
    }
    case PE_FrameTabBarBase:
        p->save();
        p->setPen(k.border);
        p->drawLine(o->rect.bottomLeft(), o->rect.bottomRight());
        p->restore();
        return;
    case PE_FrameTabWidget:
    case PE_IndicatorTabTear: return;
    case PE_PanelScrollAreaCorner: return;
    case PE_PanelItemViewRow:
        // A calendar's chosen day is its rounded tile alone (PE_PanelItemViewItem), without the
        // square of the highlight the base style fills the cell with.
        if (isCalendarDays(w))
            return;
        break;
    case PE_PanelItemViewItem: {
        const bool selected = o->state & State_Selected;
        const bool hover = o->state & State_MouseOver;
        // The chosen day of a calendar stands out in the accent, its number in the on-accent colour.
        const QColor chosen = isCalendarDays(w) ? ((o->state & State_Enabled) ? k.accent : k.border) : k.softAccent;
        // A drop-down's list is a menu: its current entry is lit as a menu's is.
        if (w && isComboPopup(w->parentWidget())) {
            // In a drop-down's list hover and selection look alike. In other lists the selection
            // has its own colour and wins over hover, as the branch below shows.
            if (selected || hover)
                paintMenuHighlight(*p, QRectF(o->rect).adjusted(2, 1, -2, -1));
            return;
        }
        if (selected || hover)
            box(p, QRectF(o->rect).adjusted(2, 1, -2, -1), kItemRadius, selected ? chosen : k.secondSurface, {});
        return;
    }
    default: break;
    }
    QProxyStyle::drawPrimitive(element, o, p, w);
}

void LumaqStyle::drawControl(ControlElement element, const QStyleOption* o, QPainter* p, const QWidget* w) const
{
    const LumaqTokens& k = t();
    switch (element) {
    case CE_PushButtonBevel: {
        const auto* b = qstyleoption_cast<const QStyleOptionButton*>(o);
        if (!b)
            break;
        // Goes through proxy() instead of a direct call, so that a style wrapped around this one
        // can still replace the panel.
        proxy()->drawPrimitive(PE_PanelButtonCommand, o, p, w);
        if (b->features & QStyleOptionButton::HasMenu) {
            const int size = 14;
            // The arrow's box ends 11 pixels before the button's edge: in a button 120 wide it
            // covers 95 to 108. The label gives up 14 pixels for it below, and sizeFromContents
            // adds the same 14 to the width.
            const QRect arrow(o->rect.right() - kButtonPadding - size + 6, o->rect.center().y() - size / 2, size, size);
            chevron(p, QRectF(arrow), Way::Down,
                    buttonColors(buttonTone(w), o, b->features & QStyleOptionButton::Flat).label, 3.5);
        }
        return;
    }
    case CE_PushButtonLabel: {
        const auto* b = qstyleoption_cast<const QStyleOptionButton*>(o);
        if (!b)
            break;
        // The option belongs to the caller and is const, so colours and state are changed in a
        // copy. This pattern returns in the other label cases.
        QStyleOptionButton copy(*b);
        const QColor label = buttonColors(buttonTone(w), o, b->features & QStyleOptionButton::Flat).label;
        copy.palette.setColor(QPalette::ButtonText, label);
        copy.palette.setColor(QPalette::WindowText, label);
        copy.state &= ~State_HasFocus;
        if (b->features & QStyleOptionButton::HasMenu)
            copy.rect.adjust(0, 0, -14, 0);
        // Only a button with both parts is laid out here. With an icon or a text alone there is no
        // gap to widen, and the base style draws it with the tone's colours from the copy.
        if (!copy.icon.isNull() && !copy.text.isEmpty()) {
            drawGlyphAndLabel(proxy(), copy, p);
            return;
        }
        QProxyStyle::drawControl(element, &copy, p, w);
        return;
    }
    case CE_ItemViewItem: {
        // A selected entry sits on the soft accent (PE_PanelItemViewItem): its text keeps the
        // text colour, which reads on it, where the highlight's text colour (white) would not.
        // A calendar's chosen day sits on the accent itself and keeps the highlight's.
        const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(o);
        if (!item || !(item->state & State_Selected) || isCalendarDays(w))
            break;
        QStyleOptionViewItem copy(*item);
        copy.palette.setColor(QPalette::HighlightedText, k.text);
        QProxyStyle::drawControl(element, &copy, p, w);
        return;
    }
    case CE_CheckBoxLabel:
    case CE_RadioButtonLabel: {
        const auto* b = qstyleoption_cast<const QStyleOptionButton*>(o);
        if (!b)
            break;
        QStyleOptionButton copy(*b);
        copy.palette.setColor(QPalette::WindowText, (o->state & State_Enabled) ? k.text : k.subtleText);
        QProxyStyle::drawControl(element, &copy, p, w);
        return;
    }
    case CE_MenuItem: {
        const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(o);
        if (!mi)
            break;
        const QRect r = mi->rect;
        if (mi->menuItemType == QStyleOptionMenuItem::Separator) {
            p->save();
            p->setPen(k.border);
            p->drawLine(r.left() + 8, r.center().y(), r.right() - 8, r.center().y());
            p->restore();
            return;
        }
        const bool enabled = mi->state & State_Enabled;
        // A disabled entry is not lit, even when the menu reports it as the selected one.
        const bool selected = enabled && (mi->state & State_Selected);
        if (selected)
            paintMenuHighlight(*p, QRectF(r));
        int x = r.left() + 10;
        const bool roomy = isRoomyMenu(w);
        // In ordinary menus one checkable entry or one icon moves all labels by the same column,
        // so they stay aligned. A roomy menu moves a label only by that entry's own icon.
        const bool column = mi->menuHasCheckableItems || mi->maxIconWidth > 0;
        const QSize iconSize = roomy ? roomyIconSize(mi) : QSize(16, 16);
        const QRect iconBox(QPoint(x, r.center().y() - iconSize.height() / 2), iconSize);
        // The tick takes the icon's place: a checked entry shows no icon, even if it has one.
        if (mi->checkType != QStyleOptionMenuItem::NotCheckable && mi->checked)
            tick(p, QRectF(iconBox), enabled ? k.accent : k.subtleText);
        else if (!mi->icon.isNull())
            mi->icon.paint(p, iconBox, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
        if (roomy && iconSize.isValid())
            x += iconSize.width() + kRoomyIconGap;
        else if (column && !roomy)
            x += kMenuIconColumn;
        QString text = mi->text;
        QString shortcut;
        // Qt joins label and shortcut with a tab character: "Save\tCtrl+S" becomes the label
        // "Save" and the shortcut "Ctrl+S". Without a tab the whole text is the label.
        if (const qsizetype tab = text.indexOf(u'\t'); tab >= 0) {
            shortcut = text.mid(tab + 1);
            text = text.left(tab);
        }
        const bool submenu = mi->menuItemType == QStyleOptionMenuItem::SubMenu;
        int right = r.right() - 10;
        // From here on `right` moves left past each thing drawn at the entry's end, and the label
        // gets what remains. A submenu's chevron takes 12 pixels and 4 of space, the same 16 that
        // CT_MenuItem adds.
        if (submenu) {
            chevron(p, QRectF(right - 12, r.top(), 12, r.height()), Way::Right, k.subtleText, 3.5);
            right -= 16;
        } else if (leadsOn(w, r)) {
            chevron(p, QRectF(right - kLeadsOnChevron, r.top(), kLeadsOnChevron, r.height()), Way::Right, k.subtleText,
                    4.5);
            right -= kLeadsOnChevron + 8;
        }
        p->save();
        p->setFont(mi->font);
        if (!shortcut.isEmpty()) {
            p->setPen(k.subtleText);
            p->drawText(QRect(x, r.top(), right - x, r.height()), Qt::AlignRight | Qt::AlignVCenter, shortcut);
            // Measured with the painter's metrics, after the entry's font has been set. The extra
            // 16 pixels keep a long label from touching the shortcut.
            right -= p->fontMetrics().horizontalAdvance(shortcut) + 16;
        }
        // Being disabled comes before the danger colour, so an entry that cannot be chosen does
        // not stand out in red.
        p->setPen(!enabled ? k.subtleText : entryAsks(w, r, MenuLook::kDangerProperty) ? k.danger : k.text);
        // r.right() is the last pixel inside: the text gets the whole width sizeFromContents
        // reserved for it, so an entry that fits is never cut short.
        const QRect textRect(x, r.top(), std::max(0, right - x + 1), r.height());
        // With 100 pixels of text and no column, the entry is 122 wide, the text starts at 10 and
        // gets 102 pixels, so it is not shortened. The mnemonic flag keeps the ampersand out of
        // the measurement, since drawing hides it.
        const QString shown = p->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width(), Qt::TextShowMnemonic);
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextHideMnemonic, shown);
        p->restore();
        return;
    }
    case CE_MenuEmptyArea:
    case CE_MenuBarEmptyArea: return;
    case CE_ProgressBarGroove: box(p, QRectF(o->rect), o->rect.height() / 2.0, k.secondSurface, {}); return;
    case CE_ProgressBarContents: {
        const auto* pb = qstyleoption_cast<const QStyleOptionProgressBar*>(o);
        if (!pb)
            break;
        // Computed in 64 bits, because the distance between two extreme int limits does not fit in
        // an int.
        const qint64 range = qint64(pb->maximum) - pb->minimum;
        // With 0 to 200 and a progress of 50 the fraction is 0.25. A bar whose limits are equal
        // has no known amount and shows a fixed 0.3. Progress outside the limits, as after a
        // reset, is clamped below, and at 0 nothing is painted.
        qreal fraction = range > 0 ? qreal(qint64(pb->progress) - pb->minimum) / range : 0.3;
        fraction = std::clamp<qreal>(fraction, 0, 1);
        QRectF chunk(o->rect);
        chunk.setWidth(chunk.width() * fraction);
        if (chunk.width() > 0)
            box(p, chunk, o->rect.height() / 2.0, (o->state & State_Enabled) ? k.accent : k.border, {});
        return;
    }
    case CE_TabBarTabShape: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(o);
        if (!tab)
            break;
        const bool selected = tab->state & State_Selected;
        const bool hover = (tab->state & State_MouseOver) && (tab->state & State_Enabled);
        if (selected || hover) {
            const QRect r = tab->rect;
            // QRect::bottom() is the last row inside, so starting one row above it puts the 2
            // pixel line on the tab's last two rows. The selected tab's accent wins over the hover
            // colour.
            p->fillRect(QRect(r.left() + 6, r.bottom() - 1, r.width() - 12, 2), selected ? k.accent : k.border);
        }
        if (keyboardFocus(o))
            focusRing(p, QRectF(tab->rect).adjusted(2, 4, -2, -4), kItemRadius);
        return;
    }
    case CE_TabBarTabLabel: {
        const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(o);
        if (!tab)
            break;
        QStyleOptionTab copy(*tab);
        const QColor c = !(tab->state & State_Enabled)   ? k.subtleText
                         : (tab->state & State_Selected) ? k.text
                                                         : k.mutedText;
        copy.palette.setColor(QPalette::WindowText, c);
        copy.palette.setColor(QPalette::ButtonText, c);
        // The ring was already drawn with the tab's shape; without the focus flag the base style
        // does not add a mark of its own around the label.
        copy.state &= ~State_HasFocus;
        QProxyStyle::drawControl(element, &copy, p, w);
        return;
    }
    case CE_ComboBoxLabel: {
        const auto* cb = qstyleoption_cast<const QStyleOptionComboBox*>(o);
        if (!cb)
            break;
        QStyleOptionComboBox copy(*cb);
        const QColor c = (cb->state & State_Enabled) ? k.text : k.subtleText;
        copy.palette.setColor(QPalette::ButtonText, c);
        copy.palette.setColor(QPalette::Text, c);
        QProxyStyle::drawControl(element, &copy, p, w);
        return;
    }
    case CE_FocusFrame: {
        // The one focus mark: an accent ring a pixel off the focused control's edge, following
        // its corners (see focus_mark.h).
        const auto* frame = qobject_cast<const QFocusFrame*>(w);
        // Half the pen's width, so that the stroke lies wholly inside the rectangle it is drawn
        // along.
        const qreal half = FocusMark::kWidth / 2;
        QRectF ring = QRectF(o->rect).adjusted(half, half, -half, -half);
        // Where the view it stands in would cut it (a row flush with a list's edge), the ring
        // moves in over the control's edge and stays whole.
        if (frame && frame->parentWidget())
            ring &= QRectF(frame->parentWidget()->rect().translated(-frame->pos())).adjusted(half, half, -half, -half);
        // Asked for after the ring has been cut to the parent, because the radius is worked out
        // for the rectangle that is really drawn. Without a focus frame the widget passed on is
        // null.
        const qreal radius = FocusMark::ringRadius(frame ? frame->widget() : nullptr, ring);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(k.accent, FocusMark::kWidth));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(ring, radius, radius);
        p->restore();
        return;
    }
    // Text edits and combo pop-ups draw their frame as a shaped frame; it is sent on to PE_Frame
    // above, where their rounded panels are painted. Other frames stay with the base style.
    case CE_ShapedFrame:
        if (const auto* f = qstyleoption_cast<const QStyleOptionFrame*>(o);
            f && f->frameShape != QFrame::NoFrame && (isTextEdit(w) || isComboPopup(w))) {
            proxy()->drawPrimitive(PE_Frame, o, p, w);
            return;
        }
        break;
    default: break;
    }
    QProxyStyle::drawControl(element, o, p, w);
}

void LumaqStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* o, QPainter* p,
                                    const QWidget* w) const
{
    const LumaqTokens& k = t();
    switch (control) {
    case CC_ScrollBar: {
        const auto* sb = qstyleoption_cast<const QStyleOptionSlider*>(o);
        if (!sb)
            break;
        const QRect slider = proxy()->subControlRect(control, o, SC_ScrollBarSlider, w);
        // A bar with nothing to scroll paints nothing. There is no groove either, so what lies
        // behind the bar shows around the thumb.
        if (!slider.isValid() || sb->maximum == sb->minimum)
            return;
        // The thumb darkens only when it is the part being held, not when the press is on the page
        // area beside it.
        const bool pressed = (sb->activeSubControls & SC_ScrollBarSlider) && (sb->state & State_Sunken);
        const bool hover = (sb->state & State_MouseOver);
        const QColor fill = pressed ? k.mutedText : hover ? k.subtleText : k.border;
        const bool horizontal = sb->orientation == Qt::Horizontal;
        // Of the bar's 10 pixels the thumb uses the middle 5, but the rectangle that takes clicks
        // keeps the full width, so it is easier to catch than it looks.
        const QRectF thumb =
            horizontal ? QRectF(slider).adjusted(2, 2.5, -2, -2.5) : QRectF(slider).adjusted(2.5, 2, -2.5, -2);
        box(p, thumb, std::min(thumb.width(), thumb.height()) / 2, fill, {});
        return;
    }
    case CC_ComboBox: {
        const auto* cb = qstyleoption_cast<const QStyleOptionComboBox*>(o);
        if (!cb)
            break;
        // An open list counts as focus, so the box keeps its accent outline while the pop-up has
        // the keyboard; the chevron turns up for as long.
        const bool open = w && qobject_cast<const QComboBox*>(w) && static_cast<const QComboBox*>(w)->view() &&
                          static_cast<const QComboBox*>(w)->view()->isVisible();
        if (cb->frame)
            field(p, o, (o->state & State_HasFocus) || open);
        const QRect arrow = proxy()->subControlRect(control, o, SC_ComboBoxArrow, w);
        chevron(p, QRectF(arrow), open ? Way::Up : Way::Down, (o->state & State_Enabled) ? k.subtleText : k.border, 4);
        return;
    }
    case CC_SpinBox: {
        const auto* sb = qstyleoption_cast<const QStyleOptionSpinBox*>(o);
        if (!sb)
            break;
        if (sb->frame)
            field(p, o, o->state & State_HasFocus);
        const QColor on = k.subtleText;
        const QColor off = k.border;
        const bool enabled = o->state & State_Enabled;
        if (sb->buttonSymbols != QAbstractSpinBox::NoButtons) {
            const QRect up = proxy()->subControlRect(control, o, SC_SpinBoxUp, w);
            const QRect down = proxy()->subControlRect(control, o, SC_SpinBoxDown, w);
            // The arrow goes pale when a step that way is not possible, for instance at the
            // maximum. A disabled box has both pale.
            chevron(p, QRectF(up), Way::Up, enabled && (sb->stepEnabled & QAbstractSpinBox::StepUpEnabled) ? on : off,
                    3.5);
            chevron(p, QRectF(down), Way::Down,
                    enabled && (sb->stepEnabled & QAbstractSpinBox::StepDownEnabled) ? on : off, 3.5);
        }
        return;
    }
    default: break;
    }
    QProxyStyle::drawComplexControl(control, o, p, w);
}

QRect LumaqStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* o, SubControl sub,
                                 const QWidget* w) const
{
    switch (control) {
    case CC_ScrollBar: {
        const auto* sb = qstyleoption_cast<const QStyleOptionSlider*>(o);
        if (!sb)
            break;
        // No arrow buttons: the groove is the whole bar.
        const QRect r = sb->rect;
        const bool horizontal = sb->orientation == Qt::Horizontal;
        const int length = horizontal ? r.width() : r.height();
        const qint64 range = qint64(sb->maximum) - sb->minimum;
        const int minimum = proxy()->pixelMetric(PM_ScrollBarSliderMin, o, w);
        int sliderLength = length;
        // The slider is to the bar as one page is to the whole content. A 200 pixel bar with a
        // range of 0 to 800 and a page of 200 gets 200 * 200 / 1000 = 40 pixels. Very long content
        // would give almost nothing, so the minimum of 28 applies. The 64-bit product avoids
        // overflow.
        if (range > 0)
            sliderLength = int(std::max<qint64>(minimum, qint64(length) * sb->pageStep / (range + sb->pageStep)));
        // A bar shorter than the minimum slider would otherwise have a slider longer than itself
        // and a negative distance to travel.
        sliderLength = std::min(sliderLength, length);
        // The slider travels over what the bar has left: with 200 and 40 that is 160 pixels, so
        // position 400 of 800 starts at 80. The page areas are then 0 to 80 and 120 to 200, and
        // the three parts fill the bar without a gap or an overlap.
        const int start = sliderPositionFromValue(sb->minimum, sb->maximum, sb->sliderPosition, length - sliderLength,
                                                  sb->upsideDown);
        QRect out;
        switch (sub) {
        case SC_ScrollBarSubLine:
        case SC_ScrollBarAddLine: return {};
        case SC_ScrollBarGroove: out = r; break;
        case SC_ScrollBarSlider:
            out = horizontal ? QRect(r.left() + start, r.top(), sliderLength, r.height())
                             : QRect(r.left(), r.top() + start, r.width(), sliderLength);
            break;
        case SC_ScrollBarSubPage:
            out = horizontal ? QRect(r.left(), r.top(), start, r.height()) : QRect(r.left(), r.top(), r.width(), start);
            break;
        case SC_ScrollBarAddPage:
            out = horizontal
                      ? QRect(r.left() + start + sliderLength, r.top(), length - start - sliderLength, r.height())
                      : QRect(r.left(), r.top() + start + sliderLength, r.width(), length - start - sliderLength);
            break;
        default: return {};
        }
        // Mirrors a horizontal bar in right-to-left layouts. A vertical bar's parts span its full
        // width, so mirroring leaves them where they are.
        return visualRect(sb->direction, r, out);
    }
    case CC_ComboBox: {
        const QRect r = o->rect;
        switch (sub) {
        case SC_ComboBoxFrame:
        case SC_ComboBoxListBoxPopup: return r;
        case SC_ComboBoxArrow:
            // QRect::right() is the last pixel inside, hence the + 1: in a box from 0 to 199 the
            // arrow covers 170 to 199, exactly 30 pixels. The edit field below ends at 169, right
            // beside it.
            return visualRect(o->direction, r,
                              QRect(r.right() - kComboArrowWidth + 1, r.top(), kComboArrowWidth, r.height()));
        case SC_ComboBoxEditField:
            return visualRect(o->direction, r, r.adjusted(kFieldPadding + 1, 2, -kComboArrowWidth, -2));
        default: break;
        }
        break;
    }
    case CC_SpinBox: {
        const QRect r = o->rect;
        // The arrows meet in the middle and stay 3 pixels off the top and bottom. At a height of
        // 38 each is 16 high, at 3 and at 19; with an odd height the lower one gets the extra
        // pixel.
        const int half = r.height() / 2;
        switch (sub) {
        case SC_SpinBoxFrame: return r;
        case SC_SpinBoxEditField:
            return visualRect(o->direction, r, r.adjusted(kFieldPadding, 2, -kSpinArrowWidth, -2));
        case SC_SpinBoxUp:
            return visualRect(o->direction, r,
                              QRect(r.right() - kSpinArrowWidth + 1, r.top() + 3, kSpinArrowWidth - 4, half - 3));
        case SC_SpinBoxDown:
            return visualRect(
                o->direction, r,
                QRect(r.right() - kSpinArrowWidth + 1, r.top() + half, kSpinArrowWidth - 4, r.height() - half - 3));
        default: break;
        }
        break;
    }
    default: break;
    }
    return QProxyStyle::subControlRect(control, o, sub, w);
}

QStyle::SubControl LumaqStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* o,
                                                     const QPoint& pos, const QWidget* w) const
{
    if (control == CC_ScrollBar) {
        // Tested in the order a click should find them: the slider over the pages.
        for (SubControl sc : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
            if (proxy()->subControlRect(control, o, sc, w).contains(pos))
                return sc;
        // A point outside the three parts hits nothing. The line-step buttons are not asked for,
        // since their rectangles are empty.
        return SC_None;
    }
    return QProxyStyle::hitTestComplexControl(control, o, pos, w);
}

QRect LumaqStyle::subElementRect(SubElement element, const QStyleOption* o, const QWidget* w) const
{
    switch (element) {
    case SE_LineEditContents: {
        const auto* f = qstyleoption_cast<const QStyleOptionFrame*>(o);
        // A filled field has no border to stand clear of, so its text starts closer to the edge. A
        // frameless one gives its whole rectangle to the text.
        const int pad = isFilledField(w) ? kFilledPadding : kFieldPadding;
        if (f && f->lineWidth > 0)
            return visualRect(o->direction, o->rect, o->rect.adjusted(pad, 1, -pad, -1));
        return o->rect;
    }
    case SE_PushButtonFocusRect: return o->rect;
    case SE_ShapedFrameContents:
        // A framed text edit's viewport stands in from the sides so far that, with its
        // document's margin, the text starts where a one-line field's does.
        if (const auto* f = qstyleoption_cast<const QStyleOptionFrame*>(o);
            f && f->frameShape != QFrame::NoFrame && isTextEdit(w)) {
            // With a document margin of 4 the side is 13 - 4 = 9, and the text starts at 9 + 4 =
            // 13, the inset of a one-line field. With a margin of 10 the difference is 3, and the
            // frame's 4 applies so that the viewport stays inside the rounded border.
            const int side = std::max(kTextEditFrame, kFieldTextInset - documentMarginOf(w));
            return o->rect.adjusted(side, kTextEditFrame, -side, -kTextEditFrame);
        }
        break;
    default: break;
    }
    return QProxyStyle::subElementRect(element, o, w);
}

int LumaqStyle::pixelMetric(PixelMetric metric, const QStyleOption* o, const QWidget* w) const
{
    switch (metric) {
    case PM_DefaultFrameWidth:
        if (isTextEdit(w))
            return kTextEditFrame;
        if (isComboPopup(w))
            return 1;
        // The line edit takes its frame's line width from here, and the style's tests for
        // lineWidth > 0 tell framed fields from frameless ones by it. With 0 here framed fields
        // would lose their outline and padding.
        if (qobject_cast<const QLineEdit*>(w))
            return 1;
        break;
    case PM_ScrollBarExtent: return kScrollBarExtent;
    // The shortest slider, so that very long content still leaves something to grab;
    // subControlRect reads it through proxy().
    case PM_ScrollBarSliderMin: return 28;
    case PM_MenuPanelWidth: return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin: return kMenuMargin;
    case PM_SubMenuOverlap: return 2;
    case PM_ToolTipLabelFrameWidth: return 7;
    case PM_IndicatorWidth: return 18;
    case PM_IndicatorHeight: return 18;
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight: return 18;
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing: return 10;
    // A pressed button's label stays where it is; the press shows in the fill colour alone.
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical: return 0;
    case PM_ButtonMargin: return kButtonPadding;
    case PM_ButtonDefaultIndicator: return 0;
    case PM_TabBarTabHSpace: return 24;
    case PM_TabBarTabVSpace: return 18;
    case PM_TabBarBaseOverlap: return 1;
    case PM_TabBarTabShiftVertical:
    case PM_TabBarTabShiftHorizontal: return 0;
    case PM_TabBarScrollButtonWidth: return kTabArrowColumn;
    case PM_TabBar_ScrollButtonOverlap: return 0;
    case PM_ProgressBarChunkWidth: return 1;
    case PM_SmallIconSize: return 16;
    case PM_ScrollView_ScrollBarOverlap: return 0;
    case PM_ScrollView_ScrollBarSpacing: return 0;
    case PM_FocusFrameHMargin:
    case PM_FocusFrameVMargin: return FocusMark::kMargin;
    default: break;
    }
    return QProxyStyle::pixelMetric(metric, o, w);
}

int LumaqStyle::styleHint(StyleHint hint, const QStyleOption* o, const QWidget* w, QStyleHintReturn* ret) const
{
    switch (hint) {
    // Asks for the menu-like list, whose entries Qt measures and paints as menu items. That is why
    // CT_MenuItem has a branch for combo boxes.
    case SH_ComboBox_Popup: return 1;
    case SH_ComboBox_PopupFrameStyle: return QFrame::StyledPanel | QFrame::Plain;
    case SH_Menu_Mask:
    case SH_ToolTip_Mask:
        if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(ret); mask && o) {
            // The mask uses the radius the panel is painted with, so the window is cut along its
            // own outline. 1 is returned only when the region was filled in; without a place to
            // put it the answer is 0, meaning no mask.
            mask->region = roundedRegion(o->rect, hint == SH_ToolTip_Mask ? kTooltipRadius : ThemeMetrics::menuRadius);
            return 1;
        }
        return 0;
    case SH_LineEdit_PasswordCharacter: return 0x2022;  // "•"
    case SH_UnderlineShortcut:
    case SH_EtchDisabledText:
    case SH_DitherDisabledText:
    case SH_Menu_AllowActiveAndDisabled: return 0;
    case SH_ToolTipLabel_Opacity: return 255;
    case SH_Menu_Scrollable: return 1;
    // With both at 0 a click beside the slider moves by a page and does not jump to the clicked
    // spot.
    case SH_ScrollBar_MiddleClickAbsolutePosition:
    case SH_ScrollBar_LeftClickAbsolutePosition: return 0;
    case SH_Widget_Animation_Duration: return 0;
    // The selection covers the whole item, icon included, which suits the single rounded tile
    // PE_PanelItemViewItem paints.
    case SH_ItemView_ShowDecorationSelected: return 1;
    case SH_TabBar_Alignment: return Qt::AlignLeft;
    // Qt's stock dialogs (the file dialog where no desktop portal answers) would otherwise put
    // the old bundled pictures on Open/Cancel; our own footers never carry icons either.
    case SH_DialogButtonBox_ButtonsHaveIcons: return 0;
    // The focus ring stands over the control's neighbours, which may reach within its margin.
    case SH_FocusFrame_AboveWidget: return 1;
    // No mask: a rectangular band would cut the ring's rounded corners. The frame takes no
    // clicks and paints only the ring.
    case SH_FocusFrame_Mask: return 0;
    default: break;
    }
    return QProxyStyle::styleHint(hint, o, w, ret);
}

QSize LumaqStyle::sizeFromContents(ContentsType type, const QStyleOption* o, const QSize& size, const QWidget* w) const
{
    switch (type) {
    case CT_PushButton: {
        const auto* b = qstyleoption_cast<const QStyleOptionButton*>(o);
        int width = size.width() + 2 * kButtonPadding;
        if (b && (b->features & QStyleOptionButton::HasMenu))
            width += 14;
        if (b && !b->icon.isNull() && !b->text.isEmpty())
            width += kGlyphGap - 4;  // the button measured 4 between glyph and label
        // A label of 80 by 20 gives 112 by 36: 16 pixels on each side, and the control height
        // because 20 + 14 falls short of it. A larger font makes the button grow past 36.
        return {width, std::max(kControlHeight, size.height() + 14)};
    }
    case CT_LineEdit: {
        const auto* f = qstyleoption_cast<const QStyleOptionFrame*>(o);
        if (f && f->lineWidth > 0)
            return {size.width() + 2 * kFieldPadding, std::max(kControlHeight + 2, size.height() + 2)};
        return size;
    }
    case CT_ComboBox: {
        const auto* cb = qstyleoption_cast<const QStyleOptionComboBox*>(o);
        const bool frame = !cb || cb->frame;
        // The width covers the text inset and the chevron's column with a few pixels to spare: 47
        // are added and the edit field's rectangle uses 42. A frameless box is not held to the
        // control height.
        return {size.width() + kFieldPadding + kComboArrowWidth + 6,
                frame ? std::max(kControlHeight + 2, size.height() + 14) : size.height() + 4};
    }
    case CT_SpinBox:
        return {size.width() + kFieldPadding + kSpinArrowWidth + 6, std::max(kControlHeight + 2, size.height() + 14)};
    case CT_MenuItem: {
        const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(o);
        if (!mi)
            break;
        if (mi->menuItemType == QStyleOptionMenuItem::Separator)
            return {size.width(), isRoomyMenu(w) ? kRoomySeparator : 9};
        if (isRoomyMenu(w)) {
            // Room for a chevron on every entry: the style cannot tell here which entry it sizes.
            const QSize icon = roomyIconSize(mi);
            const int label = QFontMetrics(mi->font).height();
            // The 20 are the 10 pixel insets on both sides. A 100 pixel label with a 32 pixel icon
            // gives 100 + 20 + 44 + 26 = 190, and the row is 32 + 24 = 56 high when the label is
            // no taller than the icon.
            const int width =
                size.width() + 20 + (icon.isValid() ? icon.width() + kRoomyIconGap : 0) + kLeadsOnChevron + 8;
            return {width, std::max(icon.isValid() ? icon.height() : 0, label) + 2 * kRoomyRowPadding};
        }
        QSize content = size;
        if (qobject_cast<const QComboBox*>(w)) {
            // A combo box's list hands over its whole viewport as the size, not the entry's: the
            // entry is measured from its own text and icon.
            const QFontMetrics fm(mi->font);
            content = QSize(fm.horizontalAdvance(mi->text), fm.height());
            if (!mi->icon.isNull())
                content = QSize(content.width() + 16 + 8, std::max(content.height(), 16));
        }
        int width = content.width() + 22;  // 10 each side, and room for rounding
        // Added under the same condition that painting uses to move the label, so a plain entry in
        // a menu with icons elsewhere also keeps enough room.
        if (mi->menuHasCheckableItems || mi->maxIconWidth > 0)
            width += kMenuIconColumn;
        // Room between label and shortcut. Painting takes 16 of it as the gap.
        if (mi->text.contains(u'\t'))
            width += 24;
        if (mi->menuItemType == QStyleOptionMenuItem::SubMenu)
            width += 16;
        // As wide as the entry, within the screen: an entry wider than that is cut with an ellipsis.
        if (const QScreen* screen = w ? w->screen() : nullptr)
            width = std::min(width, screen->availableGeometry().width() - 2 * (kMenuMargin + 1));
        // A height asked for through the property replaces the usual 32. Unset it reads as 0,
        // which means the default. Either way the row does not get lower than its content plus 12.
        const int entryHeight = w ? w->property(MenuLook::kEntryHeightProperty).toInt() : 0;
        return {std::max(width, 120), std::max(entryHeight > 0 ? entryHeight : kMenuItemHeight, content.height() + 12)};
    }
    // The base style measures the tab, using the tab spaces from pixelMetric; here it only gets a
    // minimum height of 40.
    case CT_TabBarTab: return QProxyStyle::sizeFromContents(type, o, size, w).expandedTo(QSize(0, 40));
    default: break;
    }
    return QProxyStyle::sizeFromContents(type, o, size, w);
}

// Paints the common close and arrow icons from the tokens, so they match the theme in force when
// they are asked for. The colour is fixed in the pixmap: an icon handed out earlier keeps the old
// one after a theme change. Other icons come from the base style.
QIcon LumaqStyle::standardIcon(StandardPixmap icon, const QStyleOption* o, const QWidget* w) const
{
    const LumaqTokens& k = t();
    switch (icon) {
    case SP_LineEditClearButton:
    case SP_DialogCloseButton:
    case SP_TitleBarCloseButton:
    case SP_DockWidgetCloseButton:
        return QIcon(painted(16, [&k](QPainter* p, const QRectF& r) { cross(p, r, k.subtleText); }));
    case SP_ArrowLeft:
    case SP_ArrowBack:
        return QIcon(painted(16, [&k](QPainter* p, const QRectF& r) { chevron(p, r, Way::Left, k.text); }));
    case SP_ArrowRight:
    case SP_ArrowForward:
        return QIcon(painted(16, [&k](QPainter* p, const QRectF& r) { chevron(p, r, Way::Right, k.text); }));
    case SP_ArrowUp: return QIcon(painted(16, [&k](QPainter* p, const QRectF& r) { chevron(p, r, Way::Up, k.text); }));
    case SP_ArrowDown:
        return QIcon(painted(16, [&k](QPainter* p, const QRectF& r) { chevron(p, r, Way::Down, k.text); }));
    default: break;
    }
    return QProxyStyle::standardIcon(icon, o, w);
}
