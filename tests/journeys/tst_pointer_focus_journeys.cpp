#include "accent_pixels.h"
#include "journey_client.h"
#include "page_routes.h"
#include "test_registry.h"

#include "widgets/chat/message_list.h"
#include "widgets/theme/focus_mark.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QScrollBar>
#include <QStyleHints>

using namespace Journey;

namespace {

// Pixels of `field` where its caret stands in the caret's colour: Qt draws the caret by
// inverting what is under it, so on the field's fill (the colour most of the field shows) it is
// that colour inverted, which neither the fill nor the hint's text has.
// (A multi-line field tells where its caret stands in its viewport.)
int caretPixels(QWidget* field)
{
    auto* area = qobject_cast<QAbstractScrollArea*>(field);
    const QImage picture = (area ? area->viewport() : field)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> seen;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++seen[picture.pixel(x, y)];
    QRgb fill = 0;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        if (it.value() > seen.value(fill))
            fill = it.key();
    const QColor caret(255 - qRed(fill), 255 - qGreen(fill), 255 - qBlue(fill));
    return colourPixels(picture, field->inputMethodQuery(Qt::ImCursorRectangle).toRect(), caret);
}

}  // namespace

// A person who goes back and forth between the keyboard and the mouse: a click gives a control
// the keyboard (or opens what puts the keyboard somewhere) without the keyboard's focus ring, even
// right after Tab drew one; the next Tab draws it again. A dialog that asks for typing opens with
// its caret in the field, however it was opened.
class PointerFocusJourneys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        server.offerNetwork();
        server.seedNetwork();
        QVERIFY(client.start(server, QSize(1100, 760)));
        J_DO(client.signIn(server));
        // A chat in the list, and a conversation taller than its view for "Jump to latest".
        for (const char* ask : {"Plan my week", "compare two phones", "chart my spending"}) {
            J_DO(client.send(QString::fromUtf8(ask)));
            J_DO(client.waitForAnswer());
        }
    }

    void aClickDrawsNoRing_data()
    {
        // PageRoute's steps, and "away" (the wheel takes the conversation off its end) and
        // "keys:NAME" (Tab moves the keyboard to NAME, the ring drawn).
        QTest::addColumn<QStringList>("steps");
        // What has the keyboard after the last click (empty: whatever the window left it on).
        QTest::addColumn<QString>("clicked");
        // clang-format off
        QTest::newRow("New chat")          << QStringList{"click:New chat", "click:New chat"} << "New chat";
        QTest::newRow("a chat row")        << QStringList{"click:Plan my week"} << "Plan my week";
        QTest::newRow("a settings section") << QStringList{"click:Settings", "wait:Search settings", "click:Account"}
                                           << "Account";
        QTest::newRow("a switch")          << QStringList{"click:Settings", "wait:Search settings",
                                                          "click:Specialist avatars"} << "Specialist avatars";
        QTest::newRow("a page opened")     << QStringList{"click:Ideas", "wait:Look again"} << "Back";
        QTest::newRow("the review queue's refresh")
            << QStringList{"click:" + kNetwork, "tab:3", "keys:Refresh the review queue",
                           "click:Refresh the review queue"}
            << "Refresh the review queue";
        QTest::newRow("a picker's entry")  << QStringList{"click:Reply language", "menu:English"} << "";
        QTest::newRow("Jump to latest")    << QStringList{"away", "click:" + kJump} << "Conversation";
        // clang-format on
    }
    void aClickDrawsNoRing()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, clicked);
        J_DO(PageRoute::open(client, {}));
        QWidget* window = client.window();
        // The keyboard first: Tab draws the ring.
        J_DO(tabToRing());
        for (const QString& step : steps) {
            if (step == u"away")
                J_DO(scrollAwayFromTheEnd());
            else if (step.startsWith(u"keys:"))
                J_DO(tabTo(step.section(u':', 1)));
            else
                J_DO(PageRoute::step(step));
        }
        J_WAIT((clicked.isEmpty() || focusedName() == clicked) && !anyBusyIndicator(),
               QStringLiteral("after the clicks the keyboard is on %1").arg(describe(focused())));
        QVERIFY2(!ringShown(window, focused()), qPrintable(QStringLiteral("a click ringed ") + describe(focused())));
        // The keyboard again: the ring comes back with it.
        J_DO(tabToRing());
    }

    void aDialogOpensWithTheCaretInItsField_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("field");
        // clang-format off
        QTest::newRow("deleting the account")
            << QStringList{"click:Settings", "wait:Search settings", "click:Account", "click:Delete"}
            << "Type DELETE to confirm";
        QTest::newRow("reporting a bug")
            << QStringList{"click:Account", "menu:Help", "menu:Report a bug"} << "What happened";
        // clang-format on
    }
    // Opened with clicks, the dialog gives its field the keyboard: the field shows its caret
    // (held steady here, so that a blink does not hide it from the picture).
    void aDialogOpensWithTheCaretInItsField()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, field);
        QStyleHints* hints = QGuiApplication::styleHints();
        const int flash = hints->cursorFlashTime();
        hints->setCursorFlashTime(0);
        const auto restore = qScopeGuard([hints, flash] { hints->setCursorFlashTime(flash); });
        J_DO(PageRoute::open(client, steps));
        J_WAIT(focusedName() == field,
               QStringLiteral("the dialog opened with the keyboard on %1").arg(describe(focused())));
        QVERIFY(client.window()->isActiveWindow());
        QWidget* typed = focused();
        QVERIFY2(caretPixels(typed) >= typed->inputMethodQuery(Qt::ImCursorRectangle).toRect().height() / 2,
                 qPrintable(field + QStringLiteral(" shows no caret")));
    }

private:
    // Tab until a control the ring goes round has the keyboard, and see the ring drawn.
    void tabToRing()
    {
        for (int press = 0; press < 5; ++press) {
            QWidget* was = focused();
            key(Qt::Key_Tab);
            J_WAIT(focused() && focused() != was, QStringLiteral("Tab left the keyboard on %1").arg(describe(was)));
            if (FocusMark::takesRing(focused())) {
                QVERIFY2(ringShown(client.window(), focused()),
                         qPrintable(QStringLiteral("Tab drew no ring around ") + describe(focused())));
                return;
            }
        }
        QFAIL("Tab reached no control the ring goes round");
    }

    // Tab until the control named `name` has the keyboard, and see the ring drawn around it.
    void tabTo(const QString& name)
    {
        for (int press = 0; press < 100 && focusedName() != name; ++press)
            key(Qt::Key_Tab);
        QVERIFY2(focusedName() == name, qPrintable(QStringLiteral("Tab never reached \"%1\"").arg(name)));
        QVERIFY2(ringShown(client.window(), focused()), qPrintable(QStringLiteral("Tab drew no ring around ") + name));
    }

    // Turns the wheel over the conversation until it offers "Jump to latest".
    void scrollAwayFromTheEnd()
    {
        auto* list = client.window()->findChild<MessageList*>();
        QVERIFY(list);
        for (int turn = 0; turn < 40 && !find(kJump); ++turn)
            wheel(list->viewport(), 3);
        J_WAIT_SHOWN(kJump);
    }

    static inline const QString kNetwork = QString::fromUtf8("Network \u2014 people, who to message today, outreach");
    static inline const QString kJump = QStringLiteral("Jump to latest");

    DevServer server;
    Client client;
};

LUMAQ_TEST(PointerFocusJourneys)

#include "tst_pointer_focus_journeys.moc"
