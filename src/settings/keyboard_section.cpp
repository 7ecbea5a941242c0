/*
 * Builds the rows for the shortcuts held in the application state and sends each change back as a
 * partial settings save. shortcutActions reads the state anew for every rebuild and for restoring
 * the defaults, so the section keeps no copy of the shortcuts outside its rows. Switches, recorded
 * keys and the restore button all end in save, which touches no row; the rows are made again when
 * the state emits settingsChanged. The dialog at the end wraps the same section in a scroll area
 * and waits until it is closed.
 */
#include "settings/keyboard_section.h"

#include "api/async.h"
#include "api/json_read.h"
#include "settings/shortcut_capture.h"
#include "state/app_state.h"
#include "widgets/common/await_emission.h"
#include "widgets/common/chip.h"
#include "widgets/common/controls.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/settings_rows.h"
#include "widgets/common/shortcut.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One shortcut as plain values. The row handlers keep a copy, so a click never reaches back into
// JSON that a later settings change may have replaced.
struct Action {
    QString id;
    QString title;
    QString group;
    QString keys;
    QString defaultKeys;
    bool enabled = true;
};

// Lists the shortcuts in the order the state holds them. An entry that is not an object is
// skipped, and one without a title shows its id instead, so no row is left without a name.
std::vector<Action> shortcutActions(const AppState& state)
{
    std::vector<Action> out;
    for (const auto& [id, value] : state.shortcuts()) {
        if (!value.is_object())
            continue;
        const auto& o = value.get_object();
        Action a;
        a.id = JsonRead::toQString(std::string_view(id));
        a.title = SettingsValues::text(o, "title");
        if (a.title.isEmpty())
            a.title = a.id;
        a.group = SettingsValues::text(o, "group");
        a.keys = SettingsValues::text(o, "keys");
        a.defaultKeys = SettingsValues::text(o, "default_keys");
        const auto enabled = o.find("enabled");
        // A missing "enabled" counts as on, while one that is present but not a boolean, such as
        // null or 1, counts as off.
        a.enabled = enabled == o.end() || (enabled->value().is_bool() && enabled->value().get_bool());
        out.push_back(std::move(a));
    }
    return out;
}

// Both fields go into every entry: turning a shortcut off still sends its keys, and recording new
// keys still sends whether it is on.
boost::json::object entry(bool enabled, const QString& keys)
{
    return boost::json::object{{"enabled", enabled}, {"keys", JsonRead::toJsonString(keys)}};
}

}  // namespace

KeyboardSection::KeyboardSection(AppState& state, bool embedded, QWidget* parent)
    : SettingsSection(state, embedded ? QString() : QStringLiteral("Keyboard"), {}, parent)
{
    setObjectName(QStringLiteral("keyboardSection"));
    auto* intro =
        new ElidedLabel(QStringLiteral("To change a shortcut, select the key combination, and then type the new keys."),
                        0, &LumaqTokens::text, 15);
    intro->setLineHeight(1.5);
    add(intro);
    addSpacing(8);
    // Only the contents of this holder are replaced by rebuild; the introduction above it and the
    // button below it stay.
    m_groups = new QWidget;
    auto* groups = new QVBoxLayout(m_groups);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(0);
    add(m_groups);
    addSpacing(16);
    auto* restore = new QPushButton(QStringLiteral("Restore defaults"));
    restore->setAccessibleName(QStringLiteral("Restore defaults"));
    setButtonTone(restore, ButtonTone::Outlined);
    connect(restore, &QPushButton::clicked, this, &KeyboardSection::restoreDefaults);
    auto* end = new QHBoxLayout;
    end->addStretch(1);
    end->addWidget(restore);
    addLayout(end);
    // Fills the rows from what the state holds now; the signal connected below covers only later
    // changes.
    rebuild();
    // The table is the catalogue laid under the stored setting; both arrive with the settings.
    connect(&state, &AppState::settingsChanged, this, &KeyboardSection::rebuild);
}

void KeyboardSection::rebuild()
{
    // The cast holds because the constructor gave m_groups a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(m_groups->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Hidden at once: the old rows are gone from the page before they are deleted.
        if (QWidget* w = item->widget()) {
            w->hide();
            // Deletion waits for the event loop, since a rebuild may run while a signal from one
            // of these very rows is still being handled.
            w->deleteLater();
        }
        // takeAt hands the item over to the caller, and deleting it does not delete its widget, so
        // the two are released separately. A spacer has an item but no widget.
        delete item;
    }
    layout->addWidget(buildGroup(QStringLiteral("Composer"), "composer"));
    layout->addSpacing(12);
    layout->addWidget(buildGroup(QStringLiteral("App"), "app"));
}

