// The browser strip's steps and the take-over console over a session of the development back end.

#include "../engine/engine_support.h"
#include "test_registry.h"

#include "api/lumaq_api.h"
#include "api/timings.h"
#include "widgets/cards/ask/browser_strip.h"
#include "widgets/cards/show/show_parts.h"
#include "widgets/cards/show/zoom_view.h"
#include "widgets/common/image_loader.h"
#include "widgets/common/in_window_dialog.h"

#include <QScrollBar>
#include <QWheelEvent>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

using namespace engine;

// Tests the strip that shows a browser run's steps, and the console through which the user takes a
// page over. The strip's tests fill a message with steps by hand and let the shared image loader
// fetch screenshots from the development server. They then follow a picture from the strip into
// the zoom dialog, or compare it with the page dot by dot. The console test uses a full Engine and
// reads back from the server which inputs arrived. The server has to run before the API object is
// made, as that takes its address.
class BrowserStripTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(server.start());
        // The pictures are on the back end, on loopback, as the application window allows them.
        backend = std::make_unique<LumaqApi>(server.baseUrl());
        // The loader is one shared object and gets a plain pointer, so the API object is kept as a
        // field, where it lasts through all the tests.
        ImageLoader::instance().setBackend(backend.get());
    }
    void init() { server.reset(); }

    void earlierStepsNewestFirst()
    {
        auto m = ChatMessage::assistant();
        for (int i = 1; i <= 14; ++i)
            m->browserSteps.push_back(BrowserStep{i, std::nullopt, QStringLiteral("step %1").arg(i), std::nullopt});
        QWidget host;
        auto* strip = new AskCards::BrowserStrip(nullptr, m, &host);
        host.show();
        strip->toggleExpanded();
        // Fourteen steps give twelve earlier rows, so the list is cut off at a limit and does not
        // grow with the run.
        QTRY_COMPARE(int(strip->findChildren<QWidget*>(QStringLiteral("earlierStep")).size()), 12);
        QCOMPARE(strip->findChild<QLabel*>(QStringLiteral("browserStatus"))->text(), QStringLiteral("LIVE"));
    }

    // The latest screenshot opens whole in a dialog where it can be zoomed and panned; a
    // screenshot that is not a picture leaves the globe in the strip and a broken picture there.
    void screenshotOpensWhole_data()
    {
        // clang-format off
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("picture");
        QTest::newRow("picture") << "/static/img/big-shot.png" << true;
        QTest::newRow("not a picture") << "/static/img/not-a-picture.png" << false;
        // clang-format on
    }
    void screenshotOpensWhole()
    {
        QFETCH(QString, path);
        QFETCH(bool, picture);
        auto m = ChatMessage::assistant();
        m->browserSteps.push_back(
            BrowserStep{1, QStringLiteral("https://example.com/"), QStringLiteral("Opened"), server.baseUrl() + path});
        QWidget window;
        window.resize(900, 700);
        auto* strip = new AskCards::BrowserStrip(nullptr, m, &window);
        strip->setGeometry(10, 10, 600, 500);
        window.show();
        auto* shot = strip->findChild<ShowCards::ImageBox*>(QStringLiteral("browserShot"));
        QVERIFY(shot);
        // Waits for either outcome, so the row with a broken picture goes on at once and does not
        // run into the timeout.
        QTRY_VERIFY(shot->hasImage() || shot->failed());
        QCOMPARE(shot->hasImage(), picture);
        // The click has to open the dialog in both rows, even when the strip itself has no picture
        // to show.
        QTest::mouseClick(shot, Qt::LeftButton);
        auto* dialog = InWindowDialog::topmost(&window);
        QVERIFY(dialog);
        auto* view = dialog->findChild<ShowCards::ZoomView*>();
        QVERIFY(view);
        QTRY_VERIFY(view->hasPicture());
        // The view has something to draw in both cases; failed() tells the broken picture from the
        // real one.
        QCOMPARE(view->failed(), !picture);
        // 24 from the window's edges.
        QCOMPARE(dialog->findChild<QWidget*>(QStringLiteral("screenshotViewer"))->size(), QSize(852, 652));
        if (!picture)
            return;
        // Whole at first: the 1000 × 800 picture fitted inside, nothing to pan.
        QVERIFY(view->transform().m11() < 1);
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        const QPointF centre = view->viewport()->rect().center();
        // An angle of 720 is six notches of an ordinary wheel at 120 each, turned over the middle
        // so that there is room to pan on all sides.
        QWheelEvent wheel(centre, view->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, 720), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
        QVERIFY(view->zoom() > 2);
        QVERIFY(view->horizontalScrollBar()->maximum() > 0);
        const int x = view->horizontalScrollBar()->value();
        const int y = view->verticalScrollBar()->value();
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, centre.toPoint());
        QTest::mouseMove(view->viewport(), centre.toPoint() + QPoint(-80, -60));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, centre.toPoint() + QPoint(-80, -60));
        // The picture follows the mouse: dragging 80 to the left and 60 up moves the scroll bars
        // forward by the same amounts.
        QCOMPARE(view->horizontalScrollBar()->value(), x + 80);
        QCOMPARE(view->verticalScrollBar()->value(), y + 60);
    }

    // The latest screenshot fills its 1.6 : 1 area from the page's top: a page taller than that
    // keeps its header and loses its bottom (here a 1000 × 800 page, drawn 1000 × 625 of it).
    void screenshotKeepsThePageTop()
    {
        const QString url = server.baseUrl() + QStringLiteral("/static/img/big-page.png");
        auto m = ChatMessage::assistant();
        m->browserSteps.push_back(
            BrowserStep{1, QStringLiteral("https://example.com/"), QStringLiteral("Opened"), url});
        QWidget window;
        window.resize(900, 700);
        auto* strip = new AskCards::BrowserStrip(nullptr, m, &window);
        strip->setGeometry(10, 10, 600, 500);
        window.show();
        auto* shot = strip->findChild<ShowCards::ImageBox*>(QStringLiteral("browserShot"));
        QVERIFY(shot);
        QTRY_VERIFY(shot->hasImage());
        // The original is taken from the loader's cache under the same address, which works
        // because the strip has already finished loading it.
        const QImage page = ImageLoader::instance().cached(QUrl(url));
        QCOMPARE(page.size(), QSize(1000, 800));
        const QImage shown = shot->grab().toImage();
        QCOMPARE(shown.height(), qRound(shown.width() / 1.6));
        // Measured from the grabbed picture and not from the widget, so it also holds on screens
        // where one unit is several pixels. With 500 pixels across, for instance, the scale is 2.
        const qreal scale = page.width() / qreal(shown.width());
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 12; ++j) {
                // Samples the middle of each cell of a 20 by 12 grid, which keeps clear of the
                // edges. At a width of 600 the first column is at 15 and the last at 585.
                const int x = (2 * i + 1) * shown.width() / 40;
                const int y = (2 * j + 1) * shown.height() / 24;
                const QColor a = shown.pixelColor(x, y);
                // Both directions use the same scale with no offset, which is what ties the crop
                // to the top: a centred crop would sit (800 - 625) / 2, or 87.5 page rows, lower.
                const QColor b = page.pixelColor(int(x * scale), int(y * scale));
                const int off =
                    std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
                // Smooth scaling mixes neighbouring pixels, so the three colour differences may
                // add up to a little, but must stay under 40.
                QVERIFY2(off < 40, qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
            }
    }

    void consoleSendsInputsOneAtATime()
    {
        Engine f(server);
        Timings saved = Timings::current();
        // Ten minutes between polls, set before the console is made, so that no periodic refresh
        // makes it busy in the middle of the checks.
        Timings::current().takeoverPollMs = 600'000;
        auto m = ChatMessage::assistant();
        // The space in the session id is deliberate: the requests are looked up below under
        // "s%201", so the id must be escaped in the path.
        m->takeover = boost::json::object{{"session_id", "s 1"}, {"reason", "a captcha"}};
        QWidget window;
        window.resize(700, 900);
        auto* console = new AskCards::TakeoverConsole(f.state.get(), m, &window);
        console->setGeometry(0, 0, 660, 880);
        window.show();
        QTRY_VERIFY(!console->image().isNull());
        QCOMPARE(console->pageSize(), QSize(1280, 900));
        auto* type = console->findChild<QLineEdit*>(QStringLiteral("typeField"));
        type->setText(QStringLiteral("abc"));
        console->typeText();
        // Busy at once, before any event has run; this flag is what makes the second typeText
        // below do nothing. The field is cleared as soon as its text is taken.
        QVERIFY(console->busy());
        QVERIFY(type->text().isEmpty());
        type->setText(QStringLiteral("kept"));
        console->typeText();  // dropped while the first is in flight: the text stays
        QCOMPARE(type->text(), QStringLiteral("kept"));
        QTRY_VERIFY(!console->busy());
        auto* go = console->findChild<QLineEdit*>(QStringLiteral("urlField"));
        go->setText(QStringLiteral("example.com"));
        console->navigate();
        // An address without a scheme is refused before anything is sent, and so is one with a
        // scheme other than a web one, as the next case shows.
        QVERIFY(!console->busy());
        go->setText(QStringLiteral("javascript:alert(1)"));
        console->navigate();
        QVERIFY(!console->busy());
        go->setText(QStringLiteral("https://example.com"));
        console->navigate();
        QVERIFY(console->busy());
        QTRY_VERIFY(!console->busy());
        const auto inputs = requests(server, "POST", QStringLiteral("/api/browser/sessions/s%201/input"));
        // Two inputs out of five attempts: the text dropped while busy and the two refused
        // addresses never reached the server.
        QCOMPARE(inputs.size(), size_t(2));
        QCOMPARE(text(bodyOf(inputs[0]), "text"), QStringLiteral("abc"));
        QCOMPARE(text(bodyOf(inputs[1]), "url"), QStringLiteral("https://example.com"));
        // The timings are shared by the whole program, so the saved copy is put back for the tests
        // that run later.
        Timings::current() = saved;
    }

private:
    DevServer server;
    // Declared after the server and therefore destroyed before it.
    std::unique_ptr<LumaqApi> backend;
};

LUMAQ_TEST(BrowserStripTest)

#include "tst_browser_strip.moc"
