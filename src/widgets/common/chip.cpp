/*
 * Draws and runs a small button that can take the look of a pill, compact tag, counter, badge, key
 * or plain text, and can act as a filter or open a menu. The look setters store state or adjust
 * the font, then ask for a new size and a repaint. sizeHint() and paintEvent() share shownText(),
 * padding(), glyphSize() and glyphGap(), so a part added to the drawing needs its room added to
 * the size as well. Colours are kept as theme roles and looked up while painting. Clicks and
 * picker arrow keys lead to openEntries(), which builds the menu from the stored entries and
 * reports the choice through chosen().
 */
#include "widgets/common/chip.h"

#include "widgets/common/labels.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/screen_reader.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/focus_mark.h"
#include "widgets/theme/keyboard_feel.h"
#include "widgets/theme/menu_look.h"
#include "widgets/theme/theme.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {
// The ordinary chip has this fixed height whatever its font, which is why padding() gives it
// nothing above or below.
constexpr int kHeight = 30;
constexpr int kPadding = 12;
constexpr int kIconSize = 15;
constexpr int kIconGap = 6;
constexpr qreal kToneAlpha = 0.12;
// The compact tag: 8 across and 3 down around a 12-pixel line, a 12-pixel glyph 4 from the label,
// a 14 % tint (statuses and due dates inside dashboard sections).
constexpr int kCompactPadding = 8;
constexpr int kCompactPaddingDown = 3;
constexpr int kCompactTextPixelSize = 12;
constexpr int kCompactIconSize = 12;
constexpr int kCompactIconGap = 4;
constexpr qreal kCompactToneAlpha = 0.14;
// The counter: an 11-pixel semibold label, a 14 % fill and a 35 % outline, fully rounded.
constexpr qreal kCounterTextPixelSize = 11;
constexpr qreal kCounterFillAlpha = 0.14;
constexpr qreal kCounterOutlineAlpha = 0.35;
// The badge: a 10.5-pixel semibold label, 6 across and 2 down, a 12 % fill, corners of 6.
constexpr qreal kBadgeTextPixelSize = 10.5;
constexpr int kBadgePadding = 6;
constexpr int kBadgePaddingDown = 2;
constexpr qreal kBadgeFillAlpha = 0.12;
constexpr qreal kBadgeRadius = 6;
// The text look's glyph, when it has one.
constexpr int kTextLookIconSize = 16;
// The key look: a 14-pixel label, letters 1 apart, 10 across and 4 down, corners rounded by 6.
constexpr int kKeyTextPixelSize = 14;
constexpr int kKeyPadding = 10;
constexpr int kKeyPaddingDown = 4;
constexpr qreal kKeyRadius = 6;
}  // namespace

Chip::Chip(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    ScreenReader::install();
    setText(text);
    // The chip draws its text as it is; an "&" in it marks no shortcut.
    ignoreMnemonics(this);
    setAccessibleName(text);
    QFont f = font();
    f.setPixelSize(ThemeMetrics::chipTextPixelSize);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusMarkRadius(this, kPillMark);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
    // The entries are checked at the moment of the click, so setMenu() may fill or empty them at
    // any time without touching this connection.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_entries.empty())
            openEntries();
    });
}

void Chip::setGlyph(std::optional<Icon> icon)
{
    m_icon = icon;
    updateGeometry();
    update();
}

void Chip::setTone(std::optional<ColorRole> tone)
{
    m_tone = tone;
    update();
}

