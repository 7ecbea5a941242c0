#pragma once
// The workspace files: the folders and files of the agent's workspace listed folder by folder,
// a text file opened in an editor, changed and saved, an empty file created, a file or folder
// deleted, and a file handed to the open conversation (the back end attaches it there). At 760
// wide and more the list and the editor stand side by side; narrower, one of them at a time.
// Server paths only ever go back to the server; nothing is written on this computer.

#include "widgets/common/latest_load.h"

#include <QWidget>

#include <boost/json/object.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class AppState;
class ClickableRow;
class FlowBox;
class IconButton;
class ListStateView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class ToneLabel;

class FilesTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 760;
    static constexpr int kListWidth = 320;

    explicit FilesTab(AppState& state, QWidget* parent = nullptr);

    // Lists `folder` (the current folder when none is given); only the latest listing is shown.
    QCoro::Task<> load(std::optional<QString> folder = std::nullopt);
    QCoro::Task<> openFile(QString path);
    // Saves the open file; nothing without one.
    QCoro::Task<> save();
    // Asks for a name and creates the file empty, or opens it when it already exists.
    QCoro::Task<> newFile();
    QCoro::Task<> remove(QString path);
    QCoro::Task<> sendToChat(QString path);
    // What a tap on a listed item does: a folder lists, a text file opens, any other file is sent.
    void tap(const boost::json::object& item);
    // The narrow layout's back control: the editor hides, its text and flag stay.
    void closeEditor();

    QString folder() const { return m_folder; }
    const std::optional<std::vector<boost::json::object>>& items() const { return m_items; }
    std::optional<QString> openPath() const;
    bool isDirty() const { return m_dirty; }
    ListStateView* list() const { return m_list; }
    // The row of an item by its path, or null.
    ClickableRow* rowFor(const QString& path) const;
    FlowBox* pathBar() const { return m_pathBar; }
    QPlainTextEdit* editor() const { return m_editor; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* backButton() const { return m_back; }
    QWidget* listColumn() const { return m_listColumn; }
    QWidget* editorPane() const { return m_editorPane; }

signals:
    // A listing has been put on screen (or failed to the empty text).
    void listed();
    // A file has been opened in the editor.
    void opened();
    // A save, creation, deletion or sending has ended, whatever its outcome.
    void actionDone();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showItems();
    void rebuildPathBar();
    void showOpenFile();
    void markSelection();
    void arrange();
    QCoro::Task<bool> exists(QString path);

    AppState& m_state;
    LatestLoad m_listing;
    QString m_folder;
    std::optional<std::vector<boost::json::object>> m_items;
    std::optional<boost::json::object> m_open;
    bool m_dirty = false;
    std::vector<std::pair<QString, ClickableRow*>> m_rows;

    QWidget* m_listColumn;
    FlowBox* m_pathBar;
    ListStateView* m_list;
    QWidget* m_divider;
    QWidget* m_editorPane;
    QPushButton* m_back;
    QStackedWidget* m_editorStates;
    ToneLabel* m_openPathLabel;
    QPushButton* m_save;
    QPlainTextEdit* m_editor;
};
