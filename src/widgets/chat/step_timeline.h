#pragma once
// The step timeline of a live reply that has no answer text yet: one line with the current
// step (or the phase of the wait) that opens into the list of steps and a status line. A
// one-second ticker keeps the times moving while the reply runs.

#include "models/chat_message.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace steptext {
// "42s", "1m 05s".
QString duration(qint64 wholeSeconds);
// "3.4s", "12s", "1m 15s".
QString seconds(double x);
// "999", "1.2k", "12k".
QString tokens(qint64 n);
// "Thinking…", "Working through it…", "Still working…", "Almost there…".
QString phase(qint64 wholeSeconds);
// "1 step", "2 steps".
QString stepCount(qint64 n);
}  // namespace steptext

// Finished steps first in the order they finished, then running ones in the order they started;
// ties keep the given order.
std::vector<StepItem> sortStepsForDisplay(const std::vector<StepItem>& steps);

// A text line cut with an ellipsis: a main part and an optional smaller, subtler detail after
// two blanks.
class ElidedLine : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLine(QWidget* parent = nullptr);
    void set(const QString& main, const QFont& mainFont, const QColor& mainColor, const QString& detail = {},
             const QColor& detailColor = {});
    QString text() const { return m_detail.isEmpty() ? m_main : m_main + QStringLiteral("  ") + m_detail; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(20, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_main, m_detail;
    QFont m_mainFont, m_detailFont;
    QColor m_mainColor, m_detailColor;
};

class ExecutionSteps : public QWidget {
    Q_OBJECT
public:
    // `expanded` lives beside the message so the choice outlives the widget; may be null.
    explicit ExecutionSteps(bool* expanded = nullptr, QWidget* parent = nullptr);

    void setInputs(const std::vector<StepItem>& steps, const std::optional<QDateTime>& replyStartedAt,
                   qint64 streamedChars);
    bool expanded() const;
    void setExpanded(bool expanded);
    bool tickerRunning() const { return m_ticker.isActive(); }
    // Redraws as the ticker does (tests call it instead of waiting a second).
    void tick() { rebuild(); }

    // What the timeline shows now, line by line (tests read it).
    QStringList lines() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void rebuild();
    void clear();

    std::vector<StepItem> m_steps;
    std::optional<QDateTime> m_started;
    qint64 m_chars = 0;
    bool m_ownExpanded = false;
    bool* m_expanded;
    QTimer m_ticker;
    QVBoxLayout* m_layout;
    QStringList m_lines;
};
