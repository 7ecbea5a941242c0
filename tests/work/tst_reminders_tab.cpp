/*
 * Drives the Reminders tab of a real work page against a local development server and checks both
 * what the rows show and what reaches the server. Each test builds a WorkPageFixture, which signs
 * in, then opens the page and waits for its load to end before it looks up controls by accessible
 * name. The server is shared by all the tests and started once, so init() resets it before each
 * one. Tests that count requests clear the server's log after that first load, so that only the
 * traffic of the action under test is counted.
 */
#include "work_fixture.h"
#include "test_registry.h"

#include "api/clock.h"
#include "widgets/common/controls.h"
#include "widgets/theme/theme.h"

#include <QImage>

#include <QPushButton>

namespace {
QString dot()
{
    // The narrow literal is decoded as UTF-8, so the middle dot becomes one QString character that
    // can be joined to the other parts of an expected subtitle.
    return QString::fromUtf8(" \u00B7 ");
}
}  // namespace

// The Reminders tab: the controls of active and other reminders, the chase chip, each action's
// request and the reload after it, and records that do not read.
class RemindersTabTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    // Brings back the default reminders ("Stretch your legs", "Call the dentist") that several
    // tests rely on, whatever feed or cancelled reminder the previous test left behind.
    void init() { server.reset(); }
    // Qt Test runs this after a failed test too, so a clock set in one test cannot leak into the
    // next.
    void cleanup() { Clock::reset(); }

    void controlsOfActiveAndOtherReminders()
    {
        WorkPageFixture f(server);
        // With status 200, failNext() serves a canned list instead of an error. It is set after
        // the sign-in and before open(), so that the page's own request takes it and not one of
        // the state's first loads.
        server.failNext(QStringLiteral("GET"), QStringLiteral("/api/reminders"), 200, QStringLiteral(R"([
          {"id":"r1","text":"Stretch","status":"pending","chase":"gentle","deadline_at":"2031-01-02T10:00:00Z"},
          {"id":"r2","text":"Call mum","status":"acked","chase":"urgent","deadline_at":"2031-01-02T10:00:00Z"},
          {"id":"r3","text":"Pay rent","status":"chasing","chase":"hard","attempts":2,"last_channel":"whatsapp"}
        ])"));
        f.open(WorkScreen::Reminders);
        QVERIFY(f.settled());
        auto* active = f.row(WorkScreen::Reminders, 0);
        QVERIFY(control<QPushButton>(active, QStringLiteral("Done Stretch")));
        QVERIFY(control<Chip>(active, QStringLiteral("Snooze Stretch")));
        QVERIFY(control<IconButton>(active, QStringLiteral("Cancel Stretch")));
        auto* chase = control<Chip>(active, QStringLiteral("Chase Stretch"));
        QCOMPARE(chase->text(), QStringLiteral("Gentle"));
        QVERIFY(chase->tone() == std::optional<ColorRole>(&LumaqTokens::success));
        // Without a time the subtitle starts with the status line; the deadline shows while active.
        QVERIFY(active->subtitle().startsWith(QStringLiteral("Pending") + dot() + QStringLiteral("until ")));

        // An acked reminder loses Done and Snooze but keeps Cancel and the chase chip. Its record
        // has a deadline, yet the subtitle is "Done" alone.
        auto* other = f.row(WorkScreen::Reminders, 1);
        QVERIFY(!control<QPushButton>(other, QStringLiteral("Done Call mum")));
        QVERIFY(!control<Chip>(other, QStringLiteral("Snooze Call mum")));
        QVERIFY(control<IconButton>(other, QStringLiteral("Cancel Call mum")));
        QCOMPARE(other->subtitle(), QStringLiteral("Done"));
        // An unknown chase level is shown as it is, in the subtle colour; the menu keeps the three.
        auto* unknown = control<Chip>(other, QStringLiteral("Chase Call mum"));
        QCOMPARE(unknown->text(), QStringLiteral("urgent"));
        QVERIFY(unknown->tone() == std::optional<ColorRole>(&LumaqTokens::subtleText));
        QCOMPARE(menuLabels(unknown), (QStringList{"Gentle", "Normal", "Hard"}));

        // This record has no deadline, so there is no "until" part; attempts and the last channel
        // follow the status instead, with whatsapp spelled "WhatsApp".
        QCOMPARE(f.row(WorkScreen::Reminders, 2)->subtitle(), QStringLiteral("Chasing") + dot() +
                                                                  QStringLiteral("attempt 2") + dot() +
                                                                  QStringLiteral("last: WhatsApp"));
        QCOMPARE(menuLabels(control<Chip>(f.row(WorkScreen::Reminders, 0), QStringLiteral("Snooze Stretch"))),
                 (QStringList{"10 min", "30 min", "1 h", "Tomorrow 9:00"}));
    }

    void snoozeReadsAsMutedText()
    {
        WorkPageFixture f(server);
        f.open(WorkScreen::Reminders);
        QVERIFY(f.settled());
        auto* row = f.row(WorkScreen::Reminders, 0);
        // The name is built from the row's title because this test shows the server's default list
        // and feeds no records of its own.
        auto* snooze = control<Chip>(row, QStringLiteral("Snooze ") + row->title());
        QVERIFY(snooze);
        QCOMPARE(snooze->text(), QStringLiteral("Snooze"));
        QCOMPARE(snooze->font().weight(), QFont::Medium);
        // Drawn on nothing: only the word shows, no stadium around it, in the muted colour.
        QImage image(snooze->size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory, so it must be cleared before the alpha checks
        // mean anything.
        image.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground keeps the window background out of the image,
        // so a pixel that the chip does not paint stays at alpha 0.
        snooze->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // One point at the left edge, halfway down, and one at the top edge, halfway across: a
        // filled stadium would colour both.
        QCOMPARE(qAlpha(image.pixel(2, image.height() / 2)), 0);
        QCOMPARE(qAlpha(image.pixel(image.width() / 2, 1)), 0);
        const QColor muted = tokens().mutedText;
        bool word = false;
        for (int y = 0; y < image.height() && !word; ++y)
            for (int x = 0; x < image.width() && !word; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Glyph edges are blended, so a single nearly opaque pixel is enough. Its three
                // channel differences must add up to less than 24: 5, 6 and 7 give 18 and match,
                // while 10, 10 and 10 give 30 and do not.
                word = c.alpha() > 180 && std::abs(c.red() - muted.red()) + std::abs(c.green() - muted.green()) +
                                                  std::abs(c.blue() - muted.blue()) <
                                              24;
            }
        QVERIFY(word);
        // Still the menu of the four choices.
        QCOMPARE(menuLabels(snooze), (QStringList{"10 min", "30 min", "1 h", "Tomorrow 9:00"}));
    }

    void aRecordThatDoesNotReadHidesOnlyItself()
    {
        // The first record has a number where its text belongs. The feed is stored before the page
        // opens, so the page's first load already meets it.
        setFeed(server, "reminders", R"([
          {"id":"bad","text":7,"status":"pending"},
          {"id":"ok","text":"Water the plants","status":"pending"}
        ])");
        WorkPageFixture f(server);
        f.open(WorkScreen::Reminders);
        QVERIFY(f.settled());
        QCOMPARE(f.list(WorkScreen::Reminders)->rowCount(), 1);
        QCOMPARE(f.row(WorkScreen::Reminders, 0)->title(), QStringLiteral("Water the plants"));
    }

    // Each row names an action and the one request it must cause. An empty body, as for "done" and
    // "cancel", means that the body is not compared.
    void eachActionSendsThenReloads_data()
    {
        // clang-format off
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::newRow("done") << "done" << "POST" << "/api/reminders/rem_1/ack" << "";
        QTest::newRow("snooze 1 h") << "1 h" << "POST" << "/api/reminders/rem_1/snooze" << R"({"minutes":60})";
        QTest::newRow("snooze 10 min") << "10 min" << "POST" << "/api/reminders/rem_1/snooze" << R"({"minutes":10})";
        // From 23:59 it is 1 minute to midnight and 540 more to 9:00, hence 541.
        QTest::newRow("tomorrow at 23:59") << "Tomorrow 9:00" << "POST" << "/api/reminders/rem_1/snooze"
                                           << R"({"minutes":541})";
        QTest::newRow("chase hard") << "Hard" << "PATCH" << "/api/reminders/rem_1" << R"({"chase":"hard"})";
        QTest::newRow("cancel") << "cancel" << "DELETE" << "/api/reminders/rem_1" << "";
        // clang-format on
    }
    void eachActionSendsThenReloads()
    {
        QFETCH(QString, action);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, body);
        WorkPageFixture f(server);
        f.open(WorkScreen::Reminders);
        QVERIFY(f.settled());
        auto* row = f.row(WorkScreen::Reminders, 0);
        QCOMPARE(row->title(), QStringLiteral("Stretch your legs"));
        // Drops the first load from the log; otherwise its GET would be counted as part of the
        // reload.
        server.clearLog();
        const QString text = row->title();
        if (action == QLatin1String("done"))
            control<QPushButton>(row, QStringLiteral("Done ") + text)->click();
        else if (action == QLatin1String("cancel"))
            control<IconButton>(row, QStringLiteral("Cancel ") + text)->click();
        else if (action == QLatin1String("Hard"))
            QVERIFY(choose(control<Chip>(row, QStringLiteral("Chase ") + text), action));
        else {
            // "Tomorrow 9:00" counts from the moment it is chosen.
            Clock::set(QDateTime(QDate(2030, 1, 31), QTime(23, 59)));
            const bool chosen = choose(control<Chip>(row, QStringLiteral("Snooze ") + text), action);
            // Put back before the QVERIFY, which leaves the function when it fails, and before the
            // waits for the reload.
            Clock::reset();
            QVERIFY(chosen);
        }
        // The page loads again once the call is done.
        QTRY_COMPARE(countRequests(server, "GET", "/api/reminders"), action == QLatin1String("cancel") ? 1 : 2);
        // The count above only shows that the requests reached the server; the rows are current
        // once the page's load has ended.
        QVERIFY(f.settled());
        const auto bodies = bodiesOf(server, method.toUtf8().constData(), path.toUtf8().constData());
        // Exactly one entry, so an action that sent its request twice would fail here.
        QCOMPARE(int(bodies.size()), 1);
        if (!body.isEmpty())
            QCOMPARE(bodies.at(0), boost::json::parse(body.toStdString()));
        if (action == QLatin1String("done") || action == QLatin1String("cancel")) {
            // Gone from the active ones.
            QCOMPARE(f.list(WorkScreen::Reminders)->rowCount(), 1);
            QCOMPARE(f.row(WorkScreen::Reminders, 0)->title(), QStringLiteral("Call the dentist"));
        }
    }

    void aFailedCancelDoesNotReload()
    {
        WorkPageFixture f(server);
        f.open(WorkScreen::Reminders);
        QVERIFY(f.settled());
        server.clearLog();
        server.failNext(QStringLiteral("DELETE"), QStringLiteral("/api/reminders/rem_1"), 500);
        // The model is called directly so that its task can be awaited. Without that wait, finding
        // no GET below could simply mean that a reload had not started yet.
        awaitTask(f.page->model().cancelReminder(QStringLiteral("rem_1")));
        QCOMPARE(countRequests(server, "DELETE", "/api/reminders/rem_1"), 1);
        QCOMPARE(countRequests(server, "GET", "/api/reminders"), 0);
        QCOMPARE(f.list(WorkScreen::Reminders)->rowCount(), 2);
        // A failed cancel is silent, unlike a failed "Done", which sets the banner.
        QVERIFY(!f.state.state->banner);
    }

    void aFailedDoneIsReportedAndStillReloads()
    {
        WorkPageFixture f(server);
        f.open(WorkScreen::Reminders);
        QVERIFY(f.settled());
        server.clearLog();
        server.failNext(QStringLiteral("POST"), QStringLiteral("/api/reminders/rem_1/ack"), 500,
                        QStringLiteral(R"({"detail":"Ack refused"})"));
        awaitTask(f.page->model().ackReminder(QStringLiteral("rem_1")));
        QVERIFY(f.state.state->banner.value_or(QString()).contains(QStringLiteral("Ack refused")));
        // The application state reloads its own work items, and the page its lists.
        QCOMPARE(countRequests(server, "GET", "/api/reminders"), 2);
        // The refused ack leaves the reminder active on the server, so the reload shows both
        // again.
        QCOMPARE(f.list(WorkScreen::Reminders)->rowCount(), 2);
    }

private:
    DevServer server;
};

// The .moc include below is needed because the Q_OBJECT class is defined in a source file and not
// in a header.
LUMAQ_TEST(RemindersTabTest)
#include "tst_reminders_tab.moc"
