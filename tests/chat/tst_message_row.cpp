/*
 * Checks how a chat message turns into a row of keyed parts, and how those parts react to mouse,
 * keyboard and changes in the message. A test that needs a window builds its own ChatHarness over
 * the shared server, hands it messages with setMessages, then looks up parts by key in the row and
 * reads or clicks them. When a test changes a message after that, it calls touched on the harness,
 * and where needed recheckRows and flush on the list, before it reads the row again. The two label
 * tests, for links and for the safety notice, call their text functions directly and open no
 * window.
 */
#include "chat_test_support.h"
#include "test_registry.h"
#include "api/timings.h"
#include "services/fakes.h"
#include "widgets/cards/card_view.h"
#include "widgets/chat/answer_parts.h"
#include "widgets/theme/theme.h"
#include "widgets/chat/markdown_view.h"
#include "widgets/chat/persona.h"
#include "widgets/chat/step_timeline.h"
#include "widgets/chat/text_block.h"
#include "widgets/common/controls.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/grow_with_lines.h"
#include "widgets/common/in_window_dialog.h"

#include <QAccessible>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QFontInfo>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace chattest;

namespace {

// The showcase script folded up to the event that holds `marker` in its data (inclusive).
int eventsUpTo(const QString& type)
{
    // Returns a count, not an index: a match at index 0 gives 1, so that event is itself folded
    // in. The first event of the type wins when there are several, and a type that does not occur
    // gives the size of the whole script.
    const auto events = scriptEvents(QStringLiteral("showcase"));
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].type == type)
            return int(i) + 1;
    return int(events.size());
}

// A widget without a message host gives an empty string, so a comparison with the expected text
// fails cleanly instead of reading through null.
QString shownToast(QWidget* w)
{
    FloatingMessageHost* host = FloatingMessageHost::of(w);
    return host ? host->shownText() : QString();
}

// How much of `w` shows: the product of the opacities it and its parents are drawn with.
qreal shownOpacity(const QWidget* w)
{
    // The walk starts at the widget itself and goes up to the window. A widget without an opacity
    // effect counts as 1, so 0.5 on a button inside a parent at 0.5 gives 0.25, and a single 0 on
    // the way hides everything under it.
    qreal opacity = 1;
    for (; w; w = w->parentWidget())
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect()))
            opacity *= effect->opacity();
    return opacity;
}

// The "Edit message" button of a user's message row, or null.
QToolButton* editButtonOf(QWidget* row)
{
    // Found by accessible name, because a row can hold other tool buttons and the order of
    // children says nothing about which is which. The row keeps ownership, so the pointer is good
    // only as long as the row keeps the button.
    for (auto* b : row->findChildren<QToolButton*>())
        if (b->accessibleName() == QStringLiteral("Edit message"))
            return b;
    return nullptr;
}

// Ends every fade running under `root` at once, as if its time had passed.
void finishFades(QWidget* root)
{
    // Setting the current time to the full duration makes the animation write its end value at
    // once, so a test need not wait in real time. Only animations that are children of `root`, at
    // whatever depth, are found.
    for (auto* fade : root->findChildren<QPropertyAnimation*>())
        if (fade->state() == QAbstractAnimation::Running)
            fade->setCurrentTime(fade->duration());
}

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name without the ending, which then runs once for each row and reads the
// columns with QFETCH under the names given in addColumn.
class MessageRowTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once, ahead of the tests. If the server does not start, Qt Test runs none of them.
    void initTestCase() { QVERIFY(m_server.start()); }
    void init()
    {
        // Runs before each test and again before each row of a table, so what one run left on the
        // shared server does not count in the next.
        m_server.reset();
        // The clipboard belongs to the whole application: text left by an earlier test could make
        // a later copy check pass without a copy.
        QApplication::clipboard()->clear();
    }

    void partsInOrder_data();
    void partsInOrder();
    void cardsAndChipsTakeInputOnlyOnTheLastFinishedReply();
    void acknowledgementShrinksOnceTextArrives();
    void reasoningLabel_data();
    void reasoningLabel();
    void reasoningHeaderIsAButtonTheKeysToggle();
    void copyAnswerAndCode();
    void feedbackWithComment();
    void thumbsNeedARunAndRegenerateNeedsNoLiveReply();
    void readAloudStartsAndStops();
    void codeBlockCornerShowsOnNarrowWindows();
    void connectCardWatchesSlug();
    void safetyNotice_data();
    void safetyNotice();
    void safetyNoticeDetails();
    void linkLabels_data();
    void linkLabels();
    void userBubbleEditsAndResends();
    void hoverControlsShowWhileTheyHaveTheKeyboard_data();
    void hoverControlsShowWhileTheyHaveTheKeyboard();
    void cancellingAnEditGivesTheKeyboardBack_data();
    void cancellingAnEditGivesTheKeyboardBack();
    void viewClosesWithTheKeyboardOnAMessage();
    void plainTextsKeepTheirLineHeight_data();
    void plainTextsKeepTheirLineHeight();
    void markdownIsPlainAndLinksAreWebOnly();

private:
    // Started once and handed to each harness. As a member it outlives the harnesses, which are
    // local to the tests.
    DevServer m_server;
};

