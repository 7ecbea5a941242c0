/*
 * Drives the Notifications tab against a DevServer that the tests share and that is reset before
 * each one. A test typically posts a notification through the /__dev route, opens the page, waits
 * until it has settled and then works the rows and buttons. Outcomes are read from the widgets and
 * from the server's request log. Order matters: a canned reply must be set before the request it
 * answers, and the log is cleared only after loading, so that loading is not counted.
 */
#include "work_fixture.h"
#include "test_registry.h"

#include "widgets/common/page_stack.h"
#include "widgets/cards/ask/input_request_card.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// Posts straight to the server, past the page, so call it before the page opens and its first load
// picks the entry up. The tests find the new entry at row 0, above the seeded ones.
void addNotification(DevServer& server, const char* json)
{
    server.request("POST", QStringLiteral("/__dev/notifications"), boost::json::parse(json));
}

// Despite the name failNext, this reply is a success: status 200 with an empty array takes the
// place of the seeded list.
void emptyTheList(DevServer& server)
{
    server.failNext(QStringLiteral("GET"), QStringLiteral("/api/notifications"), 200, QStringLiteral("[]"));
}
}  // namespace

// The Notifications tab: the application state's list, "Mark all read", and what a tap does.
class NotificationsTabTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    void emptyListHasNoButton()
    {
        WorkPageFixture f(server);
        // The seeded notifications are read already; this page's load finds none.
        emptyTheList(server);
        f.open(WorkScreen::Notifications);
        QVERIFY(f.settled());
        NotificationsTab* tab = f.notifications();
        QCOMPARE(tab->list()->state(), ListStateView::State::Empty);
        QCOMPARE(tab->list()->message(), QStringLiteral("No notifications."));
        QVERIFY(!tab->markAllReadButton()->isVisible());
    }

    void readAndUnreadRows()
    {
        addNotification(server, R"({"id":"n_new","kind":"failed","title":"Backup failed","body":"Disk full"})");
        WorkPageFixture f(server);
        f.open(WorkScreen::Notifications);
        QVERIFY(f.settled());
        NotificationsTab* tab = f.notifications();
        QVERIFY(tab->markAllReadButton()->isVisible());
        auto* unread = qobject_cast<ClickableRow*>(tab->list()->row(0));
        QCOMPARE(unread->title(), QStringLiteral("Backup failed"));
        QVERIFY(unread->subtitle().startsWith(QStringLiteral("Disk full\n")));
        QCOMPARE(unread->titleLabel()->font().weight(), QFont::DemiBold);
        // The seeded ones are read: regular weight, and the button is still there.
        auto* read = qobject_cast<ClickableRow*>(tab->list()->row(1));
        QCOMPARE(read->titleLabel()->font().weight(), QFont::Normal);

        server.clearLog();
        tab->markAllReadButton()->click();
        // The click's request is answered later, so wait for the label to read plainly before
        // counting. One POST covers the whole list.
        QTRY_COMPARE(f.tabLabel(WorkScreen::Notifications), QStringLiteral("Notifications"));
        QCOMPARE(countRequests(server, "POST", "/api/notifications/read"), 1);
        // QTRY_COMPARE evaluates row(0) afresh on each try, so the check holds even if the row
        // widgets are replaced meanwhile.
        QTRY_COMPARE(qobject_cast<ClickableRow*>(tab->list()->row(0))->titleLabel()->font().weight(), QFont::Normal);
        QVERIFY(tab->markAllReadButton()->isVisible());
    }

    // The card must show data.question; the body says "fallback" so that a card using the body
    // instead would fail. task_id decides which task the answer is posted to.
    void inputNotificationAnswersInADialog()
    {
        addNotification(server, R"({"id":"n_in","kind":"input","title":"Needs your input: Book a table",
                                    "body":"fallback","data":{"task_id":"task_2","question":"Which evening suits you?"}})");
        WorkPageFixture f(server);
        f.open(WorkScreen::Notifications);
        QVERIFY(f.settled());
        NotificationsTab* tab = f.notifications();
        qobject_cast<ClickableRow*>(tab->list()->row(0))->trigger();
        // A QPointer turns null when the dialog is destroyed, which the later wait for !dialog
        // relies on.
        QPointer<InWindowDialog> dialog = tab->answerDialog();
        QVERIFY(dialog);
        QWidget* content = dialog->findChild<QWidget*>(QStringLiteral("answerDialog"));
        QVERIFY(content);
        QTRY_VERIFY(content->width() > 0 && content->width() <= 480);
        auto* card = dialog->findChild<AskCards::InputRequestCard*>();
        QVERIFY(card);
        // The prefix is taken off the title once, so the card does not say it twice.
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("inputHeadline"))->text(),
                 QString::fromUtf8("Needs your input \u00B7 Book a table"));
        QStringList texts;
        for (auto* label : card->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY2(texts.contains(QStringLiteral("Which evening suits you?")), qPrintable(texts.join(" | ")));
        // The tap marks nothing read.
        QCOMPARE(countRequests(server, "POST", "/api/notifications/read"), 0);

        // Once the answer is taken the dialog closes and the page shows its spinner while it reloads.
        bool spinner = false;
        // The spinner may come and go too briefly for a check made afterwards, so each model
        // change is inspected as it happens and a sighting is remembered.
        QObject::connect(&f.page->model(), &WorkModel::changed, tab, [&] {
            if (f.page->model().loading() && tab->list()->state() == ListStateView::State::Loading)
                spinner = true;
        });
        card->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("Friday"));
        card->submit();
        QTRY_VERIFY(!dialog);
        QVERIFY(f.settled());
        QVERIFY(spinner);
        QCOMPARE(countRequests(server, "POST", "/api/tasks/task_2/answer"), 1);
    }

    // A 500 on the answer must leave the dialog open with the typed text in it, so the person can
    // try again.
    void aRefusedAnswerKeepsTheDialog()
    {
        addNotification(server, R"({"id":"n_in","kind":"input","title":"Needs your input: Book a table",
                                    "body":"Which evening?","data":{"task_id":"task_2"}})");
        WorkPageFixture f(server);
        f.open(WorkScreen::Notifications);
        QVERIFY(f.settled());
        NotificationsTab* tab = f.notifications();
        qobject_cast<ClickableRow*>(tab->list()->row(0))->trigger();
        auto* card = tab->answerDialog()->findChild<AskCards::InputRequestCard*>();
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/tasks/task_2/answer"), 500);
        auto* field = card->findChild<QPlainTextEdit*>();
        field->setPlainText(QStringLiteral("Friday"));
        card->submit();
        QTRY_VERIFY(!card->isBusy());
        QVERIFY(tab->answerDialog());
        QCOMPARE(card->findChild<QPlainTextEdit*>()->toPlainText(), QStringLiteral("Friday"));
        tab->answerDialog()->reject();
        QTRY_VERIFY(!tab->answerDialog());
    }

    void threadNotifications_data()
    {
        // clang-format off
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("kind");
        QTest::newRow("known thread") << true << "done";
        // An input notification without a task_id names no task to answer, so it is expected to
        // open its thread just as "done" does.
        QTest::newRow("input without task id") << true << "input";
        QTest::newRow("unknown thread") << false << "done";
        // clang-format on
    }
    void threadNotifications()
    {
        QFETCH(bool, known);
        QFETCH(QString, kind);
        WorkPageFixture f(server);
        f.open(WorkScreen::Notifications);
        QVERIFY(f.settled());
        QString threadId = QStringLiteral("th_missing");
        if (known) {
            const auto made = server.request("POST", QStringLiteral("/api/threads"), boost::json::object{},
                                             f.state.state->api().accessToken.value_or(QString()).toUtf8());
            threadId = QString::fromStdString(std::string(made.body.at("id").as_string()));
            // The thread was made by a direct request, so the state's list is reloaded before the
            // tap has to find it there.
            awaitTask(f.state.state->loadThreads());
        }
        boost::json::object n{{"kind", kind.toStdString()},
                              {"title", "Trip planned"},
                              {"data", boost::json::object{{"thread_id", threadId.toStdString()}}}};
        server.request("POST", QStringLiteral("/__dev/notifications"), n);
        // The page is open already, so the state is reloaded to bring the new row in at the top.
        awaitTask(f.state.state->loadNotifications());
        server.clearLog();
        qobject_cast<ClickableRow*>(f.notifications()->list()->row(0))->trigger();
        QVERIFY(!f.notifications()->answerDialog());
        if (known) {
            // Opening a known thread closes the page, and f.page turns null with it. If there is
            // no current thread, the empty string makes the comparison fail instead of
            // dereferencing nothing.
            QTRY_VERIFY(!f.page);
            QCOMPARE(f.state.state->currentThread ? f.state.state->currentThread->id : QString(), threadId);
        } else {
            // Nothing is opened: a marker request comes next in the log, and the page stays.
            QCOMPARE(countRequests(server, "GET", ("/api/threads/" + threadId + "/history").toUtf8().constData()), 0);
            QVERIFY(f.page && !f.page->isClosed());
        }
    }

private:
    DevServer server;
};

LUMAQ_TEST(NotificationsTabTest)
#include "tst_notifications_tab.moc"
