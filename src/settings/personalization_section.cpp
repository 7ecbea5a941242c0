/*
 * Builds the settings page for how the assistant answers, with two separate ways of saving. Choice
 * and toggle rows are bound to a preference key when they are made and need no further code here,
 * while the four text fields stay local until the Save button sends them in one request. Those
 * fields are filled from the stored settings once, in the constructor or at the first
 * settingsChanged that finds settings present; after that their text goes only from the page to
 * the server. m_changed decides whether Save can be used, and m_filling keeps the filling itself
 * from counting as an edit.
 */
#include "settings/personalization_section.h"

#include "api/async.h"
#include "api/json_read.h"
#include "screens/frame/navigation.h"
#include "screens/frame/pages.h"
#include "settings/memory_editor.h"
#include "state/app_state.h"
#include "widgets/common/controls.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/grow_with_lines.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/latest_load.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/settings_rows.h"
#include "widgets/common/typed_text.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// One list serves the four characteristic rows, so they offer the same three choices.
ChoiceButton::Options levels()
{
    return {{QStringLiteral("default"), QStringLiteral("Default")},
            {QStringLiteral("less"), QStringLiteral("Less")},
            {QStringLiteral("more"), QStringLiteral("More")}};
}

// A preference that is missing or is not a string reads as an empty text, so callers need no case
// of their own for it. The key is looked up under a fixed prefix: "nickname" reads
// "personalization.nickname".
QString storedText(const AppState& state, const char* key)
{
    const auto v = state.pref(QStringLiteral("personalization.") + QString::fromUtf8(key));
    return v && v->is_string() ? JsonRead::toQString(v->get_string()) : QString();
}

// A field with its label above (none for an empty label).
QWidget* labelled(const QString& label, QWidget* field)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!label.isEmpty())
        column->addWidget(new ToneLabel(label, &LumaqTokens::text, 14));
    column->addWidget(field);
    return box;
}

}  // namespace

