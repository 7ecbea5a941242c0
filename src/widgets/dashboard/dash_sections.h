#pragma once
// The section kinds of a dashboard and the dispatch that picks one by kind. Every section is a
// view of its payload (a JSON object the page holds) built for the grid's density: it builds its
// content with the flag it reads now and builds it again when the flag changes, keeping what the
// user chose (the selected shop of the breakdown, the items' "show all"). Sections that can ask
// the assistant something call the ask callback the page hands down.
//
// Usage:
//   auto* body = makeSectionBody(kind, payload, [page](const QString& text) { page->ask(text); }, &state);
//   grid->addCell(kind, body);

#include "widgets/dashboard/dash_blocks.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <boost/json/object.hpp>

#include <functional>
#include <optional>

class AppState;
class JourneyLineChart;
class MonthBarChart;
class ShareDonut;

using DashAsk = std::function<void(const QString&)>;

// Small builders the sections and the page share.
namespace dash {
// A wrapping label in a theme colour.
ToneLabel* label(const QString& text, ColorRole role, qreal size, QFont::Weight weight = QFont::Normal);
// A column laid out on `widget` with no margins.
QVBoxLayout* columnOf(QWidget* widget, int spacing = 0);
}  // namespace dash

// A section built for the grid's density; built again when the density changes.
class DashSection : public QWidget {
    Q_OBJECT
public:
    explicit DashSection(boost::json::object payload, QWidget* parent = nullptr);
    const boost::json::object& payload() const { return m_payload; }
    bool builtDense() const { return m_dense; }
    QWidget* content() const { return m_content; }
    // The same section in a newer document: built again from it, keeping what the user chose and
    // the charts, which move to the new data.
    void setPayload(boost::json::object payload);
    // What the user chose here (none for most kinds), and taking it over from the same section of
    // an earlier document, so a reload or a rewrite does not undo it.
    virtual QVariant keptState() const { return {}; }
    virtual void keepState(const QVariant&) {}

protected:
    virtual QWidget* build(bool dense) = 0;
    // Builds the content anew with the density read now (the old content is deleted later, so a
    // control of it may call this from its own click). A chart a section keeps in a member is
    // taken into the new content by its build(), so its transitions play across the rebuild.
    void rebuild();
    bool event(QEvent* event) override;

private:
    boost::json::object m_payload;
    QWidget* m_content = nullptr;
    bool m_dense = false;
};

// ---- money sections

// "February" for "March", " mar ", "Mar"; "December" for "jan"; none for "March 2025" or "Sept".
std::optional<QString> previousMonthName(const QString& label);

class HeroCard : public DashSection {
    Q_OBJECT
public:
    explicit HeroCard(boost::json::object payload, QWidget* parent = nullptr);
    // The facts line ("23 orders · avg ₹801 per order · most at Blinkit · 16 days left").
    static QString facts(const boost::json::object& payload);

protected:
    QWidget* build(bool dense) override;

private:
    QPointer<JourneyLineChart> m_journey;
};

class MonthlySection : public DashSection {
    Q_OBJECT
public:
    explicit MonthlySection(boost::json::object payload, QWidget* parent = nullptr);
    // The month shown highlighted: the first whose "ym" is this month, else the last.
    static int highlightedIndex(const std::vector<boost::json::object>& months);

protected:
    QWidget* build(bool dense) override;

private:
    QPointer<MonthBarChart> m_bars;
};

class BreakdownSection : public DashSection {
    Q_OBJECT
public:
    explicit BreakdownSection(boost::json::object payload, QWidget* parent = nullptr);
    std::optional<int> selected() const { return m_selected; }
    // Selects a row (or none), as a tap or the donut does.
    void select(std::optional<int> index);
    int rowCount() const { return int(m_rows.size()); }
    QVariant keptState() const override { return m_selected ? QVariant(*m_selected) : QVariant(); }
    void keepState(const QVariant& state) override;

protected:
    QWidget* build(bool dense) override;

private:
    void showSelection();
    std::vector<boost::json::object> m_rows;
    std::vector<QColor> m_colours;
    std::optional<int> m_selected;
    QPointer<ShareDonut> m_donut;
    QList<DashCard*> m_legend;
    QString m_total;
    QString m_totalNote;
};

class CompareSection : public DashSection {
    Q_OBJECT
public:
    explicit CompareSection(boost::json::object payload, QWidget* parent = nullptr);

protected:
    QWidget* build(bool dense) override;
};

// ---- purchase sections

// The source banner's line: mailboxes, period, purchases and last sync joined with " · ", or the
// payload's "text" alone.
QString sourceSummary(const boost::json::object& payload);

class SourceBanner : public DashSection {
    Q_OBJECT
public:
    SourceBanner(boost::json::object payload, DashAsk ask, QWidget* parent = nullptr);

protected:
    QWidget* build(bool dense) override;

private:
    DashAsk m_ask;
};

class ItemsSection : public DashSection {
    Q_OBJECT
public:
    ItemsSection(boost::json::object payload, DashAsk ask, QWidget* parent = nullptr);
    bool showsAll() const { return m_showAll; }
    QVariant keptState() const override { return m_showAll; }
    void keepState(const QVariant& state) override;

protected:
    QWidget* build(bool dense) override;

private:
    DashAsk m_ask;
    bool m_showAll = false;
};

class ReorderSection : public DashSection {
    Q_OBJECT
public:
    ReorderSection(boost::json::object payload, DashAsk ask, QWidget* parent = nullptr);

protected:
    QWidget* build(bool dense) override;

private:
    DashAsk m_ask;
};

class PatternSection : public DashSection {
    Q_OBJECT
public:
    explicit PatternSection(boost::json::object payload, QWidget* parent = nullptr);
    // The busiest weekday: the first label "peak_day" begins with, else the first greatest count
    // of at least 1.
    static std::optional<int> busiestDay(const boost::json::object& payload);
    // The hour band with the greatest count (the first of equals).
    static std::optional<int> peakHour(const boost::json::object& payload);

protected:
    QWidget* build(bool dense) override;
};

class QualitySection : public DashSection {
    Q_OBJECT
public:
    explicit QualitySection(boost::json::object payload, QWidget* parent = nullptr);
    // "2 refunds, 1 cancelled in 40 orders (8%)", "No problems in 12 orders", "No problems".
    static QString qualityLine(const boost::json::object& merchant);

protected:
    QWidget* build(bool dense) override;
};

class InsightsSection : public DashSection {
    Q_OBJECT
public:
    explicit InsightsSection(boost::json::object payload, QWidget* parent = nullptr);
    // 4 columns from 1000 wide, 2 from 700, else 1.
    static int columnsFor(double width);

protected:
    QWidget* build(bool dense) override;
};

// Any other kind: the conversation's card renderer with a copy of the payload without its title
// and subtitle (the header above shows them), its "items" cut to 6 while dense.
class CardSection : public DashSection {
    Q_OBJECT
public:
    CardSection(QString kind, boost::json::object payload, AppState* state, QWidget* parent = nullptr);
    // The payload the card is given at a density.
    static boost::json::object cardPayload(const boost::json::object& payload, bool dense);

protected:
    QWidget* build(bool dense) override;

private:
    QString m_kind;
    AppState* m_state;
};

// The view of one section, by its kind (compared exactly); only "source", "items" and "reorder"
// can ask.
DashSection* makeSectionBody(const QString& kind, const boost::json::object& payload, const DashAsk& ask,
                             AppState* state = nullptr);
