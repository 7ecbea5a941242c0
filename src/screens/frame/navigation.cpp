#include "screens/frame/navigation.h"

#include "models/client_action.h"
#include "models/records.h"
#include "widgets/common/page_stack.h"
#include "screens/frame/pages.h"
#include "state/app_state.h"
#include "widgets/common/await_emission.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/typed_text.h"

#include <QPointer>
#include <algorithm>

namespace {
// The screens recorded for the pages that are open, oldest first. The newest one is the screen
// shown. When a page closes its record goes; only when it was the newest is the screen written
// again: the one of the page now on top, else "chat". So a page closing late (replaced by a
// newer navigation) never overwrites the screen the newer one recorded.
struct ScreenRecord {
    quint64 serial;
    QString screen;
    std::optional<QString> dashboard;
    std::optional<QString> settingsSection;
};

class ScreenLog : public QObject {
public:
    explicit ScreenLog(AppState& state) : QObject(&state), m_state(state)
    {
        setObjectName(QStringLiteral("screenLog"));
    }

    static ScreenLog& of(AppState& state)
    {
        if (auto* log = state.findChild<ScreenLog*>(QStringLiteral("screenLog"), Qt::FindDirectChildrenOnly))
            return *log;
        return *new ScreenLog(state);
    }

    // Records a screen that stays while a page is open; gives the serial to close it with.
    quint64 open(const QString& screen, const std::optional<QString>& dashboard = std::nullopt,
                 const std::optional<QString>& settingsSection = std::nullopt)
    {
        m_open.push_back({++m_serial, screen, dashboard, settingsSection});
        write(m_open.back());
        return m_serial;
    }

    void close(quint64 serial)
    {
        const auto it =
            std::find_if(m_open.begin(), m_open.end(), [serial](const auto& r) { return r.serial == serial; });
        if (it == m_open.end())
            return;
        const bool newest = std::next(it) == m_open.end();
        m_open.erase(it);
        if (!newest)
            return;
        if (m_open.empty())
            write({0, QStringLiteral("chat"), std::nullopt, std::nullopt});
        else
            write(m_open.back());
    }

    // Back to the conversation with nothing open.
    void chat()
    {
        m_open.clear();
        write({0, QStringLiteral("chat"), std::nullopt, std::nullopt});
    }

private:
    void write(const ScreenRecord& r) { m_state.setScreen(r.screen, r.dashboard, r.settingsSection); }

    AppState& m_state;
    std::vector<ScreenRecord> m_open;
    quint64 m_serial = 0;
};

// Waits for the page to close, then takes its screen off the record. The state is held by a
// guarded pointer: the window may outlive it while its pages close.
QCoro::Task<> awaitPage(QPointer<Page> page, QPointer<AppState> state, quint64 serial)
{
    if (page && !page->isClosed())
        co_await awaitEmission(page.data(), &Page::closed);
    if (state)
        ScreenLog::of(*state).close(serial);
}
}  // namespace

int networkTabIndex(const std::optional<QString>& id)
{
    if (!id)
        return 0;
    if (*id == u"people")
        return 1;
    if (*id == u"campaigns")
        return 2;
    if (*id == u"review")
        return 3;
    if (*id == u"trips")
        return 4;
    return 0;
}

void pushPage(QWidget* context, Page* page)
{
    PageStack* stack = PageStack::of(context);
    if (!stack) {
        delete page;
        return;
    }
    stack->push(page);
}

QSize settingsBox(QSize window)
{
    if (window.width() < 720)
        return window;  // a narrow window: the whole of it
    return {std::clamp(window.width() - 48, 600, 1100), std::clamp(window.height() - 48, 480, 780)};
}

QCoro::Task<> showSettings(QWidget* context, AppState& state, QString section)
{
    if (!context || !context->window())
        co_return;
    const quint64 serial = ScreenLog::of(state).open(QStringLiteral("settings"), std::nullopt, section);
    const bool compact = context->window()->width() < 720;
    QPointer<Page> page = Pages::settings(state, section, compact);
    if (compact) {
        // A narrow window: the settings are a page of their own over everything in the stack.
        PageStack* stack = PageStack::of(context);
        if (!stack) {
            delete page.data();
            ScreenLog::of(state).close(serial);
            co_return;
        }
        stack->push(page);
    } else if (InWindowDialog* dialog = InWindowDialog::open(context, page, true)) {
        // Over whatever is shown, an open dialog included: nothing is closed, and the settings
        // are the topmost dialog, never hidden beneath another one.
        dialog->setContentSizer(settingsBox);
        dialog->setScrim(QColor(0, 0, 0, 140));
    }
    co_await awaitPage(page, QPointer<AppState>(&state), serial);
}

QCoro::Task<> goTo(QWidget* context, AppState& state, QString to, std::optional<QString> id)
{
    if (id && id->isEmpty())
        id.reset();
    if (to == u"dashboard" && !id)
        to = QStringLiteral("dashboards");
    PageStack* stack = PageStack::of(context);

    if (to == u"chat" || to == u"dashboards") {
        const PageStack::KeptOpen kept = stack ? stack->popToHome() : PageStack::KeptOpen{};
        if (kept.any())
            TypedText::sayKept(stack);
        // A page kept for its typed text is still the screen shown; it is recorded until it closes.
        if (!kept.page)
            ScreenLog::of(state).chat();
        co_return;
    }
    if (to == u"settings") {
        co_await showSettings(context, state, id.value_or(QStringLiteral("general")));
        co_return;
    }

    Page* made = nullptr;
    QString screen = to;
    if (to == u"dashboard") {
        made = Pages::dashboard(state, *id);
    } else if (to == u"activity") {
        made = Pages::activity(state, 0);
    } else if (to == u"computer") {
        made = Pages::computer(state, id == QStringLiteral("files") ? 1 : 0);
    } else if (to == u"network") {
        made = Pages::network(state, networkTabIndex(id));
    } else if (to == u"integrations") {
        made = Pages::integrations(state, QString(), id.value_or(QStringLiteral("all")), QString());
    } else {
        // "work", and any target this client does not know: the work page.
        screen = QStringLiteral("work");
        made = Pages::work(state, to == u"work" ? workTabIndex(id).value_or(0) : 0);
    }
    QPointer<Page> page = made;
    if (!stack) {
        delete made;
        co_return;
    }
    // Recorded before the pages above the frame close, so their closing keeps this screen.
    const quint64 serial = ScreenLog::of(state).open(screen, id);
    const PageStack::KeptOpen kept = stack->popToHome();
    stack->push(page);
    // A page kept for its typed text waits beneath the new one (Back shows it again); a dialog
    // kept stands over it, and the person is told why.
    if (kept.dialog)
        TypedText::sayKept(stack);
    co_await awaitPage(page, QPointer<AppState>(&state), serial);
}
