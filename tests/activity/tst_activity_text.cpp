/*
 * Feeds small JSON records to the ActivityText functions and compares the resulting texts, icons
 * and order exactly. Most tests come in pairs: a slot ending in _data fills a table, and QTest
 * runs the slot of the same name once per row, which reads its columns with QFETCH. The class has
 * no fields, so nothing carries over from one test to the next. Expected clock times are mostly
 * built with WorkText::time, so they follow whatever that formatter gives; two of the relative
 * times spell out the 12-hour text instead.
 */
#include "test_registry.h"

#include "screens/activity/activity_text.h"
#include "screens/work/work_text.h"

#include <QTest>
#include <boost/json.hpp>

namespace {
// Parsing throws on malformed JSON, and as_object() throws when the top level is not an object, so
// a mistyped table entry stops the test instead of being compared as an empty record.
boost::json::object parsed(const QString& text)
{
    return boost::json::parse(text.toStdString()).as_object();
}
// The escape stands in a narrow literal, so the compiler must encode such literals as UTF-8 for
// fromUtf8 to give the middle dot.
const QString kDot = QString::fromUtf8(" \u00B7 ");
}  // namespace

// The texts of the activity page's rows: decisions, scopes, planned entries and next times.
class ActivityTextTest : public QObject {
    Q_OBJECT
private slots:
    void auditTail_data()
    {
        // clang-format off
        QTest::addColumn<QString>("record");
        // The words expected before the time. Empty means the decision adds none, which holds for
        // a missing, an "auto" and an unrecognised decision alike.
        QTest::addColumn<QString>("label");
        // Checked against decisionLook(), not against the text of the tail.
        QTest::addColumn<bool>("warn");
        QTest::newRow("no decision: time only") << R"({"tool":"web.search"})" << QString() << false;
        QTest::newRow("auto") << R"({"decision":"auto"})" << QString() << false;
        QTest::newRow("unheard-of value") << R"({"decision":"vetoed"})" << QString() << false;
        QTest::newRow("granted") << R"({"decision":"granted"})" << "allowed by a standing permission" << false;
        QTest::newRow("edited") << R"({"decision":"edited"})" << "edited" << false;
        QTest::newRow("rejected") << R"({"decision":"rejected"})" << "rejected" << false;
        QTest::newRow("flagged") << R"({"decision":"flagged"})" << "Zurevude removed instructions from what it read"
                                 << true;
        QTest::newRow("unknown") << R"({"decision":"unknown"})"
                                 << QString::fromUtf8("outcome unknown \u2014 not retried; check the app") << true;
        // clang-format on
    }
    // Each row is run with a readable and then an unreadable time. For "edited" the first gives
    // "edited", the dot and the time; the second gives "edited" and the dot with nothing after it.
    void auditTail()
    {
        QFETCH(QString, record);
        QFETCH(QString, label);
        QFETCH(bool, warn);
        auto with = parsed(record);
        with["ts"] = "2030-03-04T15:06:00Z";
        // Formatting the same instant with WorkText::time keeps the expectation right in whatever
        // time zone the test runs.
        const QString time = WorkText::time(QDateTime::fromString(QStringLiteral("2030-03-04T15:06:00Z"), Qt::ISODate));
        QCOMPARE(ActivityText::auditTail(with), label.isEmpty() ? time : label + kDot + time);
        // An unreadable time is left out; the label keeps its separator.
        with["ts"] = "yesterday";
        QCOMPARE(ActivityText::auditTail(with), label.isEmpty() ? QString() : label + kDot);
        // decisionLook() takes a plain string, so a record without a decision is looked up as
        // "auto", which must not warn either.
        const auto decision = with.if_contains("decision")
                                  ? QString::fromStdString(std::string(with.at("decision").as_string()))
                                  : QStringLiteral("auto");
        QCOMPARE(ActivityText::decisionLook(decision).warn, warn);
    }

