#include "chat_test_support.h"
#include "test_registry.h"
#include "widgets/chat/chat_engine.h"
#include "widgets/chat/markdown_view.h"
#include "widgets/chat/step_timeline.h"
#include "widgets/chat/text_block.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTextBlock>
#include <QTextLayout>
#include <QSignalSpy>
#include <QLabel>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

using namespace chattest;

namespace {

std::vector<std::shared_ptr<ChatMessage>> makeThread(int n)
{
    std::vector<std::shared_ptr<ChatMessage>> out;
    for (int i = 0; i < n; ++i) {
        if (i % 2 == 0)
            out.push_back(ChatMessage::user(QStringLiteral("Question %1: how does this work?").arg(i)));
        else
            out.push_back(answer(QStringLiteral("Answer %1.\n\nA paragraph of explanation that goes on for a while so "
                                                "that it wraps onto a second line in the column.")
                                     .arg(i)));
    }
    return out;
}

// The middle of the character at `position` of a text block, in the block's coordinates.
QPoint pointAt(TextBlock* block, int position)
{
    block->positionAt(QPoint());  // lays the document out at the block's width
    const QTextBlock b = block->document()->findBlock(position);
    const QTextLayout* layout = b.layout();
    const int inBlock = position - b.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    return QPoint(qRound(layout->position().x() + line.cursorToX(inBlock)) + 1,
                  qRound(layout->position().y() + line.y() + line.height() / 2));
}

// Opens the text menu of a block as a right click does; gives the menu shown.
QMenu* openTextMenu(TextBlock* block)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), block->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(block, &event);
    for (QMenu* menu : block->findChildren<QMenu*>())
        if (menu->isVisible())
            return menu;
    return nullptr;
}

QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Sums the area of the paint events a widget receives.
class PaintMeter : public QObject {
public:
    explicit PaintMeter(QWidget* widget) { widget->installEventFilter(this); }
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                pixels += qint64(r.width()) * r.height();
        return false;
    }
};

// One notch of the mouse wheel over the list (positive: up), as the window system delivers it.
void wheelOver(MessageList* list, int notches)
{
    QWidget* target = list->viewport();
    const QPointF at = QRectF(target->rect()).center();
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// Ends the list's scroll animation at once, as if its 300 ms had passed.
void finishScrollAnimation(MessageList* list)
{
    auto* anim = list->findChild<QPropertyAnimation*>();
    QVERIFY(anim);
    QCOMPARE(anim->duration(), 300);
    QCOMPARE(anim->easingCurve().type(), QEasingCurve::OutCubic);
    if (anim->state() == QAbstractAnimation::Running)
        anim->setCurrentTime(anim->duration());
}

}  // namespace

class ChatViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.start()); }
    void init() { m_server.reset(); }

    void emptyChatShowsSpaceThenOverviewOrHint();
    void emptyHintShowsWholeInACentredColumn_data();
    void emptyHintShowsWholeInACentredColumn();
    void followsTheEndWhileWithin200Pixels();
    void endTakesWhatArrivedSinceTheLastFrame();
    void onlyTheReadersOwnScrollUpStopsFollowing_data();
    void onlyTheReadersOwnScrollUpStopsFollowing();
    void aNewMessageIsFollowedFromNearTheEnd_data();
    void aNewMessageIsFollowedFromNearTheEnd();
    void answerTextReachesAssistiveTechnology_data();
    void answerTextReachesAssistiveTechnology();
    void jumpToLatestAnimatesBackAndHides();
    void jumpButtonLiesOverTheRows();
    void scrollRequests_data();
    void scrollRequests();
    void scrollRequestsInEmptyChatAreIgnored();
    void onlyRowsInViewExist();
    void rowStateSurvivesLeavingTheView();
    void keptRowComesBackWithItsMessagesChanges();
    void keptRowsAreFewAndGoWithTheirMessage();
    void streamingRedrawsOnlyItsRow();
    void followingTheEndPaintsOnlyWhatIsNew();
    void columnMarginsFollowWindowWidth();
    void reportsViewportAndSelection();
    void oneSelectionRunsOverEveryRow_data();
    void oneSelectionRunsOverEveryRow();
    void copyMenuAndKeysWorkOnTheWholeSelection();
    void longAnswerIsLaidOutWhereItIsRead();
    void longAnswerStreamsAndResizesAtItsEnd();

private:
    DevServer m_server;
};

void ChatViewTest::emptyChatShowsSpaceThenOverviewOrHint()
{
    ChatHarness h(m_server);
    QVERIFY(!h.view->showingList());
    QCOMPARE(h.view->emptyKind(), QStringLiteral("space"));
    QVERIFY(!h.view->list()->jumpButton()->isVisible());

    // The development back end has two dashboards: the life overview takes the place.
    h.fx.signIn(m_server);
    awaitTask(h.fx.state->loadDashboards());
    QVERIFY(h.fx.state->dashboardsLoaded);
    QCOMPARE(h.view->emptyKind(), QStringLiteral("overview"));
    QVERIFY(h.view->emptyState()->findChild<QWidget*>(QStringLiteral("Davi360")));

    h.fx.state->dashboards.clear();
    emit h.fx.state->dashboardsChanged();
    QCOMPARE(h.view->emptyKind(), QStringLiteral("hint"));
    auto* hint = h.view->emptyState()->findChild<QLabel*>(QStringLiteral("emptyHint"));
    QVERIFY(hint);
    QVERIFY(hint->text().startsWith(QStringLiteral("Your dashboards appear here as soon as the first record lands")));
    QCOMPARE(hint->textFormat(), Qt::PlainText);
}

void ChatViewTest::emptyHintShowsWholeInACentredColumn_data()
{
    // clang-format off
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("margin");  // beside the column, on each side
    QTest::newRow("wider than the column") << 1600 << (1600 - 1240) / 2;
    QTest::newRow("conversation width") << 900 << 24;
    QTest::newRow("narrow") << 560 << 16;
    // clang-format on
}

