#include "widgets/common/chip.h"

#include "widgets/common/plain_text.h"
#include "widgets/common/screen_reader.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/menu_look.h"
#include "widgets/theme/theme.h"

#include <QMenu>
#include <QPainter>
#include <QPointer>

namespace {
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
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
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

void Chip::setTextLook(ColorRole role)
{
    m_textLook = role;
    QFont f = font();
    f.setWeight(QFont::Medium);
    setFont(f);
    updateGeometry();
    update();
}

void Chip::setKeyLook()
{
    m_keyLook = true;
    QFont f = font();
    f.setPixelSize(kKeyTextPixelSize);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    setFont(f);
    updateGeometry();
    update();
}

void Chip::setLabelType(int pixelSize, QFont::Weight weight)
{
    QFont f = font();
    f.setPixelSize(pixelSize);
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
    m_entries = std::move(entries);
    if (!tooltip.isEmpty())
        setPlainToolTip(this, tooltip);
    updateGeometry();
    update();
}

QString Chip::shownText() const
{
    if (m_maxTextWidth <= 0)
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, m_maxTextWidth);
}

QSize Chip::sizeHint() const
{
    if (m_keyLook)
        return {2 * kKeyPadding + fontMetrics().horizontalAdvance(shownText()),
                fontMetrics().height() + 2 * kKeyPaddingDown};
    const int padding = m_compact ? kCompactPadding : kPadding;
    const int iconSize = m_compact ? kCompactIconSize : kIconSize;
    const int gap = m_compact ? kCompactIconGap : kIconGap;
    int width = 2 * padding + fontMetrics().horizontalAdvance(shownText());
    if (m_icon)
        width += iconSize + gap;
    if (!m_entries.empty() && !m_textLook)
        width += 12 + gap;
    const int height = m_compact ? fontMetrics().height() + 2 * kCompactPaddingDown : kHeight;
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
            setTone(on ? std::optional<ColorRole>(&LumaqTokens::accent) : std::nullopt);
            setGlyph(on ? std::optional<Icon>(Icon::Check) : std::nullopt);
        });
}

void Chip::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool enabled = isEnabled();
    if (m_textLook) {
        if (m_interactive && enabled &&
            (underMouse() || isDown() || (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)))) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.secondSurface);
            p.drawRoundedRect(r, 8, 8);
        }
        p.setPen(enabled ? t.*(*m_textLook) : t.subtleText);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, shownText());
        return;
    }
    QColor fill = t.surface;
    QColor border = t.border;
    QColor label = enabled ? t.text : t.subtleText;
    if (m_tone) {
        QColor tint = t.*(*m_tone);
        tint.setAlphaF(m_compact ? kCompactToneAlpha : kToneAlpha);
        fill = blendOver(tint, t.surface);
        border = fill;
        label = enabled ? t.*(*m_tone) : t.subtleText;
    }
    if (m_interactive && enabled && (underMouse() || isDown()))
        fill = m_tone ? fill.darker(t.surface.lightness() < 128 ? 80 : 106) : t.secondSurface;
    const auto radius = [this](const QRectF& box) { return m_keyLook ? kKeyRadius : box.height() / 2; };
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius(r), radius(r));
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        p.setPen(QPen(t.accent, 2));
        p.setBrush(Qt::NoBrush);
        const QRectF ring = r.adjusted(1, 1, -1, -1);
        p.drawRoundedRect(ring, radius(ring), radius(ring));
    }
    if (m_keyLook) {
        p.setPen(label);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, shownText());
        return;
    }
    const int iconSize = m_compact ? kCompactIconSize : kIconSize;
    const int gap = m_compact ? kCompactIconGap : kIconGap;
    qreal x = m_compact ? kCompactPadding : kPadding;
    if (m_icon) {
        Icons::paint(p, *m_icon, QRectF(x, (height() - iconSize) / 2.0, iconSize, iconSize), label);
        x += iconSize + gap;
    }
    p.setPen(label);
    p.setFont(font());
    const QString shown = shownText();
    const int textWidth = fontMetrics().horizontalAdvance(shown);
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (!m_entries.empty())
        Icons::paint(p, Icon::ChevronDown, QRectF(x + textWidth + gap, (height() - 12) / 2.0, 12, 12), label);
}

void Chip::openEntries()
{
    if (m_menu)
        return;
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setObjectName(QStringLiteral("chipMenu"));
    if (m_menuEntryHeight > 0)
        MenuLook::setEntryHeight(m_menu, m_menuEntryHeight);
    for (const auto& [value, label] : m_entries) {
        const QString chosenValue = value;
        connect(m_menu->addAction(literalAmpersands(label)), &QAction::triggered, this,
                [this, chosenValue] { emit chosen(chosenValue); });
    }
    QPointer<Chip> self(this);
    connect(m_menu, &QMenu::aboutToHide, this, [self] {
        if (self)
            self->m_menu = nullptr;
    });
    m_menu->popup(mapToGlobal(QPoint(0, height() + 2)));
}