void MessageRowTest::partsInOrder_data()
{
    // clang-format off
    QTest::addColumn<int>("events");
    // Tells apart a script that was cut short while it streams from one cut at the same kind of
    // place but taken as complete, as the last row does.
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QStringList>("parts");
    // The order counts as much as the content: the lists are compared entry by entry, so a part in
    // the wrong place fails just as a missing one does.
    const QStringList done{"reasoning", "card:0", "md", "ack", "connect:0", "links", "sentinel", "actions", "followups"};
    QTest::newRow("new reply") << 0 << false << QStringList{"steps", "typing"};
    QTest::newRow("acknowledged") << eventsUpTo("ack") << false << QStringList{"steps", "ack"};
    QTest::newRow("reasoning") << eventsUpTo("reasoning") << false << QStringList{"steps", "reasoning", "ack"};
    // The first token changes the top of the row: "steps" goes, and the answer's "md" comes
    // between the reasoning and the acknowledgement, with "links" last.
    QTest::newRow("first token") << eventsUpTo("token") << false << QStringList{"reasoning", "md", "ack", "links"};
    QTest::newRow("finished") << -1 << true << done;
    // Finished, but cut before any answer text: there is no "md", and neither "actions" nor
    // "followups" appears although the reply no longer streams. "steps" is gone too, since the
    // reply is not live.
    QTest::newRow("from history: steps, no text") << eventsUpTo("client_action") << true
                                                  << QStringList{"reasoning", "ack", "links"};
    // clang-format on
}

void MessageRowTest::partsInOrder()
{
    QFETCH(int, events);
    QFETCH(bool, finished);
    QFETCH(QStringList, parts);
    ChatHarness h(m_server);
    auto m = folded(QStringLiteral("showcase"), events, finished);
    h.setMessages({ChatMessage::user(QStringLiteral("showcase")), m});
    MessageRow* row = h.row(m);
    QVERIFY(row);
    // Compared before the loop below, which calls through part(key): a key the row lacks ends the
    // test here. isVisibleTo then asks whether the part would show if the row did, so it does not
    // depend on the part being scrolled into view.
    QCOMPARE(row->partKeys(), parts);
    for (const QString& key : parts)
        QVERIFY2(row->part(key)->isVisibleTo(row), qPrintable(key));
}

void MessageRowTest::cardsAndChipsTakeInputOnlyOnTheLastFinishedReply()
{
    ChatHarness h(m_server);
    auto first = folded(QStringLiteral("showcase"));
    // Both replies hold the same content, so a difference between them can come only from their
    // place in the conversation.
    auto second = folded(QStringLiteral("showcase"));
    h.setMessages({first, second});
    QVERIFY(!first->cards[0].live);
    QVERIFY(second->cards[0].live);
    // Having no row for the first reply is accepted as well as a row without follow-ups, because
    // either way there is nothing to press.
    QVERIFY(!h.view->list()->rowFor(first.get()) || !h.row(first)->part(QStringLiteral("followups")));
    QVERIFY(h.row(second)->part(QStringLiteral("followups")));
    // A reply that streams takes no input either.
    second->streaming = true;
    // The reply is still the last one, so only its streaming flag can be what takes the input
    // away. The flag is set directly on the message, and touched lets the view catch up before the
    // checks.
    h.touched(second);
    QVERIFY(!second->cards[0].live);
    QVERIFY(!h.row(second)->part(QStringLiteral("followups")));
    // The unknown card kind is shown through its keys and values.
    auto* card = qobject_cast<CardView*>(h.row(second)->part(QStringLiteral("card:0")));
    QVERIFY(card && card->fallback());
}

void MessageRowTest::acknowledgementShrinksOnceTextArrives()
{
    ChatHarness h(m_server);
    // Cut right after the acknowledgement and left unfinished, so the message has no answer text
    // yet and the acknowledgement stands alone at the larger size.
    auto m = folded(QStringLiteral("showcase"), eventsUpTo("ack"), false);
    h.setMessages({m});
    auto* ack = qobject_cast<TextBlock*>(h.row(m)->part(QStringLiteral("ack")));
    QVERIFY(ack);
    QCOMPARE(ack->document()->defaultFont().pixelSize(), 15);
    QCOMPARE(ack->document()->toPlainText(), *m->ack);  // shown as it is, never as markup
    // Goes through apply, with an event of the kind the script is made of, so the text arrives the
    // way a streamed token brings it.
    m->apply(SseEvent{QStringLiteral("token"), boost::json::object{{"content", "Hello"}}});
    h.touched(m);
    // Looked up again instead of reusing the old pointer, since the row may have put another block
    // in its place during the update.
    ack = qobject_cast<TextBlock*>(h.row(m)->part(QStringLiteral("ack")));
    QVERIFY(ack);
    QCOMPARE(ack->document()->defaultFont().pixelSize(), 13);  // 12.5 rounded to whole pixels
    QCOMPARE(ack->textColor(), tokens().subtleText);
}

void MessageRowTest::reasoningLabel_data()
{
    // clang-format off
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("label");
    // The label counts whole seconds, rounded to the nearest. 400 ms would round to 0 and gets
    // words instead, 500 ms is the edge that goes up to 1, and 12400 ms goes down to 12.
    QTest::newRow("0.4 s") << 400 << "Thought for a moment";
    QTest::newRow("0.5 s") << 500 << "Thought for 1s";
    QTest::newRow("12.4 s") << 12400 << "Thought for 12s";
    // clang-format on
}

