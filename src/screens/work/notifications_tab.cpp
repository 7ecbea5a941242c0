/*
 * Shows the application state's notifications as rows and acts on a tap. refresh() rebuilds the
 * rows from the state's list, or shows the spinner while the work model is loading, and each row
 * carries its own copy of its notification into open(). From there a tap leads either to a dialog
 * with an answer card, whose callback closes the dialog and reloads the model, or to a
 * conversation, after which the page goes back. Both paths can finish after the tab is gone, so
 * they check that it still exists before touching its members.
 */
#include "screens/work/notifications_tab.h"

#include "screens/work/work_model.h"
#include "screens/work/work_text.h"

#include "api/async.h"
#include "api/json_read.h"
#include "widgets/common/page_stack.h"
#include "state/app_state.h"
#include "widgets/cards/ask/input_request_card.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/list_state_view.h"
#include "widgets/theme/lumaq_style.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The kinds are compared exactly, case included; a kind that is not listed still gets a row, with
// the Info icon.
Icon kindIcon(const QString& kind)
{
    if (kind == QLatin1String("approval"))
        return Icon::ShieldCheck;
    if (kind == QLatin1String("done"))
        return Icon::CheckCircle;
    if (kind == QLatin1String("failed"))
        return Icon::Error;
    if (kind == QLatin1String("watch"))
        return Icon::Eye;
    if (kind == QLatin1String("reminder"))
        return Icon::Alarm;
    if (kind == QLatin1String("input"))
        return Icon::Help;
    return Icon::Info;
}

// Gives nullopt for a notification without data, so callers can chain a fallback with value_or().
std::optional<QString> dataText(const AppNotification& n, std::string_view key)
{
    return n.data ? JsonRead::optAsText(*n.data, key) : std::nullopt;
}

}  // namespace

NotificationsTab::NotificationsTab(AppState& state, WorkModel& model, Page& page, QWidget* parent)
    : QWidget(parent), m_state(state), m_model(&model), m_page(&page)
{
    setObjectName(QStringLiteral("notificationsTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 6, 12, 0);
    header->addStretch(1);
    m_markAll = new QPushButton(QStringLiteral("Mark all read"));
    m_markAll->setObjectName(QStringLiteral("markAllRead"));
    m_markAll->setAccessibleName(QStringLiteral("Mark all read"));
    setButtonTone(m_markAll, ButtonTone::Text);
    header->addWidget(m_markAll);
    column->addLayout(header);

    m_list = new ListStateView(QStringLiteral("No notifications."));
    column->addWidget(m_list, 1);

    connect(m_markAll, &QPushButton::clicked, this, [this] { detach(m_state.markAllRead(), "mark all read"); });
    // Has to come last: refresh() uses both the button and the list, which have no value until
    // they are created above.
    refresh();
}

void NotificationsTab::refresh()
{
    // If the model has been destroyed the tab counts as not loading and draws what the state
    // holds.
    if (m_model && m_model->loading()) {
        m_markAll->hide();
        m_list->showLoading();
        return;
    }
    std::vector<QWidget*> rows;
    rows.reserve(m_state.notifications.size());
    for (const auto& n : m_state.notifications)
        rows.push_back(row(n));
    // The emptiness has to be read before the next statement moves the rows away.
    m_markAll->setVisible(!rows.empty());
    m_list->setRows(std::move(rows));
}

QWidget* NotificationsTab::row(const AppNotification& n)
{
    const bool unread = !n.readAt;
    const QString body = n.body.value_or(QString());
    auto* row = new ClickableRow(n.title);
    row->setSubtitle(body + QLatin1Char('\n') + WorkText::time(n.createdAt), 3);
    row->setGlyph(kindIcon(n.kind), unread ? &LumaqTokens::accent : &LumaqTokens::subtleText);
    // Starting from the label's own font keeps its family and size, so read and unread titles
    // differ just in weight.
    QFont titleFont = row->titleLabel()->font();
    titleFont.setWeight(unread ? QFont::DemiBold : QFont::Normal);
    row->titleLabel()->setFont(titleFont);
    // The row keeps a copy because the state's list can change while the row is on screen, which
    // would leave a captured reference dangling.
    const AppNotification copy = n;
    row->setAction([this, copy] { open(copy); });
    return row;
}

// An "input" notification with a task_id opens the answer dialog; one without it falls through and
// is treated like the other kinds, by its thread_id. A thread_id that is absent or not a JSON
// string makes the tap do nothing.
void NotificationsTab::open(const AppNotification& n)
{
    if (n.kind == QLatin1String("input")) {
        if (const auto taskId = dataText(n, "task_id")) {
            askForAnswer(n, *taskId);
            return;
        }
    }
    const boost::json::value* threadId = n.data ? n.data->if_contains("thread_id") : nullptr;
    if (!threadId || !threadId->is_string())
        return;
    const QString id = JsonRead::toQString(threadId->get_string());
    for (const auto& thread : m_state.threads)
        if (thread.id == id) {
            // The thread is copied into the coroutine, and the return follows at once, so the loop
            // does not go on over a list that opening the conversation may have changed.
            detach(openThread(thread), "open notification thread");
            return;
        }
    // A conversation that is not among the loaded ones: nothing to open.
}

void NotificationsTab::askForAnswer(const AppNotification& n, const QString& taskId)
{
    // One dialog at a time: a second tap is ignored until the QPointer is null again.
    if (m_dialog)
        return;
    QString title = n.title;
    const QString prefix = QStringLiteral("Needs your input: ");
    // Cuts the first occurrence of the prefix, so "Needs your input: Book a hotel" becomes "Book a
    // hotel"; a title without it stays whole.
    if (const qsizetype at = title.indexOf(prefix); at >= 0)
        title.remove(at, prefix.size());
    // The question is taken from the data first, then from the body, and is empty if neither is
    // there.
    const QString question = dataText(n, "question").value_or(n.body.value_or(QString()));

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("answerDialog"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 16, 16, 16);
    const QPointer<NotificationsTab> self(this);
    auto* card = new AskCards::InputRequestCard(&m_state, taskId, title, question, false, [self] {
        if (!self)
            return;
        // The dialog is looked up when the answer arrives, since m_dialog is set only after this
        // callback has been made.
        if (self->m_dialog)
            self->m_dialog->accept();
        if (self->m_model)
            detach(self->m_model->load(), "work page load");
    });
    v->addWidget(card);
    m_dialog = InWindowDialog::open(this, content, true);
    // At most 480 wide, narrower only when the window is; as high as the card needs at that width.
    m_dialog->setContentSizer([content](QSize window) {
        // A window 1000 wide gives 480, one 400 wide gives 368, and one narrower than 32 gives 0
        // instead of a negative width.
        const int width = qMax(0, qMin(480, window.width() - 32));
        const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        return QSize(width, height);
    });
}

QCoro::Task<> NotificationsTab::openThread(Thread thread)
{
    const Alive<NotificationsTab> alive(this);
    auto opening = m_state.openThread(std::move(thread));
    co_await std::move(opening);
    // The tab may have been destroyed during the wait, so m_page must not be read before this
    // check. If opening the conversation throws, this point is not reached and the page stays.
    if (!alive)
        co_return;
    if (m_page)
        m_page->back();
}
