/*
 * Loads the data of single settings pages and dialogs and turns it into widgets. Both loaders work
 * alike: reload() starts a coroutine, the reply is checked for its JSON type, and the widgets are
 * then built anew from the result. Each request takes a number from a counter, and a reply whose
 * number is no longer the latest is dropped, so overlapping reloads cannot put old data over new.
 * They differ in failure: SectionLoader shows the error text, the list dialog its empty page. The
 * remaining helpers build and close dialogs whose content the caller supplies.
 */
#include "settings/section_loaders.h"

#include "widgets/common/dialog_footer.h"
#include "widgets/common/focus_home.h"

#include "api/async.h"
#include "state/app_state.h"
#include "widgets/common/await_emission.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

// ---- SectionLoader ------------------------------------------------------------------------------

SectionLoader::SectionLoader(AppState& state, QString url, Builder builder, QWidget* parent)
    : QWidget(parent), m_state(state), m_url(std::move(url)), m_builder(std::move(builder))
{
    setObjectName(QStringLiteral("sectionLoader"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // The builder runs once with nothing loaded, so the page has a body before the first request
    // is even sent.
    rebuild();
    reload();
}

void SectionLoader::reload()
{
    detach(load(), "loading a settings page");
}

QCoro::Task<> SectionLoader::load()
{
    const Alive alive(this);
    // If a second reload starts while ticket 1 is waiting, m_ticket becomes 2; when the first
    // reply arrives, 1 no longer equals 2 and it is ignored, whichever reply comes first.
    const quint64 ticket = ++m_ticket;
    std::optional<boost::json::object> loaded;
    std::optional<QString> failure;
    try {
        auto get = m_state.api().get(m_url);
        const auto reply = co_await std::move(get);
        // Valid JSON of another type, such as an array, is a failure too, because the builder
        // takes only an object.
        if (reply && reply->is_object())
            loaded = reply->get_object();
        else
            failure = QStringLiteral("The server sent an answer this app cannot read");
    } catch (...) {
        failure = errText(std::current_exception());
    }
    // A reply after the page closed, or after a newer load began, changes nothing.
    if (!alive || ticket != m_ticket)
        co_return;
    if (loaded) {
        m_loaded = std::move(loaded);
        m_error.reset();
    } else {
        m_error = failure;  // the loaded object stays for the next build
    }
    rebuild();
}

void SectionLoader::rebuild()
{
    QWidget* before = m_body;
    // An error takes the place of the builder's body even when an older object is still held. The
    // builder may return null, which leaves the page without a body.
    m_body = m_error ? new EmptyBox(*m_error) : m_builder(m_loaded, [this] { reload(); });
    if (m_body)
        m_column->addWidget(m_body);
    if (before) {
        // Old and new body both exist at this point, which the focus handover needs. deleteLater()
        // then keeps the old one until control is back in the event loop, so a handler of one of
        // its widgets can still finish.
        FocusHome::carryOver(before, m_body);
        m_column->removeWidget(before);
        before->deleteLater();
    }
}

// ---- dialogs ------------------------------------------------------------------------------------

SettingsDialogBody settingsDialogBody(const QString& title, int contentWidth)
{
    auto* body = new QWidget;
    QVBoxLayout* column = dialogColumn(body, 14);
    InWindowDialog::setContentWidth(body, contentWidth);
    column->addWidget(new ToneLabel(title, &LumaqTokens::text, 18, QFont::DemiBold));
    // Owned by the body from the start, so it is freed with it even if placeActions() is never
    // called.
    auto* footer = new DialogFooter(body);
    footer->hide();  // until placeActions() shows it under the column
    addDialogFooter(body, footer);
    return {body, column, footer};
}

void SettingsDialogBody::placeActions() const
{
    footer->show();
}

// Starts at `inside` itself and climbs the parents; only the nearest dialog closes, and outside a
// dialog nothing happens.
void closeDialogOf(QWidget* inside)
{
    for (QWidget* w = inside; w; w = w->parentWidget())
        if (auto* dialog = qobject_cast<InWindowDialog*>(w)) {
            dialog->accept();
            return;
        }
}

namespace {

// The content of the list dialog: a stack of three pages, for loading, empty and rows, between the
// title and "Done".
class ListDialog : public QWidget {
public:
    ListDialog(AppState& state, ListDialogSpec spec) : m_state(state), m_spec(std::move(spec))
    {
        setObjectName(QStringLiteral("listDialog"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 22, 24, 18);
        column->setSpacing(14);
        InWindowDialog::setContentWidth(this, 560);
        column->addWidget(new ToneLabel(m_spec.title, &LumaqTokens::text, 18, QFont::DemiBold));
        m_stack = new QStackedWidget;
        auto* spinnerBox = new QWidget;
        spinnerBox->setFixedHeight(80);
        auto* spinnerRow = new QHBoxLayout(spinnerBox);
        spinnerRow->addWidget(new Spinner(24, [] { return tokens().mutedText; }), 0, Qt::AlignCenter);
        m_empty = new EmptyBox(m_spec.emptyText);
        m_scroll = new QScrollArea;
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setFixedHeight(380);
        // The first page added to a stack is its current one, so the spinner shows until the first
        // reply. A later reload does not go back to it: the old rows stay until show() replaces
        // them.
        m_stack->addWidget(spinnerBox);
        m_stack->addWidget(m_empty);
        m_stack->addWidget(m_scroll);
        column->addWidget(m_stack);
        auto* actions = new QHBoxLayout;
        actions->addStretch(1);
        auto* done = new QPushButton(QStringLiteral("Done"));
        done->setAccessibleName(QStringLiteral("Done"));
        setButtonTone(done, ButtonTone::Text);
        actions->addWidget(done);
        column->addLayout(actions);
        connect(done, &QPushButton::clicked, this, [this] {
            if (auto* layer = qobject_cast<InWindowDialog*>(parentWidget()))
                layer->accept();
        });
        reload();
    }

    void reload() { detach(load(), "loading a list"); }

private:
    QCoro::Task<> load()
    {
        const Alive alive(this);
        const quint64 ticket = ++m_ticket;
        std::optional<std::vector<boost::json::object>> elements;
        try {
            auto get = m_state.api().get(m_spec.url);
            const auto reply = co_await std::move(get);
            if (reply && reply->is_array()) {
                std::vector<boost::json::object> list;
                // One element that is not an object rejects the whole list: [{}, 5] shows the
                // empty text, not one row.
                bool allObjects = true;
                for (const auto& item : reply->get_array()) {
                    if (!item.is_object()) {
                        allObjects = false;
                        break;
                    }
                    list.push_back(item.get_object());
                }
                if (allObjects)
                    elements = std::move(list);
            }
        } catch (...) {
            // A list that cannot be loaded shows as empty.
        }
        if (!alive || ticket != m_ticket)
            co_return;
        show(elements.value_or(std::vector<boost::json::object>{}));
    }

    void show(const std::vector<boost::json::object>& elements)
    {
        if (elements.empty()) {
            m_stack->setCurrentWidget(m_empty);
            return;
        }
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        rows->setAlignment(Qt::AlignTop);
        // Without a row function, or where it returns null, the element gets no row. Each row
        // receives a reload callback, so it can refresh the list after changing something on the
        // server.
        for (const auto& element : elements)
            if (QWidget* row = m_spec.row ? m_spec.row(element, [this] { reload(); }) : nullptr)
                rows->addWidget(row);
        // Taken out first because setWidget() deletes the widget it replaces at once, which would
        // pull a row away under its own handler.
        if (QWidget* old = m_scroll->takeWidget())
            old->deleteLater();
        m_scroll->setWidget(list);
        m_stack->setCurrentWidget(m_scroll);
    }

    AppState& m_state;
    ListDialogSpec m_spec;
    QStackedWidget* m_stack;
    EmptyBox* m_empty;
    QScrollArea* m_scroll;
    quint64 m_ticket = 0;
};

}  // namespace

QCoro::Task<> showListDialog(QWidget* anchor, AppState& state, ListDialogSpec spec)
{
    if (!anchor)
        co_return;
    auto* content = new ListDialog(state, std::move(spec));
    InWindowDialog* dialog = InWindowDialog::open(anchor, content);
    if (!dialog)
        co_return;
    co_await awaitEmission(dialog, &InWindowDialog::finished);
}
