#pragma once
// The root of the application: the one main window. It owns the AppState for the life of the
// process, starts restoring the session without waiting, applies the theme the state chooses,
// and shows the sign-in page while no session is held and the frame otherwise, each inside the
// update gate. While the stored session is still being read (the keyring may be showing its
// unlock prompt) it shows neither: a quiet page says so and offers to sign in another way.

#include <QMainWindow>
#include <memory>
#include <qcoro/qcorotask.h>

class AppState;
class ThemeManager;
class UpdateGate;

class LumaqApp : public QMainWindow {
    Q_OBJECT
public:
    enum class Page {
        None,             // the first moments of a start: the stored session may still come at once
        SavedSignInWait,  // the stored session is being read
        SignIn,
        Frame,
    };

    // launchInviteCode: the invite code of the address the client was started with; the sign-in
    // page pre-fills it.
    explicit LumaqApp(std::unique_ptr<AppState> state, QWidget* parent = nullptr, QString launchInviteCode = {});
    ~LumaqApp() override;

    AppState& state() { return *m_state; }
    Page page() const { return m_page; }
    bool showsFrame() const { return m_page == Page::Frame; }

signals:
    void pageChanged(LumaqApp::Page page);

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
    Page m_page = Page::None;
    bool m_graceOver = false;  // the stored session took longer than a store that answers at once
};
