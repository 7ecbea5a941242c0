/*
 * Lays out settings rows and binds their controls to values held in AppState. In the bound rows, a
 * show function copies the state into the control, once at creation and again on every
 * settingsChanged, while user input starts a save in a coroutine. The control is therefore led by
 * the state and not by the input; the text field is the exception, since it keeps typed text until
 * a save is taken. The handlers hold a plain pointer to the state, so it has to outlive the rows
 * and the saves still running.
 */
#include "widgets/common/settings_rows.h"

#include "api/async.h"
#include "state/app_state.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/labels.h"
#include "widgets/common/screen_reader.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

// ---- ValueLink ----------------------------------------------------------------------------------

ValueLink::ValueLink(const QString& text, QWidget* parent) : ClickableSurface(8, parent)
{
    setObjectName(QStringLiteral("valueLink"));
    setClickable(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 2, 3);
    row->setSpacing(2);
    m_text = new ToneLabel(text, &LumaqTokens::text, 15);
    // Values are shown as they are: text that looks like markup, such as "<b>", is not
    // interpreted.
    m_text->setTextFormat(Qt::PlainText);
    row->addWidget(m_text);
    row->addWidget(new IconView(Icon::ChevronRight, 18, &LumaqTokens::subtleText), 0, Qt::AlignVCenter);
    // Maximum makes the size hint the upper limit, so the link does not stretch and its clickable
    // area stays as wide as its content.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(text);
    ScreenReader::setValue(this, text);
}

// Updates the accessible value but leaves the accessible name alone, so a name given by the owner
// survives.
void ValueLink::setText(const QString& text)
{
    m_text->setText(text);
    ScreenReader::setValue(this, text);
}

QString ValueLink::text() const
{
    return m_text->text();
}

// ---- SettingsRow --------------------------------------------------------------------------------

SettingsRow::SettingsRow(const QString& title, const QString& description, QWidget* parent) : QWidget(parent)
{
    ScreenReader::install();
    setObjectName(QStringLiteral("settingsRow"));
    // Makes Qt repaint the row when the pointer enters or leaves, which the underMouse() test in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setAccessibleName(title);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 12, 0, 13);
    outer->setSpacing(0);
    m_row = new QHBoxLayout;
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(12);
    m_texts = new QVBoxLayout;
    m_texts->setContentsMargins(0, 0, 0, 0);
    m_texts->setSpacing(3);
    m_title = new ToneLabel(title, &LumaqTokens::text, 15);
    m_title->setObjectName(QStringLiteral("settingsRowTitle"));
    m_title->setWordWrap(true);
    m_description = new ElidedLabel(description, 0, &LumaqTokens::mutedText, 13);
    m_description->setObjectName(QStringLiteral("settingsRowDescription"));
    m_description->setLineHeight(1.4);
    m_texts->addWidget(m_title);
    m_texts->addWidget(m_description);
    // The stretch of 1 gives the texts all the spare width and so pushes the control or chevron to
    // the end.
    m_row->addLayout(m_texts, 1);
    outer->addLayout(m_row);
    // Only now that the label has its parent: shown before, it would open as a window of its own
    // for a moment and take the keyboard away from the main window.
    m_description->setVisible(!description.isEmpty());
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
}

QString SettingsRow::title() const
{
    return m_title->text();
}

void SettingsRow::setDescription(const QString& description)
{
    m_description->setText(description);
    m_description->setVisible(!description.isEmpty());
}

// Replaces the control; null just removes it. The old one goes through deleteLater, so a control
// can be replaced from within its own signal handler. Pass a different widget than the current
// one, because the current one is scheduled for deletion.
void SettingsRow::setTrailing(QWidget* widget)
{
    if (m_trailing) {
        m_row->removeWidget(m_trailing);
        m_trailing->deleteLater();
    }
    m_trailing = widget;
    if (widget)
        m_row->addWidget(widget, 0, Qt::AlignVCenter);
    refreshChevron();
}

void SettingsRow::setLeading(QWidget* widget)
{
    if (m_leading) {
        m_row->removeWidget(m_leading);
        m_leading->deleteLater();
    }
    m_leading = widget;
    // Index 0 keeps it in front of the texts, whatever has already been added at the end.
    if (widget)
        m_row->insertWidget(0, widget, 0, Qt::AlignVCenter);
}

// The widget goes into the text column and not into the row, so it lines up with the title and
// stays beside a leading widget.
void SettingsRow::setBelow(QWidget* widget)
{
    if (m_below) {
        m_texts->removeWidget(m_below);
        m_below->deleteLater();
    }
    m_below = widget;
    if (widget) {
        m_texts->addSpacing(6);
        m_texts->addWidget(widget);
    }
}

// An empty function turns the row back into a plain one: arrow cursor, no keyboard focus, no
// chevron.
void SettingsRow::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
    refreshChevron();
}

