#pragma once
// The "security" section: the password (add, change, remove), the authenticator app as a second
// factor (set up with a shared key and a first code; turned off with a current code), the
// sessions of the account (each ended on its own, or all at once, which signs this device out
// too) and the sign-in methods. Everything but the sessions list follows the account record.
// Passwords and codes stay in their dialogs; the authenticator's key is shown only in the set-up
// dialog and is gone with it.

#include "settings/settings_section.h"

#include <qcoro/qcorotask.h>

#include <vector>

class IconView;
class QPushButton;
class SettingsRow;
class Switch;
class ToneLabel;
class ValueLink;

class SecuritySection : public SettingsSection {
    Q_OBJECT
public:
    explicit SecuritySection(AppState& state, QWidget* parent = nullptr);

    // "Chrome on Mac", "Safari on iPhone", "API client", "Browser": the browser and the system a
    // user-agent text names (the first match of each ordered list wins).
    static QString deviceLabel(const QString& userAgent);
    // A phone (by its user-agent text) rather than a computer.
    static bool isPhone(const QString& userAgent);

    const std::vector<boost::json::object>& sessions() const { return m_sessions; }
    // GET the sessions; the list (and the count) changes only on a reply that is a list.
    QCoro::Task<> loadSessions();

private:
    void sync();
    QCoro::Task<> editPassword();
    QCoro::Task<> removePassword();
    QCoro::Task<> enableTotp();
    QCoro::Task<> disableTotp();
    QCoro::Task<> showSessions();

    ValueLink* m_passwordLink;
    SettingsRow* m_passwordRow;
    SettingsRow* m_removeRow;
    SettingsRow* m_totpRow;
    Switch* m_totp;
    ValueLink* m_sessionsLink;
    SettingsRow* m_emailRow;
    IconView* m_passwordSet;
    ToneLabel* m_passwordNotSet;
    std::vector<boost::json::object> m_sessions;
};
