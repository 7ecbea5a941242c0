#pragma once
// A state over the development back end whose dashboards and categories the tests set directly,
// as a load would leave them.

#include "state_fixture.h"

#include "api/json_read.h"
#include "models/records.h"
#include "widgets/overview/davi360.h"
#include "widgets/overview/orbit_items.h"
#include "widgets/overview/orbit_view.h"

#include <boost/json.hpp>

namespace overviewtest {

inline CategoryInfo category(const QString& id, const QString& group, const QString& title = {},
                             const QString& icon = {}, qint64 order = 99)
{
    CategoryInfo c;
    c.id = id;
    c.title = id;
    c.groupId = group;
    c.groupTitle = title;
    c.groupIcon = icon;
    c.groupOrder = order;
    return c;
}

inline void setDashboards(AppState& state, const char* json)
{
    state.dashboards.clear();
    const boost::json::value parsed = boost::json::parse(json);
    for (const auto& v : parsed.as_array())
        state.dashboards.push_back(v.as_object());
    state.dashboardsLoaded = true;
    emit state.dashboardsChanged();
}

// `areas` areas ("money", "home", "health", …) and `satellites` dashboards spread over them; every
// third has data and a few need the user.
inline void setMany(AppState& state, int areas, int satellites)
{
    static const char* groups[] = {"money", "spending", "home", "health", "learning", "work", "life"};
    state.categories.clear();
    boost::json::array list;
    for (int i = 0; i < satellites; ++i) {
        const QString id = QStringLiteral("cat%1").arg(i);
        const int g = i % areas;
        state.categories.push_back(
            category(id, QString::fromLatin1(groups[g % 7]) + (g >= 7 ? QString::number(g) : QString()), {}, {}, g));
        list.push_back(boost::json::object{{"category", JsonRead::toUtf8(id)},
                                           {"title", "Dashboard " + std::to_string(i)},
                                           {"icon", i % 2 ? "\xF0\x9F\x93\x88" : "\xF0\x9F\x8F\xA6"},
                                           {"has_data", i % 3 != 2},
                                           {"high", i % 5 == 0 ? 2 : 0},
                                           {"actions", i % 4 == 1 ? 3 : 0},
                                           {"headline", "Headline of dashboard " + std::to_string(i)}});
    }
    state.dashboards.clear();
    for (auto& v : list)
        state.dashboards.push_back(v.as_object());
    state.dashboardsLoaded = true;
    emit state.connectorsChanged();
    emit state.dashboardsChanged();
}

// Where the orbit stands in the overview: the hero's centre, each satellite's disc and the
// overview's height, in the overview's own coordinates.
struct OrbitShape {
    QPoint heroCentre;
    QList<QRect> satellites;
    int height = 0;
    bool operator==(const OrbitShape&) const = default;

    static OrbitShape of(const Davi360* view)
    {
        OrbitShape shape;
        const davi::OrbitView* orbit = view->orbit();
        shape.heroCentre = orbit->hero()->mapTo(view, orbit->hero()->discCentre());
        const int r = qRound(orbit->plan().metrics.satelliteRadius);
        for (const davi::OrbitSatellite* satellite : orbit->satellites())
            shape.satellites << QRect(satellite->mapTo(view, satellite->discCentre()) - QPoint(r, r),
                                      QSize(2 * r, 2 * r));
        shape.height = view->height();
        return shape;
    }
    // Every satellite's disc lies within the overview's width.
    bool insideWidth(int width) const
    {
        for (const QRect& disc : satellites)
            if (disc.left() < 0 || disc.right() >= width)
                return false;
        return true;
    }
    QString describe() const
    {
        return QStringLiteral("hero at %1,%2, %3 satellites, %4 high")
            .arg(heroCentre.x())
            .arg(heroCentre.y())
            .arg(satellites.size())
            .arg(height);
    }
};

}  // namespace overviewtest
