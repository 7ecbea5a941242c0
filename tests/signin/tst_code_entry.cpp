/*
 * Types, pastes and sets codes on the six-box entry, then checks the confetti's fixed pieces,
 * their path and the overlay that plays them. The digits live in a TextController that the boxes
 * both edit and draw, so the tests can act on either side and look at the other. A callback counts
 * how often a code becomes complete. The confetti's path and painting are functions of a time from
 * 0 to 1 and can be checked at chosen moments, while the overlay runs on real time with a
 * shortened setting.
 */
#include "test_registry.h"

#include "api/timings.h"
#include "screens/signin/code_boxes.h"
#include "screens/signin/confetti.h"
#include "screens/signin/text_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QtTest>

// The six-box code entry and the waitlist confetti, on plain data.
class CodeEntryTest : public QObject {
    Q_OBJECT
private slots:
    void keys_data()
    {
        // clang-format off
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("backspaces");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("completions");
        QTest::newRow("letters change nothing") << "12a3" << 0 << "123" << 0;
        QTest::newRow("six digits submit at once") << "123456" << 0 << "123456" << 1;
        // The count stays at 1: the dropped digit must not submit the full code a second time.
        QTest::newRow("a seventh digit is dropped") << "1234567" << 0 << "123456" << 1;
        QTest::newRow("backspace removes the last digit") << "12345" << 2 << "123" << 0;
        QTest::newRow("backspace on empty boxes") << "" << 3 << "" << 0;
        // clang-format on
    }
    void keys()
    {
        QFETCH(QString, typed);
        QFETCH(int, backspaces);
        QFETCH(QString, code);
        QFETCH(int, completions);
        // The boxes keep working on this object through a pointer, so it is declared first and
        // outlives them.
        TextController controller;
        int completed = 0;
        CodeBoxes boxes(&controller, [&] { ++completed; });
        QTest::keyClicks(&boxes, typed);
        for (int i = 0; i < backspaces; ++i)
            QTest::keyClick(&boxes, Qt::Key_Backspace);
        QCOMPARE(controller.text(), code);
        QCOMPARE(completed, completions);
    }

    void pasteKeepsTheFirstSixDigitsAndSubmits()
    {
        TextController controller;
        int completed = 0;
        CodeBoxes boxes(&controller, [&] { ++completed; });
        // The clipboard text holds eight digits between spaces and a dash. Separators are skipped
        // before the limit applies, leaving 12345678 and then 123456.
        QGuiApplication::clipboard()->setText(QStringLiteral(" 1 2 3-4 5 6 7 8 "));
        QTest::keySequence(&boxes, QKeySequence::Paste);
        QCOMPARE(controller.text(), QStringLiteral("123456"));
        QCOMPARE(completed, 1);
        // Backspace, then the sixth digit again: completes again.
        QTest::keyClick(&boxes, Qt::Key_Backspace);
        QTest::keyClicks(&boxes, QStringLiteral("9"));
        QCOMPARE(controller.text(), QStringLiteral("123459"));
        QCOMPARE(completed, 2);
    }

    void activeBox_data()
    {
        // clang-format off
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("active");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("four digits: the fifth box") << "1234" << 4;
        // The active box is the one after the last digit, which would be index 6 here, so it is
        // held at 5.
        QTest::newRow("six digits: the last box stays") << "123456" << 5;
        // clang-format on
    }
    void activeBox()
    {
        QFETCH(QString, code);
        QFETCH(int, active);
        TextController controller;
        CodeBoxes boxes(&controller, [] {});
        controller.setText(code);
        QCOMPARE(boxes.activeIndex(), active);
    }

    void boxesFollowTheController()
    {
        TextController controller;
        CodeBoxes boxes(&controller, [] {});
        // A fixed size makes the pictures comparable, since images of different sizes are never
        // equal.
        boxes.resize(440, 80);
        const QImage empty = boxes.grab().toImage();
        controller.setText(QStringLiteral("42"));
        QVERIFY(boxes.grab().toImage() != empty);
        controller.clear();
        // Clearing must bring back exactly the first picture, so the drawing may depend on the
        // text but not on what was shown before.
        QCOMPARE(boxes.grab().toImage(), empty);
    }

