#pragma once
// The "safety" section: one switch, "Reduce sensitive content", stored in the settings. A linked
// parent can force it on: while the account is locked and the parent's value is true the switch
// shows on and cannot be changed, and the user's own value is left as it was.

#include "settings/settings_section.h"

class SettingsRow;
class Switch;

class SafetySection : public SettingsSection {
    Q_OBJECT
public:
    explicit SafetySection(AppState& state, QWidget* parent = nullptr);

    // Whether the parent's choice holds the switch on (locked account and a true value).
    static bool forced(const AppState& state);

private:
    void sync();
    QCoro::Task<> save(bool on);

    SettingsRow* m_row;
    Switch* m_switch;
};
