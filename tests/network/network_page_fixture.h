#pragma once
// The network page on a signed-in application state over the development back end, in a window
// of its own, and the steps its tests repeat.

#include "menu_choice.h"
#include "build_paths.h"
#include "state_fixture.h"

#include "screens/network/linkedin_actions.h"
#include "screens/network/network_onboarding.h"
#include "screens/network/network_screen.h"
#include "screens/network/network_summary.h"
#include "screens/network/trips_tab.h"
#include "widgets/common/controls.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/spinner.h"
#include "widgets/common/stat_tile.h"

#include <QDir>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

// The LinkedIn export shipped with the sources, as LinkedIn e-mails it and its connections file.
inline QString sampleExport(const char* name = "linkedin-export.zip")
{
    return QStringLiteral(ORIVEL_SOURCE_DIR "/tools/devserver/samples/") + QString::fromUtf8(name);
}

// Answers the next overview request with `json` as it is.
inline void nextOverview(DevServer& server, const char* json)
{
    server.failNext(QStringLiteral("GET"), QStringLiteral("/api/network/overview"), 200, QString::fromUtf8(json));
}

// What the back end remembers of the last import it received: {name, content_type, bytes}.
inline boost::json::object lastImport(DevServer& server)
{
    const auto reply = server.request("GET", QStringLiteral("/__dev/network/last-import"));
    return reply.body.is_object() ? reply.body.get_object() : boost::json::object{};
}

struct NetworkPageFixture {
    explicit NetworkPageFixture(DevServer& server) : state(server) { state.signIn(server); }

    // The page in a window of its own, opened on `tab`; waits for its first overview.
    bool open(int tab = NetworkScreen::Today, QSize size = {1000, 700})
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new NetworkScreen(*state.state, tab);
        applied = std::make_unique<QSignalSpy>(page.data(), &NetworkScreen::overviewLoaded);
        ended = std::make_unique<QSignalSpy>(&page->actions(), &LinkedInActions::ended);
        layout->addWidget(page);
        window->show();
        return overviewsApplied(1);
    }

    // Waits until `n` overviews have been applied since the page opened.
    bool overviewsApplied(int n)
    {
        return QTest::qWaitFor([&] { return applied->count() >= n; }, 10'000);
    }
    // Waits until `n` actions have ended since the page opened.
    bool actionsEnded(int n)
    {
        return QTest::qWaitFor([&] { return ended->count() >= n; }, 10'000);
    }

    QString message() const
    {
        auto* host = FloatingMessageHost::of(window.get());
        return host ? host->shownText() : QString();
    }
    InWindowDialog* dialog() const { return InWindowDialog::topmost(window.get()); }
    QStringList menuEntries() const
    {
        QStringList out;
        for (const auto& [value, label] : page->moreButton()->entries())
            out << label;
        return out;
    }
    bool choose(const QString& entry) { return chooseFromMenu(page->moreButton(), entry); }
    QStringList tiles() const
    {
        QStringList out;
        if (auto* summary = page->summary())
            for (StatTile* tile : summary->tiles())
                out << tile->label() + u'=' + tile->value();
        return out;
    }
    TripsTab* trips() const { return qobject_cast<TripsTab*>(page->tabView(NetworkScreen::Trips)); }
    template <typename T = QAbstractButton>
    T* named(const QString& name) const
    {
        for (T* w : window->findChildren<T*>())
            if (w->accessibleName() == name && w->isVisible())
                return w;
        return nullptr;
    }

    StateFixture state;
    std::unique_ptr<QWidget> window;
    QPointer<NetworkScreen> page;
    std::unique_ptr<QSignalSpy> applied;
    std::unique_ptr<QSignalSpy> ended;
};