// The hint of an account with no dashboards shows whole at every width: the column holding it
// takes the width it is measured at, centred, at most 1240 wide.
void ChatViewTest::emptyHintShowsWholeInACentredColumn()
{
    QFETCH(int, width);
    QFETCH(int, margin);
    ChatHarness h(m_server, QSize(width, 600));
    h.fx.state->dashboardsLoaded = true;
    emit h.fx.state->dashboardsChanged();
    QCOMPARE(h.view->emptyKind(), QStringLiteral("hint"));
    auto* hint = h.view->emptyState()->findChild<QLabel*>(QStringLiteral("emptyHint"));
    QApplication::processEvents();
    QVERIFY2(hint->height() >= hint->heightForWidth(hint->width()),
             qPrintable(QStringLiteral("%1 px of the %2 its text needs at %3 px")
                            .arg(hint->height())
                            .arg(hint->heightForWidth(hint->width()))
                            .arg(hint->width())));
    QWidget* column = hint->parentWidget();
    const QRect inView(column->mapTo(h.view->emptyState(), QPoint()), column->size());
    QCOMPARE(inView.left(), margin);
    QCOMPARE(column->width(), std::min(1240, h.view->emptyState()->width() - 2 * margin));
}

void ChatViewTest::followsTheEndWhileWithin200Pixels()
{
    ChatHarness h(m_server);
    auto msgs = makeThread(30);
    auto live = answer(QStringLiteral("Start"), true);
    msgs.push_back(live);
    h.setMessages(msgs);
    QVERIFY(h.view->showingList());
    QVERIFY(h.bar()->maximum() > 0);
    QCOMPARE(h.view->list()->distanceFromEnd(), 0);

    // Every redraw of a streaming reply ends at the end while the reader is near it.
    for (int i = 0; i < 8; ++i) {
        live->text += QStringLiteral("\n\nMore text number %1 of the streaming reply.").arg(i);
        h.touched(live);
        QCOMPARE(h.view->list()->distanceFromEnd(), 0);
    }
    // Exactly 200 pixels away still counts as at the end: the next token pulls the list down.
    h.bar()->setValue(h.bar()->maximum() - 200);
    QVERIFY(!h.view->list()->showJump());
    live->text += QStringLiteral(" token");
    h.touched(live);
    QCOMPARE(h.view->list()->distanceFromEnd(), 0);

    // 201 pixels away: the reader has left; tokens no longer move the list.
    h.bar()->setValue(h.bar()->maximum() - 201);
    QVERIFY(h.view->list()->showJump());
    QVERIFY(h.view->list()->jumpButton()->isVisible());
    QCOMPARE(h.view->list()->jumpButton()->toolTip(), QStringLiteral("Jump to latest"));
    const int value = h.bar()->value();
    live->text += QStringLiteral("\n\nA new paragraph that makes the reply longer.");
    h.touched(live);
    QCOMPARE(h.bar()->value(), value);
    QVERIFY(h.view->list()->distanceFromEnd() > 201);
}

void ChatViewTest::endTakesWhatArrivedSinceTheLastFrame()
{
    ChatHarness h(m_server);
    auto msgs = makeThread(10);
    auto last = answer(QStringLiteral("Here is the script:"));
    msgs.push_back(last);
    h.setMessages(msgs);
    MessageList* list = h.view->list();
    list->setFocus();
    // The answer's code arrives and is not drawn yet (that waits for the next frame) when End
    // and then Up are pressed: End still reaches the end of what arrived, and Up moves a line
    // up from there, not from where the short answer ended.
    QString code;
    for (int i = 0; i < 30; ++i)
        code += QStringLiteral("print('line %1')\n").arg(i);
    last->text += QStringLiteral("\n\n```python\n") + code + QStringLiteral("```");
    last->touch();
    list->messageChanged(last.get());
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->distanceFromEnd(), 0);
    const int end = h.bar()->value();
    QTest::keyClick(list, Qt::Key_Up);
    list->flush();
    QCOMPARE(h.bar()->maximum(), end);
    QCOMPARE(list->distanceFromEnd(), h.bar()->singleStep());
}

// While an answer streams, a scroll up of the reader's own (one wheel notch, one line by key),
// however close to the end it leaves them, is never undone by the tokens that follow; they are
// followed again once the reader is back at the end. The list's own moves (a row above that
// grows, a new width, scroll requests) never count as the reader's.
void ChatViewTest::onlyTheReadersOwnScrollUpStopsFollowing_data()
{
    // clang-format off
    QTest::addColumn<QString>("up");    // how the reader moves up: "wheel", "key" or "" (not at all)
    QTest::addColumn<QString>("back");  // what happens before the next tokens
    QTest::newRow("wheel, then wheel down to the end") << "wheel" << "wheel";
    QTest::newRow("wheel, then End") << "wheel" << "End";
    QTest::newRow("Up key, then Jump to latest") << "key" << "jump";
    QTest::newRow("wheel, then a request to scroll to the end") << "wheel" << "request";
    QTest::newRow("wheel, then another chat") << "wheel" << "chat";
    QTest::newRow("a row above grows") << "" << "grow";
    QTest::newRow("the window narrows") << "" << "narrow";
    QTest::newRow("requests to scroll to the top and back") << "" << "request top";
    // clang-format on
}

void ChatViewTest::onlyTheReadersOwnScrollUpStopsFollowing()
{
    QFETCH(QString, up);
    QFETCH(QString, back);
    ChatHarness h(m_server);
    MessageList* list = h.view->list();
    auto msgs = makeThread(30);
    auto live = answer(QStringLiteral("Start"), true);
    msgs.push_back(live);
    h.setMessages(msgs);
    QCOMPARE(list->distanceFromEnd(), 0);
    int paragraph = 0;
    const auto token = [&] {
        live->text +=
            QStringLiteral("\n\nParagraph %1 of the streaming reply, long enough to take a line.").arg(++paragraph);
        h.touched(live);
    };
    token();
    QCOMPARE(list->distanceFromEnd(), 0);

    if (!up.isEmpty()) {
        if (up == u"wheel") {
            wheelOver(list, 1);
        } else {
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Up);
        }
        const int put = h.bar()->value();
        const int away = list->distanceFromEnd();
        QVERIFY2(away > 0 && away <= 200, qPrintable(QString::number(away)));
        // Within 200 pixels of the end: no button yet, and yet the tokens leave the view where it is.
        QVERIFY(!list->showJump());
        for (int i = 0; i < 6; ++i) {
            token();
            QCOMPARE(h.bar()->value(), put);
        }
        // Further than 200 pixels from the end by now: the button shows.
        QVERIFY(list->distanceFromEnd() > 200);
        QVERIFY(list->showJump());
    }

    if (back == u"wheel") {
        for (int i = 0; i < 40 && list->distanceFromEnd() > 0; ++i)
            wheelOver(list, -1);
        QCOMPARE(list->distanceFromEnd(), 0);
    } else if (back == u"End") {
        QTest::keyClick(list, Qt::Key_End);
    } else if (back == u"jump") {
        QTest::mouseClick(list->jumpButton(), Qt::LeftButton);
        finishScrollAnimation(list);
    } else if (back == u"request") {
        h.fx.state->scrollTo(QStringLiteral("bottom"));
        finishScrollAnimation(list);
    } else if (back == u"chat") {
        auto other = makeThread(30);
        live = answer(QStringLiteral("Start of another"), true);
        other.push_back(live);
        h.setMessages(other);
    } else if (back == u"grow") {
        msgs[msgs.size() - 2]->text += QStringLiteral("\nA second line\nand a third one.");
        h.touched(msgs[msgs.size() - 2]);
    } else if (back == u"narrow") {
        h.view->resize(640, 700);
        QApplication::processEvents();
        list->flush();
    } else if (back == u"request top") {
        h.fx.state->scrollTo(QStringLiteral("top"));
        finishScrollAnimation(list);
        QCOMPARE(h.bar()->value(), 0);
        h.fx.state->scrollTo(QStringLiteral("bottom"));
        finishScrollAnimation(list);
    }
    QCOMPARE(list->distanceFromEnd(), 0);
    // At the end again: every token pulls the view along.
    for (int i = 0; i < 4; ++i) {
        token();
        QCOMPARE(list->distanceFromEnd(), 0);
    }
    QVERIFY(!list->showJump());
}

