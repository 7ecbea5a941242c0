#pragma once
// The frame's key bindings: the enabled entries of AppState::shortcuts() whose keys parse. Six
// actions act in the frame ("new_chat", "shortcuts", "settings", "search", "thinking", "voice");
// "send" belongs to the composer, which sends on its own; every other id goes to the composer on
// AppState::composerCommand.
//
// One binding per distinct key combination runs every action bound to it, in the table's order.
// The bindings act while the keyboard focus is inside the frame widget (not in a dialog drawn
// over it, nor on a page pushed above it) and are rebuilt only when the parsed table changes.
// Presses are taken before the focused widget sees them, so a text field cannot swallow a binding
// such as Ctrl+K.

#include "widgets/common/shortcut.h"
#include "widgets/topbar/frame_hooks.h"

#include <QHash>
#include <boost/json/object.hpp>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <vector>

class AppState;
class QWidget;

class FrameKeyBindings : public QObject {
    Q_OBJECT
public:
    FrameKeyBindings(AppState& state, QWidget* frame, FrameHooks hooks = {});
    ~FrameKeyBindings() override;

    void setHooks(FrameHooks hooks) { m_hooks = std::move(hooks); }

    // The action ids bound to a combination, in order (empty when none).
    QStringList actionsFor(const KeyBinding& binding) const { return m_bindings.value(binding); }
    int bindingCount() const { return int(m_bindings.size()); }
    // How many times the bindings were built (tests and the benchmark read it).
    int rebuildCount() const { return m_rebuilds; }
    // Runs one action as its keys would.
    void run(const QString& actionId);

    // The shortcut entries that would become bindings, in order: (action id, binding).
    static std::vector<std::pair<QString, KeyBinding>> enabledBindings(const boost::json::object& shortcuts);

signals:
    // After the actions of one key press have run.
    void triggered(const QStringList& actionIds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void snack(const QString& text);

    AppState& m_state;
    QPointer<QWidget> m_frame;
    FrameHooks m_hooks;
    QHash<KeyBinding, QStringList> m_bindings;
    std::vector<std::pair<QString, KeyBinding>> m_signature;
    int m_rebuilds = 0;
};
