#pragma once
// The "personalization" section: the assistant's base style, four characteristics, fast answers,
// the free-text instructions and facts about the user (saved together with "Save"), the use of
// memory and chat history, the memory editor and the learned skills.

#include "settings/settings_section.h"

class BusyButton;
class QLineEdit;
class QPlainTextEdit;
class ToneLabel;

class PersonalizationSection : public SettingsSection {
    Q_OBJECT
public:
    explicit PersonalizationSection(AppState& state, QWidget* parent = nullptr);

    QPlainTextEdit* instructionsField() const { return m_instructions; }
    QLineEdit* nicknameField() const { return m_nickname; }
    QLineEdit* occupationField() const { return m_occupation; }
    QPlainTextEdit* aboutField() const { return m_about; }
    BusyButton* saveButton() const { return m_save; }

private:
    void fillOnce();
    void setChanged(bool changed);
    QCoro::Task<> save();
    void openLearning();

    QPlainTextEdit* m_instructions;
    QLineEdit* m_nickname;
    QLineEdit* m_occupation;
    QPlainTextEdit* m_about;
    BusyButton* m_save;
    ToneLabel* m_locked;
    bool m_loaded = false;
    bool m_changed = false;
    bool m_filling = false;
};