void Chip::setInteractive(bool interactive)
{
    m_interactive = interactive;
    // Mouse events then go to whatever lies beneath, so a purely informative chip does not block
    // clicks on the row or card that holds it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
    setFocusPolicy(interactive ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void Chip::setCompact(bool compact)
{
    m_compact = compact;
    QFont f = font();
    f.setPixelSize(compact ? kCompactTextPixelSize : ThemeMetrics::chipTextPixelSize);
    setFont(f);
    updateGeometry();
    update();
}

void Chip::setCounterLook()
{
    m_shape = Shape::Counter;
    // setCompact() writes its own pixel size into the font, so it has to run before
    // setLabelType(); the other way round the counter's label size would be lost.
    setCompact(true);
    setLabelType(kCounterTextPixelSize, QFont::DemiBold);
}

void Chip::setBadgeLook()
{
    m_shape = Shape::Badge;
    setCompact(true);
    setLabelType(kBadgeTextPixelSize, QFont::DemiBold);
}

void Chip::setLabelRole(ColorRole role)
{
    m_labelRole = role;
    update();
}

void Chip::setGlyphSize(int pixels)
{
    m_glyphSize = pixels;
    updateGeometry();
    update();
}

int Chip::glyphSize() const
{
    // An explicit size wins over the looks; zero or less means none was set. Without one, the text
    // look's 16 comes before the compact 12 and the ordinary 15.
    if (m_glyphSize > 0)
        return m_glyphSize;
    if (m_textLook)
        return kTextLookIconSize;
    return m_compact ? kCompactIconSize : kIconSize;
}

int Chip::glyphGap() const
{
    return m_compact ? kCompactIconGap : kIconGap;
}

QMargins Chip::padding() const
{
    if (m_keyLook)
        return {kKeyPadding, kKeyPaddingDown, kKeyPadding, kKeyPaddingDown};
    // Tested before m_compact because setBadgeLook() turns that on too; below it, a badge would
    // get the compact padding of 8 and 3 instead of 6 and 2. A counter has no case of its own and
    // does use the compact padding.
    if (m_shape == Shape::Badge)
        return {kBadgePadding, kBadgePaddingDown, kBadgePadding, kBadgePaddingDown};
    if (m_compact)
        return {kCompactPadding, kCompactPaddingDown, kCompactPadding, kCompactPaddingDown};
    return {kPadding, 0, kPadding, 0};
}

void Chip::setTextLook(ColorRole role)
{
    m_textLook = role;
    setFocusMarkRadius(this, 8);
    QFont f = font();
    f.setWeight(QFont::Medium);
    setFont(f);
    updateGeometry();
    update();
}

void Chip::setKeyLook()
{
    m_keyLook = true;
    setFocusMarkRadius(this, kKeyRadius);
    QFont f = font();
    f.setPixelSize(kKeyTextPixelSize);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    setFont(f);
    updateGeometry();
    update();
}

void Chip::setLabelType(qreal pixelSize, QFont::Weight weight)
{
    QFont f = font();
    // QFont takes whole pixels, so a fractional size such as 10.5 goes through Tone::font() and
    // the integer size of the font it returns is used.
    f.setPixelSize(Tone::font(pixelSize).pixelSize());
    f.setWeight(weight);
    setFont(f);
    updateGeometry();
    update();
}

void Chip::setMaxTextWidth(int pixels)
{
    m_maxTextWidth = pixels;
    updateGeometry();
    update();
}

void Chip::setMenu(std::vector<std::pair<QString, QString>> entries, const QString& tooltip)
{
    // A menu that is already open keeps the entries it was built with; the new ones appear at the
    // next opening. An empty tooltip leaves the present one in place.
    m_entries = std::move(entries);
    if (!tooltip.isEmpty())
        setPlainToolTip(this, tooltip);
    updateGeometry();
    update();
}

QString Chip::shownText() const
{
    // Zero or less means no limit. Otherwise the shortened text is what gets both measured and
    // drawn, while text() stays whole.
    if (m_maxTextWidth <= 0)
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, m_maxTextWidth);
}

QSize Chip::sizeHint() const
{
    const QMargins pad = padding();
    int width = pad.left() + pad.right() + fontMetrics().horizontalAdvance(shownText());
    // The key look returns early because paintEvent() draws neither glyph nor arrow for it.
    if (m_keyLook)
        return {width, fontMetrics().height() + pad.top() + pad.bottom()};
    if (m_icon)
        width += glyphSize() + glyphGap();
    // Room for the 12-pixel arrow and its gap. With a 50-pixel label and a glyph, an ordinary chip
    // comes to 24 + 50 + 21 + 18 = 113 wide. The text look draws no arrow, so it reserves nothing.
    if (!m_entries.empty() && !m_textLook)
        width += 12 + glyphGap();
    const int height = m_compact ? fontMetrics().height() + pad.top() + pad.bottom() : kHeight;
    return {width, height};
}

void Chip::setFilter(bool filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    setCheckable(filter);
    if (filter)
        connect(this, &QAbstractButton::toggled, this, [this](bool on) {
            // Each toggle overwrites the tone and the glyph, so a filter chip cannot keep others
            // of its own: checked sets accent and tick, unchecked clears both.
            setTone(on ? std::optional<ColorRole>(&LumaqTokens::accent) : std::nullopt);
            setGlyph(on ? std::optional<Icon>(Icon::Check) : std::nullopt);
        });
}

void Chip::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Pulled in by half a pixel so the 1-pixel outline, which is centred on the path, stays inside
    // the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool enabled = isEnabled();
    const int iconSize = glyphSize();
    const int gap = glyphGap();
    // This look returns before the tone, label role and outline are considered. It has no
    // background at rest and shows a menu without an arrow, though clicking still opens it.
    if (m_textLook) {
        if (m_interactive && enabled && (underMouse() || isDown())) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.secondSurface);
            p.drawRoundedRect(r, 8, 8);
        }
        const QColor label = enabled ? t.*(*m_textLook) : t.subtleText;
        const QString shown = shownText();
        const int textWidth = fontMetrics().horizontalAdvance(shown);
        // The glyph and the label together, centred in the chip.
        const int used = textWidth + (m_icon ? iconSize + gap : 0);
        // In a chip 100 wide, a 50-pixel label with a 16-pixel glyph and a gap of 6 uses 72, so
        // the glyph starts at 14 and the label at 36.
        qreal x = (width() - used) / 2.0;
        if (m_icon) {
            Icons::paint(p, *m_icon, QRectF(x, (height() - iconSize) / 2.0, iconSize, iconSize), label);
            x += iconSize + gap;
        }
        p.setPen(label);
        p.setFont(font());
        p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
        return;
    }
    QColor fill = t.surface;
    QColor border = t.border;
    // The label role counts only while no tone is set, since a tone replaces the label colour
    // below. A disabled chip uses the subtle text colour in either case.
    QColor label = enabled ? (m_labelRole ? t.*(*m_labelRole) : t.text) : t.subtleText;
    if (m_tone) {
        const QColor tone = t.*(*m_tone);
        label = enabled ? tone : t.subtleText;
        switch (m_shape) {
        case Shape::Counter:
            // Drawn over whatever the counter stands on (a card, the overview's backdrop).
            fill = withAlpha(tone, kCounterFillAlpha);
            border = withAlpha(tone, kCounterOutlineAlpha);
            break;
        case Shape::Badge:
            fill = withAlpha(tone, kBadgeFillAlpha);
            // Zero alpha makes the pen choice below select no pen, so the badge has no outline.
            border = Qt::transparent;
            break;
        case Shape::Stadium: {
            QColor tint = tone;
            tint.setAlphaF(m_compact ? kCompactToneAlpha : kToneAlpha);
            fill = blendOver(tint, t.surface);
            border = fill;
            break;
        }
        }
    }
    if (m_interactive && enabled && (underMouse() || isDown()))
        fill = m_tone ? fill.darker(t.surface.lightness() < 128 ? 80 : 106) : t.secondSurface;
    const auto radius = [this](const QRectF& box) {
        if (m_keyLook)
            return kKeyRadius;
        if (m_shape == Shape::Badge)
            return std::min(kBadgeRadius, box.height() / 2);
        return box.height() / 2;
    };
    p.setPen(border.alpha() > 0 ? QPen(border, 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius(r), radius(r));
    if (m_keyLook) {
        p.setPen(label);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, shownText());
        return;
    }
    qreal x = padding().left();
    if (m_icon) {
        Icons::paint(p, *m_icon, QRectF(x, (height() - iconSize) / 2.0, iconSize, iconSize), label);
        x += iconSize + gap;
    }
    p.setPen(label);
    p.setFont(font());
    const QString shown = shownText();
    const int textWidth = fontMetrics().horizontalAdvance(shown);
    // The extra pixel leaves room for the rounding of the measured text width, so the last letter
    // is not cut.
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (!m_entries.empty())
        Icons::paint(p, Icon::ChevronDown, QRectF(x + textWidth + gap, (height() - 12) / 2.0, 12, 12), label);
}

