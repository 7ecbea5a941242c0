#include "app_look.h"
#include "chat_test_support.h"
#include "test_registry.h"

#include "widgets/chat/markdown_view.h"
#include "widgets/theme/focus_mark.h"
#include "widgets/theme/keyboard_feel.h"
#include "widgets/theme/theme.h"

#include <QAccessible>
#include <QPushButton>
#include <QScrollArea>

using namespace chattest;

namespace {

// An answer of `paragraphs` paragraphs that each wrap over several lines, with a short code block
// after every `codeEvery` of them (none when 0).
std::shared_ptr<ChatMessage> longAnswer(int index, int paragraphs, int codeEvery)
{
    QString text;
    for (int p = 0; p < paragraphs; ++p) {
        text += QStringLiteral("Answer %1, paragraph %2: ").arg(index).arg(p) +
                QStringLiteral("a sentence that goes on long enough to wrap over the column. ").repeated(6) +
                QStringLiteral("\n\n");
        if (codeEvery > 0 && p % codeEvery == codeEvery - 1)
            text += QStringLiteral("```python\nprint(%1)\n```\n\n").arg(p);
    }
    return answer(text);
}

// The controls of `messages` in reading order, by name, as Tab should reach them: a question's
// "Edit message"; an answer's "Copy code" for each of its code blocks, then its actions (a
// finished answer without a run is not rated).
QStringList controlsOf(const std::vector<std::shared_ptr<ChatMessage>>& messages)
{
    QStringList names;
    for (const auto& m : messages) {
        if (m->role == Role::User) {
            names << QStringLiteral("Edit message");
            continue;
        }
        for (qsizetype fences = m->text.count(QStringLiteral("```")) / 2; fences > 0; --fences)
            names << QStringLiteral("Copy code");
        names << QStringLiteral("Copy") << QStringLiteral("Read aloud") << QStringLiteral("Regenerate");
    }
    return names;
}

QString nameOf(QWidget* w)
{
    return w ? QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name) : QString();
}

}  // namespace

