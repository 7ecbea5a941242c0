#include "../frame/frame_fixture.h"
#include "overview_fixture.h"
#include "plain_text_guard.h"
#include "test_registry.h"

#include "api/timings.h"
#include "widgets/common/chip.h"
#include "widgets/common/labels.h"
#include "widgets/common/tile_grid.h"
#include "widgets/overview/davi360.h"
#include "widgets/overview/orbit_items.h"
#include "widgets/overview/overview_panels.h"
#include "widgets/theme/theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScopeGuard>
#include <QtMath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolTip>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace davi;
using namespace overviewtest;

namespace {

// Four areas: money (2 dashboards, one needs the user), home (2), health (1), work (3).
const char* kFour = R"([
    {"category":"bank","title":"Bank","icon":"B","has_data":true,"high":3,"headline":"Card due"},
    {"category":"cards","title":"Cards","icon":"C","has_data":true,"actions":2},
    {"category":"house","title":"House","icon":"H","has_data":false},
    {"category":"kids","title":"Kids","icon":"K","has_data":true},
    {"category":"fit","title":"Fitness","icon":"F","has_data":true},
    {"category":"mail","title":"Mail","icon":"M","has_data":true},
    {"category":"docs","title":"Docs","icon":"D","has_data":false},
    {"category":"jobs","title":"Jobs","icon":"J","has_data":true,"high":1}])";

// Where the overview stands: straight in the window, or in a scroll area whose scroll bar shows
// as needed, as the empty conversation holds it.
enum class Holder { Window, ScrollArea };

