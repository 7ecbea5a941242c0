/*
 * Shows the remembered facts as a list that can be added to and shortened, and beside it a notes
 * file edited as one text. A fact is stored or removed on the server first, and the whole list is
 * then read again, so the rows come from the server's answer. The notes are sent only by save,
 * which asks for the dialog to close once they are stored. showMemoryEditor sets the order: build
 * the editor, wait for loadNotes, then open the dialog and wait for its end. After each wait the
 * coroutines check that their widget still exists before they touch it.
 */
#include "settings/memory_editor.h"

#include "api/api_exception.h"
#include "api/json_read.h"
#include "api/api_path.h"
#include "state/app_state.h"
#include "widgets/common/await_emission.h"
#include "widgets/common/controls.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/list_state_view.h"
#include "widgets/common/text_helpers.h"
#include "widgets/common/typed_text.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// loadNotes reads and save writes this same path, so what is edited is what gets replaced.
const QString kNotesPath = QStringLiteral("/api/memory/files/AGENTS.md");

QString emptyFacts()
{
    return QStringLiteral(
        "Nothing yet. Facts are saved as you chat (\"I drive a Swift\", \"my daughter is in class 4\") "
        "and recalled when they fit a message.");
}

}  // namespace

// ---- FactsList ----------------------------------------------------------------------------------

FactsList::FactsList(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("factField"));
    m_field->setAccessibleName(QStringLiteral("Add a fact"));
    m_field->setPlaceholderText(QStringLiteral("Add a fact: \"User prefers morning appointments\""));
    // The field cuts a longer paste at this length, so submit never sees more than 3000
    // characters.
    m_field->setMaxLength(3000);
    auto* add = new BusyButton(QStringLiteral("Add"), ButtonTone::Inverse);
    add->setAccessibleName(QStringLiteral("Add"));
    top->addWidget(m_field, 1);
    top->addWidget(add);
    column->addLayout(top);
    m_list = new ListStateView(emptyFacts());
    m_list->setObjectName(QStringLiteral("factsList"));
    column->addWidget(m_list, 1);
    connect(add, &QPushButton::clicked, this, [this, add] { add->run([this] { return submit(); }); });
    // Return goes through the button, so both ways of adding a fact run the same task under the
    // button's control.
    connect(m_field, &QLineEdit::returnPressed, add, &QPushButton::click);
    // The loading state is shown only for this first read; later reads leave the old rows in place
    // until the new ones are ready.
    m_list->showLoading();
    detach(load(), "loading the memory facts");
}

QStringList FactsList::shownFacts() const
{
    return m_shown;
}

// Reads all facts and replaces the rows. It runs at the start and after each successful add or
// forget, so several reads can overlap.
QCoro::Task<> FactsList::load()
{
    const Alive alive(this);
    // Only the newest read may fill the list. If read 1 is still waiting when read 2 starts,
    // m_loads is 2; when the answer to read 1 arrives, 1 differs from 2 and it is dropped, so an
    // older answer cannot overwrite a newer one.
    const quint64 ticket = ++m_loads;
    std::vector<boost::json::object> facts;
    try {
        auto get = m_state.api().get(QStringLiteral("/api/memories"));
        const auto reply = co_await std::move(get);
        // An empty reply or one that is not an array gives no facts, and items that are not
        // objects are passed over.
        if (reply && reply->is_array())
            for (const auto& item : reply->get_array())
                if (item.is_object())
                    facts.push_back(item.get_object());
    } catch (...) {
        // A list that cannot be read shows as empty; the list shown meanwhile stays until then.
    }
    // The widget is checked first, because m_loads is a member and can be read only while the
    // widget exists.
    if (!alive || ticket != m_loads)
        co_return;
    std::vector<QWidget*> rows;
    // Cleared here and refilled in the same pass that makes the rows, so shownFacts matches the
    // list in content and order.
    m_shown.clear();
    for (const auto& fact : facts) {
        const QString text = JsonRead::asText(fact.contains("text") ? fact.at("text") : boost::json::value());
        const QString source = JsonRead::asText(fact.contains("source") ? fact.at("source") : boost::json::value());
        // Stays 0 when the count is missing or is not a number. A fractional count is cut towards
        // zero, so 3.7 shows as 3.
        qint64 recalls = 0;
        if (const auto it = fact.find("recalls"); it != fact.end() && it->value().is_number())
            recalls = qint64(it->value().to_number<double>());
        const QString id = JsonRead::asText(fact.contains("id") ? fact.at("id") : boost::json::value());
        m_shown << text;
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 6, 0, 6);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new ToneLabel(text, &LumaqTokens::text, 14);
        title->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(new ToneLabel(source + QStringLiteral(" \u00b7 recalled ") + QString::number(recalls) +
                                           QStringLiteral("\u00d7"),
                                       &LumaqTokens::subtleText, 12));
        line->addLayout(texts, 1);
        auto* forgetButton = new IconButton(Icon::Trash, QStringLiteral("Forget"), &LumaqTokens::danger, 18);
        // The id is captured by value, since the facts read here are gone by the time the button
        // is clicked.
        connect(forgetButton, &QToolButton::clicked, this, [this, id] { detach(forget(id), "forgetting a fact"); });
        line->addWidget(forgetButton, 0, Qt::AlignVCenter);
        rows.push_back(row);
    }
    m_list->setRows(std::move(rows));
}

