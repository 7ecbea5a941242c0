#include "api/clock.h"
#include "api/timings.h"
#include "chat_test_support.h"
#include "scene_check.h"
#include "test_registry.h"
#include "widgets/cards/ask/browser_strip.h"
#include "widgets/cards/ask/form_card.h"
#include "widgets/cards/card_view.h"
#include "widgets/cards/show/report_card.h"
#include "widgets/chat/persona.h"
#include "widgets/chat/step_timeline.h"
#include "widgets/common/spinner.h"
#include "widgets/composer/attachment_chip.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>

// Parts of a reply that keep living while the reply changes: the step timeline updates in place
// (its spinners and pulse run on), and what the user opened, scrolled or typed in a card or the
// browser strip stays when the reply sends more, ends, or another message follows.

using namespace chattest;

namespace {

constexpr qint64 kLiveStart = 1'700'000'000'000;

StepItem running(const QString& label, qint64 startMs)
{
    StepItem s(label, QStringLiteral("tool_") + label);
    s.startedAt = QDateTime::fromMSecsSinceEpoch(startMs);
    return s;
}

void finish(StepItem& s, qint64 endMs)
{
    s.done = true;
    s.finishedAt = QDateTime::fromMSecsSinceEpoch(endMs);
}

SseEvent sse(const char* type, const char* json)
{
    return SseEvent{QString::fromLatin1(type), boost::json::parse(json).as_object()};
}

const char* const kReport = R"({"id": "r1", "kind": "report", "payload": {"title": "March review",
    "sections": [{"heading": "Spending", "body": "Down 8%"}, {"heading": "Income", "body": "Flat"},
                 {"heading": "Next", "body": "Budget"}]}})";

const char* const kProducts = R"({"kind": "products", "payload": {"title": "Headphones", "items": [
    {"title": "One"}, {"title": "Two"}, {"title": "Three"}, {"title": "Four"}, {"title": "Five"},
    {"title": "Six"}, {"title": "Seven"}, {"title": "Eight"}]}})";

// The shown field of a form (one it replaced may still wait for its deletion).
QLineEdit* shownField(QWidget* form, const QString& name)
{
    for (auto* field : form->findChildren<QLineEdit*>(name))
        if (field->isVisibleTo(form))
            return field;
    return nullptr;
}

template <typename T>
T* inPart(MessageRow* row, const QString& key)
{
    QWidget* part = row ? row->part(key) : nullptr;
    if (!part)
        return nullptr;
    if (auto* self = qobject_cast<T*>(part))
        return self;
    return part->findChild<T*>();
}

}  // namespace

class LivePartsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void init() { AskCards::formMemory().clear(); }
    void cleanup()
    {
        Clock::reset();
        Timings::current() = Timings();
    }

    void timelineKeepsSpinnersAndPulseAcrossEvents();
    void pulseBreathesEachWay_data();
    void pulseBreathesEachWay();
    void collapsedLineSlidesAndFades();
    void reportStaysOpen();
    void productStripKeepsItsScroll();
    void browserHistoryStaysOpen();
    void typedFormSurvivesTheNextMessage();
    void aFormsGrowingFieldKeepsItsRoomInTheList();
    void attachmentChipsUnderUserMessage();

private:
    DevServer m_server;
};

