#pragma once
// Two small count charts of the settings' analytics: one column per day (DayBars: the count over
// a bar whose height is 100 × n ÷ the largest n + 2, the day of the month under it) and one line
// per label (LabelBars: the label in 170, a bar filled to count ÷ the largest count, the count in
// 40 at the right). The largest count is never below 1, so all-zero data draws minimal bars.
// Both draw in the theme's roles at paint time and take the width their parent gives them.
//
// Usage:
//   auto* days = new DayBars({{"2026-03-01", 4}, {"2026-03-02", 0}});   // day text, count
//   auto* tools = new LabelBars({{"web search", 21}, {"send email", 3}});

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

using CountPairs = std::vector<std::pair<QString, qint64>>;

class DayBars : public QWidget {
    Q_OBJECT
public:
    // (day text "YYYY-MM-DD", count) in the order to show.
    explicit DayBars(CountPairs days, QWidget* parent = nullptr);
    const CountPairs& days() const { return m_days; }
    // The bar's height for a count against the largest (at least 1): 100 × n ÷ largest + 2.
    static double barHeight(qint64 n, qint64 largest);
    // The label under a day: its text from the ninth character on ("05" of "2026-03-05").
    static QString dayLabel(const QString& day);
    qint64 largest() const;
    QRectF barRect(int i) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CountPairs m_days;
};

class LabelBars : public QWidget {
    Q_OBJECT
public:
    explicit LabelBars(CountPairs pairs, QWidget* parent = nullptr);
    const CountPairs& pairs() const { return m_pairs; }
    qint64 largest() const;
    // How far line i's bar is filled, 0..1.
    double fraction(int i) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int lineHeight() const;
    CountPairs m_pairs;
};