    void confettiPattern()
    {
        const auto& pieces = Confetti::pieces();
        QCOMPARE(int(pieces.size()), 35);
        QSet<QRgb> colors;
        for (const auto& piece : pieces) {
            colors << piece.color.rgba();
            // A delay below 0.35 also keeps the divisor 1 - delay above 0.65 in the progress
            // formula further down.
            QVERIFY(piece.delay >= 0 && piece.delay < 0.35);
            QVERIFY(piece.drift >= -0.125 && piece.drift < 0.125);
            QVERIFY(piece.speed >= 0.55 && piece.speed < 1.15);
            QVERIFY(piece.spin >= 0 && piece.spin < 6);
            QVERIFY(piece.x >= 0 && piece.x < 1);
        }
        QCOMPARE(colors.size(), 6);
        QCOMPARE(pieces[0].color.rgba(), QRgb(0xFF6D28D9));
        QCOMPARE(pieces[7].color.rgba(), QRgb(0xFF06B6D4));
        // The same pattern on every showing, and not every piece alike.
        QCOMPARE(Confetti::pieces()[3].x, pieces[3].x);
        QVERIFY(pieces[1].x != pieces[2].x);
        QVERIFY(std::any_of(pieces.begin(), pieces.end(), [](const auto& p) { return p.wide; }));
        QVERIFY(std::any_of(pieces.begin(), pieces.end(), [](const auto& p) { return !p.wide; }));

        // Where piece 0 is halfway through, by the falling rule.
        const ConfettiPiece& first = pieces[0];
        const qreal t = 0.5;
        // The time left after the delay is stretched to run from 0 to 1. With a delay of 0.2,
        // halfway through gives 0.3 / 0.8 = 0.375.
        const qreal p = (t - first.delay) / (1 - first.delay);
        const QSizeF canvas(1280, 800);
        const QPointF at = Confetti::piecePosition(first, t, canvas);
        // Start and drift are fractions of the canvas width, while the sway is a sine of at most
        // 14 pixels to either side.
        QVERIFY(qAbs(at.x() - ((first.x + first.drift * p) * 1280 + 14 * std::sin(10 * p + first.spin))) < 1e-9);
        // A piece starts 20 pixels above the canvas. At speed 0.55 it would end at 1.4 * 840 *
        // 0.55 - 20 = 626.8, still inside the 800 pixels.
        QVERIFY(qAbs(at.y() - (1.4 * 840 * p * first.speed - 20)) < 1e-9);
        // Before its delay is over the formula would go below zero (-0.25 for a delay of 0.2), so
        // progress is held at 0.
        QCOMPARE(Confetti::pieceProgress(first, 0.0), 0.0);
        QCOMPARE(Confetti::pieceProgress(first, 1.0), 1.0);
    }

    void confettiDrawsOnlyWhileFalling()
    {
        QImage canvas(320, 200, QImage::Format_ARGB32_Premultiplied);
        auto drawnAt = [&](qreal t) {
            canvas.fill(Qt::transparent);
            QPainter p(&canvas);
            Confetti::paint(p, canvas.size(), t, Confetti::pieces());
            p.end();
            // Has the canvas's size and format, so the comparison turns on the pixels alone.
            QImage blank(canvas.size(), canvas.format());
            blank.fill(Qt::transparent);
            return canvas != blank;
        };
        QVERIFY(!drawnAt(0.0));
        QVERIFY(drawnAt(0.3));
        // Slow pieces may not have left the canvas by the end, so the last moment has to draw
        // nothing by itself.
        QVERIFY(!drawnAt(1.0));
    }

    void confettiRunsOnceAndLetsClicksThrough()
    {
        // The timings are shared by the whole program, so the old value is kept and put back at
        // the end.
        const int saved = Timings::current().confettiMs;
        Timings::current().confettiMs = 60;
        QWidget page;
        page.resize(400, 300);
        // The page owns the button and the overlay and deletes them when it goes out of scope.
        auto* below = new QPushButton(QStringLiteral("Use a different account"), &page);
        below->setGeometry(100, 100, 200, 40);
        int clicks = 0;
        connect(below, &QPushButton::clicked, this, [&] { ++clicks; });
        auto* overlay = new ConfettiOverlay(&page);
        overlay->setGeometry(page.rect());
        page.show();
        // Puts the overlay above the button. Otherwise the button would be found below whether or
        // not clicks pass through.
        overlay->raise();
        QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
        // childAt() skips widgets that are transparent for the mouse. The click that follows is
        // sent to the button directly, so this line is what shows that the overlay does not cover
        // it.
        QCOMPARE(page.childAt(QPoint(150, 120)), below);
        QTest::mouseClick(below, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QTRY_VERIFY(!overlay->running());
        QCOMPARE(overlay->progress(), 1.0);
        Timings::current().confettiMs = saved;
    }
};

LUMAQ_TEST(CodeEntryTest)
#include "tst_code_entry.moc"
