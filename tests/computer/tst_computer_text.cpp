/*
 * Pins down the exact wording of the computer's texts by feeding small JSON records to the
 * ComputerText functions and comparing whole strings. Most tests are tables whose rows hold the
 * record as text, which the test function parses and passes on. The rows concentrate on absent,
 * null or malformed keys, because those decide which part of a text is dropped or replaced by a
 * default. No window or server is involved, and the tests share no state.
 */
#include "test_registry.h"
#include "json_literal.h"

#include "screens/computer/computer_text.h"
#include "screens/work/work_text.h"

#include <QTest>
#include <boost/json.hpp>

// The texts of the workspace computer: the summary line, a receipt's status line and outputs, the
// path bar and new-file paths, a tool's usage line, the argument skeleton and the run output.
class ComputerTextTest : public QObject {
    Q_OBJECT
private slots:
    void summary_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("expected");
        const QString tail = QStringLiteral(" \u00b7 no interactive programs");
        const QString head = QStringLiteral("Bounded commands in the agent's own workspace \u00b7 ");
        // Being turned off replaces the whole line: neither the file count nor the isolation shows
        // up in it.
        QTest::newRow("off") << R"({"enabled":false,"files":3,"isolated":true})"
                             << "The computer is turned off on this server.";
        // A count of 1 takes the singular, while 0 and 2 take "files".
        QTest::newRow("one file") << R"({"enabled":true,"files":1,"isolated":true})"
                                  << head + "1 file \u00b7 runs as a separate user" + tail;
        QTest::newRow("no files") << R"({"enabled":true,"files":0,"isolated":false})"
                                  << head + "0 files \u00b7 runs as the app user" + tail;
        // A missing "enabled" counts as on, and a missing "isolated" reads like false, hence the
        // app user.
        QTest::newRow("two, no enabled key") << R"({"files":2})" << head + "2 files \u00b7 runs as the app user" + tail;
        // Null is treated like a missing key, so only an explicit false turns the line into the
        // notice.
        QTest::newRow("enabled null") << R"({"enabled":null,"files":2,"isolated":true})"
                                      << head + "2 files \u00b7 runs as a separate user" + tail;
    }
    void summary()
    {
        QFETCH(QString, record);
        QFETCH(QString, expected);
        QCOMPARE(ComputerText::summary(jsonObject(record.toUtf8().constData())), expected);
    }

    void statusLine_data()
    {
        QTest::addColumn<QString>("receipt");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("failed");
        // The expected time comes from the same formatter the other screens use, so the rows hold
        // whatever form WorkText::time gives it.
        const QString when = WorkText::time(QDateTime::fromString(QStringLiteral("2030-01-02T09:05:00Z"), Qt::ISODate));
        // Exit code 0 wins over the timeout flag: the text names the code, and the receipt does
        // not count as failed.
        QTest::newRow("exit 0 though timed out") << R"({"exit_code":0,"timed_out":true,"duration_ms":5})"
                                                 << "exit 0 \u00b7 5 ms" << false;
        // With a non-zero code and the flag set, "timed out" takes the place of "exit 124". The
        // duration stays in milliseconds, with no conversion to a minute.
        QTest::newRow("timed out") << R"({"exit_code":124,"timed_out":true,"duration_ms":60000})"
                                   << "timed out \u00b7 60000 ms" << true;
        QTest::newRow("exit 2") << R"({"exit_code":2,"timed_out":false,"duration_ms":7})"
                                << "exit 2 \u00b7 7 ms" << true;
        // A start that cannot be parsed drops the time and its separator, leaving the rest of the
        // line intact. The absent "timed_out" key reads as not timed out.
        QTest::newRow("bad start") << R"({"exit_code":0,"duration_ms":1,"started_at":"yesterday"})"
                                   << "exit 0 \u00b7 1 ms" << false;
        QTest::newRow("start time") << R"({"exit_code":0,"duration_ms":1,"started_at":"2030-01-02T09:05:00Z"})"
                                    << "exit 0 \u00b7 1 ms \u00b7 " + when << false;
    }
    void statusLine()
    {
        QFETCH(QString, receipt);
        QFETCH(QString, expected);
        QFETCH(bool, failed);
        // The text and the failure flag are checked on one receipt, so that the wording and the
        // failed state cannot drift apart.
        const auto r = jsonObject(receipt.toUtf8().constData());
        QCOMPARE(ComputerText::statusLine(r), expected);
        QCOMPARE(ComputerText::failed(r), failed);
    }

    void shownOutput()
    {
        // Only white space at the end is cut: the space before "b" survives, since indentation is
        // part of the output, while the two spaces and the newlines after it go. Output made of
        // nothing but white space becomes empty, as does a key that is not there.
        const auto r = jsonObject(R"({"stdout":"a\n b  \n\n","stderr":" \n\t\n"})");
        QCOMPARE(ComputerText::shownOutput(r, "stdout"), QStringLiteral("a\n b"));
        QCOMPARE(ComputerText::shownOutput(r, "stderr"), QString());
        QCOMPARE(ComputerText::shownOutput(r, "missing"), QString());
    }

    void crumbsAndNewFilePaths()
    {
        // The root folder has no crumbs, so an empty path must not yield one empty entry.
        QVERIFY(ComputerText::crumbs(QString()).empty());
        const auto two = ComputerText::crumbs(QStringLiteral("data/reports"));
        QCOMPARE(two.size(), size_t(2));
        // Each pair holds the label and then the path from the root up to that part, so the second
        // crumb shows "reports" but leads to "data/reports".
        QCOMPARE(two[0], std::make_pair(QStringLiteral("data"), QStringLiteral("data")));
        QCOMPARE(two[1], std::make_pair(QStringLiteral("reports"), QStringLiteral("data/reports")));

        QCOMPARE(ComputerText::newFilePath(QStringLiteral("a"), QStringLiteral("x.md")), QStringLiteral("a/x.md"));
        // In the root folder the name stands alone, without a leading slash.
        QCOMPARE(ComputerText::newFilePath(QString(), QStringLiteral("x.md")), QStringLiteral("x.md"));
        // A name that already contains a slash is taken from the root: with folder "a" open the
        // result is "scripts/run.py", not "a/scripts/run.py".
        QCOMPARE(ComputerText::newFilePath(QStringLiteral("a"), QStringLiteral("scripts/run.py")),
                 QStringLiteral("scripts/run.py"));
    }

    void toolUsage_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("expected");
        const QString when = WorkText::time(QDateTime::fromString(QStringLiteral("2030-01-02T09:05:00Z"), Qt::ISODate));
        // A missing "uses" counts as 0, and without a last run the text ends after the count.
        QTest::newRow("never ran") << R"({"language":"python"})"
                                   << "python \u00b7 used 0\u00d7";
        QTest::newRow("exit 0")
            << R"({"language":"bash","uses":3,"last_run_at":"2030-01-02T09:05:00Z","last_exit_code":0})"
            << "bash \u00b7 used 3\u00d7 \u00b7 last " + when;
        // The exit code is added only when it is not 0. A success, or a record without a code,
        // ends with the time.
        QTest::newRow("exit 1")
            << R"({"language":"bash","uses":4,"last_run_at":"2030-01-02T09:05:00Z","last_exit_code":1})"
            << "bash \u00b7 used 4\u00d7 \u00b7 last " + when + " (exit 1)";
        QTest::newRow("no exit code") << R"({"language":"bash","uses":1,"last_run_at":"2030-01-02T09:05:00Z"})"
                                      << "bash \u00b7 used 1\u00d7 \u00b7 last " + when;
        // The code hangs on the time: when "last_run_at" cannot be parsed, the whole last part
        // goes, including the exit code 2.
        QTest::newRow("bad time") << R"({"language":"bash","uses":1,"last_run_at":"soon","last_exit_code":2})"
                                  << "bash \u00b7 used 1\u00d7";
    }
    void toolUsage()
    {
        QFETCH(QString, tool);
        QFETCH(QString, expected);
        QCOMPARE(ComputerText::toolUsage(jsonObject(tool.toUtf8().constData())), expected);
    }

    void argsSkeleton_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("skeleton");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("no args") << R"({"name":"x"})"
                                 << "{}" << QStringList();
        // An array in "args" is treated as if there were no arguments, so the field starts with an
        // empty object.
        QTest::newRow("args not an object") << R"({"args":["a"]})"
                                            << "{}" << QStringList();
        QTest::newRow("one") << R"({"args":{"path":"where"}})"
                             << "{\n  \"path\": \"\"\n}" << QStringList{"path: where"};
        // The record's own order is kept. Sorting by name would put "a" first and fail this row.
        QTest::newRow("two in their order")
            << R"({"args":{"b":"second","a":"first"}})"
            << "{\n  \"b\": \"\",\n  \"a\": \"\"\n}" << QStringList{"b: second", "a: first"};
        // The name is say "hi" with real quotes. The skeleton has to escape them to remain valid
        // JSON, while the help line shows them plainly.
        QTest::newRow("quote in a name") << R"({"args":{"say \"hi\"":"x"}})"
                                         << "{\n  \"say \\\"hi\\\"\": \"\"\n}" << QStringList{"say \"hi\": x"};
    }
    void argsSkeleton()
    {
        QFETCH(QString, tool);
        QFETCH(QString, skeleton);
        QFETCH(QStringList, lines);
        // The skeleton and the help lines are built from the same extracted arguments, so they
        // list the same names in the same order.
        const auto args = ComputerText::toolArgs(jsonObject(tool.toUtf8().constData()));
        QCOMPARE(ComputerText::argsSkeleton(args), skeleton);
        QCOMPARE(ComputerText::argLines(args), lines);
        // The skeleton itself is valid JSON.
        QVERIFY(ComputerText::parseArgs(skeleton));
    }

    void parseArgsTakesAnyValue()
    {
        // The top level need not be an object: arrays, numbers and strings pass as well, and
        // spaces around the value are ignored.
        QCOMPARE(*ComputerText::parseArgs(QStringLiteral("[1, 2]")), boost::json::value(boost::json::array{1, 2}));
        QCOMPARE(*ComputerText::parseArgs(QStringLiteral(" 5 ")), boost::json::value(5));
        QCOMPARE(*ComputerText::parseArgs(QStringLiteral("\"text\"")), boost::json::value("text"));
        QString error;
        // A refused text gives no value and fills the optional message. Empty text is refused too,
        // rather than read as an empty object.
        QVERIFY(!ComputerText::parseArgs(QStringLiteral("{\"a\": }"), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!ComputerText::parseArgs(QString(), &error));
    }

    void output_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // Empty error output adds no marker, and the final newline of stdout is kept, unlike in
        // shownOutput().
        QTest::newRow("stdout only") << R"({"exit_code":0,"duration_ms":12,"stdout":"5\n","stderr":""})"
                                     << "sum \u00b7 exit 0 \u00b7 12 ms"
                                     << "5\n";
        // The marker brings its own newline before it, so without stdout the text begins with an
        // empty line. With stdout "ok" the same newline separates the two, giving "ok", "[stderr]"
        // and "warn" on three lines.
        QTest::newRow("stderr only") << R"({"exit_code":1,"duration_ms":3,"stderr":"boom"})"
                                     << "sum \u00b7 exit 1 \u00b7 3 ms"
                                     << "\n[stderr]\nboom";
        QTest::newRow("both") << R"({"exit_code":0,"duration_ms":3,"stdout":"ok","stderr":"warn"})"
                              << "sum \u00b7 exit 0 \u00b7 3 ms"
                              << "ok\n[stderr]\nwarn";
    }
    void output()
    {
        QFETCH(QString, result);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const auto r = jsonObject(result.toUtf8().constData());
        // The title is the tool's name in front of the same exit and duration wording that a
        // receipt's status line uses.
        QCOMPARE(ComputerText::outputTitle(QStringLiteral("sum"), r), title);
        QCOMPARE(ComputerText::outputText(r), text);
    }
};

LUMAQ_TEST(ComputerTextTest)
#include "tst_computer_text.moc"
