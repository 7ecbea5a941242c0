/*
 * Finds a chat by part of its title and hands it back through coroutines. showChatSearch passes a
 * copy of the state's threads to pickChat, which puts a ChatSearchBox in a dialog and waits for
 * that dialog to finish. Each edit of the field filters the threads again with chatSearchMatches
 * and rebuilds the rows. A click or Enter goes through pick to onPicked, which stores the thread
 * and accepts the dialog.
 */
#include "screens/frame/chat_search.h"

#include "models/records.h"
#include "state/app_state.h"
#include "widgets/common/await_emission.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/icons.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/theme/theme.h"
#include "widgets/common/typed_text.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A missing title and an empty one both become "Untitled". Rows and search share this text, so
// typing "unt" finds chats without a title.
QString shownTitle(const Thread& t)
{
    return t.title && !t.title->isEmpty() ? *t.title : QStringLiteral("Untitled");
}

// The dialog's content: the field, the rows and the empty text.
class ChatSearchBox : public QWidget {
public:
    explicit ChatSearchBox(std::vector<Thread> threads) : m_threads(std::move(threads))
    {
        setObjectName(QStringLiteral("chatSearch"));
        // The dialog's name: it has no title line (the field's hint says what it does).
        setAccessibleName(QStringLiteral("Search chats"));
        setFixedWidth(560);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 8);
        column->setSpacing(2);
        m_field = new QLineEdit;
        m_field->setObjectName(QStringLiteral("chatSearchField"));
        m_field->setPlaceholderText(QStringLiteral("Search chats"));
        m_field->setAccessibleName(QStringLiteral("Search chats"));
        TypedText::filtersAsTyped(m_field);
        // The glyph is a button of the field's own: screen readers read it by this name.
        m_field->addAction(Icons::icon(Icon::Search, tokens().subtleText, 16), QLineEdit::LeadingPosition)
            ->setText(QStringLiteral("Search"));
        m_field->setClearButtonEnabled(false);
        column->addWidget(m_field);
        m_rows = new QVBoxLayout;
        m_rows->setSpacing(0);
        column->addLayout(m_rows);
        m_empty = new ToneLabel(QStringLiteral("No chats match"), &LumaqTokens::subtleText, 14);
        m_empty->setObjectName(QStringLiteral("chatSearchEmpty"));
        m_empty->setContentsMargins(12, 10, 12, 10);
        column->addWidget(m_empty);
        column->addSpacing(8);
        connect(m_field, &QLineEdit::textChanged, this, [this] { refresh(); });
        connect(m_field, &QLineEdit::returnPressed, this, [this] {
            if (!m_matches.empty())
                pick(*m_matches.front());
        });
        // Fills the rows before anything is typed: with 30 threads the first 12 show. It needs
        // m_rows and m_empty, so it comes last.
        refresh();
    }

    QLineEdit* field() const { return m_field; }
    // Set when a row or Enter picks a chat.
    std::function<void(const Thread&)> onPicked;

private:
    void refresh()
    {
        // A layout item does not own its widget, so both are deleted; takeAt gives null once the
        // layout is empty, which ends the loop.
        while (QLayoutItem* item = m_rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_matches = chatSearchMatches(m_threads, m_field->text());
        m_empty->setVisible(m_matches.empty());
        for (const Thread* t : m_matches) {
            auto* row = new ClickableRow(shownTitle(*t));
            row->setObjectName(QStringLiteral("chatSearchRow"));
            row->setPadding(12, 7, 12, 7);
            row->setRadius(8);
            // The handler keeps its own thread and so does not depend on m_matches, which the next
            // edit replaces.
            const Thread copy = *t;
            connect(row, &ClickableRow::clicked, this, [this, copy] { pick(copy); });
            m_rows->addWidget(row);
        }
    }

    void pick(const Thread& t)
    {
        if (onPicked)
            onPicked(t);
    }

    // Its own copy: the state's list may change while the dialog is open.
    const std::vector<Thread> m_threads;
    QLineEdit* m_field;
    QVBoxLayout* m_rows;
    QLabel* m_empty;
    // Points into m_threads, which is const, so the pointers hold for the life of the box.
    std::vector<const Thread*> m_matches;
};
}  // namespace

// The result points into `threads`, so the caller must keep that vector alive and unchanged while
// using it.
std::vector<const Thread*> chatSearchMatches(const std::vector<Thread>& threads, const QString& query, int limit)
{
    std::vector<const Thread*> out;
    const QString needle = query.toLower();
    for (const Thread& t : threads) {
        // Tested before the title, so a limit of 0 gives no matches and a full list ends the scan.
        if (int(out.size()) >= limit)
            break;
        if (shownTitle(t).toLower().contains(needle))
            out.push_back(&t);
    }
    return out;
}

QCoro::Task<std::optional<Thread>> pickChat(QWidget* context, std::vector<Thread> threads)
{
    auto* box = new ChatSearchBox(std::move(threads));
    QPointer<InWindowDialog> dialog = InWindowDialog::open(context, box, true);
    if (!dialog)
        co_return std::nullopt;
    // Placed high in the window rather than in its middle.
    dialog->setVerticalAlignment(-0.6);
    // Shared by the callback and this coroutine, so the choice can still be read after the dialog
    // finishes, whatever became of the box.
    auto picked = std::make_shared<std::optional<Thread>>();
    box->onPicked = [picked, d = dialog.data()](const Thread& t) {
        *picked = t;
        // Comes after the choice is stored, because accepting is what lets the waiting coroutine
        // go on and read it.
        d->accept();
    };
    box->field()->setFocus(Qt::OtherFocusReason);
    const int result = co_await awaitEmission(dialog.data(), &InWindowDialog::finished);
    co_return result == InWindowDialog::Accepted ? *picked : std::nullopt;
}

QCoro::Task<> showChatSearch(QWidget* context, AppState& state)
{
    // The state may be gone by the time the dialog closes, so it is checked again before the
    // thread is opened.
    QPointer<AppState> self(&state);
    const std::optional<Thread> picked = co_await pickChat(context, state.threads);
    if (picked && self)
        co_await self->openThread(*picked);
}
