/*
 * Implements the small buttons of the kit and the helpers that tone them, give them glyphs and
 * measure them. Switches and choice buttons can leave their state to the caller: user input emits
 * a request, and the new state shows once the caller sets it. Colours come from the theme's
 * tokens, so the controls repaint or rebuild their icons when the theme changes. The two
 * menu-opening buttons build a fresh menu each time and keep a pointer to it only while it is
 * open. The busy button ties its spinner to a coroutine and outlives neither a failure nor its own
 * deletion unnoticed.
 */
#include "widgets/common/controls.h"

#include "api/async.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/screen_reader.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/focus_mark.h"
#include "widgets/theme/keyboard_feel.h"
#include "widgets/theme/menu_look.h"
#include "widgets/theme/theme.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

// ---- Switch -------------------------------------------------------------------------------------

Switch::Switch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusMarkRadius(this, kPillMark);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

QSize Switch::sizeHint() const
{
    // Two spare pixels on each side; paintEvent starts the track at x = 2 to match.
    return {LumaqStyle::switchWidth + 4, LumaqStyle::switchHeight + 4};
}

// Qt calls this on a click. When the switch does not toggle itself the checked state stays as it
// is: an unchecked switch emits requested(true) and still looks unchecked until the caller calls
// setChecked.
void Switch::nextCheckState()
{
    if (m_togglesItself) {
        QAbstractButton::nextCheckState();
        return;
    }
    emit requested(!isChecked());
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF box(2, (height() - LumaqStyle::switchHeight) / 2.0, LumaqStyle::switchWidth, LumaqStyle::switchHeight);
    LumaqStyle::paintSwitch(p, box, isChecked(), isEnabled(), underMouse() || isDown());
}

// ---- ChoiceButton -------------------------------------------------------------------------------

ChoiceButton::ChoiceButton(Options options, QWidget* parent) : QPushButton(parent), m_options(std::move(options))
{
    ScreenReader::install();
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // The chevron stands after the label.
    setLayoutDirection(Qt::RightToLeft);
    connect(this, &QPushButton::clicked, this, &ChoiceButton::openChoices);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, &ChoiceButton::refresh);
    refresh();
}

void ChoiceButton::setOptions(Options options)
{
    m_options = std::move(options);
    refresh();
}

void ChoiceButton::setValue(const QString& value)
{
    m_value = value;
    refresh();
}

void ChoiceButton::setLeading(std::function<QIcon(const QString&)> leading)
{
    m_leading = std::move(leading);
    refresh();
}

// Turns the button into one with several ticked entries. From then on the list decides the ticks
// and `label` the text, m_value counts for neither, and the arrow keys open the menu instead of
// stepping. An empty list is still a selection, with nothing ticked.
void ChoiceButton::setSelection(const QStringList& checked, const QString& label)
{
    m_selection = checked;
    m_selectionLabel = label;
    refresh();
}

bool ChoiceButton::isChecked(const QString& value) const
{
    return m_selection ? m_selection->contains(value) : value == m_value;
}

QSize ChoiceButton::sizeHint() const
{
    QSize size = QPushButton::sizeHint();
    // Room for the picture (12) and its gap (8), the same figures paintEvent lays out with.
    if (m_leading)
        size.rwidth() += 12 + 8;
    return size;
}

void ChoiceButton::paintEvent(QPaintEvent* event)
{
    if (!m_leading) {
        QPushButton::paintEvent(event);
        return;
    }
    // The style draws the button and its label; the picture goes in front of the label, which
    // moves right by the picture's width.
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Emptied so that the style paints the button's shape alone; label, picture and chevron are
    // placed by hand below.
    option.text.clear();
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, option);
    const QRect inner = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const int chevron = iconSize().width();
    // Measured with the flag it is drawn with, so that a doubled ampersand counts as the single
    // one shown.
    const int textWidth = fontMetrics().size(Qt::TextShowMnemonic, text()).width();
    const int total = 12 + 8 + textWidth + 6 + chevron;
    // Centres picture, label and chevron as one group. A label 60 wide makes 12 + 8 + 60 + 6 + 14
    // = 100, which starts 20 in when the inner width is 140; a group too wide starts at the left
    // edge.
    int x = inner.left() + std::max(0, (inner.width() - total) / 2);
    const int mid = inner.center().y();
    m_leading(m_value).paint(&p, QRect(x, mid - 6, 12, 12));
    x += 12 + 8;
    p.setPen(palette().color(QPalette::ButtonText));
    // x counts from the left, so AlignAbsolute keeps the label there even though the button's
    // layout runs right to left.
    p.drawText(QRect(x, inner.top(), textWidth + 1, inner.height()),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute | Qt::TextShowMnemonic, text());
    x += textWidth + 6;
    icon().paint(&p, QRect(x, mid - chevron / 2, chevron, chevron));
}