struct OverviewWindow {
    explicit OverviewWindow(DevServer& server, QSize size = QSize(1100, 900), Holder holder = Holder::Window)
        : fx(server)
    {
        AppState& s = *fx.state;
        s.categories = {category("bank", "money", {}, {}, 1), category("cards", "money", {}, {}, 1),
                        category("house", "home", {}, {}, 2), category("kids", "home", {}, {}, 2),
                        category("fit", "health", {}, {}, 3), category("mail", "work", {}, {}, 4),
                        category("docs", "work", {}, {}, 4),  category("jobs", "work", {}, {}, 4)};
        setDashboards(s, kFour);
        window = std::make_unique<QWidget>();
        auto* outer = new QVBoxLayout(window.get());
        outer->setContentsMargins(0, 0, 0, 0);
        QWidget* inner = window.get();
        if (holder == Holder::ScrollArea) {
            scroll = new QScrollArea(window.get());
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            inner = new QWidget;
            scroll->setWidget(inner);
            outer->addWidget(scroll);
        }
        if (holder == Holder::ScrollArea) {
            // As the empty conversation holds it: a centred column with room at its sides.
            auto* page = new QVBoxLayout(inner);
            page->setContentsMargins(24, 0, 24, 0);
            auto* column = new QWidget(inner);
            column->setMaximumWidth(1240);
            column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            auto* columnLayout = new QVBoxLayout(column);
            columnLayout->setContentsMargins(0, 0, 0, 0);
            view = new Davi360(s, column);
            columnLayout->addWidget(view);
            page->addWidget(column, 0, Qt::AlignHCenter | Qt::AlignTop);
            page->addStretch(1);
        } else {
            view = new Davi360(s, inner);
            outer->addWidget(view, 0, Qt::AlignTop);
            outer->addStretch(1);
        }
        window->resize(size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Lets the entrance finish (its clock is shortened for the tests).
    void settle()
    {
        QVERIFY(QTest::qWaitFor(
            [&] { return !view->introClock() || view->introClock()->state() == QAbstractAnimation::Stopped; }, 5'000));
    }
    OrbitView* orbit() { return view->orbit(); }

    StateFixture fx;
    std::unique_ptr<QWidget> window;
    QScrollArea* scroll = nullptr;
    Davi360* view = nullptr;
};

QList<SectionCard*> shownCards(QWidget* view)
{
    QList<SectionCard*> out;
    for (SectionCard* card : view->findChildren<SectionCard*>()) {
        if (card->isVisibleTo(view->window()))
            out << card;
    }
    return out;
}

// Points at an orbit item and waits for its tooltip, none being shown before.
QString hoverTip(OrbitView* orbit, OrbitItem* item)
{
    QTest::mouseMove(orbit, QPoint(4, 4));
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5'000))
        return QStringLiteral("(a tooltip stayed: %1)").arg(QToolTip::text());
    QTest::mouseMove(item, item->discCentre());
    if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5'000))
        return QStringLiteral("(no tooltip; over %1)").arg(item->over());
    const QString tip = QToolTip::text();
    QToolTip::hideText();
    return tip;
}

SectionCard* shownCard(QWidget* view, const QString& id)
{
    for (SectionCard* card : shownCards(view))
        if (card->card().id == id)
            return card;
    return nullptr;
}

// The same four areas with one thing changed that leaves every area's count as it is.
void reloadWithSameCounts(AppState& s, const QString& change)
{
    QByteArray dashboards(kFour);
    if (change == u"has_data") {
        dashboards.replace(R"("title":"House","icon":"H","has_data":false)", R"("title":"House","icon":"H","has_data":true)");
    } else if (change == u"order") {
        // Home (two dashboards) and Health (one) change places on the orbit.
        for (CategoryInfo& c : s.categories) {
            if (c.groupId == u"home")
                c.groupOrder = 3;
            else if (c.groupId == u"health")
                c.groupOrder = 2;
        }
    } else if (change == u"area") {
        // House moves to Health and Fitness to Home: still two and one.
        for (CategoryInfo& c : s.categories) {
            if (c.id == u"house")
                c = category("house", "health", {}, {}, 3);
            else if (c.id == u"fit")
                c = category("fit", "home", {}, {}, 2);
        }
    }
    setDashboards(s, dashboards.constData());
}

// The orbit's own painting (background, spokes, loop) without its items, at one point of the
// loop and with nothing hovered (wherever an earlier test left the pointer).
QImage orbitPainting(OverviewWindow& w)
{
    w.view->loopClock()->stop();
    OrbitView* orbit = w.orbit();
    orbit->setLoop(0.25);
    orbit->setHovered({});
    QImage image(orbit->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    orbit->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// A summary whose two counters do not fit side by side in a narrow row.
Summary longCounters()
{
    Summary summary;
    summary.name = QStringLiteral("Asha Rao");
    summary.needs = 12;
    summary.lit = 16;
    summary.total = 24;
    return summary;
}

// Lets the layout settle, then watches a few turns of the event loop: nothing changes on its own.
bool staysLaidOut(Davi360* view)
{
    for (int turn = 0; turn < 40; ++turn)
        QCoreApplication::processEvents();
    QSet<std::pair<int, bool>> shapes;
    for (int turn = 0; turn < 40; ++turn) {
        QCoreApplication::processEvents();
        shapes.insert({view->width(), view->compact()});
    }
    return shapes.size() == 1;
}

QString navigatedTo(const QSignalSpy& spy)
{
    if (spy.isEmpty())
        return {};
    const auto request = spy.last().at(0).value<NavRequest>();
    return request.to + u':' + request.id.value_or(QString());
}

}  // namespace

// The life overview as a widget: which layout it picks, what the hubs, satellites, cards and
// panel show, hover, selection, the way to a dashboard, and that it costs nothing when not seen.
class Davi360Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        qRegisterMetaType<NavRequest>();
        Timings::current().overviewIntroMs = 60;
        Timings::current().overviewHoverMs = 10;
        Timings::current().overviewFadeMs = 10;
        Timings::current().overviewHubTipMs = 1;
        Timings::current().overviewSatelliteTipMs = 1;
        Timings::current().overviewHeroTipMs = 1;
    }
    void cleanupTestCase() { Timings::current() = Timings(); }

    // The demo account, loaded as the app loads it, opens on the orbit: at least three areas, and
    // every dashboard with its own title, icon and headline (no id standing in, no bullet).
    void theDemoAccountOpensOnTheOrbit()
    {
        m_server.reset();
        StateFixture fx(m_server);
        fx.signIn(m_server);
        awaitTask(fx.state->loadConnectors());
        awaitTask(fx.state->loadDashboards());
        const auto seeded = areas(*fx.state, Qt::gray);
        QVERIFY(seeded.size() >= 3);
        for (const Area& area : seeded)
            for (const Section& section : area.sections) {
                const auto& dashboard = section.dashboard();
                for (const char* key : {"title", "icon", "headline"})
                    QVERIFY2(dashboard.contains(key) && dashboard.at(key).is_string() &&
                                 !dashboard.at(key).as_string().empty(),
                             qPrintable(section.id() + u' ' + QString::fromUtf8(key)));
                QVERIFY(section.title() != section.id());
            }
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* view = new Davi360(*fx.state, &window);
        column->addWidget(view, 0, Qt::AlignTop);
        window.resize(1100, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!view->compact());
        QVERIFY(view->orbit());
    }

    void orbitWithPanelOrCompact_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::newRow("wide") << 1100 << false;
        QTest::newRow("narrow") << 540 << true;
    }

    void orbitWithPanelOrCompact()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        OverviewWindow w(m_server, QSize(width, 900));
        QCOMPARE(w.view->compact(), compact);
        if (compact) {
            QVERIFY(!w.orbit());
            const auto blocks = w.view->findChildren<CompactArea*>();
            QCOMPARE(blocks.size(), 4);
            QCOMPARE(blocks[0]->status()->text(), QStringLiteral("3 need you"));
            QCOMPARE(blocks[1]->status()->text(), QStringLiteral("1/2 active"));
            QCOMPARE(shownCards(w.view).size(), 8);
            // No animation runs in the compact layout.
            QVERIFY(!w.view->animating());
            return;
        }
        QVERIFY(w.orbit());
        QCOMPARE(int(w.orbit()->hubs().size()), 4);
        QCOMPARE(int(w.orbit()->satellites().size()), 8);
        QCOMPARE(w.orbit()->width(), 1100);
        QCOMPARE(w.orbit()->height(), 680);
        QVERIFY(w.view->loopClock()->state() == QAbstractAnimation::Running);
        // Hub statuses: the danger count wins over the active count.
        QCOMPARE(w.orbit()->hub("money")->status(), QStringLiteral("3 need you"));
        QCOMPARE(w.orbit()->hub("home")->status(), QStringLiteral("1/2 active"));
        QCOMPARE(w.orbit()->hub("work")->status(), QStringLiteral("1 need you"));
        QCOMPARE(w.orbit()->hub("home")->tipText(),
                 QStringLiteral("Home & Family: 1 of 2 with records \u2014 tap to list them"));
        QCOMPARE(w.orbit()->hero()->pillTexts(), (QStringList{"4 need you", "6 of 8 active"}));
        // Areas stand in their groups' order.
        QStringList order;
        for (OrbitHub* hub : w.orbit()->hubs())
            order << hub->info().id;
        QCOMPARE(order, (QStringList{"money", "home", "health", "work"}));
    }

    void layoutFollowsTheWidth()
    {
        OverviewWindow w(m_server, QSize(1100, 900));
        w.settle();
        QVERIFY(!w.view->compact());
        const QPointer<OrbitSatellite> bank = w.orbit()->satellite("bank");
        w.window->resize(500, 900);
        QTRY_VERIFY(w.view->compact());
        QVERIFY(!w.view->animating());
        w.window->resize(1000, 900);
        QTRY_VERIFY(!w.view->compact());
        // The orbit was only hidden: its items, and with them their hover, are the same.
        QVERIFY(bank);
        QCOMPARE(w.orbit()->satellite("bank"), bank.data());
        // The entrance is not played again.
        QCOMPARE(w.orbit()->intro(), 1.0);
        QVERIFY(w.view->loopClock()->state() == QAbstractAnimation::Running);
    }

    // After a resize there and back, the orbit is the one a fresh overview makes at that size,
    // whatever size it was built for in between.
    void aResizeBackBuildsWhatAFreshOverviewBuilds_data()
    {
        QTest::addColumn<bool>("scrolled");
        QTest::addColumn<QSize>("first");
        QTest::addColumn<QSize>("between");
        // clang-format off
        QTest::newRow("wider and back") << false << QSize(1100, 900) << QSize(1400, 900);
        QTest::newRow("narrower and back") << false << QSize(1400, 900) << QSize(900, 900);
        QTest::newRow("shorter and back") << false << QSize(1100, 900) << QSize(1100, 640);
        QTest::newRow("scrolled, wider and back") << true << QSize(1100, 760) << QSize(1400, 760);
        QTest::newRow("scrolled, narrower and back") << true << QSize(1100, 760) << QSize(800, 760);
        // clang-format on
    }
    void aResizeBackBuildsWhatAFreshOverviewBuilds()
    {
        QFETCH(bool, scrolled);
        const Holder holder = scrolled ? Holder::ScrollArea : Holder::Window;
        QFETCH(QSize, first);
        QFETCH(QSize, between);
        OverviewWindow fresh(m_server, first, holder);
        fresh.settle();
        const OrbitShape expected = OrbitShape::of(fresh.view);
        QVERIFY(expected.insideWidth(fresh.view->width()));

        OverviewWindow w(m_server, first, holder);
        w.settle();
        QCOMPARE(OrbitShape::of(w.view).heroCentre, expected.heroCentre);
        w.window->resize(between);
        QTRY_COMPARE(w.orbit()->plan().metrics.size(),
                     OrbitMetrics::of(w.view->width(), w.window->height()).size());
        QVERIFY(OrbitShape::of(w.view).heroCentre != expected.heroCentre);
        w.window->resize(first);
        QTRY_COMPARE(w.orbit()->plan().metrics.size(), fresh.orbit()->plan().metrics.size());
        const OrbitShape shape = OrbitShape::of(w.view);
        QCOMPARE(shape.heroCentre, expected.heroCentre);
        QCOMPARE(shape.satellites, expected.satellites);
        QCOMPARE(shape.height, expected.height);
    }

    // The overview's height brings the scroll bar, whose width narrows the overview; a build for
    // that width may take the scroll bar away again. Once laid out, the overview stays as it is:
    // no build follows another on its own. At 613 the column is just wide enough for the orbit,
    // with the scroll bar too narrow for it.
    void aScrollBarThatComesAndGoesIsBuiltForOnce_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("orbit or compact, 613 x 700") << QSize(613, 700);
        QTest::newRow("orbit or compact, 613 x 900") << QSize(613, 900);
    }
    void aScrollBarThatComesAndGoesIsBuiltForOnce()
    {
        QFETCH(QSize, size);
        OverviewWindow w(m_server, size, Holder::ScrollArea);
        QVERIFY(staysLaidOut(w.view));
    }
    // The same in the frame, over the demo account, where the conversation's column holds it.
    void inTheConversationTheOverviewStaysLaidOut()
    {
        SignedInWindow frame;
        QVERIFY(frame.open(m_server, {1300, 900}));
        QTRY_VERIFY(frame.app->findChild<Davi360*>());
        QVERIFY(staysLaidOut(frame.app->findChild<Davi360*>()));
    }

