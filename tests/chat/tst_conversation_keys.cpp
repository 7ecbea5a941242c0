#include "app_look.h"
#include "chat_test_support.h"
#include "test_registry.h"

#include "widgets/chat/markdown_view.h"
#include "widgets/theme/focus_mark.h"
#include "widgets/theme/keyboard_feel.h"
#include "widgets/theme/theme.h"

#include <QPushButton>
#include <QScrollArea>

using namespace chattest;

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

private:
    TestLook::Restore look;
    ThemeManager theme;
    DevServer server;
};

LUMAQ_TEST(ConversationKeysTest)
#include "tst_conversation_keys.moc"