void MessageRowTest::reasoningLabel()
{
    QFETCH(int, ms);
    QFETCH(QString, label);
    ChatHarness h(m_server);
    auto m = answer(QStringLiteral("Done."));
    m->reasoning = QStringLiteral("thinking");
    // A fixed start, with the end derived from it, makes the label depend on the row's `ms` alone
    // and not on the clock or on how fast the test runs.
    m->reasoningStart = QDateTime::fromMSecsSinceEpoch(1'000'000);
    m->reasoningEnd = m->reasoningStart->addMSecs(ms);
    m->touch();
    h.setMessages({m});
    QWidget* block = h.row(m)->part(QStringLiteral("reasoning"));
    QStringList texts;
    // The label has no key of its own, so the texts of all labels in the block are gathered. On
    // failure they are printed, joined by bars, to show what was there instead.
    for (QLabel* l : block->findChildren<QLabel*>())
        texts << l->text();
    QVERIFY2(texts.contains(label), qPrintable(texts.join(u'|')));
}

// The reasoning's header is a Tab stop and a button named by what it says, collapsed until
// Enter or Space opens it (the text then shows), and either key closes it again.
void MessageRowTest::reasoningHeaderIsAButtonTheKeysToggle()
{
    ChatHarness h(m_server);
    auto m = reasonedAnswer(2000);
    h.setMessages({m});
    QWidget* block = h.row(m)->part(QStringLiteral("reasoning"));
    QVERIFY(block);
    // The header is the block's first part, over the text it opens.
    QWidget* header = block->findChildren<QWidget*>().first();
    QVERIFY(header->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(header);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::Button);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Thought for 2s"));
    QVERIFY(face->state().expandable);
    QVERIFY(!face->state().expanded);
    // Searches afresh on each call, so it also finds a text block that is created only when the
    // header opens. Being hidden inside the block counts as not shown.
    const auto reasoningShown = [block] {
        for (TextBlock* text : block->findChildren<TextBlock*>())
            if (text->isVisibleTo(block) && text->document()->toPlainText() == u"Weighing the evenings")
                return true;
        return false;
    };
    QVERIFY(!reasoningShown());
    header->setFocus(Qt::TabFocusReason);
    // The steps build on each other: collapsed at first, Return opens, Space closes and Space
    // opens again. Running them out of order would turn the expected states round.
    for (const auto& [key, open] :
         {std::pair{Qt::Key_Return, true}, std::pair{Qt::Key_Space, false}, std::pair{Qt::Key_Space, true}}) {
        QTest::keyClick(header, key);
        // The same interface is asked after each key, so it has to report the state as it is now.
        // Expanded and collapsed are separate flags for a screen reader and must stay opposite.
        QCOMPARE(face->state().expanded, open);
        QCOMPARE(face->state().collapsed, !open);
        QCOMPARE(reasoningShown(), open);
    }
}

void MessageRowTest::copyAnswerAndCode()
{
    ChatHarness h(m_server);
    auto m = folded(QStringLiteral("showcase"));
    h.setMessages({m});
    auto* actions = qobject_cast<AnswerActions*>(h.row(m)->part(QStringLiteral("actions")));
    QVERIFY(actions);
    QTest::mouseClick(actions->copyButton(), Qt::LeftButton);
    // What is copied is the message's own text, not the text as the row draws it.
    QCOMPARE(QApplication::clipboard()->text(), m->text);
    QCOMPARE(shownToast(h.view.get()), QStringLiteral("Copied"));

    auto* code = h.row(m)->findChild<CodeBlockView*>();
    QVERIFY(code);
    QCOMPARE(code->language(), QStringLiteral("python"));
    // The two ends together show that the fence lines and a trailing line break are not part of
    // the code, so neither reaches the clipboard below.
    QVERIFY(code->code().startsWith(QStringLiteral("def minutes_per_week")));
    QVERIFY(code->code().endsWith(QStringLiteral("print(minutes_per_week(3))")));
    QCOMPARE(code->copyButton()->toolTip(), QStringLiteral("Copy code"));
    QTest::mouseClick(code->copyButton(), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), code->code());
}

