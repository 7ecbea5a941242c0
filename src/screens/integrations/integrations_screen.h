#pragma once
// The integrations catalogue: search (a moment after the last key), filter by category, the
// "All" and "Connected" views, and per app connect (through its sign-in page in the browser,
// watched by the state until it is done), disconnect and the read-only switch.
//
// The page keeps the last good catalogue while it is shown; a load that a newer one overtook
// is dropped, so an older result never replaces a newer search.

#include "screens/integrations/integrations_catalog.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/page_scaffold.h"

#include <QTimer>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class Chip;
class IntegrationTile;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class SegmentedControl;
class QAction;
class ToneLabel;

class IntegrationsScreen : public PageScaffold {
    Q_OBJECT
public:
    // tab: "all" or "connected" (anything else marks no segment and shows all); category: the
    // empty text for all categories.
    IntegrationsScreen(AppState& state, const QString& query, const QString& tab, const QString& category,
                       QWidget* parent = nullptr);

    // Where the "Request app" button leads unless the local setting "lumaq.integrations.requestAppUrl"
    // says otherwise.
    static QString defaultRequestAppUrl();

    const IntegrationsCatalog& catalog() const { return m_catalog; }
    bool loading() const { return m_loading; }
    QString tab() const { return m_tab; }
    QString category() const { return m_category; }
    std::optional<QString> busySlug() const { return m_busySlug; }
    QList<IntegrationTile*> tiles() const;
    IntegrationTile* tile(const QString& slug) const;
    int gridColumns() const { return m_columns; }

    QCoro::Task<> load();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> connectApp(QString slug);
    QCoro::Task<> disconnectApp(QString slug, std::optional<QString> accountId);
    QCoro::Task<> toggleActions(QString slug);
    void onMenu(const QString& slug, const QString& value);
    const IntegrationApp* app(const QString& slug) const;
    void setBusySlug(std::optional<QString> slug);
    void showError(const std::exception_ptr& error);
    void redraw();
    void layoutForWidth();
    void fillGrid();
    IntegrationTile* makeTile(const IntegrationApp& app, bool busy, bool readOnly);
    void drop(IntegrationTile* tile);

    AppState& m_state;
    QString m_tab;
    QString m_category;
    IntegrationsCatalog m_catalog;
    bool m_loading = true;
    std::optional<QString> m_busySlug;
    LatestLoad m_load;
    QTimer m_searchDelay;
    int m_columns = 0;

    QStackedWidget* m_body;
    QWidget* m_notConfigured;
    QWidget* m_main;
    ToneLabel* m_total;
    QLineEdit* m_search;
    QAction* m_clear;
    SegmentedControl* m_tabs;
    Chip* m_categoryMenu;
    QPushButton* m_requestApp;
    QStackedWidget* m_content;
    QWidget* m_spinnerPage;
    QWidget* m_gridPage;
    QWidget* m_grid;
    QGridLayout* m_gridLayout;
    ToneLabel* m_empty;
};
