#pragma once
// How far a run has got and what it set up: the progress card's bar, the "Plan" box of a reply's
// to-do items and the card of one work item the run created (task, goal, watch, reminder).

#include "widgets/cards/show/show_parts.h"

#include <QWidget>
#include <boost/json.hpp>
#include <optional>

class QVariantAnimation;

namespace ShowCards {

// The progress of a payload: none without "percent"; clamped to 0..100; 100 once done.
std::optional<double> progressPercent(const boost::json::object& payload);
// "38%" for 37.5 (halves away from zero).
QString percentText(double percent);

// A thin rounded bar: filled to a fraction (moving to a new one over 450 ms) or, without one,
// an indeterminate stripe sweeping while shown.
class ProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);
    // from: the fraction shown before (none shows the target at once).
    void setFraction(std::optional<double> target, std::optional<double> from, ColorRole fill);
    std::optional<double> target() const { return m_target; }
    double shown() const { return m_shown; }
    ColorRole fillRole() const { return m_fill; }
    QSize sizeHint() const override { return {200, 4}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    std::optional<double> m_target;
    double m_shown = 0;
    ColorRole m_fill = &LumaqTokens::accent;
    QVariantAnimation* m_animation = nullptr;
    int m_timer = 0;
    int m_phase = 0;
};

class ProgressView : public QWidget {
    Q_OBJECT
public:
    // key: what identifies the card across rebuilds (its id, or message and position); the
    // fill moves from the percentage this key showed last.
    ProgressView(const SharedObject& payload, const QString& key, QWidget* parent = nullptr);
    ProgressBar* bar() const { return m_bar; }

private:
    ProgressBar* m_bar;
};

// The "Plan" box of a reply's to-do items.
class TodoList : public QWidget {
    Q_OBJECT
public:
    explicit TodoList(const boost::json::array& items, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One work item the run created: "type", "action" and the record under the type's name.
class ScheduledCard : public QWidget {
    Q_OBJECT
public:
    explicit ScheduledCard(const boost::json::object& item, QWidget* parent = nullptr);
    static QString label(const QString& type);
    // The third line's text; empty when the line is left out.
    static QString detail(const QString& type, const boost::json::object& record);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ShowCards
