#pragma once
// Loads the list of a network tab that refreshes in place (Campaigns, Review): the tab's refresh
// button is busy while a load runs (it keeps the keyboard; the tab lets its presses wait), and the
// spinner, or a failure in place of the list, shows only until the tab has shown a list once; a
// later failure leaves the list as it was.

#include "widgets/common/latest_load.h"

#include <QPointer>
#include <QString>

#include <boost/json/array.hpp>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class ListStateView;
class IconButton;
class QWidget;

class TabListLoader {
public:
    // The tab owns the loader, the list and the button.
    TabListLoader(QWidget* tab, ListStateView* list, IconButton* refresh);

    // Gets `path`: the reply's items (an empty list when it sent no array), or nothing when the
    // tab went away or a newer load took over. A failure is thrown with its text.
    QCoro::Task<std::optional<boost::json::array>> load(AppState* state, QString path, bool listShown);
    bool loading() const { return m_load.loading(); }

private:
    QPointer<QWidget> m_tab;
    ListStateView* m_list;
    IconButton* m_refresh;
    LatestLoad m_load;
};
