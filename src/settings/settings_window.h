#pragma once
// The settings window: a navigation pane (close button, search field, one row per section) and
// a section pane showing one section at a time. In the dialog (a wide window) both stand side by
// side; on the compact page (a narrow window) the page shows the list or one section with a back
// arrow. Switching sections builds the new section afresh, at its top. Text typed in a section and
// not saved outlives both a switch and closing the settings: the section shows it again, still
// unsaved, for the rest of the session (and says so as it is left).

#include "widgets/common/page_stack.h"

#include <QMap>
#include <QPointer>

class AppState;
class ClickableRow;
class IconButton;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class ToneLabel;
struct SettingsSectionDef;

class SettingsWindow : public Page {
    Q_OBJECT
public:
    SettingsWindow(AppState& state, const QString& section, bool compact, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    bool isCompact() const { return m_compact; }
    // The id asked for or last tapped (it may name no section: then General shows, no row selected).
    QString sectionId() const { return m_sectionId; }
    // The section shown now.
    const SettingsSectionDef& shownSection() const;
    QWidget* sectionView() const { return m_view; }
    bool showsList() const { return m_showList; }
    // Shows a section, as a tap on its row does.
    void openSection(const QString& id);
    // The ids of the rows the search leaves, in order.
    QStringList visibleRows() const;
    ClickableRow* row(const QString& id) const { return m_rows.value(id); }
    QLineEdit* searchField() const { return m_search; }

private:
    QWidget* buildNavigation();
    QWidget* buildSectionPane();
    void applySearch();
    void showSection();
    void showList(bool list);
    void refreshSelection();
    // Keeps what was typed and not saved in the section shown, for when it is shown again.
    void keepTypedText();
    // Says, as the section shown is left, that what was typed there is kept but not saved.
    void sayTypedTextKept();

    AppState& m_state;
    QPointer<AppState> m_alive;
    quint64 m_session;
    bool m_compact;
    QString m_sectionId;
    bool m_showList;
    QLineEdit* m_search = nullptr;
    QMap<QString, ClickableRow*> m_rows;
    ToneLabel* m_nothing = nullptr;
    QStackedWidget* m_compactStack = nullptr;
    QWidget* m_navigation = nullptr;
    QWidget* m_sectionPane = nullptr;
    ToneLabel* m_compactTitle = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_view = nullptr;
    QString m_viewSection;  // the section m_view shows
};