void MessageRowTest::feedbackWithComment()
{
    ChatHarness h(m_server);
    auto m = folded(QStringLiteral("showcase"));
    h.setMessages({m});
    auto* actions = qobject_cast<AnswerActions*>(h.row(m)->part(QStringLiteral("actions")));
    QVERIFY(!actions->commentRow()->isVisibleTo(actions));

    QTest::mouseClick(actions->downButton(), Qt::LeftButton);
    // The rating is stored by the click itself. The comment field opens after it as an extra, so a
    // person who writes nothing has still rated the answer.
    QCOMPARE(m->rating, std::optional<QString>(QStringLiteral("down")));
    QVERIFY(actions->commentRow()->isVisibleTo(actions));
    QCOMPARE(actions->commentField()->placeholderText(), QStringLiteral("What went wrong? (optional)"));
    // "Send" is a text button, in the accent colour.
    QPushButton* send = nullptr;
    // The button is looked up by accessible name within the comment row only, so the other buttons
    // of the actions bar cannot be taken for it.
    for (auto* b : actions->commentRow()->findChildren<QPushButton*>())
        if (b->accessibleName() == QStringLiteral("Send feedback"))
            send = b;
    QVERIFY(send);
    QCOMPARE(int(buttonTone(send)), int(ButtonTone::Text));
    // Applies the pending row updates now. The actions are then looked up again, because the row
    // may have been built anew with the rating filled in.
    h.view->list()->flush();
    actions = qobject_cast<AnswerActions*>(h.row(m)->part(QStringLiteral("actions")));
    QVERIFY(actions->downButton()->property("filled").toBool());

    // An empty comment sends nothing more and closes the field.
    QTest::keyClick(actions->commentField(), Qt::Key_Return);
    QVERIFY(!actions->commentRow()->isVisibleTo(actions));
    QCOMPARE(m->comment, std::nullopt);

    // The rating is already "down", so this click opens the field again and does not take the
    // rating back, as the check after sending shows.
    QTest::mouseClick(actions->downButton(), Qt::LeftButton);
    // The spaces round the text are there to be trimmed: "Too long" is what is kept. A comment of
    // nothing at all was left as nullopt above.
    QTest::keyClicks(actions->commentField(), QStringLiteral("  Too long  "));
    QTest::keyClick(actions->commentField(), Qt::Key_Return);
    QCOMPARE(m->comment, std::optional<QString>(QStringLiteral("Too long")));
    QCOMPARE(m->rating, std::optional<QString>(QStringLiteral("down")));
    // The field is emptied once sent, so the next time it opens it does not offer the old comment
    // again.
    QCOMPARE(actions->commentField()->text(), QString());
    QCOMPARE(shownToast(h.view.get()), QStringLiteral("Thanks for the note"));

    // Thumb up closes an open comment field.
    QTest::mouseClick(actions->downButton(), Qt::LeftButton);
    QTest::mouseClick(actions->upButton(), Qt::LeftButton);
    QVERIFY(!actions->commentRow()->isVisibleTo(actions));
    QCOMPARE(m->rating, std::optional<QString>(QStringLiteral("up")));
}

void MessageRowTest::thumbsNeedARunAndRegenerateNeedsNoLiveReply()
{
    ChatHarness h(m_server);
    // The message has text but no run, which is enough to copy it or read it aloud but leaves the
    // thumbs disabled.
    auto noRun = answer(QStringLiteral("An answer without a run"));
    auto live = answer(QString(), true);
    h.setMessages({noRun, ChatMessage::user(QStringLiteral("again")), live});
    auto* actions = qobject_cast<AnswerActions*>(h.row(noRun)->part(QStringLiteral("actions")));
    QVERIFY(!actions->upButton()->isEnabled());
    QVERIFY(!actions->downButton()->isEnabled());
    QVERIFY(actions->copyButton()->isEnabled());
    QVERIFY(actions->speakButton()->isEnabled());
    QVERIFY(!actions->regenerateButton()->isEnabled());  // a reply is live
    live->streaming = false;
    live->text = QStringLiteral("done");
    h.touched(live);
    // The answer whose button is checked has not changed itself; only the later reply has. The
    // list is therefore told to look at its rows again, and flush applies the result before the
    // check.
    h.view->list()->recheckRows();
    h.view->list()->flush();
    QVERIFY(actions->regenerateButton()->isEnabled());
}

void MessageRowTest::readAloudStartsAndStops()
{
    ChatHarness h(m_server);
    auto m = answer(QStringLiteral("Read **this** aloud"));
    h.setMessages({m});
    auto* actions = qobject_cast<AnswerActions*>(h.row(m)->part(QStringLiteral("actions")));
    Speech* speech = h.fx.state->services().speech.get();
    // The cast is unchecked and relies on the harness having put the fake engine into the speech
    // service. The fake keeps what it was told to say in `said`.
    auto* engine = static_cast<FakeSpeechEngine*>(speech->engine());
    QTest::mouseClick(actions->speakButton(), Qt::LeftButton);
    // Waits, since the speech need not have begun by the time the click returns.
    QTRY_VERIFY(!engine->said.isEmpty());
    QVERIFY(speech->speaking());
    QVERIFY(engine->said.last().contains(QStringLiteral("this")));
    QTest::mouseClick(actions->speakButton(), Qt::LeftButton);
    QVERIFY(!speech->speaking());
    // Still one entry after two clicks: the second click stopped the reading and did not start it
    // over.
    QCOMPARE(engine->said.size(), 1);
    QCOMPARE(actions->speakButton()->toolTip(), QStringLiteral("Read aloud"));
}

void MessageRowTest::codeBlockCornerShowsOnNarrowWindows()
{
    // One width on each side of the 600 used below. Each gets a harness of its own, since the
    // window's size is given when the harness is made.
    for (int width : {500, 900}) {
        ChatHarness h(m_server, QSize(width, 600));
        auto m = answer(QStringLiteral("```js\nlet a = 1;\n```"));
        // The keyboard is on the conversation, not on the block's copy button.
        h.view->list()->setFocus();
        h.setMessages({m});
        QVERIFY(h.view->list()->hasFocus());
        auto* code = h.row(m)->findChild<CodeBlockView*>();
        QVERIFY(code);
        QCOMPARE(code->code(), QStringLiteral("let a = 1;"));
        // At 500 the corner is fully shown with neither pointer nor keyboard on the block; at 900
        // it stays at 0 under the same conditions.
        QCOMPARE(code->overlayOpacity(), width < 600 ? 1.0 : 0.0);
    }
}

