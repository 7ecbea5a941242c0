// A streaming answer tells assistive technology what it says as it grows. Accessibility events
// flow only while the platform's accessibility is active, which takes a real desktop: an X
// display and the desktop's accessibility bus, with accessibility on for this program. The
// class runs on a private display for that (LUMAQ_DESKTOP_TEST), and the events are caught
// there.

#include "test_registry.h"
#include "widgets/chat/markdown_view.h"
#include "widgets/chat/text_block.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

namespace {

struct HeardEvent {
    QAccessible::Event type;
    QObject* object;
    int position;
    QString text;  // what was inserted, or the whole new text
};

QList<HeardEvent>& heard()
{
    static QList<HeardEvent> events;
    return events;
}

void hear(QAccessibleEvent* event)
{
    HeardEvent e{event->type(), event->object(), -1, {}};
    if (event->type() == QAccessible::TextInserted) {
        auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        e.position = inserted->changePosition();
        e.text = inserted->textInserted();
    } else if (event->type() == QAccessible::TextUpdated) {
        auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        e.position = updated->changePosition();
        e.text = updated->textInserted();
    }
    heard().append(e);
}

// What the events say happened to `block`'s text, one line each.
QStringList heardOf(QObject* block)
{
    QStringList out;
    for (const HeardEvent& e : heard()) {
        if (e.object != block)
            continue;
        if (e.type == QAccessible::TextInserted)
            out << QStringLiteral("inserted at %1: %2").arg(e.position).arg(e.text);
        else if (e.type == QAccessible::TextUpdated)
            out << QStringLiteral("now: %1").arg(e.text);
        else if (e.type == QAccessible::NameChanged)
            out << QStringLiteral("renamed");
    }
    return out;
}

}  // namespace

class TextAnnouncementTest : public QObject {
    Q_OBJECT
private slots:
    void streamingAnswerIsAnnounced()
    {
        // Accessibility comes on once the platform's bridge has reached the bus.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10'000);
        QAccessible::installUpdateHandler(hear);

        QWidget window;
        window.resize(600, 400);
        auto* view = new MarkdownView(&window);
        view->resize(560, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view->setMarkdown(QStringLiteral("The answer"));
        QCoreApplication::sendPostedEvents();
        TextBlock* block = qobject_cast<TextBlock*>(view->unitWidget(0));
        QVERIFY(block);
        heard().clear();

        // Tokens that add to the paragraph: only what came is told, and the new name.
        view->setMarkdown(QStringLiteral("The answer grows"));
        view->setMarkdown(QStringLiteral("The answer grows, token by token."));
        block = qobject_cast<TextBlock*>(view->unitWidget(0));
        QCOMPARE(heardOf(block),
                 (QStringList{QStringLiteral("inserted at 10:  grows"), QStringLiteral("renamed"),
                              QStringLiteral("inserted at 16: , token by token."), QStringLiteral("renamed")}));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(block);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("The answer grows, token by token."));

        // A paragraph whose text changed otherwise (emphasis closed) is told whole.
        heard().clear();
        view->setMarkdown(QStringLiteral("The answer grows, token by token.\n\nSee *this"));
        view->setMarkdown(QStringLiteral("The answer grows, token by token.\n\nSee *this*"));
        TextBlock* second = qobject_cast<TextBlock*>(view->unitWidget(1));
        QVERIFY(second);
        QCOMPARE(heardOf(view->unitWidget(0)), QStringList());
        QCOMPARE(heardOf(second).last(), QStringLiteral("renamed"));
        QVERIFY2(heardOf(second).join(u'\n').contains(QStringLiteral("this")), qPrintable(heardOf(second).join(u'\n')));
        QAccessible::installUpdateHandler(nullptr);
    }
};

LUMAQ_DESKTOP_TEST(TextAnnouncementTest)
#include "tst_text_announcements.moc"