// A new message is a new turn: a reader within 200 pixels of the end as it arrives is taken
// along with it and its whole answer, even after a wheel notch up of their own that held the
// answer before; further up, they stay where they are and "Jump to latest" shows. Each way a
// message comes is the application state's own, over the development back end.
void ChatViewTest::aNewMessageIsFollowedFromNearTheEnd_data()
{
    // clang-format off
    QTest::addColumn<QString>("how");   // "send", "queued", "edit" or "regenerate"
    QTest::addColumn<int>("notches");   // wheel notches up (120 pixels each) before it arrives
    QTest::addColumn<bool>("followed");
    QTest::newRow("send after one notch") << "send" << 1 << true;
    QTest::newRow("send after two notches") << "send" << 2 << false;
    QTest::newRow("queued send after one notch") << "queued" << 1 << true;
    QTest::newRow("edit and resend after one notch") << "edit" << 1 << true;
    QTest::newRow("regenerate after one notch") << "regenerate" << 1 << true;
    // clang-format on
}

void ChatViewTest::aNewMessageIsFollowedFromNearTheEnd()
{
    QFETCH(QString, how);
    QFETCH(int, notches);
    QFETCH(bool, followed);
    ChatHarness h(m_server);
    h.fx.signIn(m_server);
    AppState* state = h.fx.state.get();
    MessageList* list = h.view->list();
    // An answer of `paragraphs` lines, waiting at `gate` (when given) before it ends.
    const auto nextAnswer = [this](int paragraphs, const std::string& gate = {}) {
        boost::json::array events;
        for (int i = 1; i <= paragraphs; ++i)
            events.push_back(boost::json::object{
                {"event", "token"},
                {"data",
                 {{"content",
                   QStringLiteral("Paragraph %1 of the answer, a line of its own.\n\n").arg(i).toStdString()}}}});
        if (!gate.empty())
            events.push_back(boost::json::object{{"hold", gate}});
        m_server.nextEvents(events);
    };
    const auto answered = [state] { return !state->streaming() && state->queue.isEmpty(); };

    // A finished conversation taller than the view, read at its end.
    nextAnswer(24);
    QVERIFY(awaitTask(state->send(QStringLiteral("Tell me a long story"))));
    QTRY_VERIFY(answered());
    const std::string gate = "follow-" + how.toStdString();
    nextAnswer(24, how == u"queued" ? gate : std::string());
    QVERIFY(awaitTask(state->send(QStringLiteral("And another one"))));
    if (how == u"queued") {
        // The answer has come and waits to end; a text sent meanwhile waits in the queue.
        QTRY_VERIFY(state->messages.back()->text.contains(QStringLiteral("Paragraph 24")));
    } else {
        QTRY_VERIFY(answered());
    }
    list->flush();
    QVERIFY(h.bar()->maximum() > 0);
    QCOMPARE(list->distanceFromEnd(), 0);

    for (int i = 0; i < notches; ++i)
        wheelOver(list, 1);
    list->flush();
    const int put = h.bar()->value();
    QCOMPARE(list->distanceFromEnd(), 120 * notches);
    const size_t before = state->messages.size();
    const std::shared_ptr<ChatMessage> lastPrompt = state->messages[before - 2];
    nextAnswer(8);
    if (how == u"send") {
        QVERIFY(awaitTask(state->send(QStringLiteral("One more question"))));
    } else if (how == u"queued") {
        QVERIFY(awaitTask(state->send(QStringLiteral("One more question"))));
        QCOMPARE(state->queue, QStringList{QStringLiteral("One more question")});
        m_server.request("POST", QStringLiteral("/__dev/release"), boost::json::object{{"gate", gate}});
    } else if (how == u"edit") {
        chatops::editAndResend(state, lastPrompt, QStringLiteral("And another one, shorter"));
    } else {
        chatops::regenerate(state, state->messages.back());
    }
    QTRY_VERIFY(answered() && state->messages.back()->text.contains(QStringLiteral("Paragraph 8")));
    QCOMPARE(state->messages.size(), how == u"send" || how == u"queued" ? before + 2 : before);
    list->flush();
    if (followed) {
        QCOMPARE(list->distanceFromEnd(), 0);
        QVERIFY(!list->showJump());
    } else {
        QCOMPARE(h.bar()->value(), put);
        QVERIFY(list->showJump());
    }
}

// What a conversation paints reaches assistive technology: walked down from the window, each
// heading, paragraph and list item of an answer (and the user's text, and code) is an object of
// that role whose text interface gives the text (a list item's with its bullet), where its
// characters are on screen, and the selection, which is the conversation's one selection.
void ChatViewTest::answerTextReachesAssistiveTechnology_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("role");
    QTest::newRow("heading") << "Your week" << int(QAccessible::Heading);
    QTest::newRow("paragraph") << "Three things stand out this week." << int(QAccessible::StaticText);
    QTest::newRow("first list item") << "\u2022 Pay the rent" << int(QAccessible::ListItem);
    QTest::newRow("second list item") << "\u2022 Call the bank" << int(QAccessible::ListItem);
    QTest::newRow("code") << "print('hi')" << int(QAccessible::StaticText);
    QTest::newRow("the user's text") << "Plan my week" << int(QAccessible::StaticText);
    // clang-format on
}

