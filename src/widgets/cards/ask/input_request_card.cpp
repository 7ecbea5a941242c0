/*
 * Shows one question from a task, takes a typed answer and sends it on, then turns into a plain
 * confirmation. rebuild() makes the contents anew from the flags for open, busy and answered, so a
 * change of state sets its flags first and rebuilds after. Enter or the button leads to submit(),
 * which locks the card and starts send(); send() waits for the result and either marks the card
 * answered or opens it again. The typed text outlives each rebuild in m_draft, so a failed answer
 * can be sent again.
 */
#include "widgets/cards/ask/input_request_card.h"

#include "api/async.h"
#include "state/app_state.h"
#include "widgets/cards/ask/ask_parts.h"
#include "widgets/chat/chat_style.h"
#include "widgets/common/grow_with_lines.h"
#include "widgets/common/spinner.h"
#include "widgets/common/typed_text.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace AskCards {

InputRequestCard::InputRequestCard(AppState* state, QString taskId, QString title, QString question, bool answered,
                                   std::function<void()> onAnswered, QWidget* parent)
    : QWidget(parent), m_state(state), m_taskId(std::move(taskId)), m_title(std::move(title)),
      m_question(std::move(question)), m_answered(answered), m_onAnswered(std::move(onAnswered))
{
    setObjectName(QStringLiteral("inputRequestCard"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 12, 14, 12);
    rebuild();
}

void InputRequestCard::paintEvent(QPaintEvent*)
{
    const auto& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The one-unit pen is centred on the outline, so the rectangle is drawn in by half a unit: a
    // width of 100 gives edges at 0.5 and 99.5, and no part of the stroke is cut off at the
    // widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isAnswered()) {
        p.setPen(QPen(t.border, 1));
        p.setBrush(Qt::NoBrush);
    } else {
        QColor border = t.accent;
        border.setAlphaF(0.6);
        QColor fill = t.accent;
        fill.setAlphaF(0.05);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
    }
    p.drawRoundedRect(r, 12, 12);
}

void InputRequestCard::rebuild()
{
    // The old field is read before it is replaced, since its text is kept nowhere else. Without a
    // field, as on the first build, the draft stays as it was.
    if (m_field)
        m_draft = m_field->toPlainText();
    // Both pointers lead into the content about to be swapped out. An answered card gets no new
    // field, so m_field stays null and submit() returns early.
    m_field = nullptr;
    m_button = nullptr;
    ContentSwap swap(m_content, this, static_cast<QBoxLayout*>(layout()));
    auto* v = new QVBoxLayout(m_content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const bool answered = isAnswered();
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(answered ? new IconView(Icon::CheckCircle, 18, &LumaqTokens::success, m_content)
                               : new IconView(Icon::Help, 18, &LumaqTokens::accent, m_content));
    auto* headline =
        chatLabel((answered ? QStringLiteral("Answered · ") : QStringLiteral("Needs your input · ")) + m_title, 12,
                  &LumaqTokens::subtleText, m_content, QFont::Normal, false);
    headline->setObjectName(QStringLiteral("inputHeadline"));
    header->addWidget(headline, 1);
    v->addLayout(header);
    v->addSpacing(6);
    auto* question = chatLabel(m_question, 13.5, &LumaqTokens::text, m_content, QFont::Medium);
    question->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(question);
    if (answered) {
        // The card's border and fill depend on the same answered state, so the card itself has to
        // be painted again, not just its new children.
        update();
        return;
    }
    v->addSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_field = new QPlainTextEdit(m_content);
    m_field->setObjectName(QStringLiteral("answerField"));
    m_field->setPlaceholderText(QStringLiteral("Your answer"));
    m_field->setAccessibleName(QStringLiteral("Your answer"));
    // What it answers, read after its name: the question above it is no control, so a screen
    // reader that lands on the field would not hear it otherwise.
    m_field->setAccessibleDescription(m_question);
    TypedText::fill(m_field, m_draft);
    // One line at first, growing with the answer up to three.
    growWithLines(m_field, 1, 3);
    m_field->setEnabled(!m_busy);
    // Key presses pass through eventFilter() first; the text edit would otherwise take Enter as a
    // line break.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    m_button = askButton(QStringLiteral("Answer"), true, m_content);
    m_button->setObjectName(QStringLiteral("answerButton"));
    // Set apart from the label, which is emptied while busy, so the button still has a name for a
    // screen reader.
    m_button->setAccessibleName(QStringLiteral("Answer"));
    m_button->setEnabled(!m_busy);
    if (m_busy) {
        // While the answer is on its way the button shows a white ring in place of its label,
        // at the size the label had.
        m_button->setMinimumWidth(m_button->sizeHint().width());
        m_button->setText(QString());
        auto* ring = new Spinner(
            14, [] { return QColor(Qt::white); }, m_button);
        ring->setObjectName(QStringLiteral("answerBusy"));
        ring->setStroke(2);
        auto* centre = new QHBoxLayout(m_button);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(ring, 0, Qt::AlignCenter);
    }
    connect(m_button, &QPushButton::clicked, this, &InputRequestCard::submit);
    row->addWidget(m_button, 0, Qt::AlignTop);
    v->addLayout(row);
    v->addSpacing(4);
    v->addWidget(chatLabel(QStringLiteral("The task continues on its own once you answer."), 11.5,
                           &LumaqTokens::subtleText, m_content));
    update();
}

bool InputRequestCard::eventFilter(QObject* watched, QEvent* event)
{
    // Enter answers; Shift+Enter starts a new line.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return and the keypad's Enter both count. The event is swallowed even when submit()
        // refuses a blank answer, so Enter alone adds no line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            submit();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InputRequestCard::submit()
{
    if (m_busy || isAnswered() || !m_field)
        return;
    // Only the sent copy is trimmed: "  yes " goes out as "yes", while m_draft keeps the text as
    // typed. Blanks alone trim to nothing and are not sent.
    const QString text = m_field->toPlainText().trimmed();
    if (text.isEmpty() || !m_state)
        return;
    // Set before rebuild(), so that the new field and button come up disabled and a second
    // submit() returns at once.
    m_busy = true;
    rebuild();
    detach(send(text), "answering a task");
}

QCoro::Task<> InputRequestCard::send(QString text)
{
    // The card may be destroyed while the answer is under way, so this is checked after the wait
    // and before a member is touched.
    QPointer<InputRequestCard> self(this);
    auto ask = m_state->answerTask(m_taskId, text);
    const bool ok = co_await std::move(ask);
    if (!self)
        co_return;
    m_busy = false;
    // On failure this stays false, and the rebuild brings back the field, enabled and filled from
    // m_draft.
    m_answeredHere = ok;
    rebuild();
    if (ok && m_onAnswered)
        m_onAnswered();
}

}  // namespace AskCards