// Posts the typed fact, and only after success clears the field and reads the list again.
QCoro::Task<> FactsList::submit()
{
    const Alive alive(this);
    const QString text = m_field->text().trimmed();
    // The length is taken after trimming: " cat " leaves 3 characters and nothing is sent, while
    // "cats" has 4 and goes out. A text that is too short stays in the field without a message.
    if (text.size() < kMinimumFact)
        co_return;
    try {
        auto post = m_state.api().post(QStringLiteral("/api/memories"),
                                       boost::json::value(boost::json::object{{"text", JsonRead::toJsonString(text)}}));
        co_await std::move(post);
    } catch (...) {
        // The typed text stays for another try.
        if (alive)
            toast(this, errText(std::current_exception()));
        co_return;
    }
    if (!alive)
        co_return;
    m_field->clear();
    co_await load();
}

// Deletes one fact on the server. The row is not removed here; it goes with the next read of the
// list, so after a failed delete it is still there. The id is taken by value because it must last
// through the request.
QCoro::Task<> FactsList::forget(QString id)
{
    const Alive alive(this);
    try {
        const QString path = QStringLiteral("/api/memories/") + pathSegment(id);
        auto del = m_state.api().del(path);
        co_await std::move(del);
    } catch (...) {
        if (alive)
            toast(this, errText(std::current_exception()));
        co_return;
    }
    if (alive)
        co_await load();
}

// ---- MemoryEditor -------------------------------------------------------------------------------

MemoryEditor::MemoryEditor(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("memoryEditor"));
    // The tabs get about 680 × 520 of it; the title and the actions stand around them.
    setFixedSize(680 + 48, 600);
    auto* column = new QVBoxLayout(this);
    // The side margins of 24 each are the 48 added to the width above, which leaves 680 for the
    // tabs.
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(12);
    column->addWidget(new ToneLabel(QStringLiteral("Memories"), &LumaqTokens::text, 18, QFont::DemiBold));
    m_tabs = new QTabWidget;
    m_tabs->setDocumentMode(true);
    m_facts = new FactsList(state);
    m_tabs->addTab(m_facts, QStringLiteral("Facts it recalls"));
    auto* notesTab = new QWidget;
    auto* notesColumn = new QVBoxLayout(notesTab);
    notesColumn->setContentsMargins(0, 10, 0, 0);
    notesColumn->setSpacing(10);
    auto* hint = new ToneLabel(QStringLiteral("One dated line per fact. Delete a line to make Orivel AI forget it."),
                               &LumaqTokens::mutedText, 13);
    hint->setWordWrap(true);
    notesColumn->addWidget(hint);
    // Hidden until loadNotes fails; notesError relies on that hidden state to tell whether there
    // is an error.
    m_notesError = new ToneLabel({}, &LumaqTokens::danger, 13);
    m_notesError->setObjectName(QStringLiteral("notesError"));
    m_notesError->setWordWrap(true);
    m_notesError->hide();
    notesColumn->addWidget(m_notesError);
    m_notes = new QPlainTextEdit;
    m_notes->setObjectName(QStringLiteral("notesFile"));
    m_notes->setAccessibleName(QStringLiteral("Notes file"));
    QFont mono(monospaceFamily());
    mono.setPixelSize(13);
    m_notes->setFont(mono);
    notesColumn->addWidget(m_notes, 1);
    m_tabs->addTab(notesTab, QStringLiteral("Notes file"));
    column->addWidget(m_tabs, 1);

    // The kit's footer, as every dialog has: "Cancel" closes the dialog, "Save" is filled.
    auto* footer = new DialogFooter(QStringLiteral("Save"));
    m_save = footer->actionButton();
    column->addWidget(footer);
    // The button runs save as its task, so its busy state follows the request.
    connect(m_save, &QPushButton::clicked, this, [this] { m_save->run([this] { return save(); }); });
}

