#pragma once
// The records of the life overview, derived afresh from what AppState holds at every redraw: one
// section per dashboard, the sections grouped into life areas (by their category's group), the
// summary of the whole overview and the "Needs you" list. Nothing here is stored or sent.

#include <QColor>
#include <QString>

#include <boost/json/object.hpp>

#include <optional>
#include <vector>

class AppState;

namespace davi {

// One dashboard inside an area. It refers to the dashboard object that AppState holds and reads
// it when asked; the object is never changed. Views copy what they show (Card below), since the
// state may replace its dashboards before the overview redraws.
class Section {
public:
    explicit Section(const boost::json::object* dashboard) : m_doc(dashboard) {}

    QString id() const;
    QString title() const;
    QString icon() const;
    bool has() const;
    int high() const;
    int actions() const;
    QString line() const;
    const boost::json::object& dashboard() const { return *m_doc; }

private:
    const boost::json::object* m_doc;
};

// What a view shows of a section, copied out of the dashboard object.
struct Card {
    QString id;
    QString title;
    QString icon;
    bool has = false;
    int high = 0;
    int actions = 0;
    QString line;
    QColor color;  // the colour of the area that holds it

    static Card of(const Section& section, const QColor& color);
};

struct Area {
    QString id;
    QString title;
    QString icon;
    QColor color;
    qint64 order = 99;
    std::vector<Section> sections;

    int lit() const;
    int high() const;
    int count() const { return int(sections.size()); }
};

struct Summary {
    QString name;
    std::optional<QString> avatar;
    int lit = 0;
    int total = 0;
    int needs = 0;
};

// The ordered areas of the state's dashboards, with `fallback` for areas the built-in table does
// not know (the theme's accent).
std::vector<Area> areas(const AppState& state, const QColor& fallback);
// The few HTML entities the back end leaves in its texts, decoded in a fixed order.
QString plain(QString text);
Summary summary(const AppState& state, const std::vector<Area>& areas);
// Every section that has something waiting (high or actions at least 1), most urgent first.
std::vector<Card> needsYou(const std::vector<Area>& areas);

// Everything one redraw of the overview shows.
struct Records {
    std::vector<Area> areas;
    Summary summary;
    std::vector<Card> needs;

    static Records of(const AppState& state, const QColor& fallback);
    // The area with that id, or null.
    const Area* area(const QString& id) const;
};

// "1 need you" style counters shared by the hero, hubs and compact blocks.
QString activeText(int lit, int total);  // "lit/total active"

}  // namespace davi
