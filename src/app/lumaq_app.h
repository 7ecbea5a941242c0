#pragma once
// The root of the application: the one main window. It owns the AppState for the life of the
// process, starts restoring the session without waiting, applies the theme the state chooses,
// and shows the sign-in page while no session is held and the frame otherwise, each inside the
// update gate.

#include <QMainWindow>
#include <memory>
#include <qcoro/qcorotask.h>

class AppState;
class ThemeManager;
class UpdateGate;

class LumaqApp : public QMainWindow {
    Q_OBJECT
public:
    // launchInviteCode: the invite code of the address the client was started with; the sign-in
    // page pre-fills it.
    explicit LumaqApp(std::unique_ptr<AppState> state, QWidget* parent = nullptr, QString launchInviteCode = {});
    ~LumaqApp() override;

    AppState& state() { return *m_state; }
    // Whether the frame (true) or the sign-in page (false) is shown.
    bool showsFrame() const { return m_showsFrame; }

private:
    void showPage();
    QCoro::Task<> restoreThenShow();
    void applyTheme();
    // Tells that an address could not be opened and offers it to copy.
    void offerAddress(const QString& url);

    std::unique_ptr<AppState> m_state;
    QString m_launchInviteCode;
    ThemeManager* m_theme;
    UpdateGate* m_gate;
    bool m_showsFrame = false;
    bool m_pageShown = false;
};
