/*
 * Lays out the summary figures as one row of tiles inside a sideways scrolling strip. The
 * constructor reads the overview once through the NetworkOverview helpers and does not update
 * afterwards, so new figures need a new widget.
 */
#include "screens/network/network_summary.h"

#include "api/json_read.h"
#include "screens/network/network_overview.h"
#include "widgets/common/stat_tile.h"

#include <QHBoxLayout>
#include <QScrollBar>

NetworkSummary::NetworkSummary(const boost::json::object& overview, QWidget* parent) : QScrollArea(parent)
{
    using namespace NetworkOverview;
    setObjectName(QStringLiteral("networkSummary"));
    setAccessibleName(QStringLiteral("Network summary"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(16, 12, 16, 8);
    row->setSpacing(8);
    // Tiles enter m_tiles and the row in the order of these calls, which is the order tiles()
    // reports.
    const auto add = [&](const QString& label, const QString& value, ColorRole role = &LumaqTokens::text) {
        auto* tile = new StatTile(label, value, role);
        m_tiles << tile;
        row->addWidget(tile);
    };
    const auto* contacts = overview.if_contains("contacts");
    // The contacts figure is shown as the reply's own text, while the other figures are reduced to
    // whole numbers by count().
    add(QStringLiteral("contacts"), contacts ? JsonRead::asText(*contacts) : QStringLiteral("0"));
    add(QStringLiteral("decision makers"), QString::number(decisionMakers(overview)));
    const qint64 waiting = count(overview, "waiting_for_reply");
    add(QStringLiteral("waiting for you"), QString::number(waiting),
        waiting > 0 ? &LumaqTokens::warning : &LumaqTokens::text);
    const qint64 reading = count(overview, "to_enrich");
    if (reading > 0)
        add(QStringLiteral("profiles still being read"), QString::number(reading));
    const bool live = linked(overview);
    add(QStringLiteral("LinkedIn"), live ? QStringLiteral("Live") : QStringLiteral("Export"),
        live ? &LumaqTokens::success : &LumaqTokens::text);
    row->addStretch(1);
    setWidget(strip);
    viewport()->setAutoFillBackground(false);
    // Room for the horizontal scroll bar is always included, so its appearance in a narrow window
    // neither covers the tiles nor changes the height.
    setFixedHeight(strip->sizeHint().height() + horizontalScrollBar()->sizeHint().height());
}
