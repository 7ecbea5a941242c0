/*
 * Shows one workspace folder beside a plain text editor and turns clicks into back-end requests.
 * m_folder names the folder listed, m_items holds its entries, m_open the file in the editor, and
 * m_dirty says that it has unsaved edits. Listing runs from load to showItems, opening from
 * openFile to showOpenFile, and both end by marking the open file's row. Saving, creating and
 * deleting list the folder again after success instead of patching rows. Code that resumes after a
 * request checks that the tab still exists before touching it.
 */
#include "screens/computer/files_tab.h"

#include "screens/computer/computer_text.h"
#include "screens/work/work_text.h"

#include "api/api_exception.h"
#include "api/async.h"
#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/form_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/list_state_view.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/text_helpers.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QFont mono(int pixelSize)
{
    QFont font(monospaceFamily());
    // The hint and the fixed pitch steer Qt to another fixed-width font when the named family is
    // not installed.
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    return font;
}

QString pathOf(const boost::json::object& item)
{
    return WorkText::textOf(item, "path");
}

}  // namespace

FilesTab::FilesTab(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("filesTab"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The left column: the path bar over the list.
    m_listColumn = new QWidget;
    m_listColumn->setObjectName(QStringLiteral("filesList"));
    auto* column = new QVBoxLayout(m_listColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pathBar = new FlowBox(4, 4);
    m_pathBar->setObjectName(QStringLiteral("pathBar"));
    m_pathBar->setContentsMargins(12, 8, 12, 8);
    column->addWidget(m_pathBar);
    m_list = new ListStateView(QStringLiteral("Empty. Files the agent writes here stay across sessions."));
    column->addWidget(m_list, 1);
    row->addWidget(m_listColumn);

    m_divider = new Divider(Qt::Vertical);
    row->addWidget(m_divider);

    // The editor pane: the narrow layout's back control, then the editor or its placeholder.
    m_editorPane = new QWidget;
    m_editorPane->setObjectName(QStringLiteral("editorPane"));
    auto* pane = new QVBoxLayout(m_editorPane);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);
    // Needed in the narrow layout alone, where the editor covers the list; arrange shows and hides
    // it.
    m_back = toneButton(QStringLiteral("Files"), ButtonTone::Text, QStringLiteral("Back to files"));
    m_back->setObjectName(QStringLiteral("filesBack"));
    m_back->setIcon(Icons::icon(Icon::ArrowBack, tokens().accent, 16));
    connect(m_back, &QPushButton::clicked, this, &FilesTab::closeEditor);
    auto* backRow = new QHBoxLayout;
    backRow->setContentsMargins(8, 6, 8, 0);
    backRow->addWidget(m_back);
    backRow->addStretch(1);
    pane->addLayout(backRow);
    m_editorStates = new QStackedWidget;
    auto* placeholder = new ToneLabel(QStringLiteral("Open a text file to edit it."), &LumaqTokens::subtleText, 14);
    placeholder->setObjectName(QStringLiteral("editorPlaceholder"));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setWordWrap(true);
    // Added first, so it is page 0 and the editor box added later is page 1. showOpenFile selects
    // by these numbers.
    m_editorStates->addWidget(placeholder);
    auto* editorBox = new QWidget;
    auto* editorColumn = new QVBoxLayout(editorBox);
    editorColumn->setContentsMargins(16, 10, 16, 16);
    editorColumn->setSpacing(8);
    auto* header = new QHBoxLayout;
    m_openPathLabel = new ToneLabel({}, &LumaqTokens::text, 13);
    m_openPathLabel->setObjectName(QStringLiteral("openPath"));
    m_openPathLabel->setFont(mono(13));
    m_openPathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_openPathLabel->setMinimumWidth(0);
    // The label's own width is ignored in the layout, so a long path cannot push the pane wider or
    // squeeze out "Save".
    m_openPathLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_openPathLabel, 1);
    m_save = toneButton(QStringLiteral("Save"), ButtonTone::Primary, QStringLiteral("Save"));
    m_save->setObjectName(QStringLiteral("saveFile"));
    m_save->setEnabled(false);
    connect(m_save, &QPushButton::clicked, this, [this] { detach(save(), "file save"); });
    header->addWidget(m_save);
    editorColumn->addLayout(header);
    m_editor = new QPlainTextEdit;
    m_editor->setObjectName(QStringLiteral("fileEditor"));
    m_editor->setAccessibleName(QStringLiteral("File text"));
    m_editor->setFont(mono(13));
    // Scripts and tab-separated files need the tab character.
    setTypesTab(m_editor);
    const QString keys = QStringLiteral("Tab types a tab; Ctrl+Tab leaves the editor");
    setPlainToolTip(m_editor, keys);
    m_editor->setAccessibleDescription(keys);
    // openFile blocks the editor's signals while it fills in a file, so that filling does not
    // count as an edit here. The m_open check ignores changes made while no file is open.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        // The first change after opening or saving marks the file; later ones change nothing more.
        if (!m_open || m_dirty)
            return;
        m_dirty = true;
        m_save->setEnabled(true);
    });
    editorColumn->addWidget(m_editor, 1);
    m_editorStates->addWidget(editorBox);
    pane->addWidget(m_editorStates, 1);
    row->addWidget(m_editorPane, 1);

    // The path bar, loading state and placeholder are set up before the first request starts, so
    // the tab is complete while it waits.
    rebuildPathBar();
    m_list->showLoading();
    showOpenFile();
    detach(load(), "files load");
}

