/*
 * Checks small building blocks of the conversation view: step and token texts, step order, the
 * execution timeline, personas, the typing indicator, the fallback card, and file sizes and links.
 * Most tests run once per row of a table filled by the matching `_data` slot, and call the
 * function or build the widget directly. The timeline tests pin `Clock` to fixed instants, so
 * elapsed times are exact and nothing waits for real time. The file link test alone needs an
 * application state, so it starts the development server on first use.
 */
#include "api/clock.h"
#include "chat_test_support.h"
#include "test_registry.h"
#include "widgets/cards/card_view.h"
#include "widgets/chat/persona.h"
#include "widgets/chat/step_timeline.h"

#include <QLabel>

using namespace chattest;

namespace {

// Times are milliseconds since the epoch. `done` and `endMs` are independent: a step marked done
// without an end time keeps `finishedAt` unset, and `elapsed` is stored as given, never derived
// from the two timestamps.
StepItem step(const QString& label, bool done, qint64 startMs, std::optional<qint64> endMs = std::nullopt,
              std::optional<double> elapsed = std::nullopt, bool ok = true)
{
    StepItem s(label, QStringLiteral("tool_") + label);
    s.startedAt = QDateTime::fromMSecsSinceEpoch(startMs);
    s.done = done;
    s.ok = ok;
    if (endMs)
        s.finishedAt = QDateTime::fromMSecsSinceEpoch(*endMs);
    s.elapsedSeconds = elapsed;
    return s;
}

// A fixed base instant. Steps and the pinned clock are offsets from it, so an expected duration is
// the difference: a step started at T0 + 11'800 has run 200 ms when the clock reads T0 + 12'000.
constexpr qint64 T0 = 1'700'000'000'000;

}  // namespace

class ChatPartsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after every row, also when a failed check left the test early, so a
    // pinned clock can't leak into the next one.
    void cleanup() { Clock::reset(); }

    void stepTexts_data();
    void stepTexts();
    void stepsSortFinishedFirst();
    void timelinePhasesAndTicker_data();
    void timelinePhasesAndTicker();
    void expandedTimeline();
    void runningStepDuration_data();
    void runningStepDuration();
    void personas_data();
    void personas();
    void typingDots();
    void keyValueFallback();
    void fileSizes_data();
    void fileSizes();
    void fileUrls_data();
    void fileUrls();

private:
    // Declared before the fixture built on it. Members are destroyed in reverse order, so the
    // fixture goes while the server still exists.
    DevServer m_server;
    std::unique_ptr<StateFixture> m_fx;
};

// The helpers are called while the table is filled; the test itself only compares the two columns.
void ChatPartsTest::stepTexts_data()
{
    // clang-format off
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("42s") << steptext::duration(42) << "42s";
    QTest::newRow("negative") << steptext::duration(-3) << "0s";
    QTest::newRow("1m 05s") << steptext::duration(65) << "1m 05s";
    QTest::newRow("62m 05s") << steptext::duration(62 * 60 + 5) << "62m 05s";
    QTest::newRow("0.5s") << steptext::seconds(0.5) << "0.5s";
    QTest::newRow("9.9s") << steptext::seconds(9.9) << "9.9s";
    // One decimal would round 9.96 to 10.0, so this row pins the switch to whole seconds at the
    // rounded value.
    QTest::newRow("9.96s rounds to 10s") << steptext::seconds(9.96) << "10s";
    QTest::newRow("10s") << steptext::seconds(10) << "10s";
    QTest::newRow("59s") << steptext::seconds(59) << "59s";
    QTest::newRow("1m 00s") << steptext::seconds(60) << "1m 00s";
    QTest::newRow("75.4") << steptext::seconds(75.4) << "1m 15s";
    QTest::newRow("999") << steptext::tokens(999) << "999";
    // 1225 / 1000 = 1.225, shown with one decimal; at 12345 the decimal is gone.
    QTest::newRow("1.2k") << steptext::tokens(1225) << "1.2k";
    QTest::newRow("12k") << steptext::tokens(12345) << "12k";
    QTest::newRow("1 step") << steptext::stepCount(1) << "1 step";
    QTest::newRow("2 steps") << steptext::stepCount(2) << "2 steps";
    // clang-format on
}

