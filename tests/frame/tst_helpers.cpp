/*
 * Checks the shared text helpers against tables of input and expected text, and the confirmation
 * dialog by typing, clicking and pressing keys as a user would. A confirmation is a task that is
 * started first and awaited last: between the two, the test finds the open dialog in its window
 * and acts on it. Each way of closing the dialog must finish the task, with true only for the
 * confirming action.
 */
#include "test_registry.h"

#include "api/api_exception.h"
#include "await_task.h"
#include "widgets/common/confirm_dialog.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/text_helpers.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The small shared texts and the confirmation dialog.
class HelpersTest : public QObject {
    Q_OBJECT
private slots:
    // Two removals are at work: "ApiException: " goes wherever it stands, while "HTTP nnn: " goes
    // only at the start and only once. A plain "Exception: " stays.
    void errTextKeepsTheDetail_data()
    {
        // clang-format off
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "Exception: timeout" << "Exception: timeout";
        // The name has to go first: that leaves "HTTP 500: boom", whose prefix is then at the
        // start and can be cut to give "boom".
        QTest::newRow("api text") << "ApiException: HTTP 500: boom" << "boom";
        QTest::newRow("only the first prefix") << "HTTP 500: HTTP 404: x" << "HTTP 404: x";
        QTest::newRow("stray name anywhere") << "failed: ApiException: later" << "failed: later";
        QTest::newRow("not at the start") << "x HTTP 500: y" << "x HTTP 500: y";
        QTest::newRow("empty") << "" << "";
        // clang-format on
    }
    void errTextKeepsTheDetail()
    {
        QFETCH(QString, error);
        QFETCH(QString, text);
        QCOMPARE(errText(error), text);
    }

    void errTextOfFailures()
    {
        QCOMPARE(errText(ApiException(404, QStringLiteral("Not found"))), QStringLiteral("Not found"));
        // A stored exception is unwrapped: an ApiException gives its detail without the status,
        // another standard exception its what() text.
        QCOMPARE(errText(std::make_exception_ptr(ApiException(422, QStringLiteral("Bad code")))),
                 QStringLiteral("Bad code"));
        QCOMPARE(errText(std::make_exception_ptr(std::runtime_error("timeout"))), QStringLiteral("timeout"));
    }

    void agoText_data()
    {
        // clang-format off
        QTest::addColumn<QString>("value");  // null: none
        QTest::addColumn<QString>("text");
        // "now" is 2026-03-20T12:00:00 in UTC.
        QTest::newRow("90 s") << "2026-03-20T11:58:30Z" << "just now";
        // Two minutes is the first age given in numbers; the 90 seconds of the row above still
        // count as "just now".
        QTest::newRow("2 min") << "2026-03-20T11:58:00Z" << "2 min ago";
        QTest::newRow("59 min") << "2026-03-20T11:01:00Z" << "59 min ago";
        QTest::newRow("60 min") << "2026-03-20T11:00:00Z" << "1 h ago";
        QTest::newRow("23 h") << "2026-03-19T13:00:00Z" << "23 h ago";
        // February 2026 has 28 days, so 9 days to its end and 20 in March make 29.
        QTest::newRow("29 d") << "2026-02-19T12:00:00Z" << "29 d ago";
        // 13:55 at +02:00 is 11:55 UTC, five minutes before now.
        QTest::newRow("offset") << "2026-03-20T13:55:00+02:00" << "5 min ago";
        // The age is 4 min 59.88 s and is cut to whole minutes, not rounded.
        QTest::newRow("microseconds") << "2026-03-20T11:55:00.123456Z" << "4 min ago";
        QTest::newRow("space separated") << "2026-03-20 11:30:00Z" << "30 min ago";
        // A time in the future, as from a clock that runs ahead, must not give a negative age.
        QTest::newRow("ahead") << "2026-03-20T13:00:00Z" << "just now";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("none") << QString() << "";
        QTest::newRow("unreadable") << "yesterday" << "";
        // clang-format on
    }
    void agoText()
    {
        QFETCH(QString, value);
        QFETCH(QString, text);
        // Now is passed in local time while the values carry their own offset, so the helper has
        // to compare instants, not clock readings.
        const QDateTime now = QDateTime(QDate(2026, 3, 20), QTime(12, 0), Qt::UTC).toLocalTime();
        // The null QString of the "none" row becomes an absent value here, while the "empty" row
        // is passed on as an empty text.
        QCOMPARE(::agoText(value.isNull() ? std::nullopt : std::optional<QString>(value), now), text);
    }

    void agoTextAfterThirtyDaysGivesTheLocalDate()
    {
        const QDateTime then = QDateTime(QDate(2026, 2, 3), QTime(12, 0), Qt::UTC);
        // Exactly 30 days, one more than the last "d ago" row, is where the date takes over.
        const QDateTime now = then.addDays(30).toLocalTime();
        // The expected day is worked out in local time, because noon UTC is already 01:00 the next
        // day at UTC+13.
        const QDate local = then.toLocalTime().date();
        QCOMPARE(::agoText(then.toString(Qt::ISODate), now),
                 QStringLiteral("%1/%2/%3").arg(local.day()).arg(local.month()).arg(local.year()));
        // The day comes first and neither number is padded, so 3 February gives 3/2/2026.
        QCOMPARE(::agoText(QStringLiteral("2026-02-03T12:00:00Z"), QDateTime(QDate(2026, 7, 1), QTime(12, 0))),
                 QStringLiteral("3/2/2026"));
    }

