/*
 * Drives the learning page inside a `PageStack` against a `DevServer` and judges it by what a user
 * and the back end would see. Each page test starts from a reset server fed with two proposals,
 * then builds a `LearningFixture`, which signs in, pushes the page and waits for its first
 * `loaded` signal. From there the test finds buttons by their accessible names, clicks them, and
 * checks labels, dialog fields and the server's request log. The running count of `loaded` signals
 * is what tells an action that reloads the page from one that does not. A second class walks the
 * same path to save pictures of the page and its publish dialog.
 */
#include "state_fixture.h"
#include "screenshots.h"
#include "test_registry.h"

#include "widgets/common/page_stack.h"
#include "screens/learning/learning_screen.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/typed_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// Hands the server a whole list of one kind as JSON text. The text is parsed here, so a broken
// literal throws in the test instead of reaching the server. Call it before the fixture opens the
// page, because the page's first load has to see the list already.
void setList(DevServer& server, const char* kind, const char* items)
{
    server.request("POST", QStringLiteral("/__dev/feed"),
                   boost::json::object{{"kind", kind}, {"items", boost::json::parse(items)}});
}

// A signed-in state with the learning page on a stack, made anew inside each test so that load
// counts start at zero. Construction only signs in; nothing is shown until `open()` is called, and
// the other helpers use `page` and `loads`, which are empty before that.
struct LearningFixture {
    explicit LearningFixture(DevServer& server) : state(server) { state.signIn(server); }

    // Returns whether the first load ended in time, so callers wrap it in QVERIFY and stop there
    // if the page never came up.
    bool open()
    {
        stack = std::make_unique<PageStack>();
        stack->resize(900, 800);
        stack->setHome(new QWidget);
        page = new LearningScreen(*state.state);
        // The spy has to exist before the page is pushed: it counts only signals emitted after it
        // was made, and a first load that it missed would leave `loaded(1)` waiting until it times
        // out.
        loads = std::make_unique<QSignalSpy>(page.data(), &LearningScreen::loaded);
        stack->push(page);
        stack->show();
        return loaded(1);
    }
    // Waits until the page has finished `n` loads in total since `open()`, not `n` further ones:
    // the first reload in a test is `loaded(2)`, the next `loaded(3)`. It passes at once when the
    // count is already reached and also accepts more loads than asked for, so a test that forbids
    // a reload compares `loads->count()` itself.
    bool loaded(int n)
    {
        return QTest::qWaitFor([&] { return loads->count() >= n; }, 10'000);
    }

    // Finds a control by its accessible name among all descendants of the page and returns the
    // first match. Null means that there is none, which the tests also use to prove that a button
    // has gone. A caller that clicks the result directly relies on the button being there.
    template <typename T = QPushButton>
    T* named(const QString& name)
    {
        for (T* w : page->findChildren<T*>())
            if (w->accessibleName() == name)
                return w;
        return nullptr;
    }
    // The text now in the floating message bar, or an empty string when the stack has no message
    // host, so an empty answer covers both "nothing shown" and "no bar yet".
    QString message()
    {
        auto* host = FloatingMessageHost::of(stack.get());
        return host ? host->shownText() : QString();
    }
    // The open dialog's text field for `key`. It is null while no dialog is open and also when the
    // field is of another class, which lets tests poll it with `qWaitFor` after a click until the
    // dialog is ready.
    QPlainTextEdit* field(const char* key)
    {
        return page->dialog() ? qobject_cast<QPlainTextEdit*>(page->dialog()->field(QString::fromLatin1(key)))
                              : nullptr;
    }

    // Members are destroyed in reverse order, so the spy goes first, then the stack with its page,
    // and the state last. The page was built on a reference to that state, so `state` must stay
    // declared ahead of `stack`.
    StateFixture state;
    std::unique_ptr<PageStack> stack;
    QPointer<LearningScreen> page;
    std::unique_ptr<QSignalSpy> loads;
};

// The two proposals differ on purpose. The first has no title and no "when", three pieces of
// evidence, and an id with a space, which must appear as `p%201` in request paths. The second has
// a title and a "when" but no evidence. Buttons are named after the title, or after the name when
// there is no title, hence "Briefing" and "weekly-expenses".
const char* kProposals = R"([
  {"id":"p 1","name":"weekly-expenses","instructions":"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n","evidence":["a","b","c"]},
  {"id":"p2","title":"Briefing","name":"briefing","when":"Mornings","instructions":"Weather first."}
])";

}  // namespace

