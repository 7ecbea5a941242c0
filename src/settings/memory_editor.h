#pragma once
// The memory editor: the facts the agent recalls (added and forgotten one by one, at once) and
// the agent's notes file (saved with "Save"). When the notes could not be read for another reason
// than their absence, the editor says so and saves nothing over them.

#include <QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class BusyButton;
class ListStateView;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class ToneLabel;

// The facts tab: an add field and the list.
class FactsList : public QWidget {
    Q_OBJECT
public:
    explicit FactsList(AppState& state, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    ListStateView* list() const { return m_list; }
    // The texts of the facts shown.
    QStringList shownFacts() const;

    static constexpr int kMinimumFact = 4;

private:
    QCoro::Task<> load();
    QCoro::Task<> submit();
    QCoro::Task<> forget(QString id);

    AppState& m_state;
    QLineEdit* m_field;
    ListStateView* m_list;
    QStringList m_shown;
    quint64 m_loads = 0;
};

class MemoryEditor : public QWidget {
    Q_OBJECT
public:
    MemoryEditor(AppState& state, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    FactsList* facts() const { return m_facts; }
    QPlainTextEdit* notes() const { return m_notes; }
    BusyButton* saveButton() const { return m_save; }
    QString notesError() const;
    // Reads the notes file into the editor (the dialog opens once this ended).
    QCoro::Task<> loadNotes();

signals:
    void closeRequested(bool saved);

private:
    QCoro::Task<> save();

    AppState& m_state;
    QTabWidget* m_tabs;
    FactsList* m_facts;
    QPlainTextEdit* m_notes;
    ToneLabel* m_notesError;
    BusyButton* m_save;
    bool m_notesReadable = true;
};

// Loads the notes, then opens the editor over the window of `anchor`; ends when it closes.
QCoro::Task<> showMemoryEditor(QWidget* anchor, AppState& state);
