/*
 * Opens a sheet over a plain window and checks its geometry and its closing through real input
 * events, without a theme or a page around it. One test compares the sheet's rectangle with
 * figures worked out from the window size and the height fraction given to open(). The other runs
 * once per data row, sends that row's gesture to the sheet and counts the finished signals.
 */
#include "test_registry.h"

#include "widgets/common/bottom_sheet.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// The sheet that rises from the bottom: where it sits, and each way it closes (Escape, a click
// outside, dragging its handle down far enough) or stays (a click on it, a short drag).
class BottomSheetTest : public QObject {
    Q_OBJECT
private slots:
    void sitsAtTheBottomAndKeepsTheKeyboard()
    {
        QWidget window;
        window.resize(1000, 800);
        window.show();
        auto* content = new QWidget;
        auto* field = new QLineEdit(content);
        field->setAccessibleName(QStringLiteral("Field"));
        (new QVBoxLayout(content))->addWidget(field);
        BottomSheet* sheet = BottomSheet::open(&window, content, 0.85);
        QVERIFY(sheet);
        QCOMPARE(BottomSheet::topmost(&window), sheet);
        const QRect card = sheet->sheetRect();
        // The height is the fraction of the window: 0.85 of 800 is 680, so the card starts at y
        // 120. QRect::bottom() is top + height - 1, hence 799, and the centre of columns 0 to 999
        // rounds down to 499.
        QCOMPARE(card.height(), 680);
        QCOMPARE(card.bottom(), 799);
        QCOMPARE(card.width(), BottomSheet::maxWidth);
        QCOMPARE(card.center().x(), 499);
        QVERIFY(card.contains(content->geometry()));
        QCOMPARE(window.focusWidget(), field);
        // A window narrower than the sheet's width: as wide as the window.
        window.resize(500, 600);
        QCOMPARE(sheet->sheetRect().width(), 500);
        QCOMPARE(sheet->sheetRect().height(), 510);
    }

    void closesOrStays_data()
    {
        QTest::addColumn<int>("how");  // 0 Escape, 1 click outside, 2 click on it, 3 long drag, 4 short drag
        QTest::addColumn<bool>("closes");
        QTest::newRow("Escape") << 0 << true;
        QTest::newRow("click outside") << 1 << true;
        QTest::newRow("click on the sheet") << 2 << false;
        QTest::newRow("handle dragged far down") << 3 << true;
        QTest::newRow("handle dragged a little") << 4 << false;
    }
    void closesOrStays()
    {
        QFETCH(int, how);
        QFETCH(bool, closes);
        QWidget window;
        window.resize(800, 700);
        window.show();
        // Held by QPointer because a closing sheet may be deleted; it is used after the gesture
        // only in the rows where it stays.
        QPointer<BottomSheet> sheet = BottomSheet::open(&window, new QWidget, 0.6);
        QSignalSpy finished(sheet.data(), &ModalLayer::finished);
        const QRect card = sheet->sheetRect();
        const QPoint handle(card.center().x(), card.top() + BottomSheet::handleHeight / 2);
        switch (how) {
        case 0: QTest::keyClick(sheet, Qt::Key_Escape); break;
        case 1: QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10)); break;
        case 2: QTest::mouseClick(sheet, Qt::LeftButton, {}, handle); break;
        default: {
            const int distance = how == 3 ? BottomSheet::closeDragDistance + 10 : BottomSheet::closeDragDistance / 3;
            QTest::mousePress(sheet, Qt::LeftButton, {}, handle);
            // Built by hand so that the left button counts as held during the move: no button
            // caused the event, but LeftButton is in the pressed set.
            QMouseEvent move(QEvent::MouseMove, QPointF(handle + QPoint(0, distance)),
                             sheet->mapToGlobal(QPointF(handle + QPoint(0, distance))), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(sheet, &move);
            // sendEvent() delivers at once, so the card must already have followed the pointer
            // pixel for pixel, before the release decides whether it closes.
            QCOMPARE(sheet->sheetRect().top(), card.top() + distance);
            QTest::mouseRelease(sheet, Qt::LeftButton, {}, handle + QPoint(0, distance));
        }
        }
        QCOMPARE(finished.size(), closes ? 1 : 0);
        if (!closes)
            QCOMPARE(sheet->sheetRect(), card);  // back where it rests
    }
};

LUMAQ_TEST(BottomSheetTest)
#include "tst_bottom_sheet.moc"