    // The hero's counters stand in a centred row that wraps (6 apart across, 4 between rows),
    // all of them inside the hero's box, at every scale of the orbit.
    void heroPillsWrapInACentredRow_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("full scale") << 1.0 << false;
        QTest::newRow("smallest scale") << 0.6 << true;
    }
    void heroPillsWrapInACentredRow()
    {
        QFETCH(qreal, scale);
        QFETCH(bool, wraps);
        CenterHero hero(longCounters(), scale);
        QCOMPARE(hero.pillTexts(), (QStringList{"12 need you", "16 of 24 active"}));
        for (Chip* pill : hero.findChildren<Chip*>()) {
            QCOMPARE(pill->font().pixelSize(), 11);
            QCOMPARE(pill->font().weight(), QFont::DemiBold);
        }
        const QList<QRectF> pills = hero.pillRects();
        QCOMPARE(pills.size(), 2);
        const qreal middle = 150 * scale;
        if (wraps) {
            QCOMPARE(pills[1].top() - pills[0].bottom(), 4.0);
            for (const QRectF& pill : pills)
                QVERIFY2(qAbs(pill.center().x() - middle) <= 1, qPrintable(QString::number(pill.center().x())));
        } else {
            QCOMPARE(pills[1].top(), pills[0].top());
            QCOMPARE(pills[1].left() - pills[0].right(), 6.0);
            QVERIFY(qAbs((pills[0].left() + pills[1].right()) / 2 - middle) <= 1);
        }
        const QRectF box(QPointF(), hero.baseRect().size());
        for (const QRectF& pill : pills)
            QVERIFY2(box.contains(pill), qPrintable(QStringLiteral("%1 wide, %2 high").arg(box.width()).arg(box.height())));
    }

    // The compact header's counters wrap the same way, under its title, inside the card.
    void compactHeaderPillsWrap()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* header = new CompactHero(longCounters(), &window);
        column->addWidget(header);
        column->addStretch(1);
        window.resize(300, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<Chip*> pills = header->findChildren<Chip*>();
        QCOMPARE(pills.size(), 2);
        const QRect first(pills[0]->mapTo(header, QPoint()), pills[0]->size());
        const QRect second(pills[1]->mapTo(header, QPoint()), pills[1]->size());
        QCOMPARE(second.top() - first.bottom() - 1, 4);
        QCOMPARE(second.left(), first.left());
        QVERIFY2(header->rect().contains(second), qPrintable(QStringLiteral("%1 high").arg(header->height())));
    }

    void loopStopsWhileHidden()
    {
        OverviewWindow w(m_server);
        w.settle();
        QVERIFY(w.view->animating());
        w.view->hide();
        QVERIFY(!w.view->animating());
        w.view->show();
        QVERIFY(w.view->animating());
        w.window->hide();
        QVERIFY(!w.view->animating());
    }

    void loopRepaintsOnlyTheMovingParts()
    {
        OverviewWindow w(m_server);
        w.settle();
        w.view->loopClock()->stop();
        QApplication::processEvents();
        const int renders = w.orbit()->backgroundRenders();
        const QRegion moving = w.orbit()->loopRegion(0.3);
        QVERIFY(!moving.isEmpty());
        QVERIFY(moving.boundingRect().width() * moving.boundingRect().height() > 0);
        // Far less than the whole box, and the background layer is not drawn again.
        qint64 area = 0;
        for (const QRect& r : moving)
            area += qint64(r.width()) * r.height();
        QVERIFY2(area < w.orbit()->width() * w.orbit()->height() / 3, qPrintable(QString::number(area)));
        for (qreal v = 0; v < 1; v += 0.1) {
            w.orbit()->setLoop(v);
            QApplication::processEvents();
        }
        QCOMPARE(w.orbit()->backgroundRenders(), renders);
        // Nor does hovering: its emphasis is drawn over the kept layer.
        w.orbit()->setHovered({HoverKey::Hub, "home"});
        w.orbit()->repaint();
        w.orbit()->setHovered({HoverKey::Satellite, "bank"});
        w.orbit()->repaint();
        QCOMPARE(w.orbit()->backgroundRenders(), renders);
    }

    // The kept background layer is drawn from what it shows: a reload with the same numbers of
    // areas and dashboards but other records shows what a fresh overview of them shows.
    void theBackgroundFollowsAReloadWithTheSameCounts_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("has_data") << "has_data";
        QTest::newRow("order") << "order";
        QTest::newRow("area") << "area";
    }
    void theBackgroundFollowsAReloadWithTheSameCounts()
    {
        QFETCH(QString, change);
        OverviewWindow reloaded(m_server);
        reloaded.settle();
        const QImage before = orbitPainting(reloaded);
        reloadWithSameCounts(*reloaded.fx.state, change);
        QCOMPARE(int(reloaded.orbit()->satellites().size()), 8);
        const QImage after = orbitPainting(reloaded);
        QVERIFY(after != before);

        OverviewWindow fresh(m_server);
        reloadWithSameCounts(*fresh.fx.state, change);
        fresh.settle();
        QVERIFY(orbitPainting(fresh) == after);
    }

    void everyItemReachesFullSize_data()
    {
        QTest::addColumn<int>("satellites");
        QTest::newRow("12") << 12;
        QTest::newRow("60") << 60;
    }

    void everyItemReachesFullSize()
    {
        QFETCH(int, satellites);
        OverviewWindow w(m_server);
        setMany(*w.fx.state, 7, satellites);
        w.settle();
        QCOMPARE(int(w.orbit()->satellites().size()), satellites);
        for (OrbitHub* hub : w.orbit()->hubs()) {
            QCOMPARE(hub->scale(), 1.0);
            QVERIFY(hub->isVisible());
        }
        for (OrbitSatellite* satellite : w.orbit()->satellites()) {
            QCOMPARE(satellite->scale(), 1.0);
            QVERIFY(satellite->isVisible());
            QVERIFY(qAbs(satellite->width() - satellite->baseRect().width()) <= 2);
        }
    }

    void hoverLightsOneThingAtATime()
    {
        OverviewWindow w(m_server);
        w.settle();
        OrbitSatellite* bank = w.orbit()->satellite("bank");
        QTest::mouseMove(bank, bank->discCentre());
        QTRY_COMPARE(w.view->hovered(), (HoverKey{HoverKey::Satellite, "bank"}));
        QVERIFY(bank->over());
        QTRY_COMPARE(bank->hoverGrowth(), 1.18);
        QCOMPARE(bank->cursor().shape(), Qt::PointingHandCursor);

        // A hub reacts to its disc only, not to the labels under it.
        OrbitHub* home = w.orbit()->hub("home");
        const QPoint label(home->width() / 2, home->height() - 12);
        QCOMPARE(w.orbit()->childAt(home->mapTo(w.orbit(), label)), home);
        QTest::mouseMove(home, label);
        QTRY_COMPARE(w.view->hovered(), HoverKey{});
        QVERIFY(!home->over());
        QTest::mouseMove(home, home->discCentre());
        QTRY_COMPARE(w.view->hovered(), (HoverKey{HoverKey::Hub, "home"}));
        QTRY_COMPARE(bank->hoverGrowth(), 1.0);

        QTest::mouseMove(w.orbit(), QPoint(4, 4));
        QTRY_COMPARE(w.view->hovered(), HoverKey{});
    }

    // A reload of the dashboards updates the hubs and satellites in place: the one under the
    // pointer stays hovered (grown, its spoke lit) and shows the new figures.
    void hoverSurvivesAReload()
    {
        OverviewWindow w(m_server);
        w.settle();
        QPointer<OrbitSatellite> bank = w.orbit()->satellite("bank");
        QPointer<OrbitHub> money = w.orbit()->hub("money");
        QTest::mouseMove(bank, bank->discCentre());
        QTRY_COMPARE(w.view->hovered(), (HoverKey{HoverKey::Satellite, "bank"}));
        QTRY_COMPARE(bank->hoverGrowth(), 1.18);

        QByteArray changed(kFour);
        changed.replace(R"("high":3)", R"("high":5)");
        setDashboards(*w.fx.state, changed.constData());
        QCoreApplication::processEvents();
        QVERIFY(bank && money);
        QCOMPARE(w.orbit()->satellite("bank"), bank.data());
        QCOMPARE(w.orbit()->hub("money"), money.data());
        QCOMPARE(bank->card().high, 5);
        QVERIFY(bank->over());
        QCOMPARE(bank->hoverGrowth(), 1.18);
        QCOMPARE(w.view->hovered(), (HoverKey{HoverKey::Satellite, "bank"}));

        // A dashboard that goes while under the pointer gives up the hover.
        QByteArray without(kFour);
        without.replace(
            R"({"category":"bank","title":"Bank","icon":"B","has_data":true,"high":3,"headline":"Card due"},)", "");
        setDashboards(*w.fx.state, without.constData());
        QCoreApplication::processEvents();
        QVERIFY(!bank);
        QCOMPARE(w.view->hovered(), HoverKey{});
    }

    // A redraw keeps the card under the pointer as it is: still hovered and lifted, its lift not
    // played again; and it still lets go when the pointer leaves. In the orbit's panel and in the
    // compact layout's blocks alike.
    void aHoveredCardKeepsItsLiftAcrossARedraw_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("othersChange");
        QTest::newRow("panel") << 1100 << false;
        QTest::newRow("panel, another card's figures change") << 1100 << true;
        QTest::newRow("compact") << 500 << false;
    }
    void aHoveredCardKeepsItsLiftAcrossARedraw()
    {
        QFETCH(int, width);
        QFETCH(bool, othersChange);
        OverviewWindow w(m_server, QSize(width, 900));
        w.settle();
        QCOMPARE(w.view->compact(), width < 560);
        SectionCard* bank = shownCard(w.view, "bank");
        QVERIFY(bank);
        QTest::mouseMove(bank, bank->rect().center());
        QTRY_COMPARE(bank->lift(), 1.0);

        QByteArray dashboards(kFour);
        if (othersChange)
            dashboards.replace(R"("high":1})", R"("high":2})");
        setDashboards(*w.fx.state, dashboards.constData());
        auto stillLifted = [&] {
            SectionCard* now = shownCard(w.view, "bank");
            QVERIFY(now);
            QVERIFY(now->hovered());
            QCOMPARE(now->lift(), 1.0);
            QCOMPARE(now->mapTo(w.window.get(), QPoint()), bank->mapTo(w.window.get(), QPoint()));
        };
        stillLifted();
        QCoreApplication::processEvents();
        stillLifted();
        if (QTest::currentTestFailed())
            return;
        if (othersChange)
            QCOMPARE(shownCard(w.view, "jobs")->pill()->text(), QStringLiteral("2"));

        SectionCard* now = shownCard(w.view, "bank");
        QTest::mouseMove(w.window.get(), QPoint(2, 2));
        QTRY_COMPARE(now->lift(), 0.0);
        QVERIFY(!now->hovered());
    }

    // A hub's spoke is graded left to right across its box, whichever side of the centre it is.
    void hubSpokesRunLeftToRight_data()
    {
        QTest::addColumn<QPointF>("hub");
        QTest::newRow("right of the centre") << QPointF(300, 80);
        QTest::newRow("left of the centre") << QPointF(40, 260);
    }
    void hubSpokesRunLeftToRight()
    {
        QFETCH(QPointF, hub);
        const QPointF centre(200, 200);
        const QColor accent(0, 0, 255), area(255, 0, 0);
        const QLinearGradient line = hubSpokeGradient(centre, hub, accent, area);
        // Painted along the spoke: its left end in the accent, its right end in the area's colour.
        QImage image(400, 400, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(QPen(QBrush(line), 6));
        p.drawLine(centre, hub);
        p.end();
        const QPointF left = centre.x() < hub.x() ? centre : hub;
        const QPointF right = centre.x() < hub.x() ? hub : centre;
        const QColor atLeft = image.pixelColor((left + (right - left) * 0.05).toPoint());
        const QColor atRight = image.pixelColor((left + (right - left) * 0.95).toPoint());
        QVERIFY2(atLeft.blue() > 200 && atLeft.red() < 60, qPrintable(atLeft.name()));
        QVERIFY2(atRight.red() > 200 && atRight.blue() < 60, qPrintable(atRight.name()));
    }

    // The hovered satellite's spoke shows its alpha plus 0.4 once drawn over the kept one.
    void hoveredSpokeAddsItsAlpha_data()
    {
        QTest::addColumn<qreal>("under");
        QTest::newRow("with records") << 0.45;
        QTest::newRow("without") << 0.16;
        QTest::newRow("outside the selection") << 0.16 * 0.35;
        QTest::newRow("nearly full") << 0.8;
    }
    void hoveredSpokeAddsItsAlpha()
    {
        QFETCH(qreal, under);
        const QColor colour(200, 30, 60);
        auto paint = [&](std::initializer_list<qreal> alphas) {
            QImage image(4, 4, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            for (qreal a : alphas)
                p.fillRect(image.rect(), withAlpha(colour, a));
            p.end();
            return image.pixelColor(1, 1);
        };
        const QColor both = paint({under, alphaToAdd(under, kHoverSpokeAlpha)});
        const QColor wanted = paint({std::min(1.0, under + kHoverSpokeAlpha)});
        QVERIFY2(std::abs(both.green() - wanted.green()) <= 2 && std::abs(both.blue() - wanted.blue()) <= 2,
                 qPrintable(both.name() + u' ' + wanted.name()));
    }

    // What the tooltips of the orbit show: a satellite's title in bold over its line, the hero's
    // name, each exactly as written, whatever it looks like.
    void tooltipsShowTheirTextAsWritten_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        QTest::newRow("words") << "Bank" << "Card due";
        QTest::newRow("ampersand") << "AT&T" << "Bills & fees";
        QTest::newRow("markup") << "<b>Bold</b> <img src=\"/dev/zero\">" << "<i>x</i> &amp; <br> y";
        QTest::newRow("two lines in the title") << "Line one\nLine two" << "";
    }
    void tooltipsShowTheirTextAsWritten()
    {
        QFETCH(QString, title);
        QFETCH(QString, line);
        OverviewWindow w(m_server);
        AppState& s = *w.fx.state;
        QByteArray dashboards(kFour);
        const std::string json = boost::json::serialize(boost::json::object{
            {"title", JsonRead::toUtf8(title)}, {"headline", JsonRead::toUtf8(line)}});
        dashboards.replace(R"("title":"Bank","icon":"B","has_data":true,"high":3,"headline":"Card due")",
                           QByteArray::fromStdString(json.substr(1, json.size() - 2)) +
                               R"(,"icon":"B","has_data":true,"high":3)");
        setDashboards(s, dashboards.constData());
        s.me = boost::json::object{{"display_name", JsonRead::toUtf8(title)}};
        emit s.meChanged();
        w.settle();

        OrbitSatellite* bank = w.orbit()->satellite("bank");
        QCOMPARE(bank->card().title, title);
        const auto satellite = PlainTextGuard::readToolTip(hoverTip(w.orbit(), bank));
        const QString cardLine = bank->card().line;
        QCOMPARE(satellite.text, cardLine.isEmpty() ? title : title + u'\n' + cardLine);
        QCOMPARE(satellite.bold, title);
        QVERIFY2(satellite.resources.isEmpty(), qPrintable(satellite.resources.join(u' ')));

        const auto hero = PlainTextGuard::readToolTip(hoverTip(w.orbit(), w.orbit()->hero()));
        QCOMPARE(hero.text, title);
        QCOMPARE(hero.bold, QString());
        QVERIFY(hero.resources.isEmpty());
        // The next row's window opens where this one was: the pointer waits where it shows nothing.
        QTest::mouseMove(w.window.get(), QPoint(w.window->width() - 2, w.window->height() - 2));
    }

    void heroCrossFadesToTheAvatar()
    {
        OverviewWindow w(m_server);
        w.settle();
        CenterHero* hero = w.orbit()->hero();
        QCOMPARE(hero->fade(), 0.0);
        QTest::mouseMove(hero, hero->discCentre());
        QTRY_COMPARE(hero->fade(), 1.0);
        QTest::mouseMove(w.orbit(), QPoint(4, 4));
        QTRY_COMPARE(hero->fade(), 0.0);
    }

    // "Your life" over "360°" stays inside its disc: the ring around the disc looks the same
    // whether the words or the avatar (well inside the disc) are shown, so no letter crosses it.
    void theCentreWordsStayInsideTheRing()
    {
        OverviewWindow w(m_server);
        w.settle();
        CenterHero* hero = w.orbit()->hero();
        QCOMPARE(hero->fade(), 0.0);
        const QImage words = hero->grab().toImage();
        QTest::mouseMove(hero, hero->discCentre());
        QTRY_COMPARE(hero->fade(), 1.0);
        const QImage avatar = hero->grab().toImage();
        QTest::mouseMove(w.orbit(), QPoint(4, 4));
        const qreal s = hero->scaleFactor();
        const qreal ratio = words.devicePixelRatio();
        const QPointF centre = QPointF(hero->discCentre()) * ratio;
        int crossed = 0;
        // The middle of the ring's band, between the disc (92 × s across) and its edge (99 × s).
        const qreal radius = (46 + 49.5) / 2 * s * ratio;
        for (int step = 0; step < 720; ++step) {
            const qreal angle = qDegreesToRadians(step / 2.0);
            const QPoint at = (centre + QPointF(qCos(angle), qSin(angle)) * radius).toPoint();
            // (The band's edges let the hover's stronger shadow through by a shade.)
            const QColor a = words.pixelColor(at);
            const QColor b = avatar.pixelColor(at);
            const int apart =
                std::max({qAbs(a.red() - b.red()), qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())});
            crossed += apart > 24 ? 1 : 0;
        }
        QCOMPARE(crossed, 0);
    }

    // The words take their stated size (27, 0.8 of it at the smallest scale) where they fit
    // inside the disc, and a smaller one where the font draws them wider than the disc.
    void theCentreWordsAreAsLargeAsTheDiscHolds_data()
    {
        // clang-format off
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<bool>("stated");
        QTest::newRow("a disc wide enough") << 2.5 << true;
        QTest::newRow("full scale") << 1.0 << false;
        QTest::newRow("the smallest scale") << 0.8 << false;
        // clang-format on
    }
    void theCentreWordsAreAsLargeAsTheDiscHolds()
    {
        QFETCH(qreal, scale);
        QFETCH(bool, stated);
        // A font that draws these words wider than the disc at 27.
        const QFont before = QGuiApplication::font();
        const auto restore = qScopeGuard([before] { QGuiApplication::setFont(before); });
        QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        const int pixels = heroLabelPixels(scale);
        const int full = qRound(27 * std::clamp(scale, 0.8, 1.0));
        if (stated)
            QCOMPARE(pixels, full);
        else
            QVERIFY2(pixels < full && pixels >= 10, qPrintable(QString::number(pixels)));
    }

    void tappingAHubSelectsItsArea()
    {
        OverviewWindow w(m_server);
        w.settle();
        QCOMPARE(w.view->panel()->title(), QStringLiteral("Needs you"));
        QVERIFY(!w.view->panel()->closeButton());
        QCOMPARE(w.view->panel()->color(), tokens().danger);

        OrbitHub* money = w.orbit()->hub("money");
        QTest::mouseClick(money, Qt::LeftButton, {}, money->discCentre());
        QCOMPARE(w.view->selectedArea(), QStringLiteral("money"));
        QVERIFY(money->selected());
        QCOMPARE(w.view->panel()->title(), QStringLiteral("\U0001F4B0  Money"));
        QCOMPARE(w.view->panel()->subtitle(), QStringLiteral("2 of 2 sections have records \u00b7 3 need you"));
        QCOMPARE(w.view->panel()->cards().size(), 2);

        // Another area: no " · " part while nothing in it needs the user.
        OrbitHub* home = w.orbit()->hub("home");
        QTest::mouseClick(home, Qt::LeftButton, {}, home->discCentre());
        QVERIFY(!money->selected());
        QCOMPARE(w.view->panel()->subtitle(), QStringLiteral("1 of 2 sections have records"));

        // The same hub again shows what needs the user.
        QTest::mouseClick(home, Qt::LeftButton, {}, home->discCentre());
        QCOMPARE(w.view->selectedArea(), QString());
        QCOMPARE(w.view->panel()->title(), QStringLiteral("Needs you"));

        // A tap on the labels under the disc does nothing.
        QTest::mouseClick(home, Qt::LeftButton, {}, QPoint(home->width() / 2, home->height() - 12));
        QCOMPARE(w.view->selectedArea(), QString());
    }

    void closeButtonGoesBackToWhatNeedsYou()
    {
        OverviewWindow w(m_server);
        w.settle();
        OrbitHub* work = w.orbit()->hub("work");
        QTest::mouseClick(work, Qt::LeftButton, {}, work->discCentre());
        QToolButton* close = w.view->panel()->closeButton();
        QVERIFY(close);
        QCOMPARE(close->accessibleName(), QStringLiteral("Back to what needs you"));
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_COMPARE(w.view->panel()->title(), QStringLiteral("Needs you"));
        QCOMPARE(w.view->selectedArea(), QString());
        QVERIFY(!work->selected());
    }

    void selectionSurvivesTheCompactLayoutAndLostAreas()
    {
        OverviewWindow w(m_server);
        w.settle();
        OrbitHub* health = w.orbit()->hub("health");
        QTest::mouseClick(health, Qt::LeftButton, {}, health->discCentre());
        w.window->resize(500, 900);
        QTRY_VERIFY(w.view->compact());
        w.window->resize(1100, 900);
        QTRY_VERIFY(!w.view->compact());
        QCOMPARE(w.view->panel()->title(), QStringLiteral("\u2764\uFE0F  Health"));
        // The area goes away: the selection stays set and the panel shows what needs the user.
        w.fx.state->dashboards.erase(w.fx.state->dashboards.begin() + 4);
        emit w.fx.state->dashboardsChanged();
        QCOMPARE(w.view->selectedArea(), QStringLiteral("health"));
        QCOMPARE(w.view->panel()->title(), QStringLiteral("Needs you"));
    }

    void panelCases()
    {
        OverviewWindow w(m_server);
        w.settle();
        // Seven dashboards need the user: six cards, most urgent first, each in its area's colour.
        setDashboards(*w.fx.state, R"([
            {"category":"bank","high":1}, {"category":"cards","actions":4}, {"category":"house","high":2},
            {"category":"kids","high":1}, {"category":"fit","high":5}, {"category":"mail","high":1},
            {"category":"docs","high":1}, {"category":"jobs"}])");
        QStringList shown;
        for (SectionCard* card : w.view->panel()->cards())
            shown << card->card().id;
        QCOMPARE(shown, (QStringList{"fit", "house", "bank", "kids", "mail", "docs"}));
        QCOMPARE(w.view->panel()->cards().first()->card().color, QColor(0xFFF43F5E));

        setDashboards(*w.fx.state, R"([{"category":"bank"}, {"category":"house"}, {"category":"fit"}])");
        QCOMPARE(w.view->panel()->title(), QStringLiteral("All clear"));
        QCOMPARE(w.view->panel()->subtitle(),
                 QStringLiteral("Nothing is waiting on you. Tap an area to see what it holds."));
        QVERIFY(w.view->panel()->cards().isEmpty());
        QVERIFY(!w.view->panel()->closeButton());
        QCOMPARE(w.orbit()->hero()->pillTexts(), QStringList{"0 of 3 active"});
    }

    void cardPills_data()
    {
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("actions");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<bool>("danger");
        QTest::newRow("actions only") << 0 << 2 << "2" << false;
        QTest::newRow("high wins") << 1 << 2 << "1" << true;
        QTest::newRow("nothing") << 0 << 0 << "" << false;
    }

    void cardPills()
    {
        QFETCH(int, high);
        QFETCH(int, actions);
        QFETCH(QString, pill);
        QFETCH(bool, danger);
        StateFixture f(m_server);
        Card card{"bank", "Bank", "B", true, high, actions, "line", Qt::blue};
        SectionCard view(*f.state, card);
        if (pill.isEmpty()) {
            QVERIFY(!view.pill());
            return;
        }
        QVERIFY(view.pill());
        QCOMPARE(view.pill()->text(), pill);
        QVERIFY(view.pill()->tone() == (danger ? &LumaqTokens::danger : &LumaqTokens::warning));
    }

    void aCardWithoutALineStillHoldsItsDisc_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("no line") << QString();
        QTest::newRow("one line") << QStringLiteral("Detergent ran out");
    }

    void aCardWithoutALineStillHoldsItsDisc()
    {
        // The disc (36 px) is painted 12 px inside the card's top edge; the card must be tall
        // enough for it whatever its text, or the disc hangs over the card's bottom edge.
        QFETCH(QString, line);
        StateFixture f(m_server);
        Card card{"inbox", "inbox", "B", true, 0, 0, line, Qt::blue};
        SectionCard view(*f.state, card);
        view.resize(320, view.sizeHint().height());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int cardTop = 4, cardBottomPad = 8, inner = 12, disc = 36;
        QVERIFY2(view.height() - cardBottomPad >= cardTop + inner + disc,
                 qPrintable(QStringLiteral("card height %1").arg(view.height())));
    }

    void satelliteBadges_data()
    {
        QTest::addColumn<bool>("has");
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("badge");
        QTest::newRow("needs") << true << 3 << int(OrbitSatellite::Badge::Count);
        QTest::newRow("no data") << false << 0 << int(OrbitSatellite::Badge::Add);
        QTest::newRow("data") << true << 0 << int(OrbitSatellite::Badge::None);
    }

    void satelliteBadges()
    {
        QFETCH(bool, has);
        QFETCH(int, high);
        QFETCH(int, badge);
        OrbitSatellite satellite(Card{"x", "X", "X", has, high, 0, "line", Qt::red}, 1.0);
        QCOMPARE(int(satellite.badge()), badge);
    }

    void gridColumns_data()
    {
        QTest::addColumn<bool>("panel");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("tile");
        QTest::newRow("panel 640") << true << 640 << 3 << (640 - 20) / 3.0;
        QTest::newRow("panel 639") << true << 639 << 2 << 314.5;
        QTest::newRow("panel 399") << true << 399 << 1 << 399.0;
        QTest::newRow("compact 360") << false << 360 << 2 << 176.0;
        QTest::newRow("compact 359") << false << 359 << 1 << 359.0;
    }

    void gridColumns()
    {
        QFETCH(bool, panel);
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(qreal, tile);
        StateFixture f(m_server);
        AppState& s = *f.state;
        s.categories = {category("a", "money"), category("b", "money"), category("c", "money")};
        setDashboards(s, R"([{"category":"a","high":1},{"category":"b","high":1},{"category":"c","high":1}])");
        const Records records = Records::of(s, Qt::red);
        std::unique_ptr<QWidget> view;
        TileGrid* grid = nullptr;
        if (panel) {
            auto* p = makePanel(s, records, {}, {});
            grid = p->grid();
            view.reset(p);
        } else {
            auto* area = new CompactArea(s, records.areas[0]);
            grid = area->grid();
            view.reset(area);
        }
        QCOMPARE(grid->columnsFor(width), columns);
        QCOMPARE(grid->tileWidth(width), tile);
        view->resize(width, 600);
        view->show();
        QApplication::processEvents();
        const auto cards = view->findChildren<SectionCard*>();
        QCOMPARE(cards.size(), 3);
        QVERIFY(qAbs(cards[0]->width() - tile) <= 1);
        QCOMPARE(cards[1]->y() == cards[0]->y(), columns > 1);
    }

    void tapsOpenTheDashboard()
    {
        OverviewWindow w(m_server);
        w.settle();
        QSignalSpy nav(w.fx.state.get(), &AppState::navRequested);
        OrbitSatellite* kids = w.orbit()->satellite("kids");
        QTest::mouseClick(kids, Qt::LeftButton, {}, kids->discCentre());
        QCOMPARE(navigatedTo(nav), QStringLiteral("dashboard:kids"));

        SectionCard* card = w.view->panel()->cards().first();
        QTest::mouseClick(card, Qt::LeftButton);
        QCOMPARE(nav.size(), 2);
        QCOMPARE(navigatedTo(nav), QStringLiteral("dashboard:") + card->card().id);

        // The compact layout's cards too.
        w.window->resize(500, 900);
        QTRY_VERIFY(w.view->compact());
        auto cards = shownCards(w.view);
        QVERIFY(!cards.isEmpty());
        QTest::mouseClick(cards.last(), Qt::LeftButton);
        QCOMPARE(navigatedTo(nav), QStringLiteral("dashboard:") + cards.last()->card().id);
    }

    void everyControlHasAName()
    {
        OverviewWindow w(m_server);
        w.settle();
        for (auto* button : w.view->findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(w.window.get()))
                QVERIFY2(!button->accessibleName().isEmpty(), button->metaObject()->className());
        }
        for (auto* card : w.view->findChildren<SectionCard*>())
            QVERIFY(!card->accessibleName().isEmpty());
    }

private:
    DevServer m_server;
};

LUMAQ_TEST(Davi360Test)

#include "tst_davi360.moc"