// The conversation with the keyboard alone, under the application's style as the client runs it:
// Shift+Tab from below the list walks up through every answer's controls, and each one that takes
// the focus is in view, although the list builds only the rows near the view.
class ConversationKeysTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        theme.setTransitionMs(0);
        theme.apply(*qApp);
    }

    void shiftTabWalksUpAndKeepsTheFocusInView()
    {
        ChatHarness h(server, QSize(800, 520));
        auto* below = new QPushButton(QStringLiteral("Below the list"));
        h.view->setComposer(below);
        std::vector<std::shared_ptr<ChatMessage>> messages;
        for (int i = 0; i < 14; ++i) {
            messages.push_back(ChatMessage::user(QStringLiteral("Question %1").arg(i)));
            messages.push_back(answer(QStringLiteral("Answer %1.\n\nA paragraph that goes on long enough to wrap onto "
                                                     "a second line of the column, and then some more.")
                                          .arg(i)));
        }
        h.setMessages(messages);
        QVERIFY(QTest::qWaitForWindowActive(h.view.get()));
        MessageList* list = h.view->list();
        QTRY_COMPARE(h.bar()->value(), h.bar()->maximum());
        below->setFocus(Qt::TabFocusReason);

        int insideTheList = 0;
        for (int press = 0; press < 400 && QApplication::focusWidget() != list; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            if (!list->viewport()->isAncestorOf(focused))
                continue;
            ++insideTheList;
            list->flush();
            const QRect at(focused->mapTo(list->viewport(), QPoint(0, 0)), focused->size());
            QVERIFY2(list->viewport()->rect().contains(at),
                     qPrintable(QStringLiteral("press %1: %2 at y %3 in a view %4 high")
                                    .arg(press)
                                    .arg(QString::fromLatin1(focused->metaObject()->className()))
                                    .arg(at.y())
                                    .arg(list->viewport()->height())));
        }
        // It went up through the whole conversation to the list itself, the first answer in view.
        QCOMPARE(QApplication::focusWidget(), list);
        QVERIFY(insideTheList >= 14);
        MessageRow* first = h.row(messages[1]);
        QVERIFY(first);
        QVERIFY(
            list->viewport()->rect().intersects(QRect(first->mapTo(list->viewport(), QPoint(0, 0)), first->size())));
    }

    // Shift+Tab pressed the moment an answer grew, before the list laid it out, finds the reader
    // at the end and keeps them there: the answer is followed, no "Jump to latest" comes, and the
    // keyboard lands on the last control of what just arrived.
    void aTabAsAnAnswerGrowsKeepsFollowingTheEnd()
    {
        ChatHarness h(server, QSize(800, 520));
        auto* below = new QPushButton(QStringLiteral("Below the list"));
        h.view->setComposer(below);
        std::vector<std::shared_ptr<ChatMessage>> messages;
        for (int i = 0; i < 3; ++i) {
            messages.push_back(ChatMessage::user(QStringLiteral("Question %1").arg(i)));
            messages.push_back(longAnswer(i, 2, 0));
        }
        const std::shared_ptr<ChatMessage> last = answer(QStringLiteral("A few questions first."));
        messages.push_back(last);
        h.setMessages(messages);
        QVERIFY(QTest::qWaitForWindowActive(h.view.get()));
        MessageList* list = h.view->list();
        QTRY_COMPARE(h.bar()->value(), h.bar()->maximum());
        below->setFocus(Qt::TabFocusReason);

        last->text += QStringLiteral("\n\n```python\nprint(1)\n```\n\n") +
                      QStringLiteral("More that arrived at once, long enough to wrap over the column. ").repeated(12);
        last->touch();
        list->messageChanged(last.get());  // laid out at the next frame, which the key comes before
        QTest::keyClick(below, Qt::Key_Backtab, Qt::ShiftModifier);

        QVERIFY(!list->showJump());
        QCOMPARE(h.bar()->value(), h.bar()->maximum());
        QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("Regenerate"));
        QVERIFY(h.row(last)->isAncestorOf(QApplication::focusWidget()));
    }

    // A code line wider than the answer is read with the keys alone: while the code is wider than
    // its view, its scroller is a Tab stop of its own before "Copy code", named for what it holds
    // and ringed; Left, Right and the Page keys scroll it sideways, Up and Down go on scrolling the
    // conversation. Code that fits is passed over, until a narrower window cuts its line.
    void wideCodeIsReadWithTheKeys_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("stops");
        // clang-format off
        QTest::newRow("a line wider than the answer") << QStringLiteral("total = ") + QStringLiteral("price * quantity + ").repeated(10) + QStringLiteral("tax") << true;
        QTest::newRow("a line that fits") << QStringLiteral("total = price * quantity + shipping - discount") << false;
        // clang-format on
    }
    void wideCodeIsReadWithTheKeys()
    {
        QFETCH(QString, line);
        QFETCH(bool, stops);
        ChatHarness h(server, QSize(700, 420));
        std::vector<std::shared_ptr<ChatMessage>> messages;
        for (int i = 0; i < 4; ++i) {
            messages.push_back(ChatMessage::user(QStringLiteral("Question %1").arg(i)));
            messages.push_back(answer(QStringLiteral("Answer %1, long enough to fill a line of its own.").arg(i)));
        }
        messages.push_back(ChatMessage::user(QStringLiteral("Show me the sum")));
        messages.push_back(
            answer(QStringLiteral("Here it is:\n\n```python\n") + line + QStringLiteral("\n```\n\nThat is all.")));
        h.setMessages(messages);
        QVERIFY(QTest::qWaitForWindowActive(h.view.get()));
        MessageList* list = h.view->list();
        QTRY_COMPARE(h.bar()->value(), h.bar()->maximum());
        MessageRow* row = h.row(messages.back());
        QVERIFY(row);
        auto* code = row->findChild<CodeBlockView*>();
        QVERIFY(code);
        auto* scroller = code->findChild<QScrollArea*>();
        QVERIFY(scroller);

        list->setFocus(Qt::TabFocusReason);
        QStringList passed;
        for (int press = 0; press < 80 && QApplication::focusWidget() != code->copyButton(); ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            passed << QApplication::focusWidget()->accessibleName();
        }
        QCOMPARE(QApplication::focusWidget(), code->copyButton());
        QCOMPARE(passed.contains(QStringLiteral("python code")), stops);
        if (!stops) {
            // A narrower window that cuts the line makes it a stop.
            h.view->resize(400, 420);
            list->flush();
            QVERIFY(scroller->horizontalScrollBar()->maximum() > 0);
            QVERIFY(KeyboardFeel::tabStopsInLayoutOrder(row).contains(scroller));
            return;
        }
        QTest::keyClick(code->copyButton(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), scroller);
        QVERIFY(FocusMark::takesRing(scroller));

        QScrollBar* sideways = scroller->horizontalScrollBar();
        QCOMPARE(sideways->value(), 0);
        QTest::keyClick(scroller, Qt::Key_Right);
        QCOMPARE(sideways->value(), sideways->singleStep());
        QTest::keyClick(scroller, Qt::Key_PageDown);
        QCOMPARE(sideways->value(), std::min(sideways->maximum(), sideways->singleStep() + sideways->pageStep()));
        QTest::keyClick(scroller, Qt::Key_PageUp);
        QTest::keyClick(scroller, Qt::Key_Left);
        QCOMPARE(sideways->value(), 0);
        const int down = h.bar()->value();
        QTest::keyClick(scroller, Qt::Key_Up);
        QVERIFY(h.bar()->value() < down);
        QCOMPARE(sideways->value(), 0);
    }

    // Tab down from the list itself and Shift+Tab up from below it reach every control of every
    // message, in reading order, once each: through answers taller than the view (whose
    // neighbours are not built when the keyboard leaves them) and through the far parts of an
    // answer long enough to be laid out only where it is read. "Jump to latest" may close the way
    // down, nowhere else.
    void tabReachesEveryControlInOrder_data()
    {
        QTest::addColumn<int>("answers");
        QTest::addColumn<int>("paragraphs");
        QTest::addColumn<int>("codeEvery");
        QTest::addColumn<bool>("down");
        // clang-format off
        QTest::newRow("tall answers, down") << 4 << 14 << 7 << true;
        QTest::newRow("tall answers, up") << 4 << 14 << 7 << false;
        QTest::newRow("a long answer's far code blocks, down") << 1 << 60 << 12 << true;
        QTest::newRow("a long answer's far code blocks, up") << 1 << 60 << 12 << false;
        // clang-format on
    }
    void tabReachesEveryControlInOrder()
    {
        QFETCH(int, answers);
        QFETCH(int, paragraphs);
        QFETCH(int, codeEvery);
        QFETCH(bool, down);
        ChatHarness h(server, QSize(800, 520));
        auto* below = new QPushButton(QStringLiteral("Below the list"));
        h.view->setComposer(below);
        std::vector<std::shared_ptr<ChatMessage>> messages;
        for (int i = 0; i < answers; ++i) {
            messages.push_back(ChatMessage::user(QStringLiteral("Question %1").arg(i)));
            messages.push_back(longAnswer(i, paragraphs, codeEvery));
        }
        h.setMessages(messages);
        QVERIFY(QTest::qWaitForWindowActive(h.view.get()));
        MessageList* list = h.view->list();
        QTRY_COMPARE(h.bar()->value(), h.bar()->maximum());
        QVERIFY(list->contentHeight() > 4 * list->viewport()->height());
        if (down) {
            list->setFocus(Qt::TabFocusReason);
            QTest::keyClick(list, Qt::Key_Home);
        } else {
            below->setFocus(Qt::TabFocusReason);
        }

        QStringList reached;
        QList<QWidget*> seen;
        for (int press = 0; press < 400; ++press) {
            QTest::keyClick(QApplication::focusWidget(), down ? Qt::Key_Tab : Qt::Key_Backtab,
                            down ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            if (!list->viewport()->isAncestorOf(focused))
                break;
            QVERIFY2(!seen.contains(focused),
                     qPrintable(nameOf(focused) + QStringLiteral(" came twice: ") + reached.join(u'|')));
            seen << focused;
            reached << nameOf(focused);
            const QRect at(focused->mapTo(list->viewport(), QPoint(0, 0)), focused->size());
            QVERIFY2(list->viewport()->rect().contains(at), qPrintable(QStringLiteral("%1 at y %2 of a view %3 high")
                                                                           .arg(nameOf(focused))
                                                                           .arg(at.y())
                                                                           .arg(list->viewport()->height())));
        }
        QCOMPARE(QApplication::focusWidget(), down ? static_cast<QWidget*>(below) : static_cast<QWidget*>(list));
        if (down && !reached.isEmpty() && reached.last() == u"Jump to latest")
            reached.removeLast();
        QStringList expected = controlsOf(messages);
        if (!down)
            std::reverse(expected.begin(), expected.end());
        QCOMPARE(reached, expected);
    }

    // A control keeps the keyboard while the wheel takes its row far out of view (a hidden control
    // would hand it on to another), and Tab goes on from it, bringing the next one into view.
    void theKeyboardStaysOnAControlScrolledAway()
    {
        ChatHarness h(server, QSize(800, 520));
        std::vector<std::shared_ptr<ChatMessage>> messages;
        for (int i = 0; i < 4; ++i) {
            messages.push_back(ChatMessage::user(QStringLiteral("Question %1").arg(i)));
            messages.push_back(longAnswer(i, 14, 0));
        }
        h.setMessages(messages);
        QVERIFY(QTest::qWaitForWindowActive(h.view.get()));
        MessageList* list = h.view->list();
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Home);
        QTest::keyClick(list, Qt::Key_Tab);
        QWidget* edit = QApplication::focusWidget();
        QCOMPARE(nameOf(edit), QStringLiteral("Edit message"));
        QCOMPARE(h.row(messages[0]), edit->parentWidget());

        for (int notch = 0; notch < 200 && h.bar()->value() < h.bar()->maximum(); ++notch)
            h.bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        list->flush();
        QCOMPARE(QApplication::focusWidget(), edit);
        QVERIFY(edit->isVisible());

        QTest::keyClick(edit, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        QCOMPARE(nameOf(next), QStringLiteral("Copy"));
        MessageRow* row = h.row(messages[1]);
        QVERIFY(row && row->isAncestorOf(next));
        QVERIFY(list->viewport()->rect().contains(QRect(next->mapTo(list->viewport(), QPoint(0, 0)), next->size())));
    }

private:
    TestLook::Restore look;
    ThemeManager theme;
    DevServer server;
};

LUMAQ_TEST(ConversationKeysTest)
#include "tst_conversation_keys.moc"