std::optional<QString> FilesTab::openPath() const
{
    if (!m_open)
        return std::nullopt;
    // This is the path in the back end's reply, not the one asked for, and it is what rows, saves
    // and deletions are compared with.
    return WorkText::textOf(*m_open, "path");
}

ClickableRow* FilesTab::rowFor(const QString& path) const
{
    // m_rows covers the folder now listed, so a path in another folder gives null even when that
    // file is open in the editor.
    for (const auto& [rowPath, row] : m_rows)
        if (rowPath == path)
            return row;
    return nullptr;
}

QCoro::Task<> FilesTab::load(std::optional<QString> folder)
{
    // No folder means the current one is listed again; an empty string is a real value, the
    // workspace top. The path bar changes before the request, so it shows the chosen folder even
    // when the listing then fails.
    if (folder) {
        m_folder = *folder;
        rebuildPathBar();
    }
    const Alive alive(this);
    std::vector<boost::json::object> items;
    try {
        auto call = m_state.api().get(QStringLiteral("/api/computer/files"),
                                      LumaqApi::Query{{QStringLiteral("path"), m_folder}});
        // A listing asked for later wins over this one, whichever answers first.
        auto latest = m_listing.run(this, std::move(call));
        const auto reply = co_await std::move(latest);
        // Nothing to do when the tab is gone or a newer listing has taken over; `listed` is not
        // emitted for this one.
        if (!reply)
            co_return;
        if (*reply && (*reply)->is_object())
            items = ComputerText::objects((*reply)->get_object().if_contains("items"));
    } catch (...) {
        if (!alive)
            co_return;
        // A failed listing shows the empty text; "Refresh" tries again.
    }
    // Reached after a failure too, with `items` still empty. It must precede showItems, which
    // reads m_items unchecked.
    m_items = std::move(items);
    showItems();
    emit listed();
}

