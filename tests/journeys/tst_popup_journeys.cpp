#include "journey_client.h"
#include "page_routes.h"
#include "test_registry.h"

#include "widgets/common/chip.h"
#include "widgets/common/controls.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/theme/lumaq_style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>

using namespace Journey;

namespace {

// Whether a press on `w` opens a drop-down or a menu.
bool opensAPopup(QWidget* w)
{
    if (qobject_cast<QComboBox*>(w) || qobject_cast<ChoiceButton*>(w) || qobject_cast<MenuIconButton*>(w))
        return true;
    if (auto* chip = qobject_cast<Chip*>(w))
        return chip->hasMenu();
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!button)
        return false;
    if (auto* tool = qobject_cast<QToolButton*>(w); tool && tool->menu())
        return true;
    if (auto* push = qobject_cast<QPushButton*>(w); push && push->menu())
        return true;
    // A button that keeps its own menu (the top bar's pickers, the composer's attach button).
    return !button->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
}

// The drop-downs and menu buttons a person can press now.
QList<QPointer<QWidget>> popupOpeners()
{
    QList<QPointer<QWidget>> out;
    for (QWidget* window : shownTopLevels())
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->isVisible() && opensAPopup(w) && whyNotReachable(w).isEmpty())
                out << w;
    return out;
}

// Where a popup may lie: the screen; on a platform without a window manager the main window may
// be larger than its virtual screen, and then the window too.
QRect usableArea(QWidget* popup)
{
    QRect area = popup->screen()->availableGeometry();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() != Qt::Popup && !w->inherits("QTipLabel"))
            area = area.united(w->frameGeometry());
    return area;
}

QString shownText(QString text)
{
    text = text.section(u'\t', 0, 0);
    text.replace(QStringLiteral("&&"), QChar(0x1));
    text.remove(u'&');
    return text.replace(QChar(0x1), u'&');
}

// What is wrong with the open list of `combo`: its entries must be shown, each a row of its own
// height, in a list no taller than they need and within the screen.
QStringList comboFaults(QComboBox* combo)
{
    QStringList faults;
    QAbstractItemView* view = combo->view();
    QWidget* popup = view->window();
    const QRect screen = usableArea(popup);
    const QRect box = popup->frameGeometry();
    if (!screen.contains(box))
        faults << QStringLiteral("its list (%1,%2 %3x%4) runs off the screen")
                      .arg(box.x())
                      .arg(box.y())
                      .arg(box.width())
                      .arg(box.height());
    int tallest = 0;
    for (int row = 0; row < combo->count(); ++row) {
        const QRect r = view->visualRect(combo->model()->index(row, combo->modelColumn()));
        tallest = std::max(tallest, r.height());
        if (r.height() < 12 || r.height() > 80)
            faults << QStringLiteral("entry \"%1\" is %2 px high").arg(combo->itemText(row)).arg(r.height());
        if (combo->itemText(row).trimmed().isEmpty())
            faults << QStringLiteral("entry %1 has no text").arg(row);
    }
    const QRect first = view->visualRect(combo->model()->index(0, combo->modelColumn()));
    if (combo->count() > 0 && !view->viewport()->rect().intersects(first))
        faults << QStringLiteral("its first entry is not in the list's view");
    // Room for every entry and the list's frame; more is a blank area.
    const int needed = combo->count() * std::max(tallest, 1) + 40;
    if (box.height() > std::max(needed, 60))
        faults << QStringLiteral("its list is %1 px high for %2 entries").arg(box.height()).arg(combo->count());
    return faults;
}

// What is wrong with the open `menu`: every entry must have a text, be shown whole (the menu as
// wide as its longest entry) and lie within the menu, the menu within the screen.
QStringList menuFaults(QMenu* menu)
{
    QStringList faults;
    const QRect screen = usableArea(menu);
    if (!screen.contains(menu->frameGeometry()))
        faults << QStringLiteral("it runs off the screen (%1,%2 %3x%4 on %5x%6)")
                      .arg(menu->x())
                      .arg(menu->y())
                      .arg(menu->width())
                      .arg(menu->height())
                      .arg(screen.width())
                      .arg(screen.height());
    const QList<QAction*> actions = menu->actions();
    const bool iconColumn =
        std::any_of(actions.begin(), actions.end(), [](QAction* a) { return a->isCheckable() || !a->icon().isNull(); });
    const QFontMetrics metrics(menu->font());
    int entries = 0;
    for (QAction* a : actions) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        ++entries;
        const QString text = shownText(a->text());
        const QRect r = menu->actionGeometry(a);
        if (text.trimmed().isEmpty()) {
            faults << QStringLiteral("an entry has no text");
            continue;
        }
        if (!menu->rect().contains(r) || r.height() < 16)
            faults << QStringLiteral("entry \"%1\" is not shown whole").arg(text);
        // The text, 10 px each side and the icon column where the menu has one.
        const int needed = metrics.horizontalAdvance(text) + 20 + (iconColumn ? 16 : 0);
        if (r.width() < needed && metrics.horizontalAdvance(text) + 40 < screen.width())
            faults << QStringLiteral("entry \"%1\" is cut short (%2 px wide, needs %3)")
                          .arg(text)
                          .arg(r.width())
                          .arg(needed);
    }
    if (entries == 0)
        faults << QStringLiteral("it has no entries");
    return faults;
}

}  // namespace