// Asks isHidden and not isVisible, because a label on a tab that is not in front, or in an editor
// not yet opened, is not visible although it was shown. The error can thus be read before the
// dialog appears.
QString MemoryEditor::notesError() const
{
    return m_notesError->isHidden() ? QString() : m_notesError->text();
}

// Has three outcomes: the file's text fills the field, a 404 leaves it empty and open for editing,
// and any other failure leaves it empty, shows the reason and locks both the field and the button.
QCoro::Task<> MemoryEditor::loadNotes()
{
    const Alive alive(this);
    QString content;
    std::optional<QString> failure;
    try {
        auto get = m_state.api().get(kNotesPath);
        const auto reply = co_await std::move(get);
        if (reply && reply->is_object())
            if (const auto it = reply->get_object().find("content"); it != reply->get_object().end())
                content = JsonRead::asText(it->value());
    } catch (const ApiException& e) {
        // No notes file yet: the agent has nothing to lose, the user may start one.
        if (e.statusCode() != 404)
            failure = errText(e);
    } catch (...) {
        failure = errText(std::current_exception());
    }
    if (!alive)
        co_return;
    TypedText::fill(m_notes, content);
    if (failure) {
        // Saving an empty field now would wipe the agent's notes: nothing is written until they
        // can be read.
        m_notesReadable = false;
        // The lock is never lifted in this editor. Opening it again makes a new MemoryEditor,
        // which starts out readable and loads afresh.
        m_notesError->setText(
            QStringLiteral("The notes file could not be read (") + *failure +
            QStringLiteral("), so it cannot be saved now. Close and open the editor again to retry."));
        m_notesError->show();
        m_notes->setReadOnly(true);
        m_save->setEnabled(false);
    }
}

// Replaces the whole notes file with the field's text as it is when the request starts. On failure
// the editor stays open with the text, so it can be sent again.
QCoro::Task<> MemoryEditor::save()
{
    const Alive alive(this);
    // The button is already disabled after a failed read; this check keeps the rule inside save
    // itself, however it is called.
    if (!m_notesReadable)
        co_return;
    try {
        auto put = m_state.api().put(kNotesPath, boost::json::value(boost::json::object{
                                                     {"content", JsonRead::toJsonString(m_notes->toPlainText())}}));
        co_await std::move(put);
    } catch (...) {
        if (alive)
            toast(this, errText(std::current_exception()));
        co_return;
    }
    if (alive)
        emit closeRequested(true);
}

QCoro::Task<> showMemoryEditor(QWidget* anchor, AppState& state)
{
    if (!anchor)
        co_return;
    // The anchor may be destroyed while the notes load, so it is watched and checked again before
    // a dialog is opened over it.
    const QPointer<QWidget> caller(anchor);
    // Made without a parent, so nothing else deletes the editor until a dialog takes it; the early
    // return below has to do so.
    auto* editor = new MemoryEditor(state);
    const QPointer<MemoryEditor> alive(editor);
    auto load = editor->loadNotes();
    co_await std::move(load);
    if (!caller || !alive) {
        // Covers both cases: the pointer is null when the editor is already gone, and deleting
        // null does nothing.
        delete alive.data();
        co_return;
    }
    InWindowDialog* dialog = InWindowDialog::open(caller, editor);
    if (!dialog)
        co_return;
    // A stored save ends the dialog with result 1. The dialog is the connection's context, so the
    // handler cannot run after it is destroyed.
    QObject::connect(editor, &MemoryEditor::closeRequested, dialog,
                     [dialog](bool saved) { dialog->done(saved ? 1 : 0); });
    co_await awaitEmission(dialog, &InWindowDialog::finished);
}
