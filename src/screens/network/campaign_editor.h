#pragma once
// The "New campaign" dialog: a name, a goal, whom to add in plain words, one to five step briefs
// with their days, and how messages go out. "Create" makes the campaign and then, when "who"
// holds text, adds those people; a failure of either shows its text under the fields and keeps
// everything typed. Creates of the same fields share one idempotency key, so pressing "Create"
// again after a failure whose reply never came (or after the people request failed) finds the
// campaign already made instead of making a second one; corrected fields make a new campaign.

#include <QString>
#include <QWidget>

#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "screens/network/campaign_text.h"

class AppState;
class ChoiceButton;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The steps and the mode of the editor (under its name, goal and "who" fields).
class CampaignStepsEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxSteps = 5;
    explicit CampaignStepsEditor(QWidget* parent = nullptr);

    std::vector<CampaignText::StepInput> steps() const;
    int stepCount() const { return int(m_rows.size()); }
    QString mode() const { return m_mode; }
    QPlainTextEdit* briefField(int index) const { return m_rows.at(size_t(index)).brief; }
    QLineEdit* daysField(int index) const { return m_rows.at(size_t(index)).days; }
    QPushButton* addButton() const { return m_add; }
    ChoiceButton* modeChoice() const { return m_modeChoice; }

private:
    void addRow(const QString& days);

    struct Row {
        QPlainTextEdit* brief;
        QLineEdit* days;
    };
    std::vector<Row> m_rows;
    QVBoxLayout* m_rowsLayout;
    QPushButton* m_add;
    ChoiceButton* m_modeChoice;
    QString m_mode = QStringLiteral("copilot");
};

// Opens the dialog over `over`'s window. True once the campaign was made (and its people added
// when asked for); false when "Cancel" closed it; none when it was dismissed otherwise.
QCoro::Task<std::optional<bool>> showCampaignEditor(AppState& state, QWidget* over);