void LivePartsTest::timelineKeepsSpinnersAndPulseAcrossEvents()
{
    Clock::set(QDateTime::fromMSecsSinceEpoch(kLiveStart));
    bool expanded = false;
    ExecutionSteps timeline(&expanded);
    timeline.resize(600, 60);
    timeline.show();
    const auto started = QDateTime::fromMSecsSinceEpoch(kLiveStart);
    timeline.setInputs({}, started, 0);
    QWidget* spinner = timeline.collapsedSpinner();
    SwitchingLine* line = timeline.collapsedLine();
    QVERIFY(static_cast<Spinner*>(spinner)->spinning());

    // Sixty events (steps starting and ending, text arriving) with ticks between them.
    std::vector<StepItem> steps;
    for (int i = 0; i < 60; ++i) {
        if (i % 2 == 0)
            steps.push_back(running(QStringLiteral("Step %1").arg(i / 2), kLiveStart + i * 100));
        else
            finish(steps.back(), kLiveStart + i * 100);
        timeline.setInputs(steps, started, i * 10);
        Clock::advance(100);
        timeline.tick();
    }
    QCOMPARE(timeline.collapsedSpinner(), spinner);
    QCOMPARE(timeline.collapsedLine(), line);
    QVERIFY(static_cast<Spinner*>(spinner)->spinning());
    QVERIFY(timeline.lines().value(0).endsWith(QStringLiteral("6s · 30 steps")));

    // Open: the rows, the spinner of the running step and the status line's pulse stay the same
    // widgets through further steps and ticks.
    steps.push_back(running(QStringLiteral("Write"), kLiveStart + 6000));
    timeline.setExpanded(true);
    timeline.setInputs(steps, started, 800);
    QWidget* writeRow = timeline.stepRow(30);
    QVERIFY(writeRow);
    auto* writeSpinner = writeRow->findChild<Spinner*>();
    QVERIFY(writeSpinner && writeSpinner->spinning());
    QWidget* firstRow = timeline.stepRow(0);
    auto* pulse = static_cast<PulsingDot*>(timeline.pulse());
    QVERIFY(pulse->running());
    for (int i = 0; i < 30; ++i) {
        steps.push_back(running(QStringLiteral("Side %1").arg(i), kLiveStart + 6000 + i));
        finish(steps.back(), kLiveStart + 6000 + i + 50);
        timeline.setInputs(steps, started, 800 + i);
        Clock::advance(1000);
        timeline.tick();
    }
    QCOMPARE(timeline.stepRow(30), writeRow);
    QCOMPARE(timeline.stepRow(0), firstRow);
    QCOMPARE(writeRow->findChild<Spinner*>(), writeSpinner);
    QVERIFY(writeSpinner->spinning());
    QCOMPARE(timeline.pulse(), pulse);
    QVERIFY(pulse->running());
    // The running step is still listed last, after every finished one.
    QVERIFY(timeline.lines().value(timeline.lines().size() - 2).startsWith(QStringLiteral("… Write")));
    QVERIFY(timeline.lines().last().startsWith(QStringLiteral("Still working… · 36s")));

    // When it finishes its row stays and its mark turns into the tick.
    finish(steps[30], kLiveStart + 40'000);
    timeline.setInputs(steps, started, 900);
    QCOMPARE(timeline.stepRow(30), writeRow);
    QVERIFY(!writeRow->findChild<Spinner*>());
}

void LivePartsTest::pulseBreathesEachWay_data()
{
    // clang-format off
    QTest::addColumn<int>("ms");
    QTest::addColumn<double>("opacity");
    QTest::newRow("start") << 0 << 0.25;
    QTest::newRow("halfway up") << 550 << 0.625;
    QTest::newRow("top") << 1100 << 1.0;
    QTest::newRow("halfway down") << 1650 << 0.625;
    QTest::newRow("end") << 2200 << 0.25;
    // clang-format on
}

void LivePartsTest::pulseBreathesEachWay()
{
    QFETCH(int, ms);
    QFETCH(double, opacity);
    QVERIFY(qAbs(PulsingDot::opacityAt(ms) - opacity) < 1e-6);
    // Eased: slow at both ends of each way.
    QVERIFY(PulsingDot::opacityAt(110) - 0.25 < 0.1 * 0.75);
}

void LivePartsTest::collapsedLineSlidesAndFades()
{
    Clock::set(QDateTime::fromMSecsSinceEpoch(kLiveStart));
    ExecutionSteps timeline;
    timeline.resize(600, 60);
    timeline.show();
    const auto started = QDateTime::fromMSecsSinceEpoch(kLiveStart);
    std::vector<StepItem> steps{running(QStringLiteral("Search the web"), kLiveStart)};
    timeline.setInputs(steps, started, 0);
    QCoreApplication::processEvents();  // lays the line out
    SwitchingLine* line = timeline.collapsedLine();
    QVERIFY(!line->switching());
    // The same step with a new detail only changes the text.
    steps[0].detail = QStringLiteral("flights to Goa");
    timeline.setInputs(steps, started, 0);
    QVERIFY(!line->switching());
    QCOMPARE(line->current()->text(), QStringLiteral("Search the web  flights to Goa"));

    // A new step slides in from 35 % of the line's height below while the old one leaves.
    steps.push_back(running(QStringLiteral("Compare fares"), kLiveStart + 500));
    timeline.setInputs(steps, started, 0);
    QVERIFY(line->switching());
    QCOMPARE(line->current()->text(), QStringLiteral("Compare fares"));
    QCOMPARE(line->leaving()->text(), QStringLiteral("Search the web  flights to Goa"));
    const int h = line->height();
    QVERIFY(h > 10);
    line->setProgress(0);
    QCOMPARE(line->current()->y(), qRound(0.35 * h));
    QCOMPARE(line->current()->opacity(), 0.0);
    QCOMPARE(line->leaving()->y(), 0);
    QCOMPARE(line->leaving()->opacity(), 1.0);
    line->setProgress(0.5);
    QCOMPARE(line->current()->y(), qRound(0.5 * 0.35 * h));
    QCOMPARE(line->leaving()->y(), qRound(0.5 * 0.35 * h));
    // The two texts never show over each other: the old one is gone by half-way, where the new
    // one begins to show.
    for (const qreal p : {0.1, 0.25, 0.5, 0.75, 0.9}) {
        line->setProgress(p);
        QVERIFY2(line->current()->opacity() == 0 || line->leaving()->opacity() == 0, qPrintable(QString::number(p)));
    }
    line->setProgress(0.75);
    QCOMPARE(line->current()->opacity(), 0.5);
    line->setProgress(1);
    QVERIFY(!line->switching());
    QCOMPARE(line->current()->y(), 0);
    QCOMPARE(line->current()->opacity(), 1.0);
    // The animation runs its 220 ms by itself.
    steps.push_back(running(QStringLiteral("Book"), kLiveStart + 900));
    Timings::current().stepLineSwitchMs = 20;
    timeline.setInputs(steps, started, 0);
    QVERIFY(line->switching());
    QTRY_VERIFY(!line->switching());
    QCOMPARE(line->current()->opacity(), 1.0);
    // The phase of the wait (no step yet) changes its text without a slide.
    ExecutionSteps waiting;
    waiting.resize(600, 60);
    waiting.show();
    waiting.setInputs({}, started, 0);
    Clock::advance(9000);
    waiting.tick();
    QVERIFY(!waiting.collapsedLine()->switching());
    QCOMPARE(waiting.collapsedLine()->current()->text(), QStringLiteral("Working through it…"));
}

void LivePartsTest::reportStaysOpen()
{
    ChatHarness h(m_server);
    auto m = ChatMessage::assistant();
    m->apply(sse("card", kReport));
    h.setMessages({ChatMessage::user(QStringLiteral("How was March?")), m});
    auto* report = inPart<ShowCards::ReportView>(h.row(m), QStringLiteral("card:0"));
    QVERIFY(report);
    report->setExpanded(true);
    QWidget* card = h.row(m)->part(QStringLiteral("card:0"));

    // More of the reply, then its end: the same card, still open.
    m->apply(sse("token", R"({"content": "Here is your review."})"));
    h.touched(m);
    m->apply(sse("result", R"({"status": "done"})"));
    h.touched(m);
    QCOMPARE(h.row(m)->part(QStringLiteral("card:0")), card);
    QVERIFY(report->expanded());
    QCOMPARE(report->shownSections(), 3);

    // A new version of the card (same id) is a new card that opens as the user left it.
    m->apply(sse("card", R"json({"id": "r1", "kind": "report", "payload": {"title": "March review (final)",
        "sections": [{"heading": "A"}, {"heading": "B"}]}})json"));
    h.touched(m);
    auto* again = inPart<ShowCards::ReportView>(h.row(m), QStringLiteral("card:0"));
    QVERIFY(again && again != report);
    QVERIFY(again->expanded());
    QCOMPARE(again->shownSections(), 2);

    // So does the card rebuilt after its row left the view and came back.
    h.view->list()->rebuildAll();
    h.view->list()->flush();
    QVERIFY(inPart<ShowCards::ReportView>(h.row(m), QStringLiteral("card:0"))->expanded());
}