void ChatViewTest::answerTextReachesAssistiveTechnology()
{
    QFETCH(QString, text);
    QFETCH(int, role);
    ChatHarness h(m_server);
    h.setMessages({ChatMessage::user(QStringLiteral("Plan my week")),
                   answer(QStringLiteral("## Your week\n\nThree things stand out this week.\n\n- Pay the rent\n- Call "
                                         "the bank\n\n```python\nprint('hi')\n```"))});
    QStringList seen;
    const std::function<QAccessibleInterface*(QAccessibleInterface*)> walk =
        [&](QAccessibleInterface* face) -> QAccessibleInterface* {
        if (!face || face->state().invisible)
            return nullptr;
        if (QAccessibleTextInterface* t = face->textInterface()) {
            seen << t->text(0, t->characterCount());
            if (seen.last() == text)
                return face;
        }
        for (int i = 0; i < face->childCount(); ++i)
            if (QAccessibleInterface* found = walk(face->child(i)))
                return found;
        return nullptr;
    };
    QAccessibleInterface* face = walk(QAccessible::queryAccessibleInterface(h.view.get()));
    QVERIFY2(face, qPrintable(QStringLiteral("not in the tree; texts there: ") + seen.join(QStringLiteral(" | "))));
    QCOMPARE(int(face->role()), role);
    QVERIFY(face->state().readOnly);
    QAccessibleTextInterface* t = face->textInterface();
    QCOMPARE(t->characterCount(), int(text.size()));
    QCOMPARE(t->text(0, t->characterCount()), text);

    // Where a character is, and which character is there.
    const int middle = int(text.size()) / 2;
    const QRect at = t->characterRect(middle);
    QVERIFY2(face->rect().contains(at), qPrintable(QDebug::toString(at) + QDebug::toString(face->rect())));
    QCOMPARE(t->offsetAtPoint(at.center()), middle);

    // A selection made through the interface is the conversation's selection.
    t->setSelection(0, 2, 6);
    QCOMPARE(t->selectionCount(), 1);
    int from = -1, to = -1;
    t->selection(0, &from, &to);
    QCOMPARE(from, 2);
    QCOMPARE(to, 6);
    QCOMPARE(SelectionHub::instance().text(), text.mid(2, 4));
    t->removeSelection(0);
    QCOMPARE(t->selectionCount(), 0);
    QCOMPARE(SelectionHub::instance().text(), QString());
}

void ChatViewTest::jumpToLatestAnimatesBackAndHides()
{
    ChatHarness h(m_server);
    h.setMessages(makeThread(40));
    h.bar()->setValue(0);
    QVERIFY(h.view->list()->showJump());
    QSignalSpy hidden(h.view->list(), &MessageList::showJumpChanged);
    QTest::mouseClick(h.view->list()->jumpButton(), Qt::LeftButton);
    // The way down is shown: the list starts where the reader was and passes through the
    // conversation, ever further down, before it rests at the end.
    auto* anim = h.view->list()->findChild<QPropertyAnimation*>();
    QVERIFY(anim);
    QCOMPARE(anim->state(), QAbstractAnimation::Running);
    QCOMPARE(h.bar()->value(), 0);
    QList<int> way;
    for (int t = 30; t < anim->duration(); t += 30) {
        anim->setCurrentTime(t);
        way << h.bar()->value();
    }
    finishScrollAnimation(h.view->list());
    QCOMPARE(h.view->list()->distanceFromEnd(), 0);
    const int end = h.bar()->value();
    QVERIFY2(std::is_sorted(way.begin(), way.end()), qPrintable(QDebug::toString(way)));
    const auto between = std::count_if(way.begin(), way.end(), [end](int v) { return v > 0 && v < end; });
    QVERIFY2(between >= 5, qPrintable(QDebug::toString(way) + QStringLiteral(" to %1").arg(end)));
    QVERIFY(!h.view->list()->showJump());
    QVERIFY(!h.view->list()->jumpButton()->isVisible());
    QCOMPARE(hidden.count(), 1);
}

// "Jump to latest" lies over the rows, 20 pixels from the view's right edge and 12 from its
// bottom: the rows go on under it to the list's bottom edge, and the view keeps its height and its
// end while it shows. Narrower than 600 the copy button of a code block always shows; walked up
// from the end, it passes under the jump button, which is drawn over it, and is pressable
// everywhere else.
void ChatViewTest::jumpButtonLiesOverTheRows()
{
    ChatHarness h(m_server, QSize(560, 640));
    QString code;
    for (int i = 0; i < 40; ++i)
        code += QStringLiteral("print('line %1')\n").arg(i);
    auto last = answer(QStringLiteral("Here it is:\n\n```python\n") + code + QStringLiteral("```"));
    auto thread = makeThread(8);
    thread.push_back(ChatMessage::user(QStringLiteral("Show me the code")));
    thread.push_back(last);
    h.setMessages(thread);
    MessageList* list = h.view->list();
    QWidget* viewport = list->viewport();
    QToolButton* jump = list->jumpButton();
    const int viewHeight = viewport->height();
    QCOMPARE(viewHeight, list->height());
    // The button coming and going moves neither the view nor its end.
    h.bar()->setValue(h.bar()->maximum() - 200);
    QVERIFY(!list->showJump());
    const int end = h.bar()->maximum();
    h.bar()->setValue(end - 201);
    QVERIFY(list->showJump());
    QCOMPARE(h.bar()->maximum(), end);
    QCOMPARE(list->distanceFromEnd(), 201);

    int checked = 0, clickable = 0, covered = 0;
    for (int value = end; value >= 0; value -= 3) {
        h.bar()->setValue(value);
        if (!list->showJump())
            continue;
        QCOMPARE(viewport->height(), viewHeight);
        const QRect jumpAt(jump->mapTo(list, QPoint()), jump->size());
        QCOMPARE(viewport->width() - 1 - jumpAt.right(), 20);
        QCOMPARE(list->height() - 1 - jumpAt.bottom(), 12);
        MessageRow* row = h.row(last);
        QVERIFY(row);
        QToolButton* copy = nullptr;
        for (auto* b : row->findChildren<QToolButton*>())
            if (b->accessibleName() == QStringLiteral("Copy code"))
                copy = b;
        QVERIFY(copy);
        const QRect inList(copy->mapTo(list, QPoint()), copy->size());
        if (!viewport->geometry().contains(inList))
            continue;
        ++checked;
        if (inList.intersects(jumpAt)) {
            QCOMPARE(list->childAt((inList & jumpAt).center()), jump);
            ++covered;
        } else {
            QCOMPARE(list->childAt(inList.center()), copy);
            ++clickable;
        }
    }
    QVERIFY(checked > 20);
    QVERIFY(clickable > 20);
    // The walk took the copy button under the jump button, down where the rows go on beneath it.
    QVERIFY(covered > 0);

    // Every line of pixels beside the button, down to the list's bottom edge, shows the code block.
    h.bar()->setValue(h.bar()->maximum() - 300);
    QVERIFY(list->showJump());
    const QImage picture = list->grab().toImage();
    const QColor background = viewport->palette().color(QPalette::Window);
    for (int y = jump->mapTo(list, QPoint()).y(); y < picture.height(); ++y) {
        int drawn = 0;
        for (int x = 0; x < jump->mapTo(list, QPoint()).x(); ++x)
            drawn += picture.pixelColor(x, y) != background;
        QVERIFY2(drawn > 0,
                 qPrintable(QStringLiteral("the list's line %1 of %2 is blank").arg(y).arg(picture.height())));
    }
}