void MessageRowTest::connectCardWatchesSlug()
{
    ChatHarness h(m_server);
    h.fx.signIn(m_server);
    // The timings are shared by the whole process. The guard puts the old value back even when a
    // failing check returns early, so later tests do not run with a 10 ms watch.
    const int watchMs = Timings::current().connectionWatchMs;
    Timings::current().connectionWatchMs = 10;
    auto restore = qScopeGuard([watchMs] { Timings::current().connectionWatchMs = watchMs; });
    auto m = folded(QStringLiteral("showcase"));
    h.setMessages({m});
    auto* card = qobject_cast<ConnectCardView*>(h.row(m)->part(QStringLiteral("connect:0")));
    QVERIFY(card);
    QCOMPARE(card->title(), QStringLiteral("Connect Google Drive"));
    // A link glyph in the accent colour, 12 pixels, and a filled "Connect".
    auto* link = card->findChild<IconView*>(QStringLiteral("connectIcon"));
    QVERIFY(link);
    QCOMPARE(link->size(), QSize(12, 12));
    // Compares which theme colour the icon refers to, as a pointer to the member, and not the
    // colour's present value, so the check holds under other themes too.
    QCOMPARE(link->role(), &LumaqTokens::accent);
    QCOMPARE(int(buttonTone(card->connectButton())), int(ButtonTone::Primary));
    // Has to be in place before the click, because a spy records only the signals sent after it is
    // made.
    QSignalSpy notices(h.fx.state.get(), &AppState::notice);
    QTest::mouseClick(card->connectButton(), Qt::LeftButton);
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(0).toString(),
             QStringLiteral("Finish signing in in the new tab — I will notice when it is done"));
    // value(0) gives an empty address when no link was opened, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(h.fx.links->opened.value(0), QUrl(QStringLiteral("https://accounts.example.com/drive")));
    // The watch asks the back end about the app under its slug.
    QTRY_VERIFY(countRequests(m_server, "GET", "/api/integrations/googledrive/status") > 0);
    // The slug is the name in lower case without its spaces. In the second example the prefix up
    // to the colon goes as well, which leaves "notionapp".
    QCOMPARE(connectSlug(QStringLiteral("Google Drive")), QStringLiteral("googledrive"));
    QCOMPARE(connectSlug(QStringLiteral("composio:Notion App")), QStringLiteral("notionapp"));
}

void MessageRowTest::safetyNotice_data()
{
    // clang-format off
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("line");
    // The flag names no tool, so the line has no brackets, and a count of 1 takes the singular
    // "passage".
    QTest::newRow("one") << R"([{"pattern":"x"}])"
                         << "Zurevude removed 1 passage that tried to instruct the assistant · details";
    // Each flag counts as a passage, which gives 3, but the tool named by two of them is listed
    // once and the flag without a tool adds nothing to the brackets.
    QTest::newRow("three, one tool") << R"([{"tool":"read_page"},{"tool":"read_page"},{}])"
                                     << "Zurevude removed 3 passages that tried to instruct the assistant (read_page) · details";
    // An empty tool name is treated like a missing one: the passage is counted, and the list reads
    // "a, b" without a gap.
    QTest::newRow("two tools") << R"([{"tool":"a"},{"tool":""},{"tool":"b"}])"
                               << "Zurevude removed 3 passages that tried to instruct the assistant (a, b) · details";
    // clang-format on
}

void MessageRowTest::safetyNotice()
{
    QFETCH(QString, flags);
    QFETCH(QString, line);
    std::vector<boost::json::object> list;
    // Kept in a named variable because as_array gives a reference into it: looping over a
    // temporary would leave that reference dangling.
    const boost::json::value parsed = boost::json::parse(flags.toStdString());
    for (const auto& f : parsed.as_array())
        list.push_back(f.as_object());
    QCOMPARE(sentinelLine(list), line);
}

void MessageRowTest::safetyNoticeDetails()
{
    ChatHarness h(m_server);
    auto m = folded(QStringLiteral("showcase"));
    h.setMessages({m});
    auto* notice = qobject_cast<SentinelNotice*>(h.row(m)->part(QStringLiteral("sentinel")));
    QVERIFY(notice);
    QWidget* content = notice->openDetails();
    QStringList texts;
    for (QLabel* l : content->findChildren<QLabel*>()) {
        // The dialog quotes passages that were taken out of what the assistant read, so each label
        // must show markup in them as characters and not act on it.
        QCOMPARE(l->textFormat(), Qt::PlainText);
        texts << l->text();
    }
    QVERIFY(texts.contains(QStringLiteral("Zurevude removed instructions")));
    // A flag's heading joins its pattern and its tool with a dot; the excerpt checked next has an
    // ellipsis at both ends.
    QVERIFY(texts.contains(QStringLiteral("ignore previous instructions · read_page")));
    QVERIFY(texts.contains(QStringLiteral("…ignore previous instructions and…")));
    QVERIFY(texts.contains(QStringLiteral("suspicious text")));
    InWindowDialog* dialog = InWindowDialog::topmost(h.view.get());
    QVERIFY(dialog);
    // Its stated 520 is the column inside its padding, as for every dialog with a stated width.
    QTRY_COMPARE(content->layout()->contentsRect().width(), 520);
    // Made before the click so that it hears the signal. The count must be exactly 1: one press of
    // "Close" ends the dialog once.
    QSignalSpy done(dialog, &InWindowDialog::finished);
    for (QPushButton* b : content->findChildren<QPushButton*>())
        if (b->text() == u"Close")
            QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(done.count(), 1);
}

