#pragma once
// The row of summary figures above the network page's tabs: contacts, decision makers, people
// waiting for the user's reply, profiles still being read (only while there are some) and how
// LinkedIn is connected. It scrolls sideways when the window is narrow.

#include <QScrollArea>
#include <boost/json.hpp>

class StatTile;

class NetworkSummary : public QScrollArea {
    Q_OBJECT
public:
    explicit NetworkSummary(const boost::json::object& overview, QWidget* parent = nullptr);
    // The figures, in order.
    QList<StatTile*> tiles() const { return m_tiles; }

private:
    QList<StatTile*> m_tiles;
};