    // The role is compared with the address of a LumaqTokens member, so the test fixes which token
    // a decision picks and not a colour, which may differ per theme.
    void decisionIcons()
    {
        using ActivityText::decisionLook;
        QCOMPARE(decisionLook(QStringLiteral("granted")).icon, Icon::Key);
        QVERIFY(decisionLook(QStringLiteral("granted")).role == &LumaqTokens::accent);
        QVERIFY(decisionLook(QStringLiteral("rejected")).role == &LumaqTokens::danger);
        QVERIFY(decisionLook(QStringLiteral("flagged")).role == &LumaqTokens::warning);
        QCOMPARE(decisionLook(QStringLiteral("auto")).icon, Icon::Wrench);
        QVERIFY(decisionLook(QStringLiteral("auto")).role == &LumaqTokens::subtleText);
    }

    // The subtitle is built from the scope, the use count and the tool, joined by dots; the rows
    // vary one missing or odd field at a time.
    void grantTexts_data()
    {
        // clang-format off
        QTest::addColumn<QString>("grant");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // A 24h grant names its end when expires_at can be read; the two rows without a usable end
        // expect "24 hours" in the same place.
        const QString until = QStringLiteral("until ") +
                              WorkText::time(QDateTime::fromString(QStringLiteral("2030-01-02T10:00:00Z"), Qt::ISODate));
        QTest::newRow("chat, description differs from tool")
            << R"({"tool":"mail.send","description":"Send replies","scope":"chat","uses":3})" << "Send replies"
            << QString::fromUtf8("this chat \u00B7 used 3\u00D7 \u00B7 mail.send");
        // The tool is left out of the subtitle here, because the description already says the
        // same.
        QTest::newRow("task, description equals tool")
            << R"({"tool":"mail.send","description":"mail.send","scope":"task","uses":1})" << "mail.send"
            << QString::fromUtf8("this task \u00B7 used 1\u00D7");
        // With no description the title falls back to the tool, yet the tool is still repeated in
        // the subtitle: what counts is whether it equals the description, not the title shown.
        QTest::newRow("24h with an end, no description: tool twice")
            << R"({"tool":"mail.send","scope":"24h","expires_at":"2030-01-02T10:00:00Z","uses":0})" << "mail.send"
            << until + QString::fromUtf8(" \u00B7 used 0\u00D7 \u00B7 mail.send");
        QTest::newRow("24h without an end")
            << R"({"tool":"t","description":"","scope":"24h","uses":2})" << "t"
            << QString::fromUtf8("24 hours \u00B7 used 2\u00D7 \u00B7 t");
        QTest::newRow("24h with an unreadable end")
            << R"({"tool":"t","description":"d","scope":"24h","expires_at":"soon"})" << "d"
            << QString::fromUtf8("24 hours \u00B7 used 0\u00D7 \u00B7 t");
        QTest::newRow("always, uses missing")
            << R"({"tool":"t","description":"d","scope":"always"})" << "d"
            << QString::fromUtf8("always \u00B7 used 0\u00D7 \u00B7 t");
        // Three fallbacks at once: a missing scope reads as "always", missing uses as 0, and a
        // missing tool leaves no dot behind.
        QTest::newRow("no scope, no tool") << R"({"description":"d"})" << "d" << QString::fromUtf8("always \u00B7 used 0\u00D7");
        // clang-format on
    }
    void grantTexts()
    {
        QFETCH(QString, grant);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QCOMPARE(ActivityText::grantTitle(parsed(grant)), title);
        QCOMPARE(ActivityText::grantSubtitle(parsed(grant)), subtitle);
    }

    void grantsHeaderCountsInTheSingular()
    {
        QCOMPARE(ActivityText::grantsHeader(1),
                 QString::fromUtf8("1 standing permission \u00B7 the agent does these without asking"));
        QCOMPARE(ActivityText::grantsHeader(2),
                 QString::fromUtf8("2 standing permissions \u00B7 the agent does these without asking"));
    }