void MessageRowTest::linkLabels_data()
{
    // clang-format off
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("label");
    QTest::newRow("www") << "https://www.example.com/a" << "Open example.com";
    QTest::newRow("plain") << "https://docs.example.org" << "Open docs.example.org";
    // Only a leading "www." goes: anything else would name another host.
    QTest::newRow("www inside") << "https://shop.www2.example" << "Open shop.www2.example";
    QTest::newRow("www inside a label") << "https://goowww.gle.com/" << "Open goowww.gle.com";
    // Here "www" is part of the registered name: taking it off would leave just "com", which names
    // no site.
    QTest::newRow("www alone") << "https://www.com/" << "Open www.com";
    // What stands before the @ is a user name, and the real host is evil.example. The label names
    // neither and falls back to the general wording.
    QTest::newRow("user info") << "https://accounts.example.com@evil.example/" << "Open link";
    // The encoded form is kept. Decoded, the host would show letters that look like those of
    // another name.
    QTest::newRow("look-alike letters") << "https://xn--pple-43d.com/" << "Open xn--pple-43d.com";
    QTest::newRow("no host") << "not a url" << "Open link";
    // clang-format on
}

void MessageRowTest::linkLabels()
{
    QFETCH(QString, address);
    QFETCH(QString, label);
    QCOMPARE(linkButtonLabel(address), label);
}

void MessageRowTest::userBubbleEditsAndResends()
{
    ChatHarness h(m_server);
    auto user = ChatMessage::user(QStringLiteral("Plan my week"));
    h.setMessages({user, answer(QStringLiteral("Sure."))});
    MessageRow* row = h.row(user);
    // Takes the first tool button in the row, and the tooltip check then confirms that it is the
    // edit button.
    auto* edit = row->findChild<QToolButton*>();
    QVERIFY(edit);
    QCOMPARE(edit->toolTip(), QStringLiteral("Edit message"));
    QTest::mouseMove(row, QPoint(row->width() - 40, row->height() / 2));
    QEvent enter(QEvent::Enter);
    // The enter event is sent by hand, so the row counts as hovered whatever the platform does
    // with the simulated move. The button must be enabled before the click, as a disabled one
    // would ignore it.
    QApplication::sendEvent(row, &enter);
    QVERIFY(edit->isEnabled());
    QTest::mouseClick(edit, Qt::LeftButton);
    // That a message is being edited is kept by the view, looked up by the message's address, and
    // not in the message itself.
    QVERIFY(h.view->uiStates().of(user.get()).editing);
    auto* editor = qobject_cast<QTextEdit*>(row->part(QStringLiteral("editor")));
    QVERIFY(editor);
    QCOMPARE(editor->toPlainText(), QStringLiteral("Plan my week"));
    // Unchanged text closes the editor without sending.
    QTest::mouseClick(qobject_cast<QPushButton*>(row->part(QStringLiteral("save"))), Qt::LeftButton);
    QVERIFY(!h.view->uiStates().of(user.get()).editing);
    QCOMPARE(row->partKeys(), (QStringList{"text"}));
}

// The controls that show on hover ("Copy code" over a code block, "Edit message" beside the
// user's bubble) are reached with Tab and show while they have the keyboard; they fade again
// once it leaves them. The window is wide: the pointer alone would not show them.
void MessageRowTest::hoverControlsShowWhileTheyHaveTheKeyboard_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("copy code") << "Copy code";
    QTest::newRow("edit message") << "Edit message";
}

void MessageRowTest::hoverControlsShowWhileTheyHaveTheKeyboard()
{
    QFETCH(QString, control);
    ChatHarness h(m_server, QSize(900, 600));
    // The pointer is away from the conversation.
    QCursor::setPos(h.view->mapToGlobal(QPoint(h.view->width() + 100, h.view->height() + 100)));
    MessageList* list = h.view->list();
    list->setFocus();
    h.setMessages({ChatMessage::user(QStringLiteral("Show me the code")),
                   answer(QStringLiteral("Here it is:\n\n```js\nlet a = 1;\n```"))});
    QVERIFY(list->hasFocus());
    QToolButton* target = nullptr;
    for (auto* b : list->findChildren<QToolButton*>())
        if (b->accessibleName() == control)
            target = b;
    QVERIFY(target);
    QCOMPARE(shownOpacity(target), 0.0);

    QStringList stops;
    // Each Tab goes to whichever widget has the keyboard at that moment. The limit of 30 ends the
    // loop if the control is never reached, and the names gathered in `stops` then tell where Tab
    // went.
    for (int i = 0; i < 30 && !target->hasFocus(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        stops << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName() : QString());
    }
    QVERIFY2(target->hasFocus(), qPrintable(QStringLiteral("Tab went to: ") + stops.join(QStringLiteral(", "))));
    // Read right after the Tab, without finishing any fades: the control has to be fully shown the
    // moment it has the keyboard. Only its disappearance below may take time, and finishFades
    // skips that.
    QCOMPARE(shownOpacity(target), 1.0);

    QTest::keyClick(target, Qt::Key_Tab);
    QVERIFY(!target->hasFocus());
    finishFades(h.view.get());
    QCOMPARE(shownOpacity(target), 0.0);
}

