#pragma once
// The rows of the settings sections. SettingsRow is one row: a title (15 px), an optional
// description (13 px, muted), a control at its end, a divider under it; with an action and no
// control it ends in a chevron and the whole row is clickable. The factory binds a row to a
// typed setting (PrefKey, state/pref_keys.h): the control shows the value the state holds, a
// change is sent to the server, and the row shows the new value only once the server took it;
// a refused save leaves the old value and tells why in a floating message.
//
// Usage:
//   column->addWidget(SettingsRows::toggle(state, Prefs::dictation, QStringLiteral("Dictation"),
//                                          QStringLiteral("Speak instead of typing"), QStringLiteral("voice microphone")));
//   column->addWidget(SettingsRows::choice(state, Prefs::language, QStringLiteral("Language"),
//                                          {{"en", "English"}, {"hi", "Hindi"}}));
//   column->addWidget(SettingsRows::text(state, Prefs::nickname, QStringLiteral("Nickname"), {.placeholder = "…"}));
//   column->addWidget(SettingsRows::action(QStringLiteral("Export data"), QStringLiteral("Export"),
//                                          [this] { exportData(); }));
//   if (!row->matches(query)) row->hide();          // the section's search

#include "state/pref_keys.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class AppState;
class ElidedLabel;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;
class ToneLabel;

class SettingsRow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsRow(const QString& title, const QString& description = {}, QWidget* parent = nullptr);

    QString title() const;
    void setDescription(const QString& description);
    // The control at the row's end (the row owns it).
    void setTrailing(QWidget* widget);
    QWidget* trailing() const { return m_trailing; }
    // A widget in front of the texts (an icon, an avatar).
    void setLeading(QWidget* widget);
    // A widget under the texts (a field, a list, an error line).
    void setBelow(QWidget* widget);
    // The whole row runs the action; without a trailing control it ends in a chevron.
    void setOnTap(std::function<void()> onTap);
    bool isTappable() const { return bool(m_onTap); }
    // Runs the action as a click on the row does.
    void tap();
    void setDivider(bool divider);
    // Lower-case words the search finds the row by, besides its title.
    void setKeywords(const QString& keywords) { m_keywords = keywords.toLower(); }
    // The query, trimmed and lower-cased, is empty or stands in the title or the keywords.
    bool matches(const QString& query) const;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshChevron();

    QHBoxLayout* m_row;
    QVBoxLayout* m_texts;
    ToneLabel* m_title;
    ElidedLabel* m_description;
    QWidget* m_leading = nullptr;
    QWidget* m_trailing = nullptr;
    QWidget* m_below = nullptr;
    IconView* m_chevron = nullptr;
    std::function<void()> m_onTap;
    QString m_keywords;
    bool m_divider = true;
};

// The value of a row as a link at its end: the text (15, text colour) and a chevron (subtle),
// only as wide as both; a click, Enter or Space anywhere on it says clicked(). Its accessible
// name is its first text unless the owner names it.
class ValueLink : public ClickableSurface {
    Q_OBJECT
public:
    explicit ValueLink(const QString& text = {}, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

private:
    ToneLabel* m_text;
};

namespace SettingsRows {

struct TextOptions {
    QString placeholder;
    int maxLength = 0;  // 0: no limit
    bool obscured = false;
};

// How a drop-down follows the settings when its options or its shown value are not fixed.
struct ChoiceBinding {
    // The options, read again at every settings change (a list that comes with the catalogue).
    std::function<ChoiceButton::Options()> options;
    // The value shown for what is stored (none while the key is absent or not a text); without
    // it the stored text, else the key's fallback.
    std::function<QString(const std::optional<QString>& stored, const ChoiceButton::Options& options)> shown;
    // Asked before a pick is saved; false keeps it from being saved (an option not offered yet).
    std::function<bool(const QString& picked)> accept;
};

// A switch bound to a setting.
SettingsRow* toggle(AppState& state, const PrefKey<bool>& key, const QString& title, const QString& description = {},
                    const QString& keywords = {});
// A drop-down of (value, label) options bound to a text setting.
SettingsRow* choice(AppState& state, const PrefKey<QString>& key, const QString& title, ChoiceButton::Options options,
                    const QString& description = {}, const QString& keywords = {});
SettingsRow* choice(AppState& state, const PrefKey<QString>& key, const QString& title, ChoiceBinding binding,
                    const QString& description = {}, const QString& keywords = {});
// A one-line field bound to a text setting, saved on Enter or when the focus leaves it. While it
// saves the field waits; a refused save keeps what was typed and shows the reason under it.
SettingsRow* text(AppState& state, const PrefKey<QString>& key, const QString& title, TextOptions options = {},
                  const QString& description = {}, const QString& keywords = {});
// A button at the row's end that runs `onPress` (a pill; danger in the danger colour).
SettingsRow* action(const QString& title, const QString& buttonLabel, std::function<void()> onPress,
                    const QString& description = {}, bool danger = false, const QString& keywords = {});

}  // namespace SettingsRows
