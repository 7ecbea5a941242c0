#include "app/lumaq_app.h"

#include "api/async.h"
#include "api/timings.h"
#include "screens/login_screen.h"
#include "screens/signin/saved_sign_in.h"
#include "screens/shell.h"
#include "state/app_state.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/modal_layer.h"
#include "widgets/theme/theme.h"
#include "widgets/common/image_loader.h"
#include "widgets/update/update_gate.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {
// The window opens at 1100 × 760 where the screen has room for it; on a smaller screen it takes
// the screen's available area (less its panels), so that nothing of it starts off-screen.
void fitFirstGeometry(QWidget& window)
{
    const QSize preferred(1100, 760);
    const QScreen* screen = window.screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (available.isEmpty() || (available.width() >= preferred.width() && available.height() >= preferred.height())) {
        window.resize(preferred);
        return;
    }
    window.resize(preferred.boundedTo(available.size()));
    window.move(available.topLeft());
}
}  // namespace

LumaqApp::LumaqApp(std::unique_ptr<AppState> state, QWidget* parent, QString launchInviteCode)
    : QMainWindow(parent), m_state(std::move(state)), m_launchInviteCode(std::move(launchInviteCode)),
      m_theme(new ThemeManager(this)), m_gate(new UpdateGate(*m_state, this))
{
    setWindowTitle(QStringLiteral("Orivel AI"));
    // Pictures on this computer are fetched only when the back end itself runs here.
    ImageLoader::instance().setBackend(&m_state->api());
    setCentralWidget(m_gate);
    fitFirstGeometry(*this);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        m_theme->apply(*app);
    // The first theme is the cached one, so the window never flashes the wrong brightness.
    m_theme->setTransitionMs(0);
    applyTheme();
    m_theme->setTransitionMs(200);

    connect(m_state.get(), &AppState::settingsChanged, this, &LumaqApp::applyTheme);
    connect(m_state.get(), &AppState::sessionChanged, this, &LumaqApp::showPage);
    // Signing out leaves the cached theme; another account signing in brings its own.
    connect(m_state.get(), &AppState::sessionChanged, this, &LumaqApp::applyTheme);
    connect(m_state.get(), &AppState::pageNotOpened, this, &LumaqApp::offerAddress);
    // The pictures one account was shown are not the next one's to see: they go at sign-out.
    connect(m_state.get(), &AppState::sessionChanged, this, [this] {
        if (!m_state->signedIn())
            ImageLoader::instance().clear();
    });
    detach(restoreThenShow(), "restoring the session");
    // A store that answers at once shows the right page first. One that waits for its unlock
    // prompt, starts slowly or never answers must not leave an empty window: the quiet page shows
    // meanwhile. Never the sign-in page: it would either flash up before the frame of someone
    // signed in, or take what they type and lose it when the stored session arrives.
    QTimer::singleShot(Timings::current().storedSessionGraceMs, this, [this] {
        m_graceOver = true;
        showPage();
    });
}

QCoro::Task<> LumaqApp::restoreThenShow()
{
    QPointer<LumaqApp> self(this);
    try {
        co_await m_state->restore();
    } catch (...) {
        if (self)
            self->showPage();
        throw;
    }
    if (self)
        showPage();
}

LumaqApp::~LumaqApp()
{
    m_state->dispose();
}

void LumaqApp::offerAddress(const QString& url)
{
    // Signing in to an app, a link of an answer, the terms: whatever the page, the user can
    // still open it by hand.
    auto* host = FloatingMessageHost::of(this);
    if (!host)
        return;
    QPointer<LumaqApp> self(this);
    FloatingMessage message;
    message.text = QStringLiteral("This page could not be opened: no browser answered. Its address: ") + url;
    message.width = 420;
    // Long enough to copy the address; it must not stay for good, holding every later message
    // back behind it.
    message.durationMs = Timings::current().addressOfferMs;
    message.actionLabel = QStringLiteral("Copy address");
    message.onAction = [self, url] {
        if (!self)
            return;
        detach(self->m_state->copyText(url), "copying an address");
        toast(self, QStringLiteral("Copied"), 380, 1000);
    };
    host->post(std::move(message));
}

void LumaqApp::applyTheme()
{
    const Brightness brightness =
        m_state->resolvedAppearance() == QLatin1String("dark") ? Brightness::Dark : Brightness::Light;
    m_theme->select(brightness, m_state->accent(), m_state->highContrast());
}

void LumaqApp::showPage()
{
    Page wanted = Page::SignIn;
    if (m_state->signedIn())
        wanted = Page::Frame;
    else if (m_state->readingStoredSession && !m_state->storedSessionPassedOver)
        wanted = m_graceOver ? Page::SavedSignInWait : Page::None;
    if (wanted == m_page || wanted == Page::None)
        return;
    // The messages the account was shown (an alarm, a notice) go with it, and so do its dialogs
    // (the settings among them), which stand on the window, not on the frame: left open they
    // would go on offering the account over the sign-in page.
    if (m_page == Page::Frame) {
        FloatingMessageHost::of(this)->closeAll();
        for (ModalLayer* layer : findChildren<ModalLayer*>())
            if (layer != m_gate->cover() && !layer->isFinished())
                layer->reject();
    }
    m_page = wanted;
    switch (wanted) {
    case Page::Frame: m_gate->setPage(new Shell(*m_state)); break;
    case Page::SignIn: m_gate->setPage(new LoginScreen(*m_state, m_launchInviteCode)); break;
    case Page::SavedSignInWait: m_gate->setPage(new SavedSignInWait(*m_state)); break;
    case Page::None: break;
    }
    emit pageChanged(wanted);
}
