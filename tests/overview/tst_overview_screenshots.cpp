#include "overview_fixture.h"
#include "screenshots.h"
#include "test_registry.h"

#include "api/timings.h"
#include "widgets/overview/davi360.h"
#include "widgets/overview/orbit_items.h"
#include "widgets/overview/orbit_view.h"
#include "widgets/overview/overview_panels.h"

#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace overviewtest;

namespace {

// Shows the overview of `areas` areas with `dashboards` dashboards in `window` (the page's
// margins around it, or none), its loop clock stopped so that each picture is the same whenever
// it is taken.
Davi360* showStill(QWidget& window, AppState& state, QSize size, int areas, int dashboards, bool margins = true)
{
    window.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(margins ? QMargins(24, 16, 24, 16) : QMargins());
    auto* view = new Davi360(state, &window);
    column->addWidget(view, 0, Qt::AlignTop);
    column->addStretch(1);
    window.resize(size);
    window.show();
    setMany(state, areas, dashboards);
    QApplication::processEvents();
    view->loopClock()->stop();
    return view;
}

}  // namespace

// The life overview to PNG (with ORIVEL_SCREENSHOTS set): the orbit with what needs the user,
// with an area selected, the compact layout, and the entrance frame by frame.
class OverviewScreenshots : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    void render_data() { Screenshots::addThemeRows(); }
    void render()
    {
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        QFETCH(bool, dark);
        const Screenshots::Theme theme(dark);
        const QString dir = Screenshots::folder();
        StateFixture f(m_server);
        f.state->me = boost::json::object{{"display_name", "Asha Rao"}};
        QWidget window;
        auto* view = showStill(window, *f.state, QSize(1240, 1300), 7, 24);
        view->orbit()->setIntro(1);
        view->orbit()->setLoop(0.1);
        QVERIFY(Screenshots::save(window, dir, QStringLiteral("overview-orbit"), dark));

        davi::OrbitHub* hub = view->orbit()->hubs()[2];
        view->tapHub(hub->info().id);
        QApplication::processEvents();
        QVERIFY(Screenshots::save(window, dir, QStringLiteral("overview-selected"), dark));

        window.resize(520, 2200);
        QTRY_VERIFY(view->compact());
        QApplication::processEvents();
        QVERIFY(Screenshots::save(window, dir, QStringLiteral("overview-compact"), dark));
    }

    // A short window, the overview scrolled as in the conversation (its panel below the window's
    // edge): the orbit at its smallest scale, the hero's counters wrapped onto two rows.
    void shortWindow_data() { Screenshots::addThemeRows(); }
    void shortWindow()
    {
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        QFETCH(bool, dark);
        const Screenshots::Theme theme(dark);
        StateFixture f(m_server);
        f.state->me = boost::json::object{{"display_name", "Asha Rao"}};
        QWidget window;
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(QMargins());
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        outer->addWidget(scroll);
        auto* content = new QWidget;
        scroll->setWidget(content);
        auto* view = showStill(*content, *f.state, QSize(1100, 600), 7, 24, false);
        window.resize(1100, 600);
        window.show();
        QTRY_COMPARE(view->orbit()->plan().metrics.scale, 0.6);
        view->orbit()->setIntro(1);
        view->orbit()->setLoop(0.1);
        QVERIFY(Screenshots::save(window, Screenshots::folder(), QStringLiteral("overview-short"), dark));
    }

    // A card under the pointer (lifted, outlined, its shadow) and a satellite's tooltip, painted
    // over the window where it shows.
    void hoverAndTooltip_data() { Screenshots::addThemeRows(); }
    void hoverAndTooltip()
    {
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        QFETCH(bool, dark);
        const Screenshots::Theme theme(dark);
        const Timings kept = Timings::current();
        Timings::current().overviewSatelliteTipMs = 1;
        const QString dir = Screenshots::folder();
        StateFixture f(m_server);
        QWidget window;
        auto* view = showStill(window, *f.state, QSize(1240, 1000), 5, 12);
        view->introClock()->stop();  // the waits below would otherwise let it play on
        view->orbit()->setIntro(1);
        view->orbit()->setLoop(0.1);

        davi::SectionCard* card = view->panel()->cards().first();
        QTest::mouseMove(card, card->rect().center());
        QTRY_COMPARE(card->lift(), 1.0);
        QVERIFY(Screenshots::save(window, dir, QStringLiteral("overview-hovered-card"), dark));

        davi::OrbitSatellite* satellite = view->orbit()->satellites().front();
        QTest::mouseMove(satellite, satellite->discCentre());
        QTRY_VERIFY(QToolTip::isVisible());
        QWidget* tip = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("QTipLabel") && top->isVisible())
                tip = top;
        QVERIFY(tip);
        QPixmap shot = window.grab();
        QPainter p(&shot);
        p.drawPixmap(tip->pos() - window.mapToGlobal(QPoint()), tip->grab());
        p.end();
        QVERIFY(
            Screenshots::write(window, dir + QStringLiteral("/overview-tooltip") + Screenshots::suffix(dark), shot));
        QToolTip::hideText();
        Timings::current() = kept;
    }

    // The entrance at a few points of its clock, light only.
    void introSequence()
    {
        if (!Screenshots::wanted())
            QSKIP("ORIVEL_SCREENSHOTS=0 leaves the scenes out");
        const Screenshots::Theme theme(false);
        const QString dir = Screenshots::folder();
        StateFixture f(m_server);
        QWidget window;
        auto* view = showStill(window, *f.state, QSize(1240, 880), 7, 60, false);
        view->introClock()->stop();
        for (int step : {0, 30, 45, 60, 75, 90, 100}) {
            view->orbit()->setIntro(step / 100.0);
            QVERIFY(Screenshots::write(*view->orbit(),
                                       dir + QStringLiteral("/overview-intro-%1.png").arg(step, 3, 10, QChar(u'0'))));
        }
    }

private:
    DevServer m_server;
};

LUMAQ_TEST(OverviewScreenshots)

#include "tst_overview_screenshots.moc"
