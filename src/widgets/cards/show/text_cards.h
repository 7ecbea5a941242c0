#pragma once
// The kinds the card renderer draws from text alone: facts, comparison, checklist, summary,
// e-mail draft and event, and the label/value row they share with the key/value view of kinds
// the client does not know.

#include "widgets/cards/card_kinds.h"

#include <QScrollArea>
#include <QWidget>
#include <optional>

namespace ShowCards {

// One label/value row: the label (13, subtle) in a column 150 wide when `wide` (90 otherwise),
// then the value (14, text colour, medium weight when `wide`) wrapping in the rest, tops aligned,
// 3 above and below. None when the value is none or empty.
QWidget* keyValueRow(const QString& label, const std::optional<QString>& value, bool wide, QWidget* parent);

QWidget* makeFactsCard(const CardData& card, const CardEnv& env, QWidget* parent);
QWidget* makeComparisonCard(const CardData& card, const CardEnv& env, QWidget* parent);
QWidget* makeChecklistCard(const CardData& card, const CardEnv& env, QWidget* parent);
QWidget* makeSummaryCard(const CardData& card, const CardEnv& env, QWidget* parent);
QWidget* makeEmailDraftCard(const CardData& card, const CardEnv& env, QWidget* parent);
QWidget* makeEventCard(const CardData& card, const CardEnv& env, QWidget* parent);

// The comparison's data table, painted: a semibold header, one line per row, a divider under
// each line and the highlighted row tinted with the accent.
class ComparisonTable : public QWidget {
    Q_OBJECT
public:
    ComparisonTable(QStringList columns, std::vector<QStringList> rows, std::optional<int> highlight,
                    QWidget* parent = nullptr);
    QStringList columns() const { return m_columns; }
    int rowCount() const { return int(m_rows.size()); }
    QString cell(int row, int column) const;
    std::optional<int> highlighted() const { return m_highlight; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_columns;
    std::vector<QStringList> m_rows;
    std::optional<int> m_highlight;
    std::vector<int> m_widths;
};

// A strip that scrolls sideways when its content is wider than the card: as high as the content
// (plus the scroll bar when one is needed), never scrolling up and down; narrower content is
// stretched to the card's width.
class SideScroller : public QScrollArea {
    Q_OBJECT
public:
    explicit SideScroller(QWidget* content, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace ShowCards