PersonalizationSection::PersonalizationSection(AppState& state, QWidget* parent)
    : SettingsSection(state, QStringLiteral("Personalization"), {}, parent)
{
    auto s = [](const char* text) { return QString::fromUtf8(text); };
    SettingsRow* style = SettingsRows::choice(
        state, Prefs::style, s("Base style and tone"),
        {{s("default"), s("Default")},
         {s("professional"), s("Professional")},
         {s("friendly"), s("Friendly")},
         {s("candid"), s("Candid")},
         {s("quirky"), s("Quirky")},
         {s("efficient"), s("Efficient")},
         {s("nerdy"), s("Nerdy")},
         {s("cynical"), s("Cynical")}},
        s("Set the style and tone of how Orivel AI responds to you. This doesn't impact Orivel AI's capabilities."));
    style->setDivider(false);
    add(style);

    add(new SettingsSubHeader(s("Characteristics"),
                              s("Choose additional customizations on top of your base style and tone.")));
    auto level = [&](const PrefKey<QString>& key, const QString& title) {
        add(SettingsRows::choice(state, key, title, levels()));
    };
    level(Prefs::warmth, s("Warmth"));
    level(Prefs::enthusiasm, s("Enthusiasm"));
    level(Prefs::headersLists, s("Headers and Lists"));
    level(Prefs::emoji, s("Emoji"));
    add(SettingsRows::toggle(state, Prefs::fastAnswers, s("Fast answers"),
                             s("Orivel AI can sometimes use its general knowledge to give fast, in-depth answers. "
                               "These aren't personalized and don't use your memory.")));

    // The texts: edited freely, saved together with "Save"; what the server holds fills them once.
    add(new SettingsSubHeader(s("Custom instructions")));
    auto* texts = new QWidget;
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(12);
    m_instructions = new QPlainTextEdit;
    m_instructions->setObjectName(s("customInstructions"));
    m_instructions->setAccessibleName(s("Custom instructions"));
    m_instructions->setPlaceholderText(s("Additional behavior, style, and tone preferences"));
    // Tab moves to the next field instead of entering a tab character, so the keyboard can leave
    // the box.
    m_instructions->setTabChangesFocus(true);
    growWithLines(m_instructions, 2, 6);
    // QPlainTextEdit has no maximum length of its own, unlike QLineEdit with setMaxLength, so a
    // helper sets the limit.
    limitLength(m_instructions, 3000);
    m_nickname = new QLineEdit;
    m_nickname->setAccessibleName(s("What should Orivel AI call you?"));
    m_nickname->setPlaceholderText(s("Nickname"));
    m_nickname->setMaxLength(60);
    m_occupation = new QLineEdit;
    m_occupation->setAccessibleName(s("What do you do?"));
    m_occupation->setPlaceholderText(s("Founder, student, nurse\u2026"));
    m_occupation->setMaxLength(120);
    m_about = new QPlainTextEdit;
    m_about->setObjectName(s("aboutYou"));
    m_about->setAccessibleName(s("Anything else Orivel AI should know about you?"));
    m_about->setPlaceholderText(s("Interests, values, family, how you like answers"));
    m_about->setTabChangesFocus(true);
    growWithLines(m_about, 2, 5);
    limitLength(m_about, 3000);
    // No label here: the sub-header above already names this field.
    column->addWidget(labelled({}, m_instructions));
    column->addWidget(labelled(s("What should Orivel AI call you?"), m_nickname));
    column->addWidget(labelled(s("What do you do?"), m_occupation));
    column->addWidget(labelled(s("Anything else Orivel AI should know about you?"), m_about));
    m_save = new BusyButton(s("Save"), ButtonTone::Inverse);
    m_save->setAccessibleName(s("Save"));
    auto* saveRow = new QHBoxLayout;
    saveRow->setContentsMargins(0, 0, 0, 0);
    saveRow->addWidget(m_save);
    saveRow->addStretch(1);
    column->addLayout(saveRow);
    add(texts);
    // textEdited is emitted for the user's edits and not for setText, so fillOnce() can fill these
    // two fields without marking the page as changed.
    for (QLineEdit* field : {m_nickname, m_occupation})
        connect(field, &QLineEdit::textEdited, this, [this] { setChanged(true); });
    // QPlainTextEdit offers only textChanged, which also fires when code sets the text, so these
    // two fields need the m_filling test.
    for (QPlainTextEdit* field : {m_instructions, m_about})
        connect(field, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_filling)
                setChanged(true);
        });
    // The flag is tested before a task is started, so a click with nothing edited sends no
    // request.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_changed)
            m_save->run([this] { return save(); });
    });

    add(new SettingsSubHeader(s("Memory")));
    add(SettingsRows::toggle(state, Prefs::useMemory, s("Reference saved memories"),
                             s("Let Orivel AI save and use memories when responding.")));
    add(SettingsRows::toggle(state, Prefs::chatHistory, s("Reference chat history"),
                             s("Let Orivel AI reference recent conversations when responding.")));
    // The lambda spells out this->state() because the constructor's parameter hides the method of
    // that name.
    add(SettingsRows::action(
        s("Manage memories"), s("Manage"),
        [this] { detach(showMemoryEditor(this, this->state()), "the memory editor"); },
        s("The notes file the agent keeps, and the facts it recalls by meaning.")));
    auto* skills = new SettingsRow(s("Learned skills"), s("Work that repeats becomes a proposed skill you review and "
                                                          "publish. Nothing changes without your OK."));
    skills->setOnTap([this] { openLearning(); });
    skills->setDivider(false);
    add(skills);
    m_locked = new ToneLabel(s("Some options are locked by your linked parent account."), &LumaqTokens::warning, 13);
    m_locked->setObjectName(s("lockedNote"));
    m_locked->setWordWrap(true);
    m_locked->setContentsMargins(0, 16, 0, 0);
    add(m_locked);

    // Filling comes first; setChanged(false) then disables Save and clears the modified marks, so
    // the page opens with nothing to save. If the settings have not arrived yet, fillOnce() does
    // nothing here and the handler below tries again.
    fillOnce();
    setChanged(false);
    m_locked->setVisible(state.locked);
    // The lock note follows every settings change, whereas fillOnce() returns at once after its
    // first success.
    connect(&state, &AppState::settingsChanged, this, [this] {
        fillOnce();
        m_locked->setVisible(this->state().locked);
    });
}