void LivePartsTest::productStripKeepsItsScroll()
{
    ChatHarness h(m_server, QSize(520, 700));
    auto m = ChatMessage::assistant();
    m->apply(sse("card", kProducts));
    h.setMessages({ChatMessage::user(QStringLiteral("Find headphones")), m});
    auto* strip = inPart<QScrollArea>(h.row(m), QStringLiteral("card:0"));
    QVERIFY(strip);
    QTRY_VERIFY(strip->horizontalScrollBar()->maximum() > 300);
    strip->horizontalScrollBar()->setValue(300);

    m->apply(sse("token", R"({"content": "These are the best rated."})"));
    h.touched(m);
    m->apply(sse("result", R"({"status": "done"})"));
    h.touched(m);
    QCOMPARE(inPart<QScrollArea>(h.row(m), QStringLiteral("card:0")), strip);
    QCOMPARE(strip->horizontalScrollBar()->value(), 300);

    h.view->list()->rebuildAll();
    h.view->list()->flush();
    auto* rebuilt = inPart<QScrollArea>(h.row(m), QStringLiteral("card:0"));
    QVERIFY(rebuilt && rebuilt != strip);
    QTRY_COMPARE(rebuilt->horizontalScrollBar()->value(), 300);
}

void LivePartsTest::browserHistoryStaysOpen()
{
    ChatHarness h(m_server);
    auto m = ChatMessage::assistant();
    // moc's preprocessor misreads this raw string when the call is split otherwise.
    // clang-format off
    for (int i = 1; i <= 3; ++i)
        m->apply(sse("browser_step", QStringLiteral(R"({"url": "https://example.com/%1", "summary": "Step %1"})")
                                           .arg(i).toUtf8().constData()));
    // clang-format on
    h.setMessages({ChatMessage::user(QStringLiteral("Book a table")), m});
    auto* strip = inPart<AskCards::BrowserStrip>(h.row(m), QStringLiteral("browser"));
    QVERIFY(strip);
    strip->toggleExpanded();
    QTRY_COMPARE(strip->findChildren<QWidget*>(QStringLiteral("earlierStep")).size(), 2);

    m->apply(sse("browser_step", R"({"url": "https://example.com/4", "summary": "Step 4"})"));
    h.touched(m);
    QCOMPARE(inPart<AskCards::BrowserStrip>(h.row(m), QStringLiteral("browser")), strip);
    QVERIFY(strip->expanded());
    QTRY_COMPARE(strip->findChildren<QWidget*>(QStringLiteral("earlierStep")).size(), 3);
    m->apply(sse("browser_done", R"({"ok": true})"));
    m->apply(sse("result", R"({"status": "done"})"));
    h.touched(m);
    QCOMPARE(inPart<AskCards::BrowserStrip>(h.row(m), QStringLiteral("browser")), strip);
    QVERIFY(strip->expanded());

    h.view->list()->rebuildAll();
    h.view->list()->flush();
    QVERIFY(inPart<AskCards::BrowserStrip>(h.row(m), QStringLiteral("browser"))->expanded());
}

void LivePartsTest::typedFormSurvivesTheNextMessage()
{
    ChatHarness h(m_server);
    auto m = ChatMessage::assistant();
    m->apply(sse("card", R"({"id": "f1", "kind": "form", "payload": {"title": "Trip",
        "fields": [{"name": "city", "label": "City"}]}})"));
    h.setMessages({ChatMessage::user(QStringLiteral("Plan a trip")), m});
    QVERIFY(!inPart<QLineEdit>(h.row(m), QStringLiteral("card:0"))->isEnabled());  // still streaming
    m->apply(sse("result", R"({"status": "done"})"));
    h.touched(m);
    auto* form = inPart<AskCards::FormCard>(h.row(m), QStringLiteral("card:0"));
    QVERIFY(form && form->live());
    auto* city = shownField(form, QStringLiteral("text-city"));
    QVERIFY(city && city->isEnabled());
    city->setFocus();
    QTest::keyClicks(city, QStringLiteral("Goa"));

    // Another message follows: the same form, read-only now, with what was typed.
    h.setMessages({h.fx.state->messages[0], m, ChatMessage::user(QStringLiteral("Actually, wait"))});
    QCOMPARE(inPart<AskCards::FormCard>(h.row(m), QStringLiteral("card:0")), form);
    QVERIFY(!form->live());
    city = shownField(form, QStringLiteral("text-city"));
    QVERIFY(city);
    QCOMPARE(city->text(), QStringLiteral("Goa"));
    QVERIFY(!city->isEnabled());
}

// A form's multi-line field grows with what it holds, in the list as anywhere: the row makes room
// for it, live or read-only, so that no line of it is cut and nothing is drawn over it.
void LivePartsTest::aFormsGrowingFieldKeepsItsRoomInTheList()
{
    ChatHarness h(m_server);
    auto m = ChatMessage::assistant();
    m->apply(sse("card", R"({"id": "f2", "kind": "form", "payload": {"title": "Budget",
        "fields": [{"name": "more", "label": "Anything else", "type": "textarea"}]}})"));
    m->apply(sse("result", R"({"status": "done"})"));
    h.setMessages({ChatMessage::user(QStringLiteral("Set up my budget")), m});
    auto* form = inPart<AskCards::FormCard>(h.row(m), QStringLiteral("card:0"));
    auto* more = form->findChild<QPlainTextEdit*>(QStringLiteral("text-more"));
    more->setFocus();
    QTest::keyClicks(more, QStringLiteral("Big expenses coming up: the car service in May, a wedding in June and the "
                                          "school fees for the next term, all in the same quarter."));
    for (const char* line : {"And a new laptop.", "Maybe."}) {
        QTest::keyClick(more, Qt::Key_Return);
        QTest::keyClicks(more, QString::fromLatin1(line));
    }
    const auto whole = [&] {
        SceneCheck::settleLayouts();
        h.view->list()->flush();
        SceneCheck::settleLayouts();
        return SceneCheck::faults(*h.view, h.view->grab().toImage());
    };
    QStringList faults = whole();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));

    // The next message makes it read-only, and the list draws its rows again: it still has its room.
    h.setMessages({h.fx.state->messages[0], m, ChatMessage::user(QStringLiteral("Thanks"))});
    h.view->list()->rebuildAll();
    faults = whole();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    form = inPart<AskCards::FormCard>(h.row(m), QStringLiteral("card:0"));
    more = nullptr;
    for (auto* edit : form->findChildren<QPlainTextEdit*>(QStringLiteral("text-more")))
        if (edit->isVisibleTo(form))
            more = edit;
    QVERIFY(more && !more->isEnabled());
    QCOMPARE(more->height(), more->minimumHeight());
}