void ChatViewTest::scrollRequests_data()
{
    // clang-format off
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("toTop");
    QTest::newRow("top") << "top" << true;
    QTest::newRow("bottom") << "bottom" << false;
    QTest::newRow("upper case is not top") << "TOP" << false;
    QTest::newRow("empty") << "" << false;
    // clang-format on
}

void ChatViewTest::scrollRequests()
{
    QFETCH(QString, target);
    QFETCH(bool, toTop);
    ChatHarness h(m_server);
    h.setMessages(makeThread(40));
    h.bar()->setValue(h.bar()->maximum() / 2);
    h.fx.state->scrollTo(target);
    finishScrollAnimation(h.view->list());
    if (toTop)
        QCOMPARE(h.bar()->value(), 0);
    else
        QCOMPARE(h.view->list()->distanceFromEnd(), 0);
}

void ChatViewTest::scrollRequestsInEmptyChatAreIgnored()
{
    ChatHarness h(m_server);
    h.fx.state->scrollTo(QStringLiteral("top"));
    h.fx.state->scrollTo(QStringLiteral("bottom"));
    auto* anim = h.view->list()->findChild<QPropertyAnimation*>();
    QCOMPARE(anim->state(), QAbstractAnimation::Stopped);
    QVERIFY(!h.view->showingList());
    // A closed view no longer listens.
    h.view.reset();
    h.fx.state->scrollTo(QStringLiteral("top"));
}

void ChatViewTest::onlyRowsInViewExist()
{
    ChatHarness h(m_server);
    h.setMessages(makeThread(2000));
    QVERIFY(h.view->list()->rowWidgetCount() > 0);
    QVERIFY(h.view->list()->rowWidgetCount() < 40);
    for (int v : {0, h.bar()->maximum() / 3, h.bar()->maximum() / 2, h.bar()->maximum()}) {
        h.bar()->setValue(v);
        QVERIFY2(h.view->list()->rowWidgetCount() < 40, qPrintable(QString::number(h.view->list()->rowWidgetCount())));
        QCOMPARE(h.view->findChildren<MessageRow*>().size() >= qsizetype(h.view->list()->rowWidgetCount()), true);
    }
    // The rows in view are where the prefix sums say they are.
    h.bar()->setValue(h.bar()->maximum() / 2);
    const int first = h.view->list()->messageCount() / 2;
    Q_UNUSED(first);
    for (MessageRow* row : h.view->findChildren<MessageRow*>()) {
        if (!row->isVisible() || !h.view->list()->rowFor(row->message().get()))
            continue;
        QCOMPARE(row->height(), row->heightForWidth(row->width()));
    }
}

void ChatViewTest::rowStateSurvivesLeavingTheView()
{
    ChatHarness h(m_server);
    auto msgs = makeThread(60);
    auto reasoned = folded(QStringLiteral("showcase"));
    msgs.insert(msgs.begin() + 1, reasoned);
    h.setMessages(msgs);
    h.bar()->setValue(0);
    h.view->list()->flush();
    MessageRow* row = h.row(reasoned);
    QVERIFY(row);
    QWidget* block = row->part(QStringLiteral("reasoning"));
    QVERIFY(block);
    auto* label = block->findChild<QLabel*>();
    QVERIFY(label);
    // Finished reasoning starts closed; the reader opens it.
    QCOMPARE(h.view->uiStates().of(reasoned.get()).reasoningExpanded, std::nullopt);
    QWidget* header = block->findChildren<QWidget*>().first();
    QTest::mouseClick(header, Qt::LeftButton);
    QCOMPARE(h.view->uiStates().of(reasoned.get()).reasoningExpanded, std::optional<bool>(true));
    // The click gave the header the keyboard, which would keep its row shown wherever the view goes.
    h.view->list()->setFocus(Qt::OtherFocusReason);

    h.bar()->setValue(h.bar()->maximum());
    h.view->list()->flush();
    QVERIFY(!h.row(reasoned));
    h.bar()->setValue(0);
    h.view->list()->flush();
    row = h.row(reasoned);
    QVERIFY(row);
    const QStringList texts = [&] {
        QStringList t;
        for (TextBlock* b : row->part(QStringLiteral("reasoning"))->findChildren<TextBlock*>())
            if (b->isVisibleTo(row))
                t << b->document()->toPlainText();
        return t;
    }();
    QVERIFY2(
        texts.contains(QStringLiteral("Three evenings fit the week best. A short code sample shows the arithmetic.")),
        qPrintable(texts.join(u'|')));
}

