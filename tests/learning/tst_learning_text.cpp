/*
 * Checks the wording that the learning page builds from the back end's JSON objects, without a
 * page or a server. Each case parses a small object, passes it to one `LearningText` function and
 * compares the whole string, so punctuation and plural forms count. Many inputs leave keys out,
 * because the functions must cope with partial records.
 */
#include "test_registry.h"

#include "screens/learning/learning_text.h"
#include "screens/work/work_text.h"

#include <QTest>
#include <boost/json.hpp>

// The learning page's texts: a pass's report, the last-pass line, headings and counts.
class LearningTextTest : public QObject {
    Q_OBJECT
private slots:
    // A report marked as skipped gives the "nothing new" text even though it also lists a proposal
    // and four runs. Missing keys count as zero, and only a count of exactly one takes the
    // singular "proposal".
    void passReport_data()
    {
        // clang-format off
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("text");
        QTest::newRow("skipped wins") << R"({"skipped":true,"proposals":[{}],"runs":4})"
                                      << "Nothing new to learn from yet.";
        QTest::newRow("one proposal") << R"({"skipped":false,"proposals":[{}],"runs":3})"
                                      << "1 proposal from 3 conversations.";
        QTest::newRow("none, keys missing") << R"({})" << "0 proposals from 0 conversations.";
        QTest::newRow("two") << R"({"proposals":[{},{}],"runs":5})" << "2 proposals from 5 conversations.";
        // clang-format on
    }
    void passReport()
    {
        QFETCH(QString, report);
        QFETCH(QString, text);
        QCOMPARE(LearningText::passReport(boost::json::parse(report.toStdString()).as_object()), text);
    }

    void lastPass()
    {
        // The expected time is formatted with the same `WorkText::time` that work texts use, so
        // the test holds in any time zone and locale.
        const auto when = WorkText::time(QDateTime::fromString(QStringLiteral("2030-01-02T03:04:00Z"), Qt::ISODate));
        QCOMPARE(LearningText::lastPass(
                     boost::json::parse(R"({"last_run_at":"2030-01-02T03:04:00Z","last_result":"ok"})").as_object()),
                 QStringLiteral("Last pass ") + when + QString::fromUtf8(" \u00B7 ok"));
        // A missing result still leaves the separator and its trailing space, while a time that
        // cannot be read, or is absent, drops the whole line.
        QCOMPARE(LearningText::lastPass(boost::json::parse(R"({"last_run_at":"2030-01-02T03:04:00Z"})").as_object()),
                 QStringLiteral("Last pass ") + when + QString::fromUtf8(" \u00B7 "));
        QCOMPARE(LearningText::lastPass(
                     boost::json::parse(R"({"last_run_at":"last night","last_result":"ok"})").as_object()),
                 QString());
        QCOMPARE(LearningText::lastPass(boost::json::object{}), QString());
    }

    // The heading prefers the title and falls back to the name. Evidence is counted from the list,
    // and no list counts as 0.
    void proposalTexts()
    {
        const auto named = boost::json::parse(R"({"name":"weekly-expenses"})").as_object();
        QCOMPARE(LearningText::heading(named), QStringLiteral("weekly-expenses"));
        QCOMPARE(LearningText::evidenceLine(named), QStringLiteral("from 0 conversation(s)"));
        const auto titled = boost::json::parse(R"({"title":"Weekly","name":"w","evidence":["a","b"]})").as_object();
        QCOMPARE(LearningText::heading(titled), QStringLiteral("Weekly"));
        QCOMPARE(LearningText::evidenceLine(titled), QStringLiteral("from 2 conversation(s)"));
    }

    void insightLinesSkipWhatIsNotThere()
    {
        // The outer "insights" list mixes objects with a stray text and an object without lines.
        // Those two are passed over, and the lines of the others are joined in order into one flat
        // list: a, b, c.
        const auto record =
            boost::json::parse(R"({"insights":[{"insights":["a","b"]},{"other":1},"x",{"insights":["c"]}]})")
                .as_object();
        QCOMPARE(
            LearningText::insightLines(record),
            (QStringList{QString::fromUtf8("\u2022 a"), QString::fromUtf8("\u2022 b"), QString::fromUtf8("\u2022 c")}));
        QVERIFY(LearningText::insightLines(boost::json::object{}).isEmpty());
    }
};

LUMAQ_TEST(LearningTextTest)
#include "tst_learning_text.moc"