void PersonalizationSection::fillOnce()
{
    // Settings that arrive after the page opened fill the fields once; later changes on the
    // server never overwrite what the user is typing.
    if (m_loaded || state().settings.empty())
        return;
    // Set only when settings exist, so a call that came too early leaves the next signal free to
    // fill the fields.
    m_loaded = true;
    // While this is set, a textChanged raised by the fills below is ignored; otherwise stored text
    // could enable Save before the user typed anything. It must be cleared again after the last
    // fill, or later typing in the two text boxes would go unnoticed.
    m_filling = true;
    // What was typed before they came (or put back from the last visit) stays.
    const auto fillText = [](QPlainTextEdit* field, const QString& text) {
        if (!TypedText::holds(field))
            TypedText::fill(field, text);
    };
    const auto fillLine = [](QLineEdit* field, const QString& text) {
        if (!TypedText::holds(field))
            field->setText(text);
    };
    fillText(m_instructions, storedText(state(), "custom_instructions"));
    fillLine(m_nickname, storedText(state(), "nickname"));
    fillLine(m_occupation, storedText(state(), "occupation"));
    fillText(m_about, storedText(state(), "about"));
    m_filling = false;
}

// Keeps the flag and the Save button in step. Edits pass true; the constructor and a successful
// save pass false, which also resets the modified marks Qt keeps on each field. Passing true
// leaves those marks alone, since Qt sets them itself as the user types.
void PersonalizationSection::setChanged(bool changed)
{
    m_changed = changed;
    m_save->setEnabled(changed);
    if (changed)
        return;
    // Saved: leaving the settings with Escape throws nothing of it away.
    m_nickname->setModified(false);
    m_occupation->setModified(false);
    m_instructions->document()->setModified(false);
    m_about->document()->setModified(false);
}

// The fields are read before the first wait, so the request carries what they held when the save
// began. The page can be destroyed while the request runs, which is why alive is tested before any
// member is used again.
QCoro::Task<> PersonalizationSection::save()
{
    const Alive alive(this);
    // Exactly as typed: spaces are the user's to keep.
    boost::json::object texts{{"custom_instructions", JsonRead::toJsonString(m_instructions->toPlainText())},
                              {"nickname", JsonRead::toJsonString(m_nickname->text())},
                              {"occupation", JsonRead::toJsonString(m_occupation->text())},
                              {"about", JsonRead::toJsonString(m_about->toPlainText())}};
    // All four texts go in every save, empty ones too, so clearing a field clears the stored
    // value. With only the nickname "Ace" filled in, the change is {"personalization":
    // {"custom_instructions": "", "nickname": "Ace", "occupation": "", "about": ""}}.
    boost::json::object change{{"personalization", std::move(texts)}};
    auto send = state().savePrefs(std::move(change));
    const bool taken = co_await std::move(send);
    if (!alive)
        co_return;
    // Only an accepted save resets the changed state. After a refusal the texts and m_changed stay
    // as they are, so the user can try again, and the toast shows the state's banner text or a
    // general message if there is none.
    if (taken) {
        setChanged(false);
        toast(this, QStringLiteral("Saved. Applies from your next message."));
    } else {
        toast(this, state().banner.value_or(QStringLiteral("Could not save the setting")));
    }
}

void PersonalizationSection::openLearning()
{
    openAbove(Pages::learning(state()));
}