void LivePartsTest::attachmentChipsUnderUserMessage()
{
    ChatHarness h(m_server);
    auto user = ChatMessage::user(QStringLiteral("Here are my statements"));
    user->attachments = {
        boost::json::parse(
            R"({"id": "f_1", "name": "march.pdf", "kind": "pdf", "size": 1536, "url": "/api/files/f_1"})")
            .as_object(),
        boost::json::parse(R"({"name": "receipt.png", "kind": "image", "size": 2202009,
                               "url": "https://files.example.com/receipt.png"})")
            .as_object(),
        boost::json::object{}};
    h.setMessages({user});
    MessageRow* row = h.row(user);
    QVERIFY(row);
    const auto chips = row->part(QStringLiteral("attachments"))->findChildren<AttachmentChip*>();
    QCOMPARE(chips.size(), 3);
    QCOMPARE(chips[0]->nameText(), QStringLiteral("march.pdf"));
    QCOMPARE(chips[0]->sizeText(), QStringLiteral("2 KB"));
    QCOMPARE(chips[0]->shownIconKind(), QStringLiteral("pdf"));
    QCOMPARE(chips[0]->address(), std::optional<QString>(m_server.baseUrl() + QStringLiteral("/api/files/f_1")));
    QCOMPARE(chips[1]->shownIconKind(), QStringLiteral("image"));
    QCOMPARE(chips[1]->sizeText(), QStringLiteral("2.1 MB"));
    QCOMPARE(chips[1]->address(), std::optional<QString>(QStringLiteral("https://files.example.com/receipt.png")));
    QCOMPARE(chips[2]->nameText(), QStringLiteral("file"));
    QCOMPARE(chips[2]->sizeText(), QStringLiteral("0 B"));
    QCOMPARE(chips[2]->shownIconKind(), QStringLiteral("file"));
    QCOMPARE(chips[2]->address(), std::nullopt);
    // The chips sit in the bubble, above its text, right-aligned.
    QVERIFY(chips[0]->isVisible());
    QVERIFY(chips[0]->mapTo(row, QPoint()).y() < row->part(QStringLiteral("text"))->mapTo(row, QPoint()).y());

    h.fx.links->opened.clear();
    QTest::mouseClick(chips[0], Qt::LeftButton, {}, chips[0]->rect().center());
    QTest::mouseClick(chips[2], Qt::LeftButton, {}, chips[2]->rect().center());
    QCOMPARE(h.fx.links->opened, QList<QUrl>{QUrl(m_server.baseUrl() + QStringLiteral("/api/files/f_1"))});
}

LUMAQ_TEST(LivePartsTest)
#include "tst_live_parts.moc"