// Every drop-down and menu of every page, opened as a person opens it (a click), must show its
// entries — a drop-down's list of rows of sane height rather than a blank screen-tall list, a
// menu as wide as its longest entry within the screen — and close with Escape, the keyboard
// staying in the window (on the drop-down itself).
class PopupJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        // A password, so that the security section offers to change and to remove it.
        server.request("POST", QStringLiteral("/__dev/account-facts"),
                       boost::json::object{{"password", "journey-pass-1"}});
        server.offerNetwork();
        QVERIFY(client.start(server));
        J_DO(client.signIn(server));
        server.seedNetwork();
        // The answer cards with drop-downs (the form card, the approval card).
        J_DO(client.send(QStringLiteral("card kinds")));
        J_DO(client.waitForAnswer());
    }

    void everyPopupOfEveryPage_data()
    {
        QTest::addColumn<QStringList>("route");
        for (const PageRoute& page : PageRoute::all())
            QTest::newRow(qPrintable(page.name)) << page.steps;
    }

    void everyPopupOfEveryPage()
    {
        QFETCH(QStringList, route);
        J_DO(PageRoute::open(client, route));
        J_WAIT(!anyBusyIndicator(), QStringLiteral("the page still shows a busy indicator"));
        QStringList faults;
        QList<QWidget*> seen;
        J_DO(openEach(popupOpeners(), seen, faults));
        // The conversation builds only the rows near the view: the drop-downs of the cards are
        // met on the way up.
        if (route.isEmpty()) {
            J_FIND(list, "Conversation");
            QScrollBar* bar = scrollBarOf(list);
            QVERIFY(bar);
            for (int turn = 0; turn < 200 && bar->value() > bar->minimum(); ++turn) {
                wheel(list, 2);
                J_DO(openEach(popupOpeners(), seen, faults));
            }
        }
        qInfo("%lld drop-downs and menus opened", qlonglong(seen.size()));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    void everyDialog_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("route");  // to the page the dialog opens from
        QTest::addColumn<QString>("open");       // the step that opens it
        const auto section = [](const char* name) {
            return QStringList{QStringLiteral("key:,"), QStringLiteral("wait:Search settings"),
                               QStringLiteral("click:") + QString::fromUtf8(name)};
        };
        const QString computer = QString::fromUtf8("click:Computer \u2014 what the agent ran, its files");
        QTest::newRow("search chats") << QStringList() << QStringLiteral("key:k");
        QTest::newRow("keyboard shortcuts") << QStringList() << QStringLiteral("key:/");
        QTest::newRow("settings") << QStringList() << QStringLiteral("key:,");
        QTest::newRow("profile") << QStringList{QStringLiteral("click:Account")} << QStringLiteral("menu:Profile");
        QTest::newRow("report a bug") << QStringList{QStringLiteral("click:Account"), QStringLiteral("menu:Help")} << QStringLiteral("menu:Report a bug");
        QTest::newRow("archived chats") << section("Data controls") << QStringLiteral("click:Manage archived chats");
        QTest::newRow("marketing privacy") << section("Data controls") << QStringLiteral("click:Marketing privacy");
        QTest::newRow("delete all chats") << section("Data controls") << QStringLiteral("click:Delete all");
        QTest::newRow("add MCP server") << section("Plugins") << QStringLiteral("click:Add MCP server");
        QTest::newRow("connect Zapier") << section("Plugins") << QStringLiteral("click:Connect Zapier");
        QTest::newRow("add family member") << section("Parental controls") << QStringLiteral("click:Add family member");
        QTest::newRow("trusted contact") << section("Trusted contact") << QStringLiteral("click:Add contact");
        const QStringList learning = section("Personalization") + QStringList{QStringLiteral("reach:Learned skills"), QStringLiteral("click:Learned skills")};
        QTest::newRow("publish a skill") << learning << QStringLiteral("click:Review & publish Weekly expense summary");
        const QString network = QString::fromUtf8("click:Network \u2014 people, who to message today, outreach");
        QTest::newRow("booking link") << QStringList{network, QStringLiteral("click:More")} << QStringLiteral("menu:Booking link & signature");
        QTest::newRow("new file") << QStringList{computer, QStringLiteral("tab:1")} << QStringLiteral("click:New file");
        QTest::newRow("run a tool") << QStringList{computer, QStringLiteral("tab:2")} << QStringLiteral("click:Run sum");
        QTest::newRow("change email") << section("Account") << QStringLiteral("click:Change email");
        QTest::newRow("model key") << section("Account") << QStringLiteral("click:Add OpenAI key");
        QTest::newRow("delete account") << section("Account") << QStringLiteral("click:Delete");
        QTest::newRow("change password") << section("Security and login") << QStringLiteral("click:Change password");
        QTest::newRow("remove password") << section("Security and login") << QStringLiteral("click:Remove password");
        QTest::newRow("authenticator setup") << section("Security and login") << QStringLiteral("click:Authenticator app");
        QTest::newRow("active sessions") << section("Security and login") << QStringLiteral("click:Show active sessions");
        QTest::newRow("memory editor") << section("Personalization") + QStringList{QStringLiteral("reach:Manage")} << QStringLiteral("click:Manage");
        QTest::newRow("shared links") << section("Data controls") << QStringLiteral("click:Manage shared links");
        QTest::newRow("stored files") << section("Storage") << QStringLiteral("click:Files");
        QTest::newRow("phone number") << section("Notifications") << QStringLiteral("click:Add number");
        QTest::newRow("learned skill") << learning << QStringLiteral("click:View / edit trip-planner");
        QTest::newRow("new campaign") << QStringList{network, QStringLiteral("tab:2")} << QStringLiteral("click:New campaign");
        QTest::newRow("rename chat") << QStringList{QStringLiteral("click:Chat options")} << QStringLiteral("menu:Rename");
        QTest::newRow("delete chat") << QStringList{QStringLiteral("click:Chat options")} << QStringLiteral("menu:Delete");
        QTest::newRow("share chat") << QStringList{QStringLiteral("click:Chat options")} << QStringLiteral("menu:Share\u2026");
        // clang-format on
    }

    // Every in-window dialog, opened as a person opens it, shows whole within the window with a
    // name a screen reader announces and every control named, closes with Escape, and gives the
    // keyboard back to the window (to the control that opened it, or the dialog below).
    void everyDialog()
    {
        QFETCH(QStringList, route);
        QFETCH(QString, open);
        J_DO(PageRoute::open(client, route));
        J_WAIT(!anyBusyIndicator(), QStringLiteral("the page still shows a busy indicator"));
        if (!QApplication::activeWindow()) {
            client.window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(client.window()));
        }
        const QPointer<InWindowDialog> below = client.openDialog();
        const QPointer<QWidget> before = focused();
        // A click gives the keyboard to what it pressed, or to the first thing around it that
        // takes a click's focus (a scroll area round a tool button).
        const QPointer<QWidget> pressed =
            open.startsWith(QStringLiteral("click:")) ? find(open.section(u':', 1)) : nullptr;
        J_DO(PageRoute::step(open));
        QPointer<InWindowDialog> dialog;
        J_WAIT((dialog = client.openDialog()) && dialog != below, QStringLiteral("no dialog opened"));
        J_WAIT(!anyBusyIndicator(), QStringLiteral("the dialog still shows a busy indicator"));
        QVERIFY2(!nameOf(dialog).isEmpty(), "the dialog has no name");
        QWidget* card = dialog->content();
        const QRect inWindow(card->mapTo(client.window(), QPoint(0, 0)), card->size());
        QVERIFY2(client.window()->rect().contains(inWindow), "the dialog runs out of the window");
        QVERIFY2(focused() && dialog->isAncestorOf(focused()),
                 qPrintable(QStringLiteral("the keyboard is on %1, not in the dialog").arg(describe(focused()))));
        const QStringList missing = unnamedControls();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("; "))));
        key(Qt::Key_Escape);
        J_WAIT(!dialog || dialog->isFinished() || !dialog->isVisible(), QStringLiteral("Escape did not close it"));
        QWidget* now = focused();
        QVERIFY2(now && now->isVisible() && now->window() == client.window(),
                 qPrintable(QStringLiteral("the keyboard went to %1").arg(describe(now))));
        if (below)
            QVERIFY2(below->isAncestorOf(now),
                     qPrintable(QStringLiteral("the keyboard left the dialog below for %1").arg(describe(now))));
        else if (before && before->isVisible())
            QVERIFY2(
                now == before || now->isAncestorOf(before) || before->isAncestorOf(now) ||
                    (pressed && (now == pressed || now->isAncestorOf(pressed))),
                qPrintable(
                    QStringLiteral("the keyboard went to %1, not back to %2").arg(describe(now), describe(before))));
    }

    // The buttons whose kind the dialogs fix, found in the dialog as a person opens it: each is drawn
    // in its kind, and a press does what it says.
    void dialogButtonsOfTheirKind_data()
    {
        QTest::addColumn<QStringList>("route");  // to the page the dialog opens from
        QTest::addColumn<QString>("open");       // the step that opens it
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("tone");  // a ButtonTone
        const auto section = [](const char* name) {
            return QStringList{QStringLiteral("key:,"), QStringLiteral("wait:Search settings"),
                               QStringLiteral("click:") + QString::fromUtf8(name)};
        };
        QTest::newRow("stored files: Done") << section("Storage") << QStringLiteral("click:Files") << "Done"
                                            << int(ButtonTone::Text);
        QTest::newRow("marketing privacy: Done") << section("Data controls") << QStringLiteral("click:Marketing privacy")
                                                 << "Done" << int(ButtonTone::Text);
        QTest::newRow("delete chat: Delete") << QStringList{QStringLiteral("click:Chat options")}
                                             << QStringLiteral("menu:Delete") << "Delete" << int(ButtonTone::Danger);
    }
    void dialogButtonsOfTheirKind()
    {
        QFETCH(QStringList, route);
        QFETCH(QString, open);
        QFETCH(QString, button);
        QFETCH(int, tone);
        J_DO(client.closeEverything());
        J_DO(PageRoute::open(client, route));
        J_WAIT(!anyBusyIndicator(), QStringLiteral("the page still shows a busy indicator"));
        const QPointer<InWindowDialog> below = client.openDialog();
        J_DO(PageRoute::step(open));
        QPointer<InWindowDialog> dialog;
        J_WAIT((dialog = client.openDialog()) && dialog != below, QStringLiteral("no dialog opened"));
        QAbstractButton* shown = nullptr;
        J_WAIT((shown = qobject_cast<QAbstractButton*>(find(button, dialog))) != nullptr, QStringLiteral("no ") + button);
        QCOMPARE(int(buttonTone(shown)), tone);
        // A text button in the danger colour has no outline.
        QCOMPARE(qobject_cast<QPushButton*>(shown)->isFlat(), tone == int(ButtonTone::Danger));
        click(shown);
        J_WAIT(!dialog || dialog->isFinished() || !dialog->isVisible(), button + QStringLiteral(" did not close it"));
    }

    void cleanupTestCase() { J_DO(client.closeEverything()); }

