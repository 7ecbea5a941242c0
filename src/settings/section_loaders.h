#pragma once
// The two loaders of the settings pages whose data only they need:
//  - SectionLoader: a section body that loads one JSON object from one address and hands it to a
//    builder (none while nothing has loaded); a failed load shows its text in place of the body
//    and keeps the object it had; loading again keeps showing the old object until the new one
//    arrives.
//  - showListDialog: a dialog that loads one JSON array and shows one row per element (a spinner
//    while loading; the empty text for an empty list and for a failed load), with "Done".
//
// Usage:
//   column->addWidget(new SectionLoader(state, QStringLiteral("/api/me/usage"),
//       [](const std::optional<boost::json::object>& usage, std::function<void()> reload) -> QWidget* {
//           return usage ? usageView(*usage) : new EmptyBox(QStringLiteral("Loading…"));
//       }));
//   showListDialog(this, state, {.title = "Shared links", .url = "/api/me/shares", .emptyText = "No shared links",
//                                .row = [](const boost::json::object& link, std::function<void()> reload) { … }});

#include <QString>
#include <QWidget>

#include <boost/json.hpp>
#include <functional>
#include <optional>

class AppState;
class QVBoxLayout;

class SectionLoader : public QWidget {
    Q_OBJECT
public:
    using Builder =
        std::function<QWidget*(const std::optional<boost::json::object>& loaded, std::function<void()> reload)>;
    SectionLoader(AppState& state, QString url, Builder builder, QWidget* parent = nullptr);

    void reload();
    const std::optional<boost::json::object>& loaded() const { return m_loaded; }
    const std::optional<QString>& error() const { return m_error; }
    QWidget* body() const { return m_body; }

private:
    QCoro::Task<> load();
    void rebuild();

    AppState& m_state;
    QString m_url;
    Builder m_builder;
    std::optional<boost::json::object> m_loaded;
    std::optional<QString> m_error;
    QVBoxLayout* m_column;
    QWidget* m_body = nullptr;
    quint64 m_ticket = 0;
};

struct ListDialogSpec {
    QString title;
    QString url;
    QString emptyText;
    std::function<QWidget*(const boost::json::object& element, std::function<void()> reload)> row;
};

// Opens the list dialog over the window of `anchor`; ends when it closes.
QCoro::Task<> showListDialog(QWidget* anchor, AppState& state, ListDialogSpec spec);

// The body of a settings dialog with content of its own: the title (18, semi-bold) at the top of
// `column`; the caller adds its content, then, when it has buttons, fills `actions` (right-aligned)
// and puts them under the content with placeActions(); it opens `widget` with InWindowDialog::open.
// The row of actions belongs to `widget` either way, so a dialog without buttons frees it too.
struct SettingsDialogBody {
    QWidget* widget;
    QVBoxLayout* column;
    // The kit's footer, filled by the caller (footer->addButton) and put last by placeActions().
    class DialogFooter* footer;
    void placeActions() const;
};
SettingsDialogBody settingsDialogBody(const QString& title, int contentWidth);
// Closes the in-window dialog that holds `inside` as accepted (a "Done" or a choice).
void closeDialogOf(QWidget* inside);
