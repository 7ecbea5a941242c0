#pragma once
// A task's question to the user: the title and question, a short typed answer sent through
// AppState::answerTask, and a quiet confirmation once answered. Used in the chat and by the
// work page.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class AppState;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace AskCards {

class InputRequestCard : public QWidget {
    Q_OBJECT
public:
    InputRequestCard(AppState* state, QString taskId, QString title, QString question, bool answered,
                     std::function<void()> onAnswered = {}, QWidget* parent = nullptr);
    bool isAnswered() const { return m_answered || m_answeredHere; }
    bool isBusy() const { return m_busy; }
    // Sends the typed answer; nothing while busy or when only blanks are typed.
    void submit();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QCoro::Task<> send(QString text);

    AppState* m_state;
    QString m_taskId;
    QString m_title;
    QString m_question;
    bool m_answered;
    bool m_answeredHere = false;
    bool m_busy = false;
    std::function<void()> m_onAnswered;
    QString m_draft;
    QWidget* m_content = nullptr;
    QPlainTextEdit* m_field = nullptr;
    QPushButton* m_button = nullptr;
};

}  // namespace AskCards