// Keeps one rule: the chevron exists exactly when there is an action and no trailing control. Both
// setTrailing and setOnTap call it, so they can come in either order.
void SettingsRow::refreshChevron()
{
    const bool wanted = m_onTap && !m_trailing;
    if (wanted && !m_chevron) {
        m_chevron = new IconView(Icon::ChevronRight, 18, &LumaqTokens::subtleText);
        m_chevron->setObjectName(QStringLiteral("settingsRowChevron"));
        m_row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    } else if (!wanted && m_chevron) {
        m_row->removeWidget(m_chevron);
        delete m_chevron;
        // The pointer has to be cleared, because the next call tests it to decide whether a
        // chevron exists.
        m_chevron = nullptr;
    }
}

void SettingsRow::setDivider(bool divider)
{
    m_divider = divider;
    update();
}

// The keywords were lower-cased by setKeywords, so only the title is converted here. The query is
// looked up as one piece: " Voice " finds "voice microphone", but "microphone voice" does not. The
// description is not searched.
bool SettingsRow::matches(const QString& query) const
{
    const QString q = query.trimmed().toLower();
    return q.isEmpty() || m_title->text().toLower().contains(q) || m_keywords.contains(q);
}

void SettingsRow::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    QPainter p(this);
    if (m_onTap && underMouse()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.secondSurface);
        // The shape reaches 6 past both sides, where the widget clips it, so the fill runs to the
        // row's edges and only part of each rounded corner shows.
        p.drawRoundedRect(QRectF(rect()).adjusted(-6, 2, 6, -2), 10, 10);
    }
    if (m_divider)
        p.fillRect(QRect(0, height() - 1, width(), 1), t.border);
}

// Clicks and keys both end here. The signal goes out before the action runs.
void SettingsRow::tap()
{
    if (!m_onTap)
        return;
    emit tapped();
    m_onTap();
}

void SettingsRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the position check lets the user cancel by dragging away.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SettingsRow::keyPressEvent(QKeyEvent* event)
{
    if (m_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- the factory --------------------------------------------------------------------------------

namespace SettingsRows {

namespace {

QString refusal(const AppState& state)
{
    // The state's guard has put the failure into the banner; the row repeats it where the user looks.
    return state.banner.value_or(QStringLiteral("Could not save the setting"));
}

// Sends one setting; a refusal is told next to `anchor` (the row shows the old value all along).
template <typename T>
QCoro::Task<bool> send(QPointer<QWidget> anchor, AppState* state, PrefKey<T> key, T value)
{
    // All parameters are taken by value and so live in the coroutine across the wait, independent
    // of the caller's variables.
    auto save = state->savePref(key, std::move(value));
    const bool taken = co_await std::move(save);
    // The anchor is a QPointer and turns null if the control was destroyed during the save; then
    // there is no place left for the message.
    if (!taken && anchor)
        toast(anchor, refusal(*state));
    co_return taken;
}

}  // namespace

SettingsRow* toggle(AppState& state, const PrefKey<bool>& key, const QString& title, const QString& description,
                    const QString& keywords)
{
    auto* row = new SettingsRow(title, description);
    row->setKeywords(keywords);
    auto* sw = new Switch;
    sw->setAccessibleName(title);
    row->setTrailing(sw);
    auto show = [sw, state = &state, key] { sw->setChecked(state->prefValue(key)); };
    show();
    // The switch is the context object, so the handler goes away together with it.
    QObject::connect(&state, &AppState::settingsChanged, sw, show);
    // Only sends the wanted value. The switch is set in show alone, from what the state holds.
    QObject::connect(sw, &Switch::requested, sw, [sw, state = &state, key](bool on) {
        detach(send<bool>(sw, state, key, on), "saving a setting");
    });
    return row;
}

SettingsRow* choice(AppState& state, const PrefKey<QString>& key, const QString& title, ChoiceButton::Options options,
                    const QString& description, const QString& keywords)
{
    // A fixed list becomes a binding that returns the same options each time. With shown and
    // accept left empty, the state's value is displayed and every pick is sent.
    return choice(state, key, title, ChoiceBinding{.options = [options = std::move(options)] { return options; }},
                  description, keywords);
}

SettingsRow* choice(AppState& state, const PrefKey<QString>& key, const QString& title, ChoiceBinding binding,
                    const QString& description, const QString& keywords)
{
    auto* row = new SettingsRow(title, description);
    row->setKeywords(keywords);
    auto* pick = new ChoiceButton;
    pick->setAccessibleName(title);
    row->setTrailing(pick);
    // Runs at creation and at every settings change, and asks the binding for its options anew
    // each time.
    auto show = [pick, state = &state, key, binding] {
        ChoiceButton::Options options = binding.options ? binding.options() : ChoiceButton::Options{};
        if (binding.shown) {
            std::optional<QString> stored;
            // A missing key or a value that is not a string leaves stored empty, so shown can tell
            // "nothing stored" from a stored text; prefValue alone would not show that difference.
            if (const auto v = state->pref(QString::fromUtf8(key.key)); v && v->is_string())
                stored = PrefValue::read(*v, static_cast<const QString*>(nullptr));
            pick->setValue(binding.shown(stored, options));
        } else {
            pick->setValue(state->prefValue(key));
        }
        // Settings change for many reasons, so the list is replaced only when it really differs.
        if (options != pick->options())
            pick->setOptions(std::move(options));
    };
    show();
    QObject::connect(&state, &AppState::settingsChanged, pick, show);
    QObject::connect(pick, &ChoiceButton::requested, pick,
                     [pick, state = &state, key, accept = binding.accept](const QString& value) {
                         // A declined pick ends here: nothing is sent and the state stays as it
                         // was.
                         if (accept && !accept(value))
                             return;
                         detach(send<QString>(pick, state, key, value), "saving a setting");
                     });
    return row;
}

SettingsRow* text(AppState& state, const PrefKey<QString>& key, const QString& title, TextOptions options,
                  const QString& description, const QString& keywords)
{
    auto* row = new SettingsRow(title, description);
    row->setKeywords(keywords);
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("settingsField"));
    field->setAccessibleName(title);
    field->setPlaceholderText(options.placeholder);
    if (options.maxLength > 0)
        field->setMaxLength(options.maxLength);
    if (options.obscured)
        field->setEchoMode(QLineEdit::Password);
    auto* error = new ToneLabel({}, &LumaqTokens::danger, 12.5);
    error->setObjectName(QStringLiteral("settingsFieldError"));
    error->setWordWrap(true);
    error->hide();
    column->addWidget(field);
    column->addWidget(error);
    row->setBelow(box);

    // The field shows the stored value unless it holds a typed text that was not taken yet.
    auto dirty = std::make_shared<bool>(false);
    // The flag is shared because three handlers and the running save use it, and the save can
    // outlast the field.
    auto show = [field, state = &state, key, dirty] {
        if (*dirty)
            return;
        const QString stored = state->prefValue(key);
        // Setting the same text again would still move the cursor to the end.
        if (field->text() != stored)
            field->setText(stored);
    };
    show();
    QObject::connect(&state, &AppState::settingsChanged, field, show);
    // textEdited comes only from the user's typing and not from setText, so show() does not mark
    // the field as dirty.
    QObject::connect(field, &QLineEdit::textEdited, field, [dirty] { *dirty = true; });
    // Qt can report the end of editing twice, on Enter and again when the focus leaves. The
    // read-only state marks a save under way and stops a second one.
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, error, state = &state, key, dirty] {
        if (!*dirty || field->isReadOnly())
            return;
        // The text was typed back to the stored value, for example "Ann" to "Anna" to "Ann". There
        // is nothing to save, but the flag must be cleared so that show() works again.
        if (field->text() == state->prefValue(key)) {
            *dirty = false;
            error->hide();
            return;
        }
        field->setReadOnly(true);
        const QPointer<QLineEdit> alive(field);
        // The lambda captures nothing on purpose: parameters are copied into the coroutine,
        // whereas captures would vanish with the temporary lambda at the end of this statement,
        // before the save finishes.
        detach(
            [](QPointer<QLineEdit> alive, ToneLabel* error, AppState* state, PrefKey<QString> key, QString value,
               std::shared_ptr<bool> dirty) -> QCoro::Task<> {
                auto save = state->savePref(key, value);
                const bool taken = co_await std::move(save);
                // The error label sits in the same box as the field and is destroyed with it, so
                // this one check covers both.
                if (!alive)
                    co_return;
                alive->setReadOnly(false);
                // After a refusal the flag stays set, so settings changes do not overwrite the
                // typed text and the next Enter or loss of focus tries again.
                if (taken) {
                    *dirty = false;
                    error->hide();
                    // Read back from the state, because show() skipped any settings change that
                    // arrived while the flag was set.
                    alive->setText(state->prefValue(key));
                } else {
                    // What was typed stays, so nothing is lost; the reason stands under it.
                    error->setText(refusal(*state));
                    error->show();
                }
            }(alive, error, state, key, field->text(), dirty),
            "saving a setting");
    });
    return row;
}

SettingsRow* action(const QString& title, const QString& buttonLabel, std::function<void()> onPress,
                    const QString& description, bool danger, const QString& keywords)
{
    auto* row = new SettingsRow(title, description);
    row->setKeywords(keywords);
    // A push button takes "&" as the mark of a shortcut key, so the visible label is converted,
    // while the accessible name gets the plain one.
    auto* button = new QPushButton(literalAmpersands(buttonLabel));
    button->setAccessibleName(buttonLabel);
    setButtonTone(button, danger ? ButtonTone::Danger : ButtonTone::Outlined);
    // Must come before the connection below, which moves onPress away. Without an action the
    // button is shown but disabled.
    button->setEnabled(bool(onPress));
    QObject::connect(button, &QPushButton::clicked, button, [onPress = std::move(onPress)] {
        if (onPress)
            onPress();
    });
    row->setTrailing(button);
    return row;
}

}  // namespace SettingsRows
