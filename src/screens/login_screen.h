#pragma once
// The page the root shows while no session is held: the sign-in flow for "Orivel AI", and above
// it the saved sign-in when the keyring gave it only after the person chose to sign in another
// way. The root keeps one instance while signed out, so the flow and what was typed survive its
// updates.

#include <QWidget>

class AppState;
class AuthFlow;

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    // inviteCode: the "code" of the address the client was started with, or empty.
    explicit LoginScreen(AppState& state, const QString& inviteCode = {}, QWidget* parent = nullptr);

    AuthFlow* flow() const { return m_flow; }

private:
    AuthFlow* m_flow;
};