void Chip::keyPressEvent(QKeyEvent* event)
{
    // Accepting the event keeps the arrow from also reaching the button's own key handling or a
    // parent.
    if (!m_entries.empty() && m_interactive && KeyboardFeel::isPickerArrow(event)) {
        event->accept();
        openEntries();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void Chip::openEntries()
{
    // popup() returns at once, so this pointer is what prevents a second menu while one is open.
    // It is cleared when the menu starts to hide, which lets the next click build a fresh one.
    if (m_menu)
        return;
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setObjectName(QStringLiteral("chipMenu"));
    if (m_menuEntryHeight > 0)
        MenuLook::setEntryHeight(m_menu, m_menuEntryHeight);
    for (const auto& [value, label] : m_entries) {
        // Each action holds its own copy of the value, so the choice stays right even if setMenu()
        // replaces the entries while the menu is open.
        const QString chosenValue = value;
        QAction* entry = m_menu->addAction(literalAmpersands(label));
        if (m_menuCurrent) {
            entry->setCheckable(true);
            entry->setChecked(value == *m_menuCurrent);
        }
        connect(entry, &QAction::triggered, this, [this, chosenValue] { emit chosen(chosenValue); });
    }
    QPointer<Chip> self(this);
    connect(m_menu, &QMenu::aboutToHide, this, [self] {
        if (self)
            self->m_menu = nullptr;
    });
    m_menu->popup(mapToGlobal(QPoint(0, height() + 2)));
}
