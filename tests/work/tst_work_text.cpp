/*
 * Checks the pure text functions behind the work page without a server, a page or a window. Most
 * cases are table rows that pair a JSON record, or a time of day, with the exact result, including
 * records with missing, null or unreadable values. Times are built and compared so that the
 * results do not depend on the time zone of the machine.
 */
#include "test_registry.h"

#include "screens/work/work_text.h"

#include <QTest>
#include <boost/json.hpp>

// The texts of the work page's rows and the minutes of "Tomorrow 9:00".
class WorkTextTest : public QObject {
    Q_OBJECT
private slots:
    // A part with nothing to say is left out together with its separator: zero or missing
    // attempts, and a null note. The status is the exception: when it is missing, its place stays
    // empty and the text begins with the separator.
    void taskSubtitle_data()
    {
        // clang-format off
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("status only") << R"({"status":"running","attempts":0})" << "running";
        QTest::newRow("no attempts key, null note") << R"({"status":"paused","note":null})" << "paused";
        QTest::newRow("retries and note") << R"({"status":"running","attempts":2,"note":"site slow"})"
                                          << QString::fromUtf8("running \u00B7 retry 2 \u00B7 site slow");
        QTest::newRow("note without retries") << R"({"status":"scheduled","note":"9 AM"})"
                                              << QString::fromUtf8("scheduled \u00B7 9 AM");
        QTest::newRow("missing status") << R"({"attempts":1})" << QString::fromUtf8(" \u00B7 retry 1");
        // clang-format on
    }
    void taskSubtitle()
    {
        QFETCH(QString, record);
        QFETCH(QString, subtitle);
        QCOMPARE(WorkText::taskSubtitle(boost::json::parse(record.toStdString()).as_object()), subtitle);
    }

    // The cadence is cut down to whole hours, never rounded up: 120 minutes give 2, 90 give 1, and
    // 45 or a missing cadence give 0. The last value may be a string or a number, and its part is
    // dropped when the key is absent.
    void watchSubtitle_data()
    {
        // clang-format off
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("90 minutes: 1 h") << R"({"condition":"below 900","cadence_minutes":90,"status":"active","last_value":"950"})"
                                         << QString::fromUtf8("when below 900 \u00B7 every 1 h \u00B7 active \u00B7 last: 950");
        QTest::newRow("45 minutes: 0 h") << R"({"condition":"c","cadence_minutes":45,"status":"paused"})"
                                         << QString::fromUtf8("when c \u00B7 every 0 h \u00B7 paused");
        QTest::newRow("no cadence: 0 h") << R"({"condition":"c","status":"active"})"
                                         << QString::fromUtf8("when c \u00B7 every 0 h \u00B7 active");
        QTest::newRow("numeric last value") << R"({"condition":"c","cadence_minutes":120,"status":"done","last_value":12.5})"
                                            << QString::fromUtf8("when c \u00B7 every 2 h \u00B7 done \u00B7 last: 12.5");
        // clang-format on
    }
    void watchSubtitle()
    {
        QFETCH(QString, record);
        QFETCH(QString, subtitle);
        QCOMPARE(WorkText::watchSubtitle(boost::json::parse(record.toStdString()).as_object()), subtitle);
    }

    void goalSubtitle()
    {
        // A next check that is missing and one that cannot be read give the same text: "next "
        // with its trailing space and no time.
        const auto without = boost::json::parse(R"({"cadence":"weekly","status":"active"})").as_object();
        QCOMPARE(WorkText::goalSubtitle(without), QString::fromUtf8("weekly \u00B7 active \u00B7 next "));
        const auto unreadable =
            boost::json::parse(R"({"cadence":"daily","status":"paused","next_check_at":"soon"})").as_object();
        QCOMPARE(WorkText::goalSubtitle(unreadable), QString::fromUtf8("daily \u00B7 paused \u00B7 next "));
        const QDateTime local(QDate(2030, 12, 13), QTime(19, 5));
        boost::json::object with = without;
        // ISO text made from a local time carries no zone offset, so it is read back as local and
        // 19:05 becomes "7:05 PM" on any machine.
        with["next_check_at"] = local.toString(Qt::ISODate).toStdString();
        QCOMPARE(WorkText::goalSubtitle(with), QString::fromUtf8("weekly \u00B7 active \u00B7 next Dec 13 7:05 PM"));
    }

    void timeIsUsEnglishLocal()
    {
        QCOMPARE(WorkText::time(QDateTime(QDate(2030, 1, 2), QTime(9, 30))), QStringLiteral("Jan 2 9:30 AM"));
        // A time given in UTC is shown in local time.
        const QDateTime utc(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);
        // Compares two results instead of a fixed text, since the local form of 12:00 UTC differs
        // from one zone to the next.
        QCOMPARE(WorkText::time(utc), WorkText::time(utc.toLocalTime()));
    }

    // The target is 9:00 on the next calendar day, even when 9:00 today is still ahead. At 22:00
    // that is 2 + 9 hours, or 660 minutes; at 07:00 it is 17 + 9 hours, or 1560; at 00:30 it is
    // 23.5 + 9 hours, or 1950.
    void minutesUntilTomorrowNine_data()
    {
        // clang-format off
        QTest::addColumn<QTime>("now");
        QTest::addColumn<int>("minutes");
        QTest::newRow("22:00") << QTime(22, 0) << 660;
        QTest::newRow("07:00, still the next day") << QTime(7, 0) << 1560;
        QTest::newRow("00:30") << QTime(0, 30) << 1950;
        QTest::newRow("23:59") << QTime(23, 59) << 541;
        // 659.5 minutes remain, and the half minute is cut off, not rounded up to 660.
        QTest::newRow("22:00:30, the part minute dropped") << QTime(22, 0, 30) << 659;
        // clang-format on
    }
    void minutesUntilTomorrowNine()
    {
        QFETCH(QTime, now);
        QFETCH(int, minutes);
        // A date without a change of the clocks in any zone that has them; the last day of a
        // month also carries into the next.
        QCOMPARE(WorkText::minutesUntilTomorrowNine(QDateTime(QDate(2030, 1, 31), now)), minutes);
    }
};

LUMAQ_TEST(WorkTextTest)
#include "tst_work_text.moc"