// The learning page against the development back end: what it shows, a pass and its failure,
// publishing (its save failing keeps the dialog and the text), dismissing, reading, editing and
// removing a skill.
class LearningPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    // Tests publish, dismiss and remove things on the one shared server, so each begins from a
    // reset and feeds the proposals again; otherwise the result of one test would depend on those
    // run before it.
    void init()
    {
        server.reset();
        setList(server, "proposals", kProposals);
    }

    // Only the proposals are fed by `init()`. The skill "trip-planner", the last pass and the
    // insight about Sunday trips are what the server holds after a reset, so this test also ties
    // the page to that starting data.
    void showsProposalsSkillsAndInsights()
    {
        LearningFixture f(server);
        QVERIFY(f.open());
        QCOMPARE(f.page->title(), QStringLiteral("Learned skills"));
        QWidget* content = f.page->content();
        const auto cards = content->findChildren<QWidget*>(QStringLiteral("proposalCard"));
        QCOMPARE(cards.size(), 2);
        // No title: the name is the heading; no "when": no line; no evidence count given: 3 here.
        auto* review = qobject_cast<QAbstractButton*>(f.named(QStringLiteral("Review & publish weekly-expenses")));
        QVERIFY(review);
        // The "&" is shown, not taken as the mark of a keyboard shortcut (which would hide it).
        QVERIFY(QKeySequence::mnemonic(review->text()).isEmpty());
        // The cards are told apart by their index, 0 being weekly-expenses and 1 Briefing, in the
        // order of the fed list. A missing "when" must leave out the label altogether, not show an
        // empty one.
        QVERIFY(!cards[0]->findChild<ToneLabel*>(QStringLiteral("proposalWhen")));
        QCOMPARE(cards[0]->findChild<ToneLabel*>(QStringLiteral("proposalEvidence"))->text(),
                 QStringLiteral("from 3 conversation(s)"));
        QCOMPARE(cards[1]->findChild<ToneLabel*>(QStringLiteral("proposalWhen"))->text(),
                 QStringLiteral("When: Mornings"));
        QCOMPARE(cards[1]->findChild<ToneLabel*>(QStringLiteral("proposalEvidence"))->text(),
                 QStringLiteral("from 0 conversation(s)"));
        QVERIFY(f.named(QStringLiteral("View / edit trip-planner")));
        QVERIFY(content->findChild<ToneLabel*>(QStringLiteral("lastPass")));
        // The insight line is looked up by its text among all the labels of the page, so its
        // position does not matter here; the next test checks the order.
        bool insight = false;
        for (auto* label : content->findChildren<ToneLabel*>())
            insight = insight || label->text() == QString::fromUtf8("\u2022 You plan trips on Sunday evenings.");
        QVERIFY(insight);
    }

    // The heading depends on the list holding at least one object, while the lines come from the
    // inner "insights" lists. So `["x", 3]` shows nothing, `[{"other":1}]` shows the bare heading,
    // and in the last row the empty object between "a" and "b" adds no line and does not stop the
    // ones after it.
    void whatItNoticedStandsForEveryInsightsObject_data()
    {
        // clang-format off
        QTest::addColumn<QString>("insights");
        QTest::addColumn<QStringList>("shown");  // the heading and its lines; empty: no heading
        QTest::newRow("none") << "[]" << QStringList();
        QTest::newRow("only other entries") << R"(["x", 3])" << QStringList();
        QTest::newRow("an object without lines") << R"([{"other":1}])" << QStringList{"What it noticed"};
        QTest::newRow("an object with an empty list") << R"([{"insights":[]}])" << QStringList{"What it noticed"};
        QTest::newRow("lines") << R"([{"insights":["a"]},{},{"insights":["b"]}])"
                               << QStringList{"What it noticed", QString::fromUtf8("\u2022 a"), QString::fromUtf8("\u2022 b")};
        // clang-format on
    }
    void whatItNoticedStandsForEveryInsightsObject()
    {
        QFETCH(QString, insights);
        QFETCH(QStringList, shown);
        setList(server, "insights", insights.toUtf8().constData());
        LearningFixture f(server);
        QVERIFY(f.open());
        // The part of the page from the heading on (labels in the order they stand).
        QStringList texts;
        // Walks the layout rather than using `findChildren`, because the order of the layout's
        // items is the order on the page. Only labels placed directly in this column are
        // collected.
        auto* column = f.page->content()->layout();
        for (int i = 0; i < column->count(); ++i)
            if (auto* label = qobject_cast<ToneLabel*>(column->itemAt(i)->widget()))
                texts << label->text();
        // Everything from the heading to the end of the column is compared, so the insights must
        // be the last labels there. With no heading `indexOf` gives -1, which is turned into an
        // empty list to match the rows that expect nothing.
        const qsizetype from = texts.indexOf(QStringLiteral("What it noticed"));
        QCOMPARE(from < 0 ? QStringList() : texts.mid(from), shown);
    }

    // `maxLines` is the number of lines up to which the field grows, and it differs between the
    // two dialogs: 14 for a proposal's instructions and 18 for a skill's content. Changing either
    // limit in the page means changing its row here.
    void theDialogFieldsGrowWithTheirText_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("maxLines");
        QTest::newRow("publish") << "Review & publish weekly-expenses"
                                 << "instructions" << 14;
        QTest::newRow("skill") << "View / edit trip-planner"
                               << "content" << 18;
    }
    void theDialogFieldsGrowWithTheirText()
    {
        QFETCH(QString, button);
        QFETCH(QString, key);
        QFETCH(int, maxLines);
        LearningFixture f(server);
        QVERIFY(f.open());
        f.named(button)->click();
        const QByteArray name = key.toLatin1();
        QVERIFY(QTest::qWaitFor([&] { return f.field(name.constData()); }, 5'000));
        QPlainTextEdit* field = f.field(name.constData());
        // Builds `n` numbered lines without a newline at the end, as one would add an empty line:
        // `lines(3)` is "1\n2\n3", exactly three lines.
        auto lines = [](int n) {
            QStringList l;
            for (int i = 1; i <= n; ++i)
                l << QString::number(i);
            return l.join(u'\n');
        };
        // The height follows the text through the layout, so pending events are processed before
        // it is read; reading it straight after `setPlainText` could give the old height.
        auto heightFor = [&](int n) {
            field->setPlainText(lines(n));
            QCoreApplication::processEvents();
            return field->height();
        };
        // For the publish dialog this measures 1, 3 and 14 lines, which must rise strictly, and
        // then 20 lines, which must be as high as 14.
        const int one = heightFor(1);
        const int three = heightFor(3);
        const int full = heightFor(maxLines);
        QVERIFY2(one < three && three < full, qPrintable(QStringLiteral("%1 %2 %3").arg(one).arg(three).arg(full)));
        // Past its lines it scrolls and stays as high.
        QCOMPARE(heightFor(maxLines + 6), full);
        // Relies on the field still holding the overlong text from the comparison above, since
        // only then does the scroll bar have a range.
        QVERIFY(field->verticalScrollBar()->maximum() > 0);
        f.page->dialog()->cancelButton()->click();
    }

    // "Review & publish" and a skill's dialog open with the keyboard after their text: what is
    // typed at once goes at its end, and stays through Escape and a click beside the dialog (both
    // say how to leave) until "Cancel" (or "Close") throws it away, sending nothing.
    void theDialogsTypeAtTheEndAndKeepItUntilCancel_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("publish") << "Review & publish Briefing"
                                 << "instructions"
                                 << "Weather first.";
        QTest::newRow("skill") << "View / edit trip-planner"
                               << "content"
                               << "When planning a trip, ask for dates first, then the budget.";
    }
    void theDialogsTypeAtTheEndAndKeepItUntilCancel()
    {
        QFETCH(QString, button);
        QFETCH(QString, key);
        QFETCH(QString, text);
        LearningFixture f(server);
        QVERIFY(f.open());
        // A widget has focus only while its window is the active one, so without this the wait for
        // `hasFocus()` below could fail for a reason that has nothing to do with the dialog.
        QApplication::setActiveWindow(f.stack.get());
        // Signing in and opening the page have made their requests by now. Clearing the log here
        // leaves only what the dialog causes for the check at the end.
        server.clearLog();
        f.named(button)->click();
        const QByteArray name = key.toLatin1();
        QVERIFY(QTest::qWaitFor([&] { return f.field(name.constData()); }, 5'000));
        QPlainTextEdit* field = f.field(name.constData());
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral(" Then the news."));
        QCOMPARE(field->toPlainText(), text + QStringLiteral(" Then the news."));
        // Held in a QPointer because cancelling deletes the layer: the pointer turning null is how
        // the test sees that the dialog has really gone, and it keeps the checks before that from
        // touching a dead object.
        QPointer<InWindowDialog> layer = f.page->dialog()->layer();
        QTest::keyClick(field, Qt::Key_Escape);
        // The point (4, 4) lies in the corner of the covering layer, beside the dialog itself.
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(4, 4));
        QCoreApplication::processEvents();
        QVERIFY2(layer && !layer->isFinished(), "what was typed was thrown away");
        QCOMPARE(field->toPlainText(), text + QStringLiteral(" Then the news."));
        QCOMPARE(f.message(), TypedText::keptNotice());
        f.page->dialog()->cancelButton()->click();
        QTRY_VERIFY(!layer);
        // Reads are allowed, since loading is harmless here. Any other method would mean that the
        // text or a decision was sent in spite of Cancel.
        for (const auto& entry : server.requestLog())
            QVERIFY2(entry.at("method").as_string() == "GET", entry.at("path").as_string().c_str());
    }

    // `loaded` is emitted for a failed load too, which is why `open()` still succeeds. The page
    // then shows its empty texts and no insights heading, and the message bar stays silent. The
    // failure is set up before the fixture exists so that it meets the very first request for the
    // page.
    void failedLoadShowsTheEmptyTexts()
    {
        server.failNext("GET", QStringLiteral("/api/learning"), 500);
        LearningFixture f(server);
        QVERIFY(f.open());
        QStringList texts;
        for (auto* label : f.page->content()->findChildren<ToneLabel*>())
            texts << label->text();
        QVERIFY(texts.contains(
            QStringLiteral("None waiting. Proposals appear after a few conversations of the same kind.")));
        QVERIFY(texts.contains(QStringLiteral("No learned skills yet.")));
        QVERIFY(!texts.contains(QStringLiteral("What it noticed")));
        QVERIFY(f.message().isEmpty());
    }

    void aPassReportsAndReloads()
    {
        LearningFixture f(server);
        QVERIFY(f.open());
        // The answer is held back for 200 ms so that the running state can be observed. The label
        // and the disabled button are checked right after the click, without waiting, so the page
        // has to switch them at once.
        server.delayNext("POST", QStringLiteral("/api/learning/run"), 200);
        f.page->learnButton()->click();
        QCOMPARE(f.page->learnButton()->text(), QString::fromUtf8("Learning\u2026"));
        QVERIFY(!f.page->learnButton()->isEnabled());
        QVERIFY(f.loaded(2));
        QCOMPARE(f.message(), QStringLiteral("1 proposal from 2 conversations."));
        // The reload may finish before the pass counts as ended, so the idle label is checked only
        // once `passRunning()` is false.
        QVERIFY(QTest::qWaitFor([&] { return !f.page->passRunning(); }, 5'000));
        QCOMPARE(f.page->learnButton()->text(), QStringLiteral("Learn now"));
        // Two proposals were fed and the pass reported one more, which makes three cards.
        QCOMPARE(f.page->content()->findChildren<QWidget*>(QStringLiteral("proposalCard")).size(), 3);

        // The pass fails: its text in the message bar, no reload, and the button comes back.
        server.failNext("POST", QStringLiteral("/api/learning/run"), 500, QStringLiteral(R"({"detail":"Pass broke"})"));
        // The count is taken before the failing pass and compared after its message has appeared,
        // by which time a reload would not be mistaken for the earlier one.
        const int loads = f.loads->count();
        f.page->learnButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return !f.page->passRunning(); }, 10'000));
        QVERIFY(QTest::qWaitFor([&] { return f.message().contains(QStringLiteral("Pass broke")); }, 10'000));
        QVERIFY(f.message().startsWith(QStringLiteral("HTTP 500")));
        QCOMPARE(f.loads->count(), loads);
        QVERIFY(f.page->learnButton()->isEnabled());
    }

    void publishKeepsTheTextWhenItsSaveFails()
    {
        LearningFixture f(server);
        QVERIFY(f.open());
        f.named(QStringLiteral("Review & publish weekly-expenses"))->click();
        QVERIFY(QTest::qWaitFor([&] { return f.field("instructions"); }, 5'000));
        QCOMPARE(f.field("instructions")->toPlainText(), QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n"));
        // The leading spaces and the trailing newline are deliberate: they would be lost if the
        // text were trimmed anywhere on its way to the server.
        const QString edited = QStringLiteral("  Group by category.\n");
        f.field("instructions")->setPlainText(edited);

        // The path carries the escaped id, "p 1" written as `p%201`. With an unescaped path this
        // failure would not match and the first press would publish.
        server.failNext("POST", QStringLiteral("/api/learning/proposals/p%201/publish"), 500,
                        QStringLiteral(R"({"detail":"Store is down"})"));
        FormDialog* dialog = f.page->dialog();
        dialog->actionButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return dialog->error().contains(QStringLiteral("Store is down")); }, 10'000));
        QCOMPARE(f.field("instructions")->toPlainText(), edited);
        // The refused publish must not have reloaded the page, so only the load from `open()` is
        // counted. The same dialog then serves for the second try.
        QCOMPARE(f.loads->count(), 1);

        dialog->actionButton()->click();
        QVERIFY(f.loaded(2));
        QVERIFY(!f.page->dialog());
        // Sent untrimmed, and the proposal is now a skill.
        bool sent = false;
        // The log holds both tries, and the last entry with a body decides the result. Entries
        // without a body are passed over, because parsing an empty text as JSON throws.
        for (const auto& entry : server.requestLog())
            if (entry.at("path").as_string() == "/api/learning/proposals/p%201/publish" &&
                !entry.at("body").as_string().empty())
                sent = boost::json::parse(entry.at("body").as_string()).at("instructions").as_string() ==
                       edited.toStdString();
        QVERIFY(sent);
        QVERIFY(f.named(QStringLiteral("View / edit weekly-expenses")));
    }

    // Both dialogs are opened and left in one test, each wait making sure that the first has
    // closed before the next button is clicked. The skill's dialog labels the same cancel button
    // "Close".
    void cancelAndCloseSendNothing()
    {
        LearningFixture f(server);
        QVERIFY(f.open());
        server.clearLog();
        f.named(QStringLiteral("Review & publish Briefing"))->click();
        QVERIFY(QTest::qWaitFor([&] { return f.page->dialog(); }, 5'000));
        f.page->dialog()->cancelButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return !f.page->dialog(); }, 5'000));

        f.named(QStringLiteral("View / edit trip-planner"))->click();
        QVERIFY(QTest::qWaitFor([&] { return f.field("content"); }, 5'000));
        QCOMPARE(f.page->dialog()->cancelButton()->text(), QStringLiteral("Close"));
        f.page->dialog()->cancelButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return !f.page->dialog(); }, 5'000));
        for (const auto& entry : server.requestLog())
            QVERIFY2(entry.at("method").as_string() == "GET", entry.at("path").as_string().c_str());
    }

    void skillSaveDoesNotReloadAndKeepsTheTextOnFailure()
    {
        LearningFixture f(server);
        QVERIFY(f.open());
        f.named(QStringLiteral("View / edit trip-planner"))->click();
        QVERIFY(QTest::qWaitFor([&] { return f.field("content"); }, 5'000));
        QCOMPARE(f.field("content")->toPlainText(),
                 QStringLiteral("When planning a trip, ask for dates first, then the budget."));
        f.field("content")->setPlainText(QStringLiteral("Ask for the budget first."));
        server.failNext("PUT", QStringLiteral("/api/learning/skills/trip-planner"), 503);
        FormDialog* dialog = f.page->dialog();
        dialog->actionButton()->click();
        // The 503 is given no body of its own, so the test asks only for some error text in the
        // dialog and not for a certain wording.
        QVERIFY(QTest::qWaitFor([&] { return !dialog->error().isEmpty(); }, 10'000));
        QCOMPARE(f.field("content")->toPlainText(), QStringLiteral("Ask for the budget first."));

        dialog->actionButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return !f.page->dialog(); }, 10'000));
        // Saving a skill closes the dialog without loading the page again, unlike publishing. The
        // two PUT requests are the refused one and the one that worked.
        QCOMPARE(f.loads->count(), 1);
        QCOMPARE(countRequests(server, "PUT", "/api/learning/skills/trip-planner"), 2);
    }

    void dismissAndRemoveReloadOnlyWhenTheyWorked()
    {
        LearningFixture f(server);
        QVERIFY(f.open());
        const int loadsBefore = countRequests(server, "GET", "/api/learning");
        server.failNext("POST", QStringLiteral("/api/learning/proposals/p2/dismiss"), 500);
        f.named(QStringLiteral("Dismiss Briefing"))->click();
        // A refused dismiss emits no `loaded` signal to wait for, so the test waits until the
        // server has logged the request before pressing again.
        QVERIFY(QTest::qWaitFor(
            [&] { return countRequests(server, "POST", "/api/learning/proposals/p2/dismiss") == 1; }, 5'000));
        // The second press works and reloads once: the failed one added no load of its own.
        f.named(QStringLiteral("Dismiss Briefing"))->click();
        QVERIFY(f.loaded(2));
        QVERIFY(!f.named(QStringLiteral("Dismiss Briefing")));
        // One more GET than before for two presses shows that only the successful one loaded the
        // page. Counting requests as well as signals also catches a load that was started but had
        // not ended.
        QCOMPARE(countRequests(server, "GET", "/api/learning"), loadsBefore + 1);
        // The refused dismiss is not reported in the message bar, in contrast to a failed pass.
        QVERIFY(f.message().isEmpty());

        f.named(QStringLiteral("Remove trip-planner"))->click();
        QVERIFY(f.loaded(3));
        QVERIFY(!f.named(QStringLiteral("Remove trip-planner")));
        QCOMPARE(countRequests(server, "DELETE", "/api/learning/skills/trip-planner"), 1);
    }

private:
    DevServer server;
};

LUMAQ_TEST(LearningPageTest)

// With ORIVEL_SCREENSHOTS set, renders the learning page and its publish dialog, light, dark and
// high contrast, to build/screenshots/.
class LearningScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Returning here does not skip the rows of `render()`, which is why that method asks
        // `wanted()` again. Without the second check it would run against a server that was never
        // started and an empty folder.
        if (!Screenshots::wanted())
            return;
        QVERIFY(server.start());
        dir = Screenshots::folder();
        QVERIFY(!dir.isEmpty());
    }
    // The shared rows supply the `dark` column that `render()` fetches.
    void render_data() { Screenshots::addThemeRows(); }
    void render()
    {
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        QFETCH(bool, dark);
        // Made before the fixture and so destroyed after it: the page is built, shown and torn
        // down entirely under this theme.
        const Screenshots::Theme theme(dark);
        server.reset();
        setList(server, "proposals", kProposals);
        LearningFixture f(server);
        QVERIFY(f.open());
        // Lets pending layout and paint work finish, so that the picture shows the settled page.
        QCoreApplication::processEvents();
        QVERIFY(Screenshots::save(*f.stack, dir, QStringLiteral("learning-page"), dark));
        f.named(QStringLiteral("Review & publish Briefing"))->click();
        QVERIFY(QTest::qWaitFor([&] { return f.field("instructions"); }, 5'000));
        f.field("instructions")->setPlainText(QStringLiteral("Weather first.\nThen the calendar.\nThen the news."));
        QTest::qWait(50);  // the dialog fits the grown field on a later turn of the event loop
        QVERIFY(Screenshots::save(*f.stack, dir, QStringLiteral("learning-publish"), dark));
        f.page->dialog()->cancelButton()->click();
    }

private:
    DevServer server;
    QString dir;
};

LUMAQ_TEST(LearningScreenshots)
#include "tst_learning_page.moc"
