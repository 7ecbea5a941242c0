#include "hostile_values.h"
#include "plain_text_guard.h"
#include "test_registry.h"

#include "api/timings.h"
#include "screens/integrations/integration_tile.h"
#include "screens/integrations/integrations_catalog.h"
#include "widgets/dashboard/dash_sections.h"
#include "widgets/dashboard/dashboard_layout.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QToolTip>

// The hostile table on the pages built from outside records, shown whole: every text stays text
// (no markup laid out, no "&" lost to a shortcut marker) and every number out of range shows as
// missing, at both densities where a page has two.

namespace HostilePages {

const std::vector<const char*> kDashKinds{"source",  "hero",    "monthly",  "breakdown", "items",  "reorder",
                                          "pattern", "quality", "insights", "compare",   "unknown"};

// Every key a dashboard section reads, and the keys that hold lists.
const std::vector<const char*> kDashKeys{"_others",
                                         "amount",
                                         "best_month_label",
                                         "body",
                                         "cancelled",
                                         "confidence",
                                         "days_left",
                                         "delta_pct",
                                         "email",
                                         "every_days",
                                         "failed",
                                         "from",
                                         "good_when",
                                         "icon",
                                         "label",
                                         "last_label",
                                         "last_synced_at",
                                         "merchant",
                                         "month_label",
                                         "more_prompt",
                                         "name",
                                         "next_on",
                                         "note",
                                         "order_prompt",
                                         "orders",
                                         "others",
                                         "paise",
                                         "peak_day",
                                         "price_trend_pct",
                                         "purchases",
                                         "qty",
                                         "rate_pct",
                                         "rating",
                                         "refunds",
                                         "sentence",
                                         "share_pct",
                                         "spent",
                                         "spent_paise",
                                         "status",
                                         "text",
                                         "this_label",
                                         "times",
                                         "title",
                                         "subtitle",
                                         "to",
                                         "tone",
                                         "top_merchant",
                                         "unit_note",
                                         "vs_last_month_pct",
                                         "vs_typical_pct",
                                         "window",
                                         "worst_month_label",
                                         "ym",
                                         "avg_order",
                                         "url",
                                         "image"};
const std::vector<const char*> kDashLists{"days", "hours",  "items",    "mailboxes", "merchants", "months",
                                          "rows", "slices", "weekdays", "this",      "last"};

// Shows `view` in a window of `width` and reads every fault of what it shows.
QStringList shownFaults(QWidget& window, int width)
{
    window.resize(width, 900);
    window.show();
    QCoreApplication::processEvents();
    if (window.grab().isNull())
        return {QStringLiteral("nothing drawn")};
    QStringList faults = PlainTextGuard::faults(&window);
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (Hostile::showsABrokenNumber(label->text()))
            faults << QStringLiteral("a broken number: ") + label->text().left(80);
    for (const QWidget* w : window.findChildren<QWidget*>())
        if (Hostile::showsABrokenNumber(w->accessibleName()))
            faults << QStringLiteral("a broken number in a name: ") + w->accessibleName().left(80);
    return faults;
}

}  // namespace HostilePages

class HostilePagesTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Timings::current() = Timings(); }

    void dashboardSectionsShowTextAndNumbersAsSuch_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("row");
        const auto values = Hostile::values();
        for (const char* kind : HostilePages::kDashKinds)
            for (int i = 0; i < int(values.size()); ++i)
                QTest::addRow("%s, %s", kind, qPrintable(values[size_t(i)].first)) << QString::fromLatin1(kind) << i;
    }
    void dashboardSectionsShowTextAndNumbersAsSuch()
    {
        QFETCH(QString, kind);
        QFETCH(int, row);
        const boost::json::value value = Hostile::values()[size_t(row)].second;
        boost::json::object payload = Hostile::everyKey(HostilePages::kDashKeys, HostilePages::kDashLists, value);
        payload["journey"] = boost::json::object{{"days", boost::json::array{value, 1, 2}},
                                                 {"this", boost::json::array{value, 1}},
                                                 {"last", boost::json::array{value}}};
        for (const bool dense : {false, true}) {
            QWidget window;
            DashDensity::set(&window, dense);
            auto* column = new QVBoxLayout(&window);
            column->addWidget(makeSectionBody(kind, payload, [](const QString&) {}));
            const QStringList faults = HostilePages::shownFaults(window, dense ? 420 : 960);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        }
    }

    // The catalogue's name and description reach the tile's title and its hover tooltip as text.
    void integrationTilesShowTheCatalogueAsText_data()
    {
        QTest::addColumn<QString>("text");
        for (const auto& [name, text] : Hostile::texts())
            QTest::addRow("%s", name) << text;
    }
    void integrationTilesShowTheCatalogueAsText()
    {
        QFETCH(QString, text);
        Timings::current().tileTooltipMs = 1;
        IntegrationApp app;
        app.slug = QStringLiteral("evil");
        app.name = text;
        app.description = text;
        for (const bool connected : {false, true}) {
            app.connected = connected;
            QWidget window;
            auto* column = new QVBoxLayout(&window);
            auto* tile = new IntegrationTile(app, QStringLiteral("http://127.0.0.1:1"), false, false);
            column->addWidget(tile);
            const QStringList faults = HostilePages::shownFaults(window, 400);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
            // Hovered: the tooltip shows the description's characters, not what they would mark up.
            tile->setAttribute(Qt::WA_UnderMouse, true);
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), tile->mapToGlobal(QPointF(10, 10)));
            QCoreApplication::sendEvent(tile, &enter);
            QTRY_VERIFY(QToolTip::isVisible());
            const QString tip = QToolTip::text();
            QVERIFY2(!PlainTextGuard::carriesMarkup(tip) || !Qt::mightBeRichText(tip), qPrintable(tip.left(200)));
            QToolTip::hideText();
        }
    }
};

LUMAQ_TEST(HostilePagesTest)
#include "tst_hostile_pages.moc"
