/*
 * Turns key presses inside one frame widget into actions on AppState, the frame's hooks or the
 * composer. The shortcuts table is parsed into an ordered list of ids and bindings, which is kept
 * to detect changes and grouped into a hash from binding to ids. A filter on the whole application
 * looks presses up in that hash and runs the ids found, one after another. A settings change
 * parses the table again.
 */
#include "widgets/keys/frame_key_bindings.h"

#include "api/async.h"
#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/focus_home.h"

#include <QApplication>
#include <QKeyEvent>

FrameKeyBindings::FrameKeyBindings(AppState& state, QWidget* frame, FrameHooks hooks)
    : QObject(frame), m_state(state), m_frame(frame), m_hooks(std::move(hooks))
{
    connect(&m_state, &AppState::settingsChanged, this, &FrameKeyBindings::rebuild);
    rebuild();
    // The filter sits on the application because a key event goes to the focused child first,
    // where a filter on the frame alone would not see it.
    qApp->installEventFilter(this);
}

FrameKeyBindings::~FrameKeyBindings()
{
    // qApp is null once the application object is gone, and then there is no filter to remove.
    if (qApp)
        qApp->removeEventFilter(this);
}

// An entry that is not an object, is not enabled or has no string under "keys" is skipped by
// itself, so it does not cost the entries after it.
std::vector<std::pair<QString, KeyBinding>> FrameKeyBindings::enabledBindings(const boost::json::object& shortcuts)
{
    std::vector<std::pair<QString, KeyBinding>> out;
    for (const auto& [key, value] : shortcuts) {
        if (!value.is_object())
            continue;
        const auto& entry = value.get_object();
        if (!JsonRead::flag(entry, "enabled"))
            continue;
        const QString id = JsonRead::toQString(std::string_view(key));
        if (id == u"send")
            continue;
        const auto keys = entry.find("keys");
        if (keys == entry.end() || !keys->value().is_string())
            continue;
        if (const auto binding = parseShortcut(JsonRead::toQString(keys->value().get_string())))
            out.emplace_back(id, *binding);
    }
    return out;
}

void FrameKeyBindings::rebuild()
{
    auto signature = enabledBindings(m_state.shortcuts());
    // The count lets the first build through even when the table is empty and so equals the empty
    // m_signature.
    if (m_rebuilds > 0 && signature == m_signature)
        return;
    m_signature = std::move(signature);
    m_bindings.clear();
    // Ids with equal bindings share one hash entry: "new_chat" and "search" both on Ctrl+K give
    // one key with the list "new_chat", "search".
    for (const auto& [id, binding] : m_signature)
        m_bindings[binding].push_back(id);
    ++m_rebuilds;
}

bool FrameKeyBindings::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || m_bindings.isEmpty() || !m_frame)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // isAncestorOf holds only within one window, so a child dialog with a window of its own is
    // left alone.
    if (!widget || (widget != m_frame && !m_frame->isAncestorOf(widget)))
        return false;
    const auto pressed = bindingOfPress(*static_cast<QKeyEvent*>(event));
    if (!pressed)
        return false;
    const auto it = m_bindings.constFind(*pressed);
    if (it == m_bindings.constEnd())
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Claim the press so that no other shortcut takes it; it comes back as a key press.
        event->accept();
        return true;
    }
    const QStringList ids = *it;  // an action may change the settings and so the table
    for (const QString& id : ids)
        run(id);
    emit triggered(ids);
    return true;
}

void FrameKeyBindings::run(const QString& id)
{
    if (id == u"new_chat") {
        detach(m_state.newThread(), "starting a new chat");
        // A new chat is written in the composer.
        FocusHome::restore(m_frame);
    } else if (id == u"shortcuts") {
        if (m_hooks.showShortcuts)
            m_hooks.showShortcuts();
    } else if (id == u"settings") {
        if (m_hooks.goTo)
            m_hooks.goTo(QStringLiteral("settings"), std::nullopt);
        else
            m_state.navigate(QStringLiteral("settings"));
    } else if (id == u"search") {
        if (m_hooks.showChatSearch)
            m_hooks.showChatSearch();
    } else if (id == u"thinking") {
        // The toggle comes first, so the message below names the mode after the press.
        m_state.toggleThinking();
        snack(m_state.thinking() ? QStringLiteral("Thinking on (Deep)") : QStringLiteral("Thinking off (Auto)"));
    } else if (id == u"voice") {
        // The toggle saves through the server; until its reply the setting still holds the value
        // from before the press, so the message names the state the press asks for.
        const bool wasOn = m_state.autoRead();
        detach(m_state.toggleAutoRead(), "switching read-aloud");
        snack(wasOn ? QStringLiteral("Read-aloud off") : QStringLiteral("Read-aloud on"));
    } else {
        emit m_state.composerCommand(id);
    }
}

void FrameKeyBindings::snack(const QString& text)
{
    if (auto* host = FloatingMessageHost::of(m_frame))
        host->post(FloatingMessage{text, 260, 1000, std::nullopt, {}, {}});
}