void ChatPartsTest::stepTexts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void ChatPartsTest::stepsSortFinishedFirst()
{
    // B starts after A but finishes first, at 1000 ms against 2000 ms, so a sort by start time
    // would fail here. C is unfinished and belongs last.
    const std::vector<StepItem> steps{step("A", true, T0, T0 + 2000), step("B", true, T0 + 100, T0 + 1000),
                                      step("C", false, T0 + 200)};
    const auto sorted = sortStepsForDisplay(steps);
    QCOMPARE(sorted[0].label, QStringLiteral("B"));
    QCOMPARE(sorted[1].label, QStringLiteral("A"));
    QCOMPARE(sorted[2].label, QStringLiteral("C"));

    Clock::set(QDateTime::fromMSecsSinceEpoch(T0 + 3000));
    ExecutionSteps timeline;
    timeline.setInputs(steps, QDateTime::fromMSecsSinceEpoch(T0), 0);
    QVERIFY(timeline.lines().value(0).startsWith(QStringLiteral("C")));
    auto allDone = steps;
    allDone[2].done = true;
    // C now ends at 2500 ms, after A's 2000 ms, so it stays in the headline for a different reason
    // than before, when it was the running step.
    allDone[2].finishedAt = QDateTime::fromMSecsSinceEpoch(T0 + 2500);
    timeline.setInputs(allDone, QDateTime::fromMSecsSinceEpoch(T0), 0);
    QVERIFY(timeline.lines().value(0).startsWith(QStringLiteral("C")));  // the last to finish
    QVERIFY(timeline.lines().value(0).endsWith(QStringLiteral("3s · 3 steps")));
}

void ChatPartsTest::timelinePhasesAndTicker_data()
{
    // clang-format off
    QTest::addColumn<int>("seconds");
    // The part before the bar is the phrase, the part after it the duration, as `lines()` joins
    // them.
    QTest::addColumn<QString>("line");
    QTest::newRow("5 s") << 5 << "Thinking…|5s";
    QTest::newRow("8 s") << 8 << "Working through it…|8s";
    QTest::newRow("30 s") << 30 << "Still working…|30s";
    QTest::newRow("75 s") << 75 << "Almost there…|1m 15s";
    // clang-format on
}

void ChatPartsTest::timelinePhasesAndTicker()
{
    QFETCH(int, seconds);
    QFETCH(QString, line);
    // The clock must be pinned before `setInputs`, so the run begins at zero elapsed time.
    // Advancing it and calling `tick()` by hand then stands in for the ticker.
    Clock::set(QDateTime::fromMSecsSinceEpoch(T0));
    ExecutionSteps timeline;
    timeline.setInputs({}, QDateTime::fromMSecsSinceEpoch(T0), 0);
    QVERIFY(timeline.tickerRunning());
    Clock::advance(seconds * 1000);
    timeline.tick();
    QCOMPARE(timeline.lines(), QStringList{line});
    // Without a start time there is no meta duration and no ticker.
    timeline.setInputs({}, std::nullopt, 0);
    QVERIFY(!timeline.tickerRunning());
    QCOMPARE(timeline.lines(), QStringList());
}

