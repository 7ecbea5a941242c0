#include "test_registry.h"

#include "api/async.h"
#include "api/clock.h"
#include "widgets/common/confirm_dialog.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/stray_clicks.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// Presses aimed at what stood under the pointer a moment before: the second press of a double
// click that opened a dialog, a double click on a button, a press on something that just arrived.
class StrayClicksTest : public QObject {
    Q_OBJECT
private slots:
    // A button that opens a dialog at once, double-clicked: the second press lands on the dialog's
    // scrim and must not close it. A press on the scrim after that still closes it.
    void theDoubleClickThatOpenedADialogLeavesItOpen()
    {
        QWidget window;
        window.resize(600, 400);
        auto* open = new QPushButton(QStringLiteral("Open"), &window);
        open->setGeometry(20, 20, 120, 32);
        connect(open, &QPushButton::clicked, &window, [&window] {
            detach([](QWidget* anchor) -> QCoro::Task<> {
                co_await confirmDialog(anchor, QStringLiteral("Archive all chats?"), QStringLiteral("Archive"));
            }(&window),
                   "a test dialog");
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint at = open->geometry().center();

        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        QVERIFY(InWindowDialog::topmost(&window));
        QVERIFY(!InWindowDialog::topmost(&window)->content()->geometry().contains(at));  // the scrim
        QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;  // the second press of a double click
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        QVERIFY(InWindowDialog::topmost(&window));

        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(!InWindowDialog::topmost(&window));
    }

    // A button that acts on single clicks only takes one action from a double click; keys and
    // single clicks act as ever.
    void aDoubleClickActsOnce()
    {
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("Approve"), &window);
        StrayClicks::singleClicksOnly(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(button, &QPushButton::clicked);
        const QPoint at = button->geometry().center();
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(clicked.size(), 1);
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(clicked.size(), 2);
    }

    // An area that just came under the pointer takes no press, on itself or inside it, until the
    // double-click interval has passed by the client's clock; the keyboard acts at once, and
    // what lies beside it is not held.
    void anAreaThatJustArrivedTakesNoPressForAMoment()
    {
        Clock::set(QDateTime::currentDateTime());
        const auto restore = qScopeGuard([] { Clock::reset(); });
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* area = new QWidget;
        auto* inside = new QPushButton(QStringLiteral("Inside"), area);
        layout->addWidget(area);
        auto* beside = new QPushButton(QStringLiteral("Beside"));
        layout->addWidget(beside);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy insideClicks(inside, &QPushButton::clicked);
        QSignalSpy besideClicks(beside, &QPushButton::clicked);

        StrayClicks::holdOff(area);
        QTest::mouseClick(inside, Qt::LeftButton);
        QTest::mouseClick(beside, Qt::LeftButton);
        QCOMPARE(insideClicks.size(), 0);
        QCOMPARE(besideClicks.size(), 1);
        inside->setFocus();
        QTest::keyClick(inside, Qt::Key_Space);
        QCOMPARE(insideClicks.size(), 1);

        Clock::advance(StrayClicks::intervalMs() - 1);
        QTest::mouseClick(inside, Qt::LeftButton);
        QCOMPARE(insideClicks.size(), 1);
        Clock::advance(1);
        QTest::mouseClick(inside, Qt::LeftButton);
        QCOMPARE(insideClicks.size(), 2);
    }
};

LUMAQ_TEST(StrayClicksTest)
#include "tst_stray_clicks.moc"
