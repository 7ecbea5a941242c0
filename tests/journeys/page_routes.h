#pragma once
// The way a person reaches each page, section and dialog of the app, as steps a journey replays
// from the chat, for the journeys that look at every page the same way (names, pop-ups).
//
//     QTest::addColumn<QStringList>("route");
//     for (const PageRoute& page : PageRoute::all())
//         QTest::newRow(qPrintable(page.name)) << page.steps;
//     ...
//     J_DO(PageRoute::open(client, route));
//
// A step is one of:
//     "click:NAME"   clicks the control named NAME
//     "menu:TEXT"    clicks the entry TEXT of the open menu
//     "tab:N"        opens tab N of the page's tab strip
//     "reach:NAME"   turns the wheel over the scroll area holding NAME until it can be pressed
//     "wait:NAME"    waits until a control named NAME is shown
//     "key:K"        presses Ctrl and K (one character: ",", "/", a to z)
//     "type:NAME=T"  clicks the field named NAME and types T

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace Journey {

class Client;

struct PageRoute {
    QString name;
    QStringList steps;

    static const QList<PageRoute>& all();
    // Goes back to the chat with nothing open, then replays `steps`; fails the test when a step
    // cannot be done.
    static void open(Client& client, const QStringList& steps);
    // Does one step where the window stands.
    static void step(const QString& step);
};

// The shown, enabled controls of every window (and the open in-window dialogs) without a name
// a screen reader reads that says what they do, described for a failure message.
QStringList unnamedControls();

// Whether a shown window still shows a busy indicator (a page or dialog still loading).
bool anyBusyIndicator();

}  // namespace Journey