    void bytesText_data()
    {
        // clang-format off
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1 KB";
        QTest::newRow("1536 rounds up") << qint64(1536) << "2 KB";
        // 2560 / 1024 is 2.5, which must go up to 3; rounding half to even would give 2.
        QTest::newRow("2560 half away") << qint64(2560) << "3 KB";
        // The unit is chosen from the raw count, before rounding: one byte short of a megabyte
        // stays in KB, and 1023.999 rounds to 1024.
        QTest::newRow("1048575") << qint64(1048575) << "1024 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
        // 1310720 / 1048576 is 1.25, again an exact half, and gives 1.3.
        QTest::newRow("1310720 half away") << qint64(1310720) << "1.3 MB";
        QTest::newRow("1073741824") << qint64(1073741824) << "1.00 GB";
        // The extra 5368710 bytes are just over 0.005 GB, enough to lift the second decimal from
        // 5.00 to 5.01.
        QTest::newRow("5 GB and a bit") << qint64(5) * 1073741824 + 5368710 << "5.01 GB";
        // clang-format on
    }
    void bytesText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(::bytesText(bytes), text);
    }

    void confirmWithATypedWord_data()
    {
        // clang-format off
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("lower case") << "delete" << false;
        QTest::newRow("short") << "DELET" << false;
        QTest::newRow("exact") << "DELETE" << true;
        // Blanks around the word are ignored, but case and length are not.
        QTest::newRow("blanks around") << "  DELETE " << true;
        QTest::newRow("longer") << "DELETED" << false;
        // clang-format on
    }
    void confirmWithATypedWord()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto task = confirmDialog(&window, QStringLiteral("Everything goes."), QStringLiteral("Delete all chats?"),
                                  {QStringLiteral("Delete"), true, QStringLiteral("DELETE")});
        // The dialog is already open although the task has not been awaited yet.
        auto* dialog = InWindowDialog::topmost(&window);
        QVERIFY(dialog);
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("confirmField"));
        QVERIFY(field);
        QCOMPARE(field->placeholderText(), QStringLiteral("Type DELETE to confirm"));
        QCOMPARE(window.focusWidget(), field);
        auto* action = dialog->findChild<QPushButton*>(QStringLiteral("confirmAction"));
        QCOMPARE(action->text(), QStringLiteral("Delete"));
        QVERIFY(!action->isEnabled());
        QTest::keyClicks(field, typed);
        QCOMPARE(action->isEnabled(), enabled);
        // Enter confirms only with the word right.
        QTest::keyClick(field, Qt::Key_Return);
        if (enabled) {
            QCOMPARE(awaitTask(std::move(task)), true);
            return;
        }
        // Return with the wrong word must leave the same dialog open, so the task is still pending
        // and Cancel has to end it.
        QCOMPARE(InWindowDialog::topmost(&window), dialog);
        dialog->findChild<QPushButton*>(QStringLiteral("confirmCancel"))->click();
        QCOMPARE(awaitTask(std::move(task)), false);
    }

    void confirmRefusedEveryOtherWay()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        // A click outside the dialog.
        auto outside = confirmDialog(&window, QStringLiteral("m"), QStringLiteral("Archive all chats?"),
                                     {QStringLiteral("Archive all"), false, std::nullopt});
        auto* dialog = InWindowDialog::topmost(&window);
        QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("confirmAction"))->text(),
                 QStringLiteral("Archive all"));
        QVERIFY(dialog->findChild<QPushButton*>(QStringLiteral("confirmAction"))->isEnabled());
        // Without a word to type there is no field, and the action is enabled from the start.
        QVERIFY(!dialog->findChild<QLineEdit*>());
        // The dialog widget also takes clicks beside its visible box, so a point near its corner
        // counts as outside.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(awaitTask(std::move(outside)), false);
        // Escape.
        auto escaped = confirmDialog(&window, QStringLiteral("m"), QStringLiteral("Delete this chat forever?"));
        QTest::keyClick(InWindowDialog::topmost(&window), Qt::Key_Escape);
        QCOMPARE(awaitTask(std::move(escaped)), false);
        // The window goes away under the dialog.
        auto* doomed = new QWidget;
        doomed->show();
        auto gone = confirmDialog(doomed, QStringLiteral("m"), QStringLiteral("t"));
        // Destroying the window takes the dialog with it; the task must still finish, with false,
        // or its caller would wait forever.
        delete doomed;
        QCOMPARE(awaitTask(std::move(gone)), false);
        // And the action button.
        auto yes = confirmDialog(&window, QStringLiteral("m"), QStringLiteral("Remove family member?"),
                                 {QStringLiteral("Remove")});
        InWindowDialog::topmost(&window)->findChild<QPushButton*>(QStringLiteral("confirmAction"))->click();
        QCOMPARE(awaitTask(std::move(yes)), true);
    }

    void toastWithoutAWindowDoesNothing()
    {
        // A null window must be accepted without a crash, as there is nowhere to show the message.
        toast(nullptr, QStringLiteral("Copied"));
        QWidget window;
        // This window was never shown, yet the message must still reach its host.
        toast(&window, QStringLiteral("Copied"));
        auto* host = FloatingMessageHost::of(&window);
        QCOMPARE(host->shownText(), QStringLiteral("Copied"));
        QCOMPARE(host->shownWidth(), 380);
        QCOMPARE(host->shown()->durationMs, 2000);
        QVERIFY(!host->shown()->actionLabel);
    }
};

LUMAQ_TEST(HelpersTest)
#include "tst_helpers.moc"