void ChatPartsTest::expandedTimeline()
{
    Clock::set(QDateTime::fromMSecsSinceEpoch(T0 + 12'000));
    bool expanded = false;
    // The timeline keeps its open state in the caller's variable; the click below is expected to
    // write true through this pointer.
    ExecutionSteps timeline(&expanded);
    // Read's timestamps span 1 s but it reports 75.4 s. The expected "1m 15s" shows that a
    // reported elapsed time wins over the timestamps.
    std::vector<StepItem> steps{step("Search", true, T0, T0 + 400, 0.3), step("Read", true, T0, T0 + 1000, 75.4, false),
                                step("Write", false, T0 + 11'800)};
    // 4900 is a character count. At four characters per token it gives 1225 tokens, shown as
    // "1.2k".
    timeline.setInputs(steps, QDateTime::fromMSecsSinceEpoch(T0), 4900);
    QTest::mouseClick(&timeline, Qt::LeftButton);
    QVERIFY(expanded);
    const QStringList lines = timeline.lines();
    // The failed Read counts as done, hence 2 of 3.
    QCOMPARE(lines.value(0), QStringLiteral("Working on it|2/3"));
    QCOMPARE(lines.value(1), QStringLiteral("✓ Search"));       // 0.3 s: no duration
    QCOMPARE(lines.value(2), QStringLiteral("! Read|1m 15s"));  // failed, still done
    QCOMPARE(lines.value(3), QStringLiteral("… Write"));        // running for 0.2 s
    QCOMPARE(lines.value(4), QStringLiteral("Working through it… · 12s · 1.2k tokens out · 3 steps"));
    // 7 / 4 = 1.75 rounds to 2 tokens; 1 / 4 rounds to 0, and then the token part is left out
    // altogether.
    for (auto [chars, part] : {std::pair{7, "2 tokens out"}, std::pair{1, ""}}) {
        timeline.setInputs(steps, QDateTime::fromMSecsSinceEpoch(T0), chars);
        QCOMPARE(timeline.lines().last().contains(QStringLiteral("tokens out")), *part != 0);
        if (*part)
            QVERIFY(timeline.lines().last().contains(QString::fromUtf8(part)));
    }
}

void ChatPartsTest::runningStepDuration_data()
{
    // clang-format off
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("shown");
    // An empty text means the line carries no duration; 0.5 s is the first value shown.
    QTest::newRow("0.4 s") << 400 << "";
    QTest::newRow("0.5 s") << 500 << "0.5s";
    QTest::newRow("9.9 s") << 9900 << "9.9s";
    QTest::newRow("10 s") << 10000 << "10s";
    QTest::newRow("59 s") << 59000 << "59s";
    QTest::newRow("60 s") << 60000 << "1m 00s";
    // clang-format on
}

void ChatPartsTest::runningStepDuration()
{
    QFETCH(int, ms);
    QFETCH(QString, shown);
    Clock::set(QDateTime::fromMSecsSinceEpoch(T0 + ms));
    bool expanded = true;
    ExecutionSteps timeline(&expanded);
    timeline.setInputs({step("Run", false, T0)}, std::nullopt, 0);
    QCOMPARE(timeline.lines().value(1), shown.isEmpty() ? QStringLiteral("… Run") : QStringLiteral("… Run|") + shown);
}

void ChatPartsTest::personas_data()
{
    // clang-format off
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stem");
    QTest::newRow("banking") << "banking" << "Finance specialist" << "vessa";
    QTest::newRow("money") << "money" << "Finance specialist" << "vessa";
    QTest::newRow("finance") << "finance" << "Finance specialist" << "vessa";
    QTest::newRow("health") << "health" << "Doctor" << "tamrel";
    QTest::newRow("sports") << "sports" << "Fitness coach" << "coach";
    // A key without a specialist of its own gives the same result as an unknown or absent one.
    QTest::newRow("goals") << "goals" << "Orivel AI" << "quorin";
    QTest::newRow("unknown") << "astronomy" << "Orivel AI" << "quorin";
    QTest::newRow("none") << "" << "Orivel AI" << "quorin";
    // clang-format on
}

void ChatPartsTest::personas()
{
    QFETCH(QString, key);
    QFETCH(QString, title);
    QFETCH(QString, stem);
    // The text column can't hold an absent key, so the empty string stands for it.
    const std::optional<QString> k = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    QCOMPARE(specialistFor(k).title, title);
    QCOMPARE(fullAssetFor(k), QStringLiteral("assets/avatars3d/full/") + stem + QStringLiteral(".png"));
    SpecialistFull big(k, 96), small(k, 44);
    // The width is 0.55 of the size: 96 × 0.55 = 52.8 and 44 × 0.55 = 24.2. `QCOMPARE` on doubles
    // allows for rounding error.
    QCOMPARE(big.figureWidth(), 52.8);
    QCOMPARE(small.figureWidth(), 24.2);
    QCOMPARE(big.toolTip(), title);
    QVERIFY(!big.drawsSparkle());
}

void ChatPartsTest::typingDots()
{
    // The fuzzy comparison is relative, so against 0.0 only an exact zero passes.
    QCOMPARE(TypingIndicator::lift(0, 0), 0.0);
    QVERIFY(TypingIndicator::lift(0, 2) > TypingIndicator::lift(0, 1));
    QVERIFY(TypingIndicator::lift(0, 1) > 0);
    QCOMPARE(TypingIndicator::lift(0.5, 0), 1.0);
    TypingIndicator dots;
    QCOMPARE(dots.accessibleName(), QStringLiteral("Assistant is thinking"));
    QCOMPARE(dots.height(), 28);
    QVERIFY(!dots.running());
    dots.show();
    QVERIFY(dots.running());
    dots.hide();
    QVERIFY(!dots.running());
}

void ChatPartsTest::keyValueFallback()
{
    // Covers each value form: the title stands alone without its key, underscores become spaces,
    // list items take a line each, an inner pair reads "b: c", and null drops its key. 4 and 4.0
    // must stay distinct.
    const boost::json::value payload = boost::json::parse(
        R"({"title":"T","due_date":"Mon","tags":["a",["b","c"]],"id":"x1","gone":null,"count":4,"ratio":4.0,"ok":true})");
    CardData card{QStringLiteral("mystery"), payload.as_object(), QStringLiteral("x1"), true};
    CardView view(card, CardEnv{});
    QVERIFY(view.fallback());
    QStringList texts;
    for (QLabel* l : view.findChildren<QLabel*>()) {
        // Payload text must be shown literally; a label that detects rich text would interpret
        // markup in it.
        QCOMPARE(l->textFormat(), Qt::PlainText);
        if (!l->text().isEmpty())
            texts << l->text();
    }
    QCOMPARE(texts, (QStringList{"T", "due date", "Mon", "tags", "a\nb: c", "id", "x1", "count", "4", "ratio", "4.0",
                                 "ok", "true"}));
    CardView untitled(CardData{QStringLiteral("mystery"), boost::json::object{{"a", 1}}, std::nullopt, true},
                      CardEnv{});
    // The view is never shown, so `isVisible()` would be false for any label; `isVisibleTo` asks
    // whether it would appear with its parent.
    QVERIFY(!untitled.findChild<QLabel*>()->isVisibleTo(&untitled) || untitled.findChild<QLabel*>()->text().isEmpty());
}

void ChatPartsTest::fileSizes_data()
{
    // clang-format off
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("text");
    QTest::newRow("1023") << "1023" << "1023 B";
    QTest::newRow("1024") << "1024" << "1 KB";
    QTest::newRow("1536") << "1536" << "2 KB";
    // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so 1023.999 KB
    // rounds to 1024 KB.
    QTest::newRow("1048575") << "1048575" << "1024 KB";
    QTest::newRow("1048576") << "1048576" << "1.0 MB";
    QTest::newRow("5.9") << "5.9" << "5 B";
    QTest::newRow("text") << "\"3 MB\"" << "3 MB";
    QTest::newRow("null") << "null" << "";
    QTest::newRow("negative") << "-5" << "-5 B";
    // Fractions are cut toward zero, so -0.5 gives 0 without a sign, as 5.9 gives 5.
    QTest::newRow("negative fraction") << "-0.5" << "0 B";
    QTest::newRow("largest int64") << "9223372036854775807" << "8796093022208.0 MB";
    // Beyond the signed range the JSON parser yields an unsigned integer, which needs its own
    // branch. 2^64 / 2^20 = 17592186044416.
    QTest::newRow("largest uint64") << "18446744073709551615" << "17592186044416.0 MB";
    // clang-format on
}

void ChatPartsTest::fileSizes()
{
    QFETCH(QString, json);
    QFETCH(QString, text);
    QCOMPARE(fileSizeText(boost::json::parse(json.toStdString())), text);
}

void ChatPartsTest::fileUrls_data()
{
    // clang-format off
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("url");
    QTest::newRow("null") << "null" << "";
    QTest::newRow("empty") << "\"\"" << "";
    QTest::newRow("absolute") << "\"https://files.example.com/a.pdf\"" << "https://files.example.com/a.pdf";
    QTest::newRow("api path") << "\"/api/files/f1\"" << "http://127.0.0.1:9/api/files/f1";
    // Simply appended to the base, this would turn the base's host and port into user info and
    // make evil.example the host.
    QTest::newRow("other host after base") << "\"@evil.example/x\"" << "";
    // Begins with "http", so a bare prefix check would take it for an absolute web address.
    QTest::newRow("not a web scheme") << "\"httpx://evil\"" << "";
    // Starts with a slash like an API path, yet names another host.
    QTest::newRow("protocol relative") << "\"//evil.example/x\"" << "";
    // clang-format on
}

void ChatPartsTest::fileUrls()
{
    QFETCH(QString, json);
    QFETCH(QString, url);
    // Server and state are built on the first row and reused by the later ones.
    if (!m_fx) {
        QVERIFY(m_server.start());
        m_fx = std::make_unique<StateFixture>(m_server);
    }
    AppState* state = m_fx->state.get();
    // A fixed base keeps the expected address independent of the port the server got.
    state->api().baseUrl = QStringLiteral("http://127.0.0.1:9");
    const auto got = resolveFileUrl(state, boost::json::parse(json.toStdString()));
    // A refused link and an empty one both compare as the empty string.
    QCOMPARE(got.value_or(QString()), url);
}

LUMAQ_TEST(ChatPartsTest)
#include "tst_chat_parts.moc"
