#pragma once
// The small controls every page uses, drawn by the application style from the theme.
//
// Usage:
//   auto* sw = new Switch;  sw->setChecked(state.prefValue(Prefs::dictation));
//   connect(sw, &Switch::requested, ...);          // asks; shows the new value only when set
//   auto* pick = new ChoiceButton({{"en", "English"}, {"hi", "Hindi"}});  pick->setValue("en");
//   connect(pick, &ChoiceButton::requested, ...);
//   auto* remove = toneButton(QStringLiteral("Remove"), ButtonTone::Danger);
//   auto* save = new BusyButton(QStringLiteral("Save"), ButtonTone::Primary);
//   save->run([this] { return sendIt(); });        // spinner and no clicks until the task ends
//   auto* refresh = new IconButton(Icon::Refresh, QStringLiteral("Refresh"));

#include "widgets/common/icons.h"
#include "widgets/theme/lumaq_style.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>

#include <functional>
#include <optional>
#include <QStringList>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

class QMenu;
class Spinner;

// An on/off switch in the theme's switch colours. By default a click only asks (requested) and
// the switch keeps showing what its owner set with setChecked: a setting changes on screen only
// once the server took it. setTogglesItself(true) makes it an ordinary checkable control (the
// answer of a form).
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);
    void setTogglesItself(bool toggles) { m_togglesItself = toggles; }
    QSize sizeHint() const override;

signals:
    // The value a click asks for.
    void requested(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    bool m_togglesItself = false;
};

// A compact button showing the label of its value and a chevron. A click opens a menu of the
// options (in their order) with a check mark on the current one; choosing one asks for it
// (requested, also for the current value). The button shows what its owner set with setValue;
// a value without an option shows itself. setLeading puts a small picture (a colour dot) in front
// of the label and of every option. For a choice of several values (channels of a topic),
// setSelection gives the checked values and the label to show; each pick then asks to add or
// remove that one value, and the owner sets the new selection.
// Closed, it takes the keys of a combo box: Up and Down ask for the option before or after the
// current one; Alt+Down, and Up or Down on a choice of several values, open the menu.
class ChoiceButton : public QPushButton {
    Q_OBJECT
public:
    using Options = std::vector<std::pair<QString, QString>>;  // (value, label)
    explicit ChoiceButton(Options options = {}, QWidget* parent = nullptr);
    void setOptions(Options options);
    const Options& options() const { return m_options; }
    void setValue(const QString& value);
    QString value() const { return m_value; }
    void setLeading(std::function<QIcon(const QString& value)> leading);
    void setSelection(const QStringList& checked, const QString& label);
    // How high each entry of the menu stands (0: the style's own height).
    void setMenuEntryHeight(int height) { m_menuEntryHeight = height; }
    QSize sizeHint() const override;
    // The menu while it is open (tests choose from it), else null.
    QMenu* openMenu() const { return m_menu; }

signals:
    void requested(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openChoices();
    void refresh();
    bool isChecked(const QString& value) const;

    Options m_options;
    QString m_value;
    QMenu* m_menu = nullptr;
    std::function<QIcon(const QString&)> m_leading;
    std::optional<QStringList> m_selection;
    QString m_selectionLabel;
    int m_menuEntryHeight = 0;
};

// The height of a one-line field (a line edit) in the application style, for `widget`'s font.
// Controls that stand in a row or a form with fields (a choice button, a growing text box, see
// growAsField) take it, so that a form has one field height.
int fieldHeight(const QWidget* widget);

// A push button in one of the theme's tones. Its accessible name is `accessibleName`, or its
// label when that is empty; an "&" in the label shows as it is (not as a shortcut mark).
QPushButton* toneButton(const QString& label, ButtonTone tone, const QString& accessibleName = {});
// A glyph of the icon set before a tone button's label, in the colour of the label (disabled:
// the subtle text colour); it follows the theme.
void setButtonGlyph(QAbstractButton* button, Icon icon, int size = 18);

// A push button that shows a spinner in place of its label while busy and takes no clicks then.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    explicit BusyButton(const QString& text, ButtonTone tone = ButtonTone::Outlined, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // Busy until the task ends (whatever its outcome); nothing when already busy.
    void run(std::function<QCoro::Task<>()> work);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> runTask(std::function<QCoro::Task<>()> work);

    bool m_busy = false;
    Spinner* m_spinner;
};

// A round tool button with a glyph of the icon set, a tooltip and the same accessible name; the
// glyph follows the theme. A screen reader reads the name once: the tooltip is no description.
class IconButton : public QToolButton {
    Q_OBJECT
public:
    IconButton(Icon icon, const QString& tooltip, ColorRole role = &LumaqTokens::mutedText, int iconSize = 18,
               QWidget* parent = nullptr);
    void setGlyph(Icon icon);
    void setRole(ColorRole role);
    // A disc of its own under the glyph (the second-surface colour in a circle outlined in the
    // border colour, 8 around the glyph): a small button that sits over a picture stays visible.
    void setDisc(bool disc);
    // Busy with what it started (a load): the glyph dims as an unavailable control's and a screen
    // reader hears "Working", but the button stays enabled, so the keyboard stays on it (a
    // disabled control would hand the keyboard on). Its owner lets presses wait meanwhile.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    Icon m_icon;
    ColorRole m_role;
    int m_iconSize;
    bool m_disc = false;
    bool m_busy = false;
};

// An icon button that opens a menu of (value, label) entries below itself and says which one was
// chosen (the "more" button at the end of a row).
class MenuIconButton : public IconButton {
    Q_OBJECT
public:
    MenuIconButton(Icon icon, const QString& tooltip, std::vector<std::pair<QString, QString>> entries,
                   QWidget* parent = nullptr);
    void setEntries(std::vector<std::pair<QString, QString>> entries) { m_entries = std::move(entries); }
    const std::vector<std::pair<QString, QString>>& entries() const { return m_entries; }
    // The menu while it is open (tests choose from it), else null.
    QMenu* openMenu() const { return m_menu; }

signals:
    void chosen(const QString& value);

private:
    void openEntries();

    std::vector<std::pair<QString, QString>> m_entries;
    QMenu* m_menu = nullptr;
};
