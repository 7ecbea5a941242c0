#pragma once
// The step timeline of a live reply that has no answer text yet: one line with the current
// step (or the phase of the wait) that opens into the list of steps and a status line. A
// one-second ticker keeps the times moving while the reply runs. Events and ticks update the
// shown widgets in place, so spinners and the status line's pulse run on undisturbed.

#include "models/chat_message.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QVariantAnimation;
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
// The same order as positions in the given list.
std::vector<size_t> stepDisplayOrder(const std::vector<StepItem>& steps);

// A text line cut with an ellipsis: a main part and an optional smaller, subtler detail after
// two blanks.
class ElidedLine : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLine(QWidget* parent = nullptr);
    void set(const QString& main, const QFont& mainFont, const QColor& mainColor, const QString& detail = {},
             const QColor& detailColor = {});
    QString text() const { return m_detail.isEmpty() ? m_main : m_main + QStringLiteral("  ") + m_detail; }
    void setOpacity(qreal opacity);
    qreal opacity() const { return m_opacity; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(20, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_main, m_detail;
    QFont m_mainFont, m_detailFont;
    QColor m_mainColor, m_detailColor;
    qreal m_opacity = 1;
};

// The collapsed timeline's line. A line with a new key slides in from 35 % of its height below
// while it fades in, and the line it replaces fades out sliding down the same way; a line with
// the same key only changes its text.
class SwitchingLine : public QWidget {
    Q_OBJECT
public:
    explicit SwitchingLine(QWidget* parent = nullptr);
    void setLine(const QString& key, const QString& main, const QFont& mainFont, const QColor& mainColor,
                 const QString& detail, const QColor& detailColor);
    ElidedLine* current() const { return m_current; }
    ElidedLine* leaving() const { return m_leaving; }
    bool switching() const;
    // Puts the switch at `progress` (0 … 1) as the animation would (tests).
    void setProgress(qreal progress);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QString m_key;
    bool m_hasKey = false;
    ElidedLine* m_current;
    ElidedLine* m_leaving = nullptr;
    QVariantAnimation* m_switch;
    qreal m_progress = 1;
};

class ExecutionSteps : public QWidget {
    Q_OBJECT
public:
    // `expanded` lives beside the message so the choice outlives the widget; may be null.
    explicit ExecutionSteps(bool* expanded = nullptr, QWidget* parent = nullptr);
    ~ExecutionSteps() override;

    // Takes the reply's steps again and updates what is shown in place: rows, spinners and the
    // pulse of a step that is still shown are the same widgets as before.
    void setInputs(const std::vector<StepItem>& steps, const std::optional<QDateTime>& replyStartedAt,
                   qint64 streamedChars);
    bool expanded() const;
    void setExpanded(bool expanded);
    bool tickerRunning() const { return m_ticker.isActive(); }
    // Redraws as the ticker does (tests call it instead of waiting a second).
    void tick() { refresh(); }

    // What the timeline shows now, line by line (tests read it).
    QStringList lines() const;
    // The collapsed line and the spinner beside it; the row of the step at this position of the
    // reply's list and the pulse of the status line, when shown (tests).
    SwitchingLine* collapsedLine() const { return m_line; }
    QWidget* collapsedSpinner() const { return m_spinner; }
    QWidget* stepRow(size_t arrivalIndex) const;
    QWidget* pulse() const { return m_pulse; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    class StepRow;
    void refresh();
    void buildCollapsed();
    void buildExpanded();

    std::vector<StepItem> m_steps;
    std::optional<QDateTime> m_started;
    qint64 m_chars = 0;
    bool m_ownExpanded = false;
    bool* m_expanded;
    QTimer m_ticker;
    QVBoxLayout* m_layout;
    QStringList m_lines;
    // collapsed
    QWidget* m_collapsed = nullptr;
    QWidget* m_spinner = nullptr;
    SwitchingLine* m_line = nullptr;
    QLabel* m_meta = nullptr;
    // expanded
    QWidget* m_open = nullptr;
    QLabel* m_count = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    std::vector<StepRow*> m_rows;  // by position in the reply's list
    QWidget* m_status = nullptr;
    QWidget* m_pulse = nullptr;
    ElidedLine* m_statusLine = nullptr;
};