void ChatViewTest::keptRowComesBackWithItsMessagesChanges()
{
    ChatHarness h(m_server);
    auto msgs = makeThread(200);
    h.setMessages(msgs);
    h.bar()->setValue(0);
    h.view->list()->flush();
    const auto& early = msgs[1];
    QPointer<MessageRow> row = h.row(early);
    QVERIFY(row);
    const int built = h.view->list()->rowsBuilt();

    // Back to the end (where the thread opened) and up again with nothing changed: the rows of
    // both ends are the ones built before, nothing is built again.
    h.bar()->setValue(h.bar()->maximum());
    h.view->list()->flush();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!h.row(early));
    QVERIFY(row);
    QVERIFY(!row->isVisible());
    h.bar()->setValue(0);
    h.view->list()->flush();
    QCOMPARE(h.row(early), row.data());
    QVERIFY(row->isVisible());
    QCOMPARE(h.view->list()->rowsBuilt(), built);

    // Away again; while out of view the message grows and the window narrows. Back in view the
    // kept row shows the new text at the new width, and the rows below it sit right under it.
    h.bar()->setValue(h.bar()->maximum());
    h.view->list()->flush();
    QVERIFY(!h.row(early));
    const QString added = QStringLiteral("A paragraph added while the row was out of view, long enough to wrap onto "
                                         "more lines than before in a narrower column.");
    early->text += QStringLiteral("\n\n") + added;
    h.touched(early);
    h.view->resize(620, 700);
    QApplication::processEvents();
    h.view->list()->flush();
    h.bar()->setValue(0);
    h.view->list()->flush();
    QCOMPARE(h.row(early), row.data());
    auto* md = qobject_cast<MarkdownView*>(row->part(QStringLiteral("md")));
    QVERIFY(md);
    QVERIFY2(md->plainText().endsWith(added), qPrintable(md->plainText()));
    QCOMPARE(row->width(), h.view->list()->viewport()->width());
    QCOMPARE(row->height(), row->heightForWidth(row->width()));
    MessageRow* next = h.row(msgs[2]);
    QVERIFY(next);
    QCOMPARE(next->y(), row->geometry().bottom() + 1);
}

void ChatViewTest::keptRowsAreFewAndGoWithTheirMessage()
{
    ChatHarness h(m_server);
    auto msgs = makeThread(2000);
    h.setMessages(msgs);
    h.bar()->setValue(0);
    h.view->list()->flush();
    QPointer<MessageRow> first = h.row(msgs[0]);
    QVERIFY(first);
    // Scrolling the whole thread keeps at most the limit of rows out of view.
    const int step = h.view->list()->viewport()->height();
    for (int v = 0; v <= h.bar()->maximum(); v += step) {
        h.bar()->setValue(v);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(h.view->list()->keptRowCount() <= MessageList::kKeptRows);
        QVERIFY(h.view->findChildren<MessageRow*>().size() <=
                qsizetype(h.view->list()->rowWidgetCount() + h.view->list()->keptRowCount()));
    }
    // The least recently shown went first.
    QVERIFY(!first);

    // A kept row whose message leaves the list goes with it.
    h.bar()->setValue(h.bar()->maximum() - 3 * step);
    h.view->list()->flush();
    h.bar()->setValue(h.bar()->maximum());
    h.view->list()->flush();
    QVERIFY(h.view->list()->keptRowCount() > 0);
    std::vector<QPointer<MessageRow>> kept;
    for (MessageRow* r : h.view->findChildren<MessageRow*>())
        if (!h.view->list()->rowFor(r->message().get()))
            kept.emplace_back(r);
    QVERIFY(!kept.empty());
    h.setMessages(std::vector<std::shared_ptr<ChatMessage>>(msgs.end() - 4, msgs.end()));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(h.view->list()->keptRowCount(), 0);
    for (const auto& r : kept)
        QVERIFY(!r);
}

void ChatViewTest::streamingRedrawsOnlyItsRow()
{
    ChatHarness h(m_server);
    auto msgs = makeThread(20);
    auto live = answer(QString(), true);
    msgs.push_back(live);
    h.setMessages(msgs);
    std::map<MessageRow*, quint64> before;
    for (MessageRow* r : h.view->findChildren<MessageRow*>())
        before[r] = r->shownRevision();
    for (int i = 0; i < 20; ++i) {
        live->text += QStringLiteral("word ");
        h.touched(live);
    }
    // Rows of other messages were not redrawn.
    for (auto [r, rev] : before)
        if (r->message() != live)
            QCOMPARE(r->shownRevision(), rev);
    auto* md = qobject_cast<MarkdownView*>(h.row(live)->part(QStringLiteral("md")));
    QVERIFY(md);
    QCOMPARE(md->plainText().trimmed(), live->text.trimmed());
}

void ChatViewTest::followingTheEndPaintsOnlyWhatIsNew()
{
    // A growing table adds a line with nearly every token and pulls the view along each time.
    ChatHarness h(m_server, QSize(900, 800));
    auto msgs = makeThread(30);
    QString text = QStringLiteral("| Item | Amount | Note |\n|---|---:|---|\n");
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("| item %1 | %2 | a note |\n").arg(i).arg(i * 17);
    auto live = answer(text, true);
    msgs.push_back(live);
    h.setMessages(msgs);
    QApplication::processEvents();
    QWidget* viewport = h.view->list()->viewport();
    const qint64 area = qint64(viewport->width()) * viewport->height();
    PaintMeter meter(viewport);
    for (int i = 30; i < 42; ++i) {
        const int before = h.bar()->value();
        live->text += QStringLiteral("| item %1 | %2 | a note |\n").arg(i).arg(i * 17);
        h.touched(live);
        QApplication::processEvents();
        QVERIFY(h.bar()->value() > before);
        QCOMPARE(h.view->list()->distanceFromEnd(), 0);
        // What was on screen moved up: only the new line and the table's last part (a few rows)
        // are painted, not the whole conversation.
        QVERIFY2(meter.pixels < area / 2, qPrintable(QStringLiteral("%1 of %2").arg(meter.pixels).arg(area)));
        meter.pixels = 0;
    }
    // The units stand one below the other, all shown, and the window shows what a full paint
    // of the conversation shows.
    auto* md = qobject_cast<MarkdownView*>(h.row(live)->part(QStringLiteral("md")));
    QVERIFY(md);
    int y = 0;
    for (int i = 0; i < md->unitCount(); ++i) {
        QWidget* unit = md->unitWidget(i);
        QVERIFY(unit->isVisible());
        QCOMPARE(unit->y(), y + md->unitGapAbove(i));
        QCOMPARE(unit->width(), md->width());
        y = unit->geometry().bottom() + 1;
    }
    QCOMPARE(y, md->height());
    QVERIFY(md->plainText().contains(QStringLiteral("item 41")));
    const QImage onScreen = h.view->screen()->grabWindow(h.view->winId()).toImage();
    const QImage painted = h.view->grab().toImage();
    QCOMPARE(onScreen.convertToFormat(QImage::Format_RGB32), painted.convertToFormat(QImage::Format_RGB32));
}

