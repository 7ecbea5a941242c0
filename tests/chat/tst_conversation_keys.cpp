#include "app_look.h"
#include "chat_test_support.h"
#include "test_registry.h"

#include "widgets/theme/theme.h"

#include <QPushButton>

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

private:
    TestLook::Restore look;
    ThemeManager theme;
    DevServer server;
};

LUMAQ_TEST(ConversationKeysTest)
#include "tst_conversation_keys.moc"
