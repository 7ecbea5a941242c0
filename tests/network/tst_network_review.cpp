#include "campaign_fixture.h"
#include "test_registry.h"

#include "api/clock.h"
#include "screens/network/network_tabs.h"
#include "screens/network/person_row.h"
#include "screens/network/review_tab.h"
#include "widgets/common/avatar.h"
#include "widgets/common/controls.h"
#include "widgets/common/labels.h"
#include "widgets/common/list_state_view.h"
#include "widgets/common/stray_clicks.h"
#include "widgets/theme/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace CampaignFixtures;

namespace {

// One active campaign in `mode` whose people are the enrollments given (e1, e2, … in order).
void setQueue(DevServer& server, const QString& mode, const QString& enrollments)
{
    const QString campaigns = QStringLiteral(R"([{"id":"k","name":"Fintech","status":"active","mode":"%1",
        "steps":[{"brief":"Say hello","delay_days":0},{"brief":"Ask for a meeting","delay_days":3}],
        "enrollments":%2}])")
                                  .arg(mode, enrollments);
    setCampaigns(server, campaigns.toUtf8().constData());
}

// A button's label as it reads ("&" is doubled in its text so that it shows as it is).
QString shown(const QPushButton* button)
{
    return QString(button->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// The client's clock stands still while this lives.
struct ClockStandsStill {
    ClockStandsStill() { Clock::set(QDateTime::currentDateTime()); }
    ~ClockStandsStill() { Clock::reset(); }
};

struct ReviewFixture : Fixture {
    explicit ReviewFixture(DevServer& server) : Fixture(server) {}
    ReviewTab* open()
    {
        tab = show<ReviewTab>(makeReviewTab);
        return tab;
    }
    // Shows two messages waiting, e1 over e2; false when they did not come.
    bool openTwo(DevServer& server)
    {
        setQueue(server, QStringLiteral("copilot"), QStringLiteral(R"([{"id":"e1","contact_id":"c1","state":"review"},
                                    {"id":"e2","contact_id":"c2","state":"review"}])"));
        open();
        return loaded(2);
    }
    bool loaded(int cards) const
    {
        return QTest::qWaitFor([&] { return !tab->loading() && tab->list()->rowCount() == cards; });
    }
    QStringList buttons(const QString& id) const
    {
        QStringList out;
        for (auto* b : tab->buttons(id))
            out << shown(b);
        return out;
    }
    QPushButton* button(const QString& id, const QString& label) const
    {
        for (auto* b : tab->buttons(id))
            if (shown(b) == label)
                return b;
        return nullptr;
    }
    QPointer<ReviewTab> tab;
};

}  // namespace

// The review queue against the back end's campaigns: each card as its item reads, every
// decision with what it sends and says, the manual hand-over, a decision sent once, and failures.
class ReviewTabTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init() { server.reset(); }

    void cardsReadTheirItems_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("enrollment");
        QTest::addColumn<QString>("personLine");  // empty: no person row
        QTest::addColumn<QStringList>("buttons");
        const QStringList copilot{"Approve & send", "Rewrite", "Skip"};
        QTest::newRow("a message in copilot") << "copilot"
                                              << R"({"id":"e1","contact_id":"c1","state":"review"})"
                                              << QString::fromUtf8("Fintech \u00B7 message") << copilot;
        QTest::newRow("a meeting in manual")
            << "manual"
            << R"({"id":"e1","contact_id":"c1","state":"review","draft":{"kind":"meeting","text":"Let us meet"}})"
            << QString::fromUtf8("Fintech \u00B7 reply with your booking link")
            << QStringList{"Approve & open LinkedIn", "Rewrite", "Skip"};
        QTest::newRow("an invitation, ready to send by hand")
            << "manual"
            << R"({"id":"e1","contact_id":"c1","state":"ready","draft":{"kind":"invite","text":"Hi"}})"
            << QString::fromUtf8("Fintech \u00B7 invitation note") << QStringList{"Mark sent", "Rewrite", "Skip"};
        QTest::newRow("no contact") << "copilot"
                                    << R"({"id":"e1","state":"review","draft":{"kind":"x","text":"Hi"}})"
                                    << "" << copilot;
    }
    void cardsReadTheirItems()
    {
        QFETCH(QString, mode);
        QFETCH(QString, enrollment);
        QFETCH(QString, personLine);
        QFETCH(QStringList, buttons);
        ReviewFixture f(server);
        setQueue(server, mode, u'[' + enrollment + u']');
        f.open();
        QVERIFY(f.loaded(1));
        const auto people = f.tab->findChildren<PersonRow*>();
        QCOMPARE(people.size(), personLine.isEmpty() ? 0 : 1);
        if (!personLine.isEmpty())
            QCOMPARE(people[0]->secondLine(), personLine);
        QCOMPARE(f.buttons(QStringLiteral("e1")), buttons);
    }

    // The writer's note: 12 high, in the subtle colour, 6 under the text it speaks of. The card's
    // parts stand on one left edge: the person's avatar, the text, the note and the buttons.
    void theWritersNoteStandsUnderTheText()
    {
        ReviewFixture f(server);
        setQueue(server, QStringLiteral("copilot"), QStringLiteral(R"([{"id":"e1","contact_id":"c1","state":"review",
                     "draft":{"kind":"x","text":"Hi","note":"Kept it short: they reply to short notes."}}])"));
        f.open();
        QVERIFY(f.loaded(1));
        auto* text = f.tab->findChild<QPlainTextEdit*>(QStringLiteral("reviewText"));
        auto* note = f.tab->findChild<ElidedLabel*>(QStringLiteral("reviewNote"));
        QVERIFY(text && note);
        QTRY_VERIFY(note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("Kept it short: they reply to short notes."));
        QCOMPARE(note->font().pixelSize(), 12);
        QCOMPARE(note->color(), tokens().subtleText);
        QCOMPARE(note->mapTo(f.tab, QPoint()).y() - text->mapTo(f.tab, QPoint(0, text->height())).y(), 6);
        const auto left = [&](const QWidget* w) { return w->mapTo(f.tab, QPoint()).x(); };
        QCOMPARE(left(f.tab->findChild<PersonRow*>()->avatar()), left(text));
        QCOMPARE(left(note), left(text));
        QCOMPARE(left(f.tab->buttons(QStringLiteral("e1")).first()), left(text));
    }

    void emptyQueueSaysSo()
    {
        ReviewFixture f(server);
        f.open();
        QVERIFY(QTest::qWaitFor([&] { return f.tab->list()->state() == ListStateView::State::Empty; }));
        QCOMPARE(f.tab->list()->message(),
                 QStringLiteral("Nothing waiting. Written messages appear here before they go."));
        setQueue(server, QStringLiteral("copilot"),
                 QStringLiteral(R"([{"id":"e1","contact_id":"c1","state":"review"}])"));
        QTest::mouseClick(f.tab->refreshButton(), Qt::LeftButton);
        QVERIFY(f.loaded(1));
    }

    // A refresh keeps the keyboard where the person was. Its button stays enabled while its load
    // runs (busy, taking no second press: a disabled control would hand the keyboard on, here into
    // a card the load then makes anew); F5 from inside a card lands on the same control of the card
    // made anew.
    void aRefreshKeepsTheKeyboard_data()
    {
        QTest::addColumn<bool>("fromButton");
        QTest::newRow("Space on the refresh button") << true;
        QTest::newRow("F5 in a message") << false;
    }
    void aRefreshKeepsTheKeyboard()
    {
        QFETCH(bool, fromButton);
        ReviewFixture f(server);
        QVERIFY(f.openTwo(server));
        QVERIFY(QTest::qWaitForWindowActive(f.tab->window()));
        IconButton* refresh = f.tab->refreshButton();
        QPointer<QPlainTextEdit> text = f.tab->editor(QStringLiteral("e2"));
        QVERIFY(text);
        QWidget* start = fromButton ? static_cast<QWidget*>(refresh) : text.data();
        start->setFocus(Qt::TabFocusReason);
        const int loads = countRequests(server, "GET", "/api/network/review");
        // The reply waits a moment, so the load is seen running.
        server.delayNext(QStringLiteral("GET"), QStringLiteral("/api/network/review"), 300);
        QTest::keyClick(start, fromButton ? Qt::Key_Space : Qt::Key_F5);
        QVERIFY(f.tab->loading());
        QVERIFY(refresh->isBusy());
        QVERIFY(refresh->isEnabled());
        QCOMPARE(QApplication::focusWidget(), start);
        if (fromButton)
            QTest::keyClick(refresh, Qt::Key_Space);
        QTRY_VERIFY(!f.tab->loading());
        QVERIFY(f.loaded(2));
        QCOMPARE(countRequests(server, "GET", "/api/network/review"), loads + 1);
        QVERIFY(!refresh->isBusy());
        QVERIFY(fromButton || !text);  // the card was made anew
        QWidget* expected = fromButton ? static_cast<QWidget*>(refresh) : f.tab->editor(QStringLiteral("e2"));
        QCOMPARE(QApplication::focusWidget(), expected);
    }

    // Back on the tab, what a launch wrote meanwhile shows without a refresh, and what was typed
    // into a message and not sent is gone: the message reads as the draft again.
    void showingTheTabAgainStartsAfresh()
    {
        ReviewFixture f(server);
        const QString first = QStringLiteral(R"({"id":"e1","contact_id":"c1","state":"review"})");
        setQueue(server, QStringLiteral("copilot"), u'[' + first + u']');
        f.open();
        QVERIFY(f.loaded(1));
        const QString draft = f.tab->editor(QStringLiteral("e1"))->toPlainText();
        f.tab->editor(QStringLiteral("e1"))->setPlainText(QStringLiteral("Hello, in my words"));
        f.tab->hide();
        setQueue(server, QStringLiteral("copilot"),
                 u'[' + first + QStringLiteral(R"(,{"id":"e2","contact_id":"c2","state":"review"}])"));
        f.tab->show();
        QVERIFY(f.loaded(2));
        QCOMPARE(f.tab->editor(QStringLiteral("e1"))->toPlainText(), draft);
        QCOMPARE(countRequests(server, "GET", "/api/network/review"), 2);
    }

    // What each button sends, what it says, and what the queue shows afterwards.
    void decisions_data()
    {
        QTest::addColumn<QString>("typed");  // appended to the message before pressing
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("sent");  // the request's body
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("cardsAfter");
        QTest::newRow("approve as written") << ""
                                            << "Approve & send"
                                            << R"({"decision":"approve"})"
                                            << "Sent." << 1;
        QTest::newRow("blanks at the end still approve") << "   "
                                                         << "Approve & send"
                                                         << R"({"decision":"approve"})"
                                                         << "Sent." << 1;
        QTest::newRow("an edit")
            << " Cheers!"
            << "Approve & send"
            << R"({"decision":"edit","text":"Hi Asha, Say hello. I have been following what you do at Razorpay. Cheers!"})"
            << "Done." << 1;
        QTest::newRow("skip") << ""
                              << "Skip"
                              << R"({"decision":"skip"})"
                              << "Skipped." << 1;
        QTest::newRow("rewrite") << " edited"
                                 << "Rewrite"
                                 << R"({"decision":"rewrite"})"
                                 << "Rewritten." << 2;
    }
    void decisions()
    {
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, sent);
        QFETCH(QString, message);
        QFETCH(int, cardsAfter);
        ReviewFixture f(server);
        setQueue(
            server, QStringLiteral("copilot"),
            QStringLiteral(
                R"([{"id":"e1","contact_id":"c1","state":"review"},{"id":"e2","contact_id":"c2","state":"review"}])"));
        f.open();
        QVERIFY(f.loaded(2));
        QPlainTextEdit* edit = f.tab->editor(QStringLiteral("e1"));
        const QString written = edit->toPlainText();
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, typed);
        QTest::mouseClick(f.button(QStringLiteral("e1"), button), Qt::LeftButton);
        QVERIFY(f.waitForMessage(message));
        QVERIFY(QTest::qWaitFor([&] { return f.overviewReloads == 1; }));
        QVERIFY(f.loaded(cardsAfter));
        QCOMPARE(bodies(server, "POST", QStringLiteral("/api/network/review/e1")).at(0),
                 boost::json::parse(sent.toStdString()).as_object());
        if (cardsAfter == 2)  // rewritten: the server's new text, not the earlier edit
            QCOMPARE(f.tab->editor(QStringLiteral("e1"))->toPlainText(), QString(written).replace(0, 2, "Hello"));
    }

    // Manual mode: approving copies the message and opens the profile; the item comes back
    // ready, and "Mark sent" takes it off the queue.
    void manualHandOver()
    {
        ReviewFixture f(server);
        setQueue(server, QStringLiteral("manual"),
                 QStringLiteral(R"([{"id":"e1","contact_id":"c2","state":"review"}])"));
        f.open();
        QVERIFY(f.loaded(1));
        const QString text = f.tab->editor(QStringLiteral("e1"))->toPlainText();
        QTest::mouseClick(f.button(QStringLiteral("e1"), QStringLiteral("Approve & open LinkedIn")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !f.state.links->opened.isEmpty(); }));
        QCOMPARE(f.state.links->opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/in/vikram"))});
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        // Nothing was sent: the message says what was done and what is left to do.
        QVERIFY(f.waitForMessage(QStringLiteral("Message copied and profile opened: send it there, then press Mark sent.")));
        QVERIFY(QTest::qWaitFor([&] { return f.buttons(QStringLiteral("e1")).value(0) == u"Mark sent"; }));
        QTest::mouseClick(f.button(QStringLiteral("e1"), QStringLiteral("Mark sent")), Qt::LeftButton);
        QVERIFY(f.waitForMessage(QStringLiteral("Marked sent.")));
        QVERIFY(QTest::qWaitFor([&] { return f.tab->list()->state() == ListStateView::State::Empty; }));
        QCOMPARE(f.state.links->opened.size(), 1);
    }

    // A hand-over that could not open the profile, or that named none, says so, and never "Sent.".
    void aHandOverSaysWhatItDid_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("browserRefuses");
        QTest::addColumn<QString>("message");
        QTest::newRow("no profile named") << R"({"state":"ready","text":"Hi"})" << false
                                          << "Approved, not sent: send it on LinkedIn, then press Mark sent.";
        QTest::newRow("the browser refuses")
            << R"({"state":"ready","text":"Hi","profile_url":"https://www.linkedin.com/in/vikram"})" << true
            << "Message copied, but the profile did not open: send it on LinkedIn, then press Mark sent.";
    }
    void aHandOverSaysWhatItDid()
    {
        QFETCH(QString, reply);
        QFETCH(bool, browserRefuses);
        QFETCH(QString, message);
        ReviewFixture f(server);
        setQueue(server, QStringLiteral("manual"),
                 QStringLiteral(R"([{"id":"e1","contact_id":"c2","state":"review"}])"));
        f.open();
        QVERIFY(f.loaded(1));
        f.state.links->refuse = browserRefuses;
        server.failNext("POST", QStringLiteral("/api/network/review/e1"), 200, reply);
        QTest::mouseClick(f.button(QStringLiteral("e1"), QStringLiteral("Approve & open LinkedIn")), Qt::LeftButton);
        QVERIFY(f.waitForMessage(message));
        f.state.links->refuse = false;
    }

    // A decision goes once: its card's buttons are off until it is answered. A refusal shows
    // only the detail and keeps the edit.
    void aDecisionIsSentOnceAndAFailureKeepsTheEdit()
    {
        ReviewFixture f(server);
        setQueue(server, QStringLiteral("copilot"),
                 QStringLiteral(R"([{"id":"e1","contact_id":"c1","state":"review"}])"));
        f.open();
        QVERIFY(f.loaded(1));
        QPlainTextEdit* edit = f.tab->editor(QStringLiteral("e1"));
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, QStringLiteral(" PS"));
        const QString edited = edit->toPlainText();
        server.failNext("POST", QStringLiteral("/api/network/review/e1"), 409,
                        QStringLiteral(R"({"detail":"Too late"})"));
        auto* approve = f.button(QStringLiteral("e1"), QStringLiteral("Approve & send"));
        QTest::mouseClick(approve, Qt::LeftButton);
        for (auto* b : f.tab->buttons(QStringLiteral("e1")))
            QVERIFY(!b->isEnabled());
        QTest::mouseClick(approve, Qt::LeftButton);
        QVERIFY(f.waitForMessage(QStringLiteral("Too late")));
        QCOMPARE(countRequests(server, "POST", "/api/network/review/e1"), 1);
        QCOMPARE(f.tab->editor(QStringLiteral("e1"))->toPlainText(), edited);
        for (auto* b : f.tab->buttons(QStringLiteral("e1")))
            QVERIFY(b->isEnabled());
    }

    // A press meant for the card that was decided never decides the card that moved up into its
    // place: neither the second press of a double click nor a quick second click. The next
    // message waits, undecided, until the person presses on it once it stood there a moment.
    void aSecondPressDecidesNothingForTheCardThatMovedUp_data()
    {
        QTest::addColumn<bool>("doubleClick");  // the second press comes as a double click's
        QTest::newRow("double click") << true;
        QTest::newRow("a second single click") << false;
    }
    void aSecondPressDecidesNothingForTheCardThatMovedUp()
    {
        QFETCH(bool, doubleClick);
        ReviewFixture f(server);
        QVERIFY(f.openTwo(server));
        // The clock stands still, so a loaded machine's slow reload cannot carry the second press
        // past the double-click interval.
        const ClockStandsStill still;
        QWidget* window = f.tab->window();
        QPushButton* first = f.button(QStringLiteral("e1"), QStringLiteral("Approve & send"));
        const QPoint at = first->mapTo(window, first->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
        QVERIFY(f.waitForMessage(QStringLiteral("Sent.")));
        QVERIFY(QTest::qWaitFor([&] { return f.tab->buttons(QStringLiteral("e1")).isEmpty() && f.loaded(1); }));
        QPushButton* next = f.button(QStringLiteral("e2"), QStringLiteral("Approve & send"));
        QTRY_COMPARE(window->childAt(at), next);  // the next message's button came under the pointer

        if (doubleClick)  // the second press follows the first within the double-click interval
            QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        QCOMPARE(countRequests(server, "POST", "/api/network/review/e2"), 0);
        QVERIFY(next->isEnabled());

        Clock::advance(StrayClicks::intervalMs());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
        QVERIFY(QTest::qWaitFor([&] { return countRequests(server, "POST", "/api/network/review/e2") == 1; }));
        QCOMPARE(countRequests(server, "POST", "/api/network/review/e1"), 1);
    }

    // The guard holds back only what a stray second press could decide: the decision buttons of
    // the card that the person's own decision moved up. That card's text takes a press at once,
    // and a card moved by anything else (Refresh, the tab shown again) takes every press at once.
    void onlyADecisionHoldsBackTheCardThatMovedUp_data()
    {
        // clang-format off
        QTest::addColumn<QString>("moved");    // what took the first card away
        QTest::addColumn<QString>("pressed");  // where the next card is pressed at once
        QTest::newRow("a decision, then its text") << "decision" << "text";
        QTest::newRow("Refresh, then a decision button") << "refresh" << "button";
        QTest::newRow("the tab shown again, then a decision button") << "shown again" << "button";
        // clang-format on
    }
    void onlyADecisionHoldsBackTheCardThatMovedUp()
    {
        QFETCH(QString, moved);
        QFETCH(QString, pressed);
        ReviewFixture f(server);
        QVERIFY(f.openTwo(server));
        // The clock stands still: whatever is held back stays held for the whole test.
        const ClockStandsStill still;
        if (moved == u"decision") {
            f.button(QStringLiteral("e1"), QStringLiteral("Skip"))->click();
            QVERIFY(f.waitForMessage(QStringLiteral("Skipped.")));
        } else {
            // Decided elsewhere (another device): only the second message is left.
            setQueue(server, QStringLiteral("copilot"),
                     QStringLiteral(R"([{"id":"e2","contact_id":"c2","state":"review"}])"));
            if (moved == u"refresh") {
                QTest::mouseClick(f.tab->refreshButton(), Qt::LeftButton);
            } else {
                f.tab->hide();
                f.tab->show();
            }
        }
        QVERIFY(QTest::qWaitFor([&] { return f.tab->buttons(QStringLiteral("e1")).isEmpty() && f.loaded(1); }));
        if (pressed == u"text") {
            QPlainTextEdit* edit = f.tab->editor(QStringLiteral("e2"));
            QTextCursor fifth(edit->document());
            fifth.setPosition(5);
            const QPoint at = edit->cursorRect(fifth).center();
            edit->moveCursor(QTextCursor::Start);
            QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, at);
            QVERIFY2(edit->textCursor().position() > 0, "the press in the text was dropped");
        } else {
            QTest::mouseClick(f.button(QStringLiteral("e2"), QStringLiteral("Skip")), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return countRequests(server, "POST", "/api/network/review/e2") == 1; }));
        }
    }

    // "Do not contact" ends the person's enrolment: their written message leaves the queue unsent,
    // and a decision sent from a card still on screen is refused with the reason, counting nothing.
    void doNotContactEndsTheEnrolment()
    {
        ReviewFixture f(server);
        setQueue(server, QStringLiteral("copilot"), QStringLiteral(R"([{"id":"e1","contact_id":"c1","state":"review"},
                                    {"id":"e2","contact_id":"c2","state":"review"}])"));
        f.open();
        QVERIFY(f.loaded(2));
        const auto token = server.signInDemo().at("access_token").as_string();
        QCOMPARE(server
                     .request("PATCH", QStringLiteral("/api/network/contacts/c1"),
                              boost::json::object{{"opted_out", true}}, token.c_str())
                     .status,
                 200);
        const auto queue = get(server, QStringLiteral("/api/network/review")).as_array();
        QCOMPARE(queue.size(), size_t(1));
        QCOMPARE(queue[0].at("enrollment_id").as_string(), "e2");
        QCOMPARE(get(server, QStringLiteral("/api/network/overview")).at("review_waiting").as_int64(), 1);

        QTest::mouseClick(f.button(QStringLiteral("e1"), QStringLiteral("Approve & send")), Qt::LeftButton);
        QVERIFY(f.waitForMessage(QStringLiteral("They asked not to be contacted, so nothing was sent")));
        const auto campaign = get(server, QStringLiteral("/api/network/campaigns/k")).as_object();
        QCOMPARE(campaign.at("reached").as_int64(), 0);
        const auto& first = campaign.at("enrollments").as_array().at(0).as_object();
        QCOMPARE(first.at("state").as_string(), "opted_out");
        QCOMPARE(first.at("sent").as_int64(), 0);
    }

    void firstLoadFailureShowsTheWholeText()
    {
        server.failNext("GET", QStringLiteral("/api/network/review"), 500, QStringLiteral(R"({"detail":"Boom"})"));
        ReviewFixture f(server);
        f.open();
        QVERIFY(QTest::qWaitFor([&] { return f.tab->list()->state() == ListStateView::State::Error; }));
        QCOMPARE(f.tab->list()->message(), QStringLiteral("HTTP 500: Boom"));
        // Showing the tab again tries again.
        f.tab->hide();
        f.tab->show();
        QVERIFY(QTest::qWaitFor([&] { return f.tab->list()->state() == ListStateView::State::Empty; }));
    }

private:
    DevServer server;
};
LUMAQ_TEST(ReviewTabTest)

#include "tst_network_review.moc"