void FilesTab::rebuildPathBar()
{
    FlowLayout* flow = m_pathBar->flow();
    // takeAt hands the layout item over, so it is deleted here. Its widget is deleted later,
    // because this often runs inside the click of a crumb that is itself being removed.
    while (QLayoutItem* item = flow->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    auto addCrumb = [this](const QString& label, const QString& path) {
        auto* button = toneButton(label, ButtonTone::Text,
                                  path.isEmpty() ? QStringLiteral("workspace") : QStringLiteral("Folder ") + path);
        button->setObjectName(QStringLiteral("pathCrumb"));
        connect(button, &QPushButton::clicked, this, [this, path] { detach(load(path), "files load"); });
        m_pathBar->add(button);
    };
    // The top has an empty path and is there for every folder. For "src/lib" the bar reads
    // workspace / src / lib, followed by the two icon buttons, which are made anew because the
    // loop above emptied the whole bar.
    addCrumb(QStringLiteral("workspace"), QString());
    for (const auto& [label, path] : ComputerText::crumbs(m_folder)) {
        auto* slash = new ToneLabel(QStringLiteral("/"), &LumaqTokens::subtleText, 14);
        slash->setObjectName(QStringLiteral("pathSlash"));
        m_pathBar->add(slash);
        addCrumb(label, path);
    }
    auto* create = new IconButton(Icon::Add, QStringLiteral("New file"));
    create->setObjectName(QStringLiteral("newFile"));
    connect(create, &QToolButton::clicked, this, [this] { detach(newFile(), "new file"); });
    m_pathBar->add(create);
    auto* refresh = new IconButton(Icon::Refresh, QStringLiteral("Refresh"));
    refresh->setObjectName(QStringLiteral("refreshFiles"));
    connect(refresh, &QToolButton::clicked, this, [this] { detach(load(), "files load"); });
    m_pathBar->add(refresh);
}

void FilesTab::showItems()
{
    // Cleared first, as its entries point to the rows that setRows is about to replace.
    m_rows.clear();
    std::vector<QWidget*> rows;
    for (const boost::json::object& item : *m_items) {
        const bool dir = ComputerText::isTrue(item, "dir");
        const bool text = ComputerText::isTrue(item, "text");
        const QString name = WorkText::textOf(item, "name");
        const QString path = pathOf(item);
        auto* row = new ClickableRow(name, dir ? QString() : ComputerText::sizeLine(item));
        row->setObjectName(QStringLiteral("fileRow"));
        // An entry that is neither folder nor text gets the general file icon; tap sends such a
        // file to the chat instead of opening it.
        row->setGlyph(dir ? Icon::Folder : text ? Icon::Doc : Icon::File, &LumaqTokens::mutedText);
        row->setClickable(true);
        // The handler keeps its own copy of the item, since m_items is replaced by the next
        // listing while this row may still be on screen.
        connect(row, &ClickableRow::clicked, this, [this, item] { tap(item); });
        std::vector<std::pair<QString, QString>> entries;
        // Folders cannot be sent to the chat, so their menu holds "Delete" alone.
        if (!dir)
            entries.emplace_back(QStringLiteral("send"), QStringLiteral("Send to chat"));
        entries.emplace_back(QStringLiteral("delete"), QStringLiteral("Delete"));
        auto* more = new MenuIconButton(Icon::More, QStringLiteral("Actions for ") + name, std::move(entries));
        more->setObjectName(QStringLiteral("fileMenu"));
        connect(more, &MenuIconButton::chosen, this, [this, path](const QString& value) {
            // Whatever is not "send" deletes. A new menu entry needs its own branch here, or
            // choosing it would remove the file.
            if (value == QStringLiteral("send"))
                detach(sendToChat(path), "send file");
            else
                detach(remove(path), "delete file");
        });
        row->addTrailing(more);
        m_rows.emplace_back(path, row);
        rows.push_back(row);
    }
    m_list->setRows(std::move(rows));
    // New rows know nothing of the open file, so its selection is put back after each listing.
    markSelection();
}

void FilesTab::markSelection()
{
    // With no file open, or one from another folder, this clears the selection on all rows.
    const auto open = openPath();
    for (const auto& [path, row] : m_rows)
        row->setSelected(open && *open == path);
}

void FilesTab::tap(const boost::json::object& item)
{
    // The folder flag is tested first, so an entry marked both as folder and as text is listed,
    // not opened.
    if (ComputerText::isTrue(item, "dir"))
        detach(load(pathOf(item)), "files load");
    else if (ComputerText::isTrue(item, "text"))
        detach(openFile(pathOf(item)), "open file");
    else
        detach(sendToChat(pathOf(item)), "send file");
}

QCoro::Task<> FilesTab::openFile(QString path)
{
    // Until the reply has arrived the editor is left alone, so a failed opening keeps the earlier
    // file and its unsaved edits.
    const Alive alive(this);
    boost::json::object file;
    try {
        auto call =
            m_state.api().get(QStringLiteral("/api/computer/file"), LumaqApi::Query{{QStringLiteral("path"), path}});
        const auto reply = co_await std::move(call);
        if (!alive)
            co_return;
        if (reply && reply->is_object())
            file = reply->get_object();
    } catch (...) {
        if (alive)
            plainMessage(this, failureText(std::current_exception()), 4000);
        co_return;
    }
    // Edits not saved in the file open before are dropped, as the user moved on.
    {
        // Setting the text emits textChanged. With an earlier file still in m_open, that would
        // mark it as edited and enable "Save" before the new file is in place.
        const QSignalBlocker quiet(m_editor);
        m_editor->setPlainText(WorkText::textOf(file, "content"));
    }
    // The file and its mark are both set before showOpenFile, which derives the button, label,
    // page and selection from them.
    m_open = std::move(file);
    m_dirty = false;
    showOpenFile();
    emit opened();
}

void FilesTab::showOpenFile()
{
    // Both are needed: closeEditor leaves m_dirty as it was, so the mark alone could still be set
    // with no file open.
    m_save->setEnabled(m_open && m_dirty);
    // The page keeps Escape from throwing away exactly what "Save" would keep.
    m_editor->document()->setModified(m_open && m_dirty);
    if (m_open)
        m_openPathLabel->setText(WorkText::textOf(*m_open, "path"));
    // When no file is open the label keeps its old path, but the placeholder page covers it.
    m_editorStates->setCurrentIndex(m_open ? 1 : 0);
    markSelection();
    arrange();
}

void FilesTab::closeEditor()
{
    // The editor's text stays behind in the hidden page until the next opening replaces it;
    // without m_open it can be neither saved nor marked.
    m_open.reset();
    showOpenFile();
}

QCoro::Task<> FilesTab::save()
{
    if (!m_open)
        co_return;
    const Alive alive(this);
    // Path and text are copied before the request, because the user can type on or open another
    // file while it runs. The copies are what gets sent and what the editor is compared with
    // afterwards.
    const QString path = WorkText::textOf(*m_open, "path");
    const QString sent = m_editor->toPlainText();
    try {
        auto call =
            m_state.api().put(QStringLiteral("/api/computer/file"),
                              boost::json::value(boost::json::object{{"path", JsonRead::toJsonString(path)},
                                                                     {"content", JsonRead::toJsonString(sent)}}));
        co_await std::move(call);
    } catch (...) {
        // A failed save keeps the mark, so "Save" stays there for another try.
        if (alive)
            emit actionDone();
        co_return;
    }
    if (!alive)
        co_return;
    // Text typed while the save was on its way is not saved yet: the mark stays for it.
    if (openPath() == path && m_editor->toPlainText() == sent) {
        // Requires the saved file to be the open one still. If another was opened meanwhile,
        // m_dirty speaks of that file and must not be cleared.
        m_dirty = false;
        showOpenFile();
    }
    // Lists again because the saved file's size may have changed. actionDone waits for this, so
    // whoever receives it finds the listing finished.
    auto relist = load();
    co_await std::move(relist);
    if (alive)
        emit actionDone();
}

QCoro::Task<bool> FilesTab::exists(QString path)
{
    try {
        auto call =
            m_state.api().get(QStringLiteral("/api/computer/file"), LumaqApi::Query{{QStringLiteral("path"), path}});
        co_await std::move(call);
        // The content is not used; an answer without an error is enough to count the name as
        // taken.
        co_return true;
    } catch (const ApiException& e) {
        // "Not found" alone means the name is free. Other failures are passed on, because treating
        // them as free would let newFile write an empty text over a file that could not be read
        // just then.
        if (e.statusCode() == 404)
            co_return false;
        throw;
    }
}

QCoro::Task<> FilesTab::newFile()
{
    const Alive alive(this);
    auto* form = FormDialog::open(this, QStringLiteral("New file"),
                                  {{.key = QStringLiteral("name"),
                                    .label = QString(),
                                    .placeholder = QStringLiteral("notes.md or scripts/run.py")}},
                                  QStringLiteral("Create"));
    // Without a form there is nothing to wait for, and no request has been made.
    if (!form)
        co_return;
    // The field has no visible label, so it gets a name for assistive technology, and the focus so
    // that typing can start at once.
    if (auto* field = form->field(QStringLiteral("name"))) {
        field->setAccessibleName(QStringLiteral("File name"));
        field->setFocus(Qt::OtherFocusReason);
    }
    auto asking = form->result();
    const auto values = co_await std::move(asking);
    // A form that ends without values changes nothing and emits nothing.
    if (!alive || !values)
        co_return;
    const QString name = values->value(QStringLiteral("name")).trimmed();
    if (name.isEmpty())
        co_return;
    // Uses the folder as it is when the form is answered: "run.py" in "scripts" becomes
    // "scripts/run.py". The same path is then checked, created and opened.
    const QString path = ComputerText::newFilePath(m_folder, name);
    try {
        // A name that is already taken opens that file as it is: creating it again would empty it.
        auto check = exists(path);
        const bool taken = co_await std::move(check);
        if (!alive)
            co_return;
        if (!taken) {
            auto call = m_state.api().put(
                QStringLiteral("/api/computer/file"),
                boost::json::value(boost::json::object{{"path", JsonRead::toJsonString(path)}, {"content", ""}}));
            co_await std::move(call);
        }
    } catch (...) {
        // A refused name (one that leaves the workspace, say) is told, as a failed opening is;
        // a failed creation neither lists nor opens anything.
        if (alive) {
            plainMessage(this, failureText(std::current_exception()), 4000);
            emit actionDone();
        }
        co_return;
    }
    if (!alive)
        co_return;
    // The folder is listed first, so that a new file in it already has its row when openFile marks
    // the selection.
    auto relist = load();
    co_await std::move(relist);
    if (!alive)
        co_return;
    auto opening = openFile(path);
    co_await std::move(opening);
    // openFile shows its own error and returns normally, so this is reached whether or not the
    // opening worked.
    if (alive)
        emit actionDone();
}

QCoro::Task<> FilesTab::remove(QString path)
{
    const Alive alive(this);
    try {
        auto call =
            m_state.api().del(QStringLiteral("/api/computer/file"), LumaqApi::Query{{QStringLiteral("path"), path}});
        co_await std::move(call);
    } catch (...) {
        if (alive)
            emit actionDone();
        co_return;  // a failed deletion leaves the editor and the list as they were
    }
    if (!alive)
        co_return;
    // Compared after the request, not before, as another file may have been opened meanwhile.
    // Closing first means the new listing is drawn with no file selected.
    if (openPath() == path)
        closeEditor();
    auto relist = load();
    co_await std::move(relist);
    if (alive)
        emit actionDone();
}

QCoro::Task<> FilesTab::sendToChat(QString path)
{
    const Alive alive(this);
    QString text;
    try {
        // Stays JSON null when no chat is current; the key is sent all the same.
        boost::json::value thread = nullptr;
        if (m_state.currentThread)
            thread = JsonRead::toJsonString(m_state.currentThread->id);
        auto call = m_state.api().post(
            QStringLiteral("/api/computer/export"),
            boost::json::value(boost::json::object{{"path", JsonRead::toJsonString(path)}, {"thread_id", thread}}));
        const auto reply = co_await std::move(call);
        // Takes the place of a reply that is not an object, so the name can be read the same way
        // in both cases.
        const boost::json::object none;
        text = WorkText::textOf(reply && reply->is_object() ? reply->get_object() : none, "name") +
               QStringLiteral(" is attached to the chat as a download.");
    } catch (...) {
        // There is no return here: success and failure share the check and the message below, so
        // one of the two texts is shown if the tab still exists.
        text = failureText(std::current_exception());
    }
    if (!alive)
        co_return;
    plainMessage(this, text, 4000);
    emit actionDone();
}

void FilesTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resizing can cross the width at which the layout changes. showOpenFile calls arrange as
    // well, because in the narrow layout the visible pane depends on whether a file is open.
    arrange();
}

void FilesTab::arrange()
{
    // Only shows and hides the panes: the editor and what it holds stay as they are.
    const bool wide = width() >= kWideFrom;
    if (wide) {
        // This sets both the minimum and the maximum width, which is why the narrow branch has to
        // reset both.
        m_listColumn->setFixedWidth(kListWidth);
        m_listColumn->show();
        m_divider->show();
        m_editorPane->show();
        m_back->hide();
        return;
    }
    m_listColumn->setMinimumWidth(0);
    // Qt's own upper limit, which lifts the fixed width so the list can fill the tab.
    m_listColumn->setMaximumWidth(QWIDGETSIZE_MAX);
    m_divider->hide();
    m_back->show();
    // These two conditions are opposites, so exactly one pane shows: the list with no file open,
    // otherwise the editor. Closing the file is therefore what brings the list back.
    m_listColumn->setVisible(!m_open);
    m_editorPane->setVisible(bool(m_open));
}
