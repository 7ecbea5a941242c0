#pragma once
// The Trips tab of the network page: the user's contacts at a travel destination. The field asks
// the back end for a typed place; left empty, the back end answers for the trips recorded under
// Travel. Each trip lists its people and offers to plan meetings with the agent in a new chat.
// A failed request leaves what was shown before (or nothing) in place.

#include "screens/network/network_context.h"
#include "widgets/common/latest_load.h"

#include <QWidget>
#include <boost/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Spinner;
class ToneLabel;

class TripsTab : public QWidget {
    Q_OBJECT
public:
    explicit TripsTab(NetworkContext context, QWidget* parent = nullptr);

    // GET /api/network/trips with the field's place (trimmed), or no place when it is blank.
    QCoro::Task<> load();

    QLineEdit* destinationField() const { return m_field; }
    bool isLoading() const { return m_loading > 0; }
    // What the list shows now, for tests: the note (empty when none) and each trip's heading.
    QString note() const;
    QStringList headings() const;
    QList<QPushButton*> planButtons() const;

    // The prompt that plans meetings for a trip.
    static QString planPrompt(const boost::json::object& trip);
    // The heading of a trip: "<destination>[ · <from_on>] — <total> people".
    static QString heading(const boost::json::object& trip);

signals:
    // A request has ended (its reply shown, or its failure ignored).
    void loadEnded();

private:
    void showTrips(const boost::json::object& data);

    NetworkContext m_context;
    QLineEdit* m_field;
    Spinner* m_ring;
    QWidget* m_list;
    QVBoxLayout* m_rows;
    int m_loading = 0;
};