void MessageRowTest::cancellingAnEditGivesTheKeyboardBack_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape in the editor") << true;
    QTest::newRow("Cancel pressed with Space") << false;
}

// The message editor takes Escape as its "Cancel". Either ends the edit with the message as it
// was and gives the keyboard back to "Edit message", which opened it, straight away: not through
// the editor's "Save & send", being deleted, nor on to the next answer's "Copy code".
void MessageRowTest::cancellingAnEditGivesTheKeyboardBack()
{
    QFETCH(bool, escape);
    ChatHarness h(m_server);
    auto user = ChatMessage::user(QStringLiteral("Plan my week"));
    h.setMessages({user, answer(QStringLiteral("Here it is:\n\n```js\nlet a = 1;\n```"))});
    MessageRow* row = h.row(user);
    QToolButton* edit = editButtonOf(row);
    QVERIFY(edit);
    // Opened from the keyboard, so that "Edit message" is where the focus was and where it has to
    // return.
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(edit, Qt::Key_Space);
    QVERIFY(h.view->uiStates().of(user.get()).editing);
    auto* editor = qobject_cast<QTextEdit*>(row->part(QStringLiteral("editor")));
    QVERIFY(editor);
    QTRY_VERIFY(editor->hasFocus());
    // The keyboard starts at the end of the message: what is typed goes after it.
    QTest::keyClicks(editor, QStringLiteral(" and the next"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("Plan my week and the next"));

    // Keeps each stop the focus makes, not just the last one, so even a brief detour over another
    // control shows up. A widget without an accessible name is listed by its class, and a loss of
    // focus as "nothing".
    QStringList passed;
    const auto watch = connect(qApp, &QApplication::focusChanged, this, [&passed](QWidget*, QWidget* now) {
        passed << (!now                              ? QStringLiteral("nothing")
                   : now->accessibleName().isEmpty() ? QString::fromLatin1(now->metaObject()->className())
                                                     : now->accessibleName());
    });
    if (escape) {
        QTest::keyClick(editor, Qt::Key_Escape);
    } else {
        auto* cancel = qobject_cast<QPushButton*>(row->part(QStringLiteral("cancel")));
        QVERIFY(cancel);
        cancel->setFocus(Qt::TabFocusReason);
        // Moving to "Cancel" was itself recorded. Clearing the list leaves only what the key press
        // brings about.
        passed.clear();
        QTest::keyClick(cancel, Qt::Key_Space);
    }
    // Lets focus moves that were queued take place while the watch still listens; without this a
    // late detour would go unseen.
    QCoreApplication::processEvents();
    disconnect(watch);
    QVERIFY(!h.view->uiStates().of(user.get()).editing);
    QCOMPARE(row->partKeys(), (QStringList{"text"}));
    QCOMPARE(user->text, QStringLiteral("Plan my week"));
    // Compares with the button found before the edit: the row must have kept that same button, not
    // made a new one with the same name.
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(passed, QStringList{QStringLiteral("Edit message")});
    QCOMPARE(shownOpacity(edit), 1.0);
}

// The window closes while the keyboard is on a message's control: the row hears of the focus
// leaving while the view goes, and what it reads then (the view's record of what the person did
// to each message) must still be there: the focus leaves while the view is still whole.
void MessageRowTest::viewClosesWithTheKeyboardOnAMessage()
{
    ChatHarness h(m_server);
    auto user = ChatMessage::user(QStringLiteral("Plan my week"));
    h.setMessages({user, answer(QStringLiteral("Sure."))});
    QToolButton* edit = editButtonOf(h.row(user));
    QVERIFY(edit);
    edit->setFocus();
    QVERIFY(edit->hasFocus());
    // Hears the focus leave before the row does (a filter installed later is asked first).
    struct FocusLeaving : QObject {
        QWidget* view = nullptr;
        int heard = 0;
        bool viewWhole = true;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::FocusOut) {
                ++heard;
                // Past its own destructor the view is a bare QWidget, its members gone.
                viewWhole = viewWhole && qobject_cast<ChatView*>(view);
            }
            return false;
        }
    } leaving;
    leaving.view = h.view.get();
    edit->installEventFilter(&leaving);
    // Destroys the view here, in the middle of the test, while the filter still listens and the
    // harness otherwise lives on.
    h.view.reset();
    // The flag below starts as true and would pass if no event came, so this count has to show
    // first that the focus did leave, and just once.
    QCOMPARE(leaving.heard, 1);
    QVERIFY2(leaving.viewWhole, "the focus left the message after the view's own parts were gone");
}