// Builds the heading and one row for each action whose group equals `group` exactly. The heading
// stands even when nothing matches.
QWidget* KeyboardSection::buildGroup(const QString& title, const char* group)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    auto* heading = new ToneLabel(title, &LumaqTokens::mutedText, 15);
    heading->setContentsMargins(0, 4, 0, 4);
    column->addWidget(heading);
    // The list lives only as long as this loop, so the handlers below capture the action by value.
    for (const Action& a : shortcutActions(state())) {
        if (a.group != QLatin1String(group))
            continue;
        auto* row = new SettingsRow(a.title);
        row->setObjectName(QStringLiteral("shortcutRow"));
        auto* sw = new Switch;
        sw->setAccessibleName(QStringLiteral("Use the shortcut for %1").arg(a.title));
        sw->setChecked(a.enabled);
        // The switch shows only what the server stored; a click asks for the other value.
        connect(sw, &Switch::requested, this, [this, a](bool on) {
            save(boost::json::object{{JsonRead::toUtf8(a.id), entry(on, a.keys)}});
        });
        row->setLeading(sw);
        auto* chip = new Chip(shortcutLabel(a.keys));
        chip->setKeyLook();
        chip->setAccessibleName(QStringLiteral("Change the shortcut for %1").arg(a.title));
        setPlainToolTip(chip, QStringLiteral("Change the shortcut"));
        connect(chip, &Chip::clicked, this,
                [this, a] { detach(rebind(a.id, a.keys, a.enabled), "recording a shortcut"); });
        row->setTrailing(chip);
        column->addWidget(row);
    }
    return box;
}

// Wraps the given entries as keyboard.shortcuts and sends them without making the caller wait.
// Only the entries passed in are part of the change.
void KeyboardSection::save(boost::json::object shortcuts)
{
    boost::json::object change{{"keyboard", boost::json::object{{"shortcuts", std::move(shortcuts)}}}};
    QPointer<QWidget> anchor(this);
    QPointer<AppState> st(&state());
    // The lambda captures nothing and takes all it needs as parameters: those are copied into the
    // coroutine's own frame, whereas captures would vanish with the lambda when save returns,
    // while the request is still running.
    auto run = [](QPointer<QWidget> anchor, QPointer<AppState> st, boost::json::object change) -> QCoro::Task<> {
        auto saving = st->savePrefs(std::move(change));
        const bool taken = co_await std::move(saving);
        // The state's guard has put the reason into the banner line; it is repeated where the user looks.
        if (!taken && anchor && st)
            toast(anchor, st->banner.value_or(QStringLiteral("Could not save the shortcut")));
    };
    detach(run(anchor, st, std::move(change)), "saving a shortcut");
}

// The arguments are taken by value because they must last through the recording, during which a
// rebuild may delete the row that was clicked.
QCoro::Task<> KeyboardSection::rebind(QString id, QString keys, bool enabled)
{
    const Alive alive(this);
    auto capture = captureShortcut(this);
    const std::optional<QString> chosen = co_await std::move(capture);
    if (!alive || !chosen || *chosen == keys)
        co_return;
    save(boost::json::object{{JsonRead::toUtf8(id), entry(enabled, *chosen)}});
}

// Sends every action in one save, switched on and with its default keys. An action that is off
// with changed keys thus goes out as enabled with its default_keys.
void KeyboardSection::restoreDefaults()
{
    boost::json::object all;
    for (const Action& a : shortcutActions(state()))
        all[JsonRead::toUtf8(a.id)] = entry(true, a.defaultKeys);
    save(std::move(all));
}

QCoro::Task<> showShortcutsDialog(QWidget* context, AppState& state)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("shortcutsDialog"));
    auto* column = new QVBoxLayout(content);
    // The list scrolls inside the card's rounded edge: it stops a corner's radius above the
    // bottom, so the last rows never run into the corner or to the very edge.
    column->setContentsMargins(0, 12, 0, ThemeMetrics::dialogRadius);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 12, 4);
    auto* title = new ToneLabel(QStringLiteral("Keyboard shortcuts"), &LumaqTokens::text, 18, QFont::Bold);
    title->setAlignment(Qt::AlignCenter);
    auto* close = new IconButton(Icon::Close, QStringLiteral("Close"));
    // The same width on the left keeps the title centred in the free width.
    header->addSpacing(close->sizeHint().width());
    header->addWidget(title, 1);
    header->addWidget(close);
    column->addLayout(header);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Embedded, so the section leaves out its own title; the header above already shows one.
    auto* section = new KeyboardSection(state, true);
    scroll->setWidget(section);
    // The list shows the card it stands on; a filled viewport or section would lay a square
    // rectangle over the card's rounded corners (setWidget turns the section's filling on).
    scroll->viewport()->setAutoFillBackground(false);
    section->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    InWindowDialog* dialog = InWindowDialog::open(context, content, true);
    if (!dialog)
        co_return;
    // Keeps 16 pixels free on each side of a small window. In a window of 1000 by 700 the card is
    // 640 by 668; in one of 500 by 900 it is 468 by 720.
    dialog->setContentSizer(
        [](QSize window) { return QSize(std::min(640, window.width() - 32), std::min(720, window.height() - 32)); });
    QObject::connect(close, &QAbstractButton::clicked, dialog, &ModalLayer::reject);
    auto closed = awaitEmission(dialog, &ModalLayer::finished);
    co_await std::move(closed);
}
