#pragma once
// The network page on a signed-in application state over the development back end, pushed on a
// page stack of its own, and the steps its tests repeat.

#include "state_fixture.h"

#include "widgets/common/page_stack.h"
#include "screens/network/network_screen.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/in_window_dialog.h"

#include <QAbstractButton>
#include <QTest>

// Replaces parts of the account's network on the back end (see POST /__dev/network): "sample"
// (true: 48 sample contacts; a number: that many), "contacts", "configured", "linked", "overview".
inline void setNetwork(DevServer& server, const boost::json::object& body)
{
    server.request("POST", QStringLiteral("/__dev/network"), body);
}

// The requests the back end logged with that method and path (no query), oldest first.
inline boost::json::array loggedRequests(DevServer& server, std::string_view method, std::string_view path)
{
    boost::json::array found;
    for (const auto& entry : server.requestLog()) {
        const auto& o = entry.as_object();
        if (o.at("method").as_string() == method && o.at("path").as_string() == path)
            found.push_back(entry);
    }
    return found;
}

// Whether any logged request's body holds `text`.
inline bool anyBodyMentions(DevServer& server, const QString& text)
{
    const std::string wanted = text.toStdString();
    for (const auto& entry : server.requestLog())
        if (std::string_view(entry.at("body").as_string()).find(wanted) != std::string_view::npos)
            return true;
    return false;
}

struct NetworkFixture {
    explicit NetworkFixture(DevServer& server) : state(server) { state.signIn(server); }

    // The page pushed over a bare home page, 1100 x 800 unless told otherwise.
    void open(int tab = NetworkScreen::Today, QSize size = {1100, 800})
    {
        stack = std::make_unique<PageStack>();
        stack->resize(size);
        stack->setHome(new QWidget);
        page = new NetworkScreen(*state.state, tab);
        stack->push(page);
        stack->show();
    }

    // Waits for the first overview reply.
    bool loaded()
    {
        return QTest::qWaitFor([&] { return page && page->overview().has_value(); }, 10'000);
    }

    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        return page ? page->findChild<T*>(name) : nullptr;
    }
    // The visible button (or any widget type) with that accessible name.
    template <typename T = QAbstractButton>
    T* named(const QString& name) const
    {
        for (T* w : stack->findChildren<T*>())
            if (w->accessibleName() == name && w->isVisible())
                return w;
        return nullptr;
    }
    QString message() const
    {
        auto* host = FloatingMessageHost::of(stack.get());
        return host ? host->shownText() : QString();
    }
    InWindowDialog* dialog() const { return InWindowDialog::topmost(stack.get()); }

    StateFixture state;
    std::unique_ptr<PageStack> stack;
    QPointer<NetworkScreen> page;
};