private:
    void openEach(const QList<QPointer<QWidget>>& openers, QList<QWidget*>& seen, QStringList& faults)
    {
        for (const QPointer<QWidget>& opener : openers) {
            if (!opener || seen.contains(opener.data()) || !whyNotReachable(opener).isEmpty())
                continue;
            seen << opener.data();
            J_DO(openAndClose(opener, faults));
        }
    }

    void openAndClose(QPointer<QWidget> opener, QStringList& faults)
    {
        const QString what = describe(opener);
        const auto fault = [&](const QString& text) { faults << what + u' ' + text; };
        auto* combo = qobject_cast<QComboBox*>(opener.data());
        // What a window manager does for a window clicked after a popup closed: it is active.
        if (!QApplication::activeWindow()) {
            client.window()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(client.window()));
        }
        const QPointer<QWidget> before = focused();
        click(opener);
        if (combo) {
            J_WAIT(combo->view()->isVisible(), what + QStringLiteral(": a click did not open its list"));
            for (const QString& f : comboFaults(combo))
                fault(f);
        } else {
            J_WAIT(openMenu(), what + QStringLiteral(": a click did not open a menu"));
            for (const QString& f : menuFaults(openMenu()))
                fault(f);
        }
        key(Qt::Key_Escape);
        J_WAIT(!openMenu() && !QApplication::activePopupWidget(),
               what + QStringLiteral(": Escape did not close what it opened"));
        // The keyboard goes back to the control that opened it (or the row that holds it), else
        // to where it was.
        QWidget* now = focused();
        const bool holdsOpener = now && opener && now->isAncestorOf(opener) && !nameOf(now).isEmpty();
        if (now != opener.data() && now != before.data() && !holdsOpener)
            fault(QStringLiteral("gave the keyboard to %1 on closing (it was on %2)")
                      .arg(describe(now), describe(before)));
        else if (now && !now->isVisible())
            fault(QStringLiteral("left the keyboard on the hidden %1").arg(describe(now)));
    }

    DevServer server;
    Client client;
};

LUMAQ_TEST(PopupJourneys)
#include "tst_popup_journeys.moc"