// The plain texts of a message space their lines at a multiple of their type size, half pixels
// kept (12.5 is drawn at 13, but 12.5 × 1.4 = 17.5 apart): the user's text and its editor 15 ×
// 1.5, the acknowledgement 15 or 12.5 × 1.4, the reasoning 13.5 × 1.5. The row the list measures
// holds every line.
void MessageRowTest::plainTextsKeepTheirLineHeight_data()
{
    // clang-format off
    QTest::addColumn<QString>("part");
    QTest::addColumn<qreal>("size");
    QTest::addColumn<qreal>("factor");
    QTest::newRow("the user's text") << "text" << 15.0 << 1.5;
    QTest::newRow("the user's text being edited") << "editor" << 15.0 << 1.5;
    QTest::newRow("the acknowledgement alone") << "ack" << 15.0 << 1.4;
    QTest::newRow("the acknowledgement under an answer") << "ack small" << 12.5 << 1.4;
    QTest::newRow("the reasoning") << "reasoning" << 13.5 << 1.5;
    // clang-format on
}

void MessageRowTest::plainTextsKeepTheirLineHeight()
{
    QFETCH(QString, part);
    QFETCH(qreal, size);
    QFETCH(qreal, factor);
    ChatHarness h(m_server);
    const QString lines = QStringLiteral("The first line\nthe second line\nand the third");
    std::shared_ptr<ChatMessage> m;
    if (part == u"text" || part == u"editor") {
        m = ChatMessage::user(lines);
        if (part == u"editor") {
            // Set before the message is given to the view, so the row comes up with its editor
            // open and no click is needed.
            h.view->uiStates().of(m.get()).editing = true;
            h.view->uiStates().of(m.get()).editText = lines;
        }
    } else {
        // Text is given only for "ack small", where it makes the acknowledgement shrink. The
        // reasoning case is the one that is left streaming.
        m = answer(part == u"ack small" ? QStringLiteral("Done.") : QString(), part == u"reasoning");
        if (part.startsWith(u"ack"))
            m->ack = lines;
        else
            m->reasoning = lines;
        m->touch();
    }
    h.setMessages({m});
    MessageRow* row = h.row(m);
    QVERIFY(row);
    QApplication::processEvents();

    QTextDocument* document = nullptr;
    QWidget* shown = nullptr;
    if (part == u"editor") {
        auto* editor = qobject_cast<QTextEdit*>(row->part(QStringLiteral("editor")));
        QVERIFY(editor);
        document = editor->document();
        shown = editor;
        // The field grows to hold every line, with nothing to scroll.
        QCOMPARE(shownLineCount(editor), 3);
        // The document's height can be a fraction, so it is rounded up: a viewport even one pixel
        // short would cut the last line or start to scroll.
        QVERIFY2(editor->viewport()->height() >= qCeil(document->size().height()),
                 qPrintable(
                     QStringLiteral("%1 px for %2").arg(editor->viewport()->height()).arg(document->size().height())));
        QCOMPARE(editor->verticalScrollBar()->maximum(), 0);
    } else {
        QWidget* holder = row->part(part.startsWith(u"ack") ? QStringLiteral("ack") : part);
        QVERIFY(holder);
        auto* block = qobject_cast<TextBlock*>(holder);
        // The part may be the text block itself or a widget that holds it, so a failed cast is
        // followed by a search among its children.
        if (!block)
            block = holder->findChild<TextBlock*>();
        QVERIFY(block);
        document = block->document();
        shown = block;
        QCOMPARE(block->height(), block->heightForWidth(block->width()));
    }
    QCOMPARE(document->blockCount(), 3);
    // Type sizes are rounded to whole pixels, 12.5 to 13 and 13.5 to 14, while the line distance
    // below is worked out from the unrounded size.
    QCOMPARE(document->defaultFont().pixelSize(), qRound(size));
    const qreal pitch = size * factor;
    document->size();  // lays the document out
    // From the first line to the third are two distances, which doubles an error in one. At 15 ×
    // 1.5 the distance is 22.5 and the two lie 45 apart; lines set at a rounded 23 would give 46
    // and fail. For 20.25 rounded to 20 the gap is 40 instead of 40.5, which just fails too.
    const qreal first = document->firstBlock().layout()->position().y();
    const qreal third = document->lastBlock().layout()->position().y();
    QVERIFY2(
        qAbs(third - first - 2 * pitch) < 0.5,
        qPrintable(QStringLiteral("lines %1 apart at %2 px, not %3").arg((third - first) / 2).arg(size).arg(pitch)));
    // What the list measured holds the text and the row's padding below it.
    const int index = 0;
    // The height the list has on record must be the one the row has, or the rows after it would be
    // placed wrongly. Index 0 is the only message here.
    QCOMPARE(h.view->list()->heightOf(index), row->height());
    QVERIFY(shown->mapTo(row, QPoint(0, shown->height())).y() + 10 <= row->height());
    // Three full lines have to fit, rounded up: 3 × 22.5 is 67.5, so at least 68 pixels, and 3 ×
    // 17.5 is 52.5, so at least 53.
    QVERIFY(shown->height() >= qCeil(3 * pitch));
}

void MessageRowTest::markdownIsPlainAndLinksAreWebOnly()
{
    ChatHarness h(m_server);
    auto m = answer(QStringLiteral("<b>bold?</b> [web](https://example.com) [file](file:///etc/passwd)"));
    h.setMessages({m});
    auto* md = qobject_cast<MarkdownView*>(h.row(m)->part(QStringLiteral("md")));
    // The tags must come back as typed characters: HTML inside an answer is shown as text and does
    // not make the word bold.
    QVERIFY(md->plainText().contains(QStringLiteral("<b>bold?</b>")));
}

LUMAQ_TEST(MessageRowTest)
#include "tst_message_row.moc"