    void relativeNext_data()
    {
        // clang-format off
        QTest::addColumn<qint64>("offsetSecs");
        QTest::addColumn<QString>("expected");
        // Must be the same moment as in relativeNext(), since the expected texts below are
        // computed from it and the offsets there are added to it.
        const QDateTime now(QDate(2030, 6, 10), QTime(9, 0));
        QTest::newRow("30 s ahead") << qint64(30) << "now";
        QTest::newRow("30 s past") << qint64(-30) << "now";
        // Offsets are whole seconds, so 59 is the largest one still under a minute.
        QTest::newRow("59.9 s ahead") << qint64(59) << "now";
        QTest::newRow("5 min past") << qint64(-300) << QStringLiteral("due") + kDot + WorkText::time(now.addSecs(-300));
        QTest::newRow("59 min ahead") << qint64(59 * 60) << "in 59 min";
        // Hours are rounded down and the clock time carries the rest: 200 min is 3 h 20 min, and
        // 9:00 plus that is 12:20 PM.
        QTest::newRow("3 h 20 min ahead") << qint64(200 * 60) << QStringLiteral("in 3 h") + kDot + QStringLiteral("12:20 PM");
        // The last minute before a full day still counts in hours: 1439 min gives 23 h, and the
        // clock shows 8:59 the next morning.
        QTest::newRow("23 h 59 min ahead") << qint64(1439 * 60) << QStringLiteral("in 23 h") + kDot + QStringLiteral("8:59 AM");
        // From a day on there is no "in ..." part, just the formatted time, here 15:00 on the
        // following day.
        QTest::newRow("30 h ahead") << qint64(30 * 3600) << WorkText::time(now.addSecs(30 * 3600));
        // clang-format on
    }
    void relativeNext()
    {
        QFETCH(qint64, offsetSecs);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2030, 6, 10), QTime(9, 0));
        QCOMPARE(ActivityText::relativeNext(now.addSecs(offsetSecs), now), expected);
    }

    void plannedEntriesSortByNextTime()
    {
        // One list per kind, with the title under a different key in each: title, text or target.
        // The second reminder has no text and must come out as "Reminder"; the watch has a date
        // that cannot be read.
        std::vector<std::pair<QString, std::vector<boost::json::object>>> work = {
            {QStringLiteral("goals"),
             {parsed(R"({"title":"Run","cadence":"weekly","next_check_at":"2030-01-05T08:00:00"})")}},
            {QStringLiteral("reminders"),
             {parsed(R"({"text":"Dentist","status":"chasing","repeat":"daily","at":"2030-01-01T08:00:00"})"),
              parsed(R"({"status":"pending","repeat":"weekly"})")}},
            {QStringLiteral("watches"),
             {parsed(R"({"target":"Laptop","condition":"below 900","cadence_minutes":90,"next_check_at":"bad"})")}},
            {QStringLiteral("tasks"),
             {parsed(R"({"title":"Compare","status":"running","next_run_at":"2030-01-03T08:00:00"})")}},
        };
        const auto entries = ActivityText::plannedEntries(work);
        QCOMPARE(entries.size(), size_t(5));
        QStringList titles, subtitles;
        std::vector<int> tabs;
        for (const auto& e : entries) {
            titles << e.title;
            subtitles << e.subtitle;
            tabs.push_back(e.workTab);
        }
        // Dated first, earliest first; the undated keep the gathering order (reminder, watch).
        QCOMPARE(titles, (QStringList{"Dentist", "Compare", "Run", "Reminder", "Laptop"}));
        // A chasing reminder says so instead of naming its repeat: Dentist is daily, but the text
        // is "chasing you". The pending one shows its "weekly".
        QCOMPARE(
            subtitles,
            (QStringList{QString::fromUtf8("reminder \u00B7 chasing you"), QString::fromUtf8("task \u00B7 running"),
                         QString::fromUtf8("goal \u00B7 weekly check-in"), QString::fromUtf8("reminder \u00B7 weekly"),
                         QString::fromUtf8("watch \u00B7 when below 900 \u00B7 every 90 min")}));
        // The tab follows the kind of entry: tasks 0, goals 1, watches 2, reminders 3. In the
        // sorted order reminder, task, goal, reminder, watch that reads 3, 0, 1, 3, 2.
        QCOMPARE(tabs, (std::vector<int>{3, 0, 1, 3, 2}));
        // An unreadable date ends up the same as a missing one: no next time at all.
        QVERIFY(!entries[3].next && !entries[4].next);
    }
};

LUMAQ_TEST(ActivityTextTest)
#include "tst_activity_text.moc"