// Arrows step to the neighbouring option without opening the menu. With Alt, or with several
// ticked entries where no single neighbour exists, they open it.
void ChoiceButton::keyPressEvent(QKeyEvent* event)
{
    if (!KeyboardFeel::isPickerArrow(event)) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();
    const int key = event->key();
    if ((event->modifiers() & Qt::AltModifier) || m_selection) {
        openChoices();
        return;
    }
    if (m_options.empty())
        return;
    const auto current = std::find_if(m_options.begin(), m_options.end(),
                                      [this](const auto& option) { return option.first == m_value; });
    qsizetype next = 0;
    // The value is not among the options: Down starts at the first, Up at the last.
    if (current == m_options.end())
        next = key == Qt::Key_Down ? 0 : qsizetype(m_options.size()) - 1;
    else
        next = std::clamp<qsizetype>((current - m_options.begin()) + (key == Qt::Key_Down ? 1 : -1), 0,
                                     qsizetype(m_options.size()) - 1);
    // At either end the clamp gives the current option again and nothing is emitted: with three
    // options, Down on index 2 stays at 2. m_value itself changes only through setValue.
    if (m_options[size_t(next)].first != m_value)
        emit requested(m_options[size_t(next)].first);
}

void ChoiceButton::refresh()
{
    // A value that matches no option is shown as it is.
    QString label = m_value;
    for (const auto& [value, text] : m_options)
        if (value == m_value) {
            label = text;
            break;
        }
    if (m_selection)
        label = m_selectionLabel;
    setText(literalAmpersands(label));
    // A screen reader reads the choice as the drop-down's value.
    ScreenReader::valueChanged(this);
    updateGeometry();
    setIcon(Icons::icon(Icon::ChevronDown, tokens().subtleText, 14));
    setIconSize(QSize(14, 14));
}

void ChoiceButton::openChoices()
{
    if (m_menu)
        return;
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setObjectName(QStringLiteral("choiceMenu"));
    if (m_menuEntryHeight > 0)
        MenuLook::setEntryHeight(m_menu, m_menuEntryHeight);
    for (const auto& [value, text] : m_options) {
        QAction* action = m_menu->addAction(literalAmpersands(text));
        if (m_leading)
            action->setIcon(m_leading(value));
        // A triggered action flips its own tick, but that lasts no longer than this menu; the next
        // one takes its ticks from isChecked again.
        action->setCheckable(true);
        action->setChecked(isChecked(value));
        // `value` refers into m_options, which setOptions may replace while the menu is open, so
        // the lambda holds a copy.
        const QString chosen = value;
        connect(action, &QAction::triggered, this, [this, chosen] { emit requested(chosen); });
    }
    QPointer<ChoiceButton> self(this);
    // Cleared as the menu hides, before WA_DeleteOnClose frees it, so that m_menu never dangles
    // and the next click can open a new menu.
    connect(m_menu, &QMenu::aboutToHide, this, [self] {
        if (self)
            self->m_menu = nullptr;
    });
    m_menu->popup(mapToGlobal(QPoint(0, height() + 2)));
}

// ---- BusyButton ---------------------------------------------------------------------------------

QPushButton* toneButton(const QString& label, ButtonTone tone, const QString& accessibleName)
{
    auto* button = new QPushButton(literalAmpersands(label));
    setButtonTone(button, tone);
    // Falls back to the plain label, not the button's text, whose ampersands are escaped for
    // display.
    button->setAccessibleName(accessibleName.isEmpty() ? label : accessibleName);
    return button;
}

// The glyph is drawn for the button's tone at that moment, so a tone set later reaches it only
// with the next theme change or another call. The button is the connection's context, which ends
// the refresh when the button goes.
void setButtonGlyph(QAbstractButton* button, Icon icon, int size)
{
    const auto refresh = [button, icon, size] {
        const auto& t = tokens();
        QColor color;
        switch (buttonTone(button)) {
        case ButtonTone::Primary: color = button->palette().color(QPalette::Active, QPalette::HighlightedText); break;
        case ButtonTone::Inverse: color = t.surface; break;
        case ButtonTone::DangerFilled: color = Qt::white; break;
        case ButtonTone::Danger: color = t.danger; break;
        case ButtonTone::Tonal:
        case ButtonTone::Text: color = t.accent; break;
        default: color = t.text; break;
        }
        QIcon glyph = Icons::icon(icon, color, size);
        // Given explicitly, or Qt would derive the disabled look from the toned glyph.
        glyph.addPixmap(Icons::icon(icon, t.subtleText, size).pixmap(size, size), QIcon::Disabled);
        button->setIcon(glyph);
        button->setIconSize(QSize(size, size));
    };
    refresh();
    if (auto* theme = ThemeManager::instance())
        QObject::connect(theme, &ThemeManager::changed, button, refresh);
}

BusyButton::BusyButton(const QString& text, ButtonTone tone, QWidget* parent) : QPushButton(text, parent)
{
    setButtonTone(this, tone);
    // The colour is passed as a function, so it is worked out from the tone and theme of the
    // moment it is asked for.
    m_spinner = new Spinner(
        16,
        [this] {
            switch (buttonTone(this)) {
            case ButtonTone::Primary: return palette().color(QPalette::Active, QPalette::HighlightedText);
            case ButtonTone::Inverse: return tokens().surface;
            case ButtonTone::DangerFilled: return QColor(Qt::white);
            case ButtonTone::Danger: return tokens().danger;
            default: return tokens().accent;
            }
        },
        this);
    m_spinner->hide();
}

void BusyButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    // The mouse is shut out without disabling the button, which would change its look and take its
    // focus.
    setAttribute(Qt::WA_TransparentForMouseEvents, busy);
    setAccessibleDescription(busy ? QStringLiteral("Working") : QString());
    m_spinner->setVisible(busy);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    update();
}

void BusyButton::run(std::function<QCoro::Task<>()> work)
{
    // Checked here too, since setBusy holds back only the mouse and a key press can still click.
    if (m_busy)
        return;
    setBusy(true);
    detach(runTask(std::move(work)), "a busy button's work");
}

// `work` is taken by value so that it lives in this coroutine's frame: if it is a coroutine
// lambda, its captures must last until the task is done.
QCoro::Task<> BusyButton::runTask(std::function<QCoro::Task<>()> work)
{
    // The button may be deleted while the work is awaited; after that only `self` may be asked.
    QPointer<BusyButton> self(this);
    std::exception_ptr failure;
    try {
        auto task = work();
        co_await std::move(task);
    } catch (...) {
        // Held back so that the busy state ends on failure as well, then thrown on to whoever
        // awaits this task.
        failure = std::current_exception();
    }
    if (self)
        self->setBusy(false);
    if (failure)
        std::rethrow_exception(failure);
}

void BusyButton::paintEvent(QPaintEvent* event)
{
    if (!m_busy) {
        QPushButton::paintEvent(event);
        return;
    }
    // The button's shape without its label; the spinner child turns over it.
    QPainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
    // Centred again at each paint, because the button may have been resized since setBusy.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

// ---- IconButton ---------------------------------------------------------------------------------

IconButton::IconButton(Icon icon, const QString& tooltip, ColorRole role, int iconSize, QWidget* parent)
    : QToolButton(parent), m_icon(icon), m_role(role), m_iconSize(iconSize)
{
    ScreenReader::install();
    setAutoRaise(true);
    setPlainToolTip(this, tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(iconSize, iconSize));
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, &IconButton::refresh);
    refresh();
}

void IconButton::setGlyph(Icon icon)
{
    m_icon = icon;
    refresh();
}

void IconButton::setRole(ColorRole role)
{
    m_role = role;
    refresh();
}

void IconButton::setDisc(bool disc)
{
    m_disc = disc;
    updateGeometry();
    update();
}

QSize IconButton::sizeHint() const
{
    // An 18-pixel glyph gives a 32-pixel square, or 34 with the disc.
    const int side = m_iconSize + (m_disc ? 16 : 14);
    return {side, side};
}

void IconButton::paintEvent(QPaintEvent* event)
{
    if (m_disc) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tokens().border, 1));
        painter.setBrush(tokens().secondSurface);
        // Half a pixel in, so that the one-pixel outline falls inside the widget instead of being
        // cut at its edge.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    QToolButton::paintEvent(event);
}

// Changes the look and the spoken description only; clicks still arrive while busy.
void IconButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    setAccessibleDescription(busy ? QStringLiteral("Working") : QString());
    refresh();
}

void IconButton::refresh()
{
    const QIcon glyph = Icons::icon(m_icon, tokens().*m_role, m_iconSize);
    // The greyed picture is made the normal one, so that the button looks disabled while it stays
    // enabled.
    setIcon(m_busy ? QIcon(glyph.pixmap(QSize(m_iconSize, m_iconSize), devicePixelRatioF(), QIcon::Disabled)) : glyph);
}

// ---- MenuIconButton ---------------------------------------------------------------------------

MenuIconButton::MenuIconButton(Icon icon, const QString& tooltip, std::vector<std::pair<QString, QString>> entries,
                               QWidget* parent)
    : IconButton(icon, tooltip, &LumaqTokens::mutedText, 18, parent), m_entries(std::move(entries))
{
    connect(this, &QToolButton::clicked, this, &MenuIconButton::openEntries);
}

void MenuIconButton::openEntries()
{
    // One menu at a time, and none at all without entries.
    if (m_menu || m_entries.empty())
        return;
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setObjectName(QStringLiteral("rowMenu"));
    for (const auto& [value, label] : m_entries) {
        const QString chosenValue = value;
        connect(m_menu->addAction(literalAmpersands(label)), &QAction::triggered, this,
                [this, chosenValue] { emit chosen(chosenValue); });
    }
    QPointer<MenuIconButton> self(this);
    connect(m_menu, &QMenu::aboutToHide, this, [self] {
        if (self)
            self->m_menu = nullptr;
    });
    m_menu->popup(mapToGlobal(QPoint(0, height() + 2)));
}

// Only the font is taken from `widget`; the height is that of a parentless line edit, which is
// never shown.
int fieldHeight(const QWidget* widget)
{
    // What the style gives a line edit, so that the figure follows the style and its font.
    QLineEdit probe;
    probe.setFont(widget->font());
    return probe.sizeHint().height();
}
