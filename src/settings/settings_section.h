#pragma once
// What every section of the settings window shares: a column under the section's header, the
// one AppState, and the rules for values that come with the catalogue. A section is built once
// when it is shown; its rows follow the settings in place (the row factory listens to the
// settings topic), and a section that shows other inputs (the phone record, the catalogue's
// lists) updates just those parts from their own topic signal.

#include "widgets/common/controls.h"

#include <QWidget>
#include <boost/json/object.hpp>

#include <optional>

class AppState;
class QVBoxLayout;
class SettingsRow;

class SettingsSection : public QWidget {
    Q_OBJECT
public:
    SettingsSection(AppState& state, const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);

    // The page of a section this client does not offer yet.
    static SettingsSection* comingSoon(AppState& state, const QString& title);

protected:
    AppState& state() const { return m_state; }
    QVBoxLayout* column() const { return m_column; }
    // Rows go below what is there, above the stretch that keeps them at the top.
    void add(QWidget* widget);
    void addLayout(class QLayout* layout);
    void addSpacing(int space);
    // Shows a full page above the settings: over their dialog when they are one, else pushed
    // over their page.
    void openAbove(class Page* page);
    // A refused save told where the user looks (the state has put the reason into the banner).
    void tellRefused();

private:
    AppState& m_state;
    QVBoxLayout* m_column;
};

namespace SettingsValues {
// The catalogue's "languages" map (code: label, in the server's order), else `fallback`.
ChoiceButton::Options languages(const AppState& state, ChoiceButton::Options fallback);
// The language a picker shows: the stored code when the options list it, else "auto".
QString shownLanguage(const std::optional<QString>& stored, const ChoiceButton::Options& options);
// The catalogue list under `key` (objects only; absent or of another type: empty).
std::vector<boost::json::object> catalogueList(const AppState& state, const char* key);
// A text field of an object ("" when absent or not a text).
QString text(const boost::json::object& o, const char* key);
// A number field of an object as a whole number, its fraction cut off (0 when absent, not a
// number or out of range).
qint64 whole(const boost::json::object& o, const char* key);
// The list under `key` (empty when absent or not a list) and its objects, others skipped.
std::vector<boost::json::object> objects(const boost::json::object& o, const char* key);
}  // namespace SettingsValues
