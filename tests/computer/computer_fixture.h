#pragma once
// The workspace computer page on a signed-in application state over the development back end,
// in a window of its own, and the steps its tests repeat.

#include "menu_choice.h"
#include "state_fixture.h"

#include "screens/computer/computer_screen.h"
#include "screens/computer/files_tab.h"
#include "screens/computer/terminal_tab.h"
#include "screens/computer/tools_tab.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// Replaces parts of the account's workspace computer on the back end (see POST /__dev/computer).
inline void setComputer(DevServer& server, const char* json)
{
    server.request("POST", QStringLiteral("/__dev/computer"), boost::json::parse(json));
}

struct ComputerFixture {
    explicit ComputerFixture(DevServer& server) : state(server) { state.signIn(server); }

    // The page in a window of its own, opened on `tab`.
    void open(int tab, QSize size = {1000, 700})
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new ComputerScreen(*state.state, tab);
        layout->addWidget(page);
        window->show();
    }

    TerminalTab* terminal() const { return qobject_cast<TerminalTab*>(page->tabView(ComputerScreen::Terminal)); }
    FilesTab* files() const { return qobject_cast<FilesTab*>(page->tabView(ComputerScreen::Files)); }
    ToolsTab* tools() const { return qobject_cast<ToolsTab*>(page->tabView(ComputerScreen::Tools)); }

    bool terminalLoaded()
    {
        return QTest::qWaitFor([&] { return terminal() && terminal()->receipts(); }, 10'000);
    }
    bool filesListed()
    {
        return QTest::qWaitFor([&] { return files() && files()->items(); }, 10'000);
    }
    bool toolsLoaded()
    {
        return QTest::qWaitFor([&] { return tools() && tools()->tools(); }, 10'000);
    }

    QString message() const
    {
        auto* host = FloatingMessageHost::of(window.get());
        return host ? host->shownText() : QString();
    }
    InWindowDialog* dialog() const { return InWindowDialog::topmost(window.get()); }
    // The text of the text-view dialog open now (a script or a run's output), or null.
    QPlainTextEdit* textView() const
    {
        auto* d = dialog();
        return d ? d->findChild<QPlainTextEdit*>(QStringLiteral("textView")) : nullptr;
    }
    QString textViewTitle() const
    {
        auto* d = dialog();
        auto* label = d ? d->findChild<ToneLabel*>(QStringLiteral("textViewTitle")) : nullptr;
        return label ? label->text() : QString();
    }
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
    QPointer<ComputerScreen> page;
};