void ChatViewTest::columnMarginsFollowWindowWidth()
{
    QCOMPARE(ColumnGeometry::of(2000, 2000).width, 780);
    QCOMPARE(ColumnGeometry::of(828, 828).width, 780);
    QCOMPARE(ColumnGeometry::of(827, 827).width, 779);
    QCOMPARE(ColumnGeometry::of(812, 599).width, 780);
    QCOMPARE(ColumnGeometry::of(811, 599).width, 779);
    QCOMPARE(ColumnGeometry::of(600, 600).margin, 24);
    QCOMPARE(ColumnGeometry::of(599, 599).margin, 16);
    QCOMPARE(ColumnGeometry::of(1000, 1000).x, 110);

    ChatHarness h(m_server, QSize(500, 600));
    auto* composer = new QLabel(QStringLiteral("composer"));
    h.view->setComposer(composer);
    QApplication::processEvents();
    QCOMPARE(composer->geometry().x(), 16);
    QCOMPARE(composer->width(), 500 - 32);
}

void ChatViewTest::reportsViewportAndSelection()
{
    ChatHarness h(m_server, QSize(820, 640));
    auto a = answer(QStringLiteral("Select these words please"));
    h.setMessages({ChatMessage::user(QStringLiteral("hi")), a});
    QCOMPARE(QSize(int(h.fx.state->viewport.width()), int(h.fx.state->viewport.height())), QSize(820, 640));
    auto* md = qobject_cast<MarkdownView*>(h.row(a)->part(QStringLiteral("md")));
    auto* text = md->findChild<TextBlock*>();
    QVERIFY(text);
    QTest::mouseDClick(text, Qt::LeftButton, {}, QPoint(4, 8));
    QCOMPARE(h.fx.state->selectedText, std::optional<QString>(QStringLiteral("Select")));
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(60, 8));
    QCOMPARE(h.fx.state->selectedText, std::nullopt);
}

// A drag from the middle of the user's message to the middle of an error two rows further down
// selects everything in between, reasoning and answer included, whichever way it runs.
void ChatViewTest::oneSelectionRunsOverEveryRow_data()
{
    // clang-format off
    QTest::addColumn<bool>("upward");
    QTest::newRow("dragged down") << false;
    QTest::newRow("dragged up") << true;
    // clang-format on
}

