#pragma once
// The dashboard of one life category: loads its document, rewrites a stale written overview once
// by itself, and lays the document out as a grid of cells (head sections, to-dos, the overview
// "In short", the other sections) with the questions to ask under it. Every question asked here
// closes the page and goes to a new chat. F5 loads the document again; the title bar's button asks
// the server to rewrite the overview.
//
// The cells of the first screen are built at once and the rest one per event-loop turn, so a
// large document shows its top without waiting for the widgets of every section.

#include "widgets/common/page_scaffold.h"
#include "widgets/dashboard/dashboard_layout.h"

#include <QPointer>
#include <boost/json/object.hpp>

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class DashSection;
class IconButton;
class OverviewCard;
class QScrollArea;
class QVBoxLayout;

// The document's narrative is an object whose "stale" is exactly true.
bool isStale(const std::optional<boost::json::object>& document);

// The kinds of the cells of a document, in the page's order ("todo" and "overview" included):
// head sections ("source", "hero"), each hero followed by the next "compare", then "todo" when
// there are actions, "overview", and the remaining sections.
QStringList dashboardCellKinds(const boost::json::object& document);

class DashboardScreen : public PageScaffold {
    Q_OBJECT
public:
    DashboardScreen(AppState& state, QString category, QWidget* parent = nullptr);
    ~DashboardScreen() override;

    // GET the document (refresh false) or POST its rewrite (true); ends when the reply is handled.
    QCoro::Task<> load(bool refresh = false);
    // Shows a document as a load would (benchmarks and tests build from one without a server).
    void showDocument(boost::json::object document);

    const QString& category() const { return m_category; }
    const std::optional<boost::json::object>& document() const { return m_document; }
    bool isLoading() const { return m_loading; }
    bool isRewriting() const { return m_rewriting; }
    QString errorText() const { return m_error; }
    DashGrid* grid() const { return m_grid; }
    IconButton* rewriteButton() const { return m_rewrite; }
    // Cells still waiting to be built in a later event-loop turn.
    int pendingCells() const { return int(m_pending.size()); }
    // Closes the page and sends the text to a new chat.
    void ask(const QString& text);

signals:
    // Every cell of the shown document is built.
    void cellsBuilt();

private:
    void redraw();
    void redrawChrome();
    QWidget* makeBody();
    QWidget* makeGrid();
    QWidget* makeEmpty();
    QWidget* promptChips(Qt::Alignment alignment);
    void buildNextCell();
    bool overviewRewriting() const;
    // The body of the section drawn before at that cell, when it was of that kind.
    std::unique_ptr<DashSection> takeKeptSection(int at, const QString& kind);

    AppState& m_state;
    QString m_category;
    std::optional<boost::json::object> m_document;
    bool m_loading = true;
    bool m_rewriting = false;
    bool m_autoRewrite = false;
    // The last rewrite failed: the overview shows the text it has instead of waiting for one.
    bool m_rewriteFailed = false;
    QString m_error;

    IconButton* m_rewrite = nullptr;
    QWidget* m_holder = nullptr;
    QVBoxLayout* m_holderLayout = nullptr;
    QWidget* m_body = nullptr;
    QPointer<DashGrid> m_grid;
    QPointer<OverviewCard> m_overview;
    void addCell(const std::function<std::pair<QString, QWidget*>()>& make);
    std::vector<std::function<std::pair<QString, QWidget*>()>> m_pending;
    // What the sections of the document drawn before held, by cell position and kind.
    std::vector<std::pair<QString, QVariant>> m_kept;
    // The section bodies of the document drawn before, by cell position, with their cell's kind;
    // taken by the same sections of the new drawing, the rest deleted with the next drawing.
    std::vector<std::pair<QString, std::unique_ptr<DashSection>>> m_keptSections;
    // The overview card shows its whole text (its "more" pressed), for the page's life.
    bool m_overviewExpanded = false;
    int m_built = 0;
    quint64 m_buildGeneration = 0;
};