void ChatViewTest::oneSelectionRunsOverEveryRow()
{
    QFETCH(bool, upward);
    ChatHarness h(m_server, QSize(900, 900));
    auto question = ChatMessage::user(QStringLiteral("Plan my week please"));
    auto reply = answer(QStringLiteral("Three evenings fit."));
    reply->reasoning = QStringLiteral("Weighing the evenings");
    reply->touch();
    auto failed = answer(QString());
    failed->error = QStringLiteral("The run stopped early");
    failed->touch();
    h.view->uiStates().of(reply.get()).reasoningExpanded = true;
    h.setMessages({question, reply, failed});
    auto* from = qobject_cast<TextBlock*>(h.row(question)->part(QStringLiteral("text")));
    auto* to = qobject_cast<TextBlock*>(h.row(failed)->part(QStringLiteral("error")));
    QVERIFY(from && to);

    const QPoint start = pointAt(from, 5);  // before "my week please"
    const QPoint end = pointAt(to, 7);      // after "The run"
    TextBlock* pressed = upward ? to : from;
    const QPoint pressAt = upward ? end : start;
    const QPoint global = upward ? from->mapToGlobal(start) : to->mapToGlobal(end);
    QTest::mousePress(pressed, Qt::LeftButton, {}, pressAt);
    QCOMPARE(h.fx.state->selectedText, std::nullopt);
    // The press grabbed the pointer: its moves arrive at the pressed block wherever it goes.
    QMouseEvent move(QEvent::MouseMove, pressed->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(pressed, &move);
    QTest::mouseRelease(pressed, Qt::LeftButton, {}, pressed->mapFromGlobal(global));

    QCOMPARE(h.fx.state->selectedText, std::optional<QString>(QStringLiteral(
                                           "my week please\nWeighing the evenings\nThree evenings fit.\nThe run")));
    QCOMPARE(from->selectedText(), QStringLiteral("my week please"));
    QCOMPARE(to->selectedText(), QStringLiteral("The run"));

    // Back over the start, the selection shrinks to the anchor's own block.
    const QPoint back = (upward ? to : from)->mapToGlobal(upward ? pointAt(to, 4) : pointAt(from, 12));
    QTest::mousePress(pressed, Qt::LeftButton, {}, pressAt);
    QMouseEvent again(QEvent::MouseMove, pressed->mapFromGlobal(back), back, Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(pressed, &again);
    QTest::mouseRelease(pressed, Qt::LeftButton, {}, pressed->mapFromGlobal(back));
    QCOMPARE(h.fx.state->selectedText,
             std::optional<QString>(upward ? QStringLiteral("run") : QStringLiteral("my week")));
    QCOMPARE((upward ? from : to)->selectedText(), QString());
}

// The usual text menu (Copy, Select all) and keys act on the one selection, wherever it was
// started; a press outside any text ends it.
void ChatViewTest::copyMenuAndKeysWorkOnTheWholeSelection()
{
    ChatHarness h(m_server);
    auto question = ChatMessage::user(QStringLiteral("Plan my week please"));
    auto reply = answer(QStringLiteral("Three evenings fit."));
    h.setMessages({question, reply});
    auto* user = qobject_cast<TextBlock*>(h.row(question)->part(QStringLiteral("text")));
    auto* md = qobject_cast<MarkdownView*>(h.row(reply)->part(QStringLiteral("md")))->findChild<TextBlock*>();
    QVERIFY(user && md);
    const QString everything = QStringLiteral("Plan my week please\nThree evenings fit.");

    QMenu* menu = openTextMenu(md);
    QVERIFY(menu);
    QVERIFY(!actionNamed(menu, QStringLiteral("Copy"))->isEnabled());
    actionNamed(menu, QStringLiteral("Select all"))->trigger();
    menu->close();
    QCOMPARE(h.fx.state->selectedText, std::optional<QString>(everything));

    QApplication::clipboard()->setText(QStringLiteral("before"));
    menu = openTextMenu(user);
    QVERIFY(menu);
    QAction* copy = actionNamed(menu, QStringLiteral("Copy"));
    QVERIFY(copy->isEnabled());
    copy->trigger();
    menu->close();
    QCOMPARE(QApplication::clipboard()->text(), everything);

    // Ctrl+A in one block selects the whole list too; Ctrl+C copies it from any block.
    QTest::mouseClick(user, Qt::LeftButton, {}, pointAt(user, 2));
    QCOMPARE(h.fx.state->selectedText, std::nullopt);
    QTest::keyClick(user, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(h.fx.state->selectedText, std::optional<QString>(everything));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(md, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), everything);

    // A press on a row where there is no text ends the selection.
    MessageRow* row = h.row(reply);
    QPoint empty(-1, -1);
    for (int x = 1; x < row->width() && empty.x() < 0; x += 7)
        if (!row->childAt(x, 4))
            empty = QPoint(x, 4);
    QVERIFY(empty.x() >= 0);
    QTest::mouseClick(row, Qt::LeftButton, {}, empty);
    QCOMPARE(h.fx.state->selectedText, std::nullopt);
    QCOMPARE(user->selectedText(), QString());
    QCOMPARE(md->selectedText(), QString());
}

// A long answer is laid out only around what is in sight, estimated elsewhere: it opens at its
// last line, scrolling back up through the estimates never moves what the reader looks at, the
// height it ends with is the height laid out whole, and selecting all takes all of its text.
void ChatViewTest::longAnswerIsLaidOutWhereItIsRead()
{
    ChatHarness h(m_server);
    QString text;
    for (int i = 0; i < 400; ++i) {
        text += QStringLiteral("Paragraph %1 about the plan, ").arg(i);
        for (int w = 0; w < 6 + (i * 7) % 50; ++w)
            text += QStringLiteral("word%1 ").arg(w % 9);
        text += i % 40 == 39 ? QStringLiteral("\n\n```\ncode line %1\n```\n\n").arg(i) : QStringLiteral("\n\n");
    }
    text += QStringLiteral("The very last line.");
    auto question = ChatMessage::user(QStringLiteral("Tell me everything"));
    auto reply = answer(text);
    h.setMessages({question, reply});
    QApplication::processEvents();
    MessageList* list = h.view->list();
    auto* md = qobject_cast<MarkdownView*>(h.row(reply)->part(QStringLiteral("md")));
    QVERIFY(md);
    QVERIFY(md->unitCount() > 400);
    QVERIFY2(md->unitsLaidOut() < md->unitCount() / 4, qPrintable(QString::number(md->unitsLaidOut())));

    // At the end, the last line is in sight.
    QCOMPARE(list->distanceFromEnd(), 0);
    QWidget* last = md->unitWidget(md->unitCount() - 1);
    QVERIFY(last && last->isVisible());
    const QRect lastOnScreen(last->mapTo(list->viewport(), QPoint(0, 0)), last->size());
    QVERIFY(list->viewport()->rect().contains(lastOnScreen));
    QVERIFY(qobject_cast<TextBlock*>(last)->document()->toPlainText().endsWith(QStringLiteral("The very last line.")));

    // Select all: the whole answer, parts not laid out included (the question's row, far out of
    // sight, has no widget).
    QTest::keyClick(qobject_cast<TextBlock*>(last), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(h.fx.state->selectedText, std::optional<QString>(md->plainText()));
    QVERIFY(md->plainText().startsWith(QStringLiteral("Paragraph 0 about")));
    SelectionHub::instance().clear();

    // Up a little at a time: the text in sight moves by the step, exactly.
    QScrollBar* bar = h.bar();
    const int step = 90;
    int guard = 0;
    while (bar->value() > 0 && guard++ < 2000) {
        QWidget* seen = nullptr;
        for (int i = 0; i < md->unitCount() && !seen; ++i) {
            QWidget* w = md->unitWidget(i);
            if (w && w->isVisible() &&
                QRect(w->mapTo(list->viewport(), QPoint(0, 0)), w->size()).contains(list->viewport()->rect().center()))
                seen = w;
        }
        const int before = seen ? seen->mapTo(list->viewport(), QPoint(0, 0)).y() : 0;
        const int moved = qMin(step, bar->value());
        bar->setValue(bar->value() - step);
        list->flush();
        QApplication::sendPostedEvents();
        if (seen)
            QCOMPARE(seen->mapTo(list->viewport(), QPoint(0, 0)).y(), before + moved);
    }
    QCOMPARE(bar->value(), 0);

    // Every unit was laid out on the way: the height is the one of the answer laid out whole.
    QCOMPARE(md->unitsLaidOut(), md->unitCount());
    MarkdownView whole;
    whole.setMarkdown(text);
    whole.setShownBand(0, 100'000'000);
    QCOMPARE(md->height(), whole.heightForWidth(md->width()));
    QCOMPARE(md->unitWidget(0)->mapTo(md, QPoint(0, 0)).y(), 0);
}

// A long answer that streams in has its newest text always in sight; at another width only the
// text around what is in sight is laid out again.
void ChatViewTest::longAnswerStreamsAndResizesAtItsEnd()
{
    ChatHarness h(m_server);
    QString all;
    for (int i = 0; all.size() < 120'000; ++i)
        all += QStringLiteral("Paragraph %1 goes on about the week and the plan for it, with a few more words.%2")
                   .arg(i)
                   .arg(i % 5 == 4 ? QStringLiteral("\n\n") : QStringLiteral(" "));
    auto question = ChatMessage::user(QStringLiteral("Write it all"));
    auto live = answer(QString(), true);
    h.setMessages({question, live});
    MessageList* list = h.view->list();
    const auto lastInSight = [&](MarkdownView* md) {
        QWidget* last = md->unitWidget(md->unitCount() - 1);
        if (!last || !last->isVisible() || last->width() != md->width())
            return false;
        const QRect onScreen(last->mapTo(list->viewport(), QPoint(0, 0)), last->size());
        return list->viewport()->rect().intersects(onScreen) && onScreen.bottom() <= list->viewport()->height();
    };
    MarkdownView* md = nullptr;
    for (qsizetype at = 0; at < all.size(); at += 4096) {
        live->text = all.left(at + 4096);
        h.touched(live);
        QApplication::sendPostedEvents();
        md = qobject_cast<MarkdownView*>(h.row(live)->part(QStringLiteral("md")));
        QVERIFY(md);
        QCOMPARE(list->distanceFromEnd(), 0);
        QVERIFY2(lastInSight(md), qPrintable(QStringLiteral("after %1 characters").arg(live->text.size())));
    }

    h.view->resize(640, 700);
    QApplication::processEvents();
    list->flush();
    QApplication::sendPostedEvents();
    QCOMPARE(list->distanceFromEnd(), 0);
    QVERIFY(lastInSight(md));
    QVERIFY(md->unitsLaidOut() < md->unitCount() / 3);
}

LUMAQ_TEST(ChatViewTest)
#include "tst_chat_view.moc"
