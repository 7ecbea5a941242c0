#pragma once
// The box the user writes in, at the bottom of the conversation: it grows with its text (one to
// eight lines), sends on Enter, queues while a reply is live (the send button becomes Stop),
// sends in the background on its own key, attaches files (uploaded as they are picked), offers
// slash commands and takes dictation. It owns no conversation data: it reads and calls AppState.
// A text is only ever cleared from the field once AppState has it; a text that could not be
// sent comes back through AppState::unsentText.

#include "models/slash_command.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class AppState;
class Dictation;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class QueueStrip;
class SlashMenu;
class SpeechRecognizer;

class Composer : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kMaxFileBytes = 20'971'520;  // 20 MiB, the limit itself allowed

    // `recognizer` replaces the process's speech recogniser (tests); null uses the shared one.
    explicit Composer(AppState& state, QWidget* parent = nullptr, SpeechRecognizer* recognizer = nullptr);
    ~Composer() override;

    QPlainTextEdit* editor() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);

    void submit();
    void toggleMic();
    QCoro::Task<> pickFiles();

    // The MIME type of a file name by its extension (after the last ".", lower-cased), or none.
    static std::optional<QString> mimeTypeFor(const QString& fileName);
    // The speech locale for a reply-language code ("en-IN" for unknown codes).
    static QString dictationLanguage(const QString& code);
    // The field's hint for the current state.
    QString hintText() const;

    // For tests and the chat view.
    bool listening() const { return m_listening; }
    bool slashOpen() const;
    SlashMenu* slashMenu() const { return m_slashMenu; }
    QueueStrip* queueStrip() const { return m_queueStrip; }
    QToolButton* sendButton() const { return m_send; }
    QToolButton* attachButton() const { return m_attach; }
    QToolButton* micButton() const { return m_mic; }
    QWidget* attachmentRow() const { return m_attachRow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The composer given the focus hands it to its field.
    void focusInEvent(QFocusEvent* event) override;

private:
    enum class Intent { None, Submit, Background, CloseSlash, SlashDown, SlashUp };
    Intent intentFor(const class QKeyEvent& event) const;
    bool sendEnabled() const;
    std::optional<QString> shortcutEntryKeys(const char* id, bool* enabled) const;

    void onInput();
    void pickSlash(const SlashCommand& command);
    void updateSlashMenu();
    void onCommand(const QString& id);
    void sendBackground();
    void stopListening();
    void yieldDictationToTyping();
    void refreshButtons();
    void refreshQueue();
    void refreshAttachments();
    void refreshHint();
    void growEditor();
    QCoro::Task<> loadCommands();
    void showPlainMessage(const QString& text);

    AppState& m_state;
    std::unique_ptr<Dictation> m_dictation;
    QString m_dictationBase;
    // What the field held when the listening last wrote to it (or began): any other text in it
    // was typed or put there since, and the listening's words must not replace it.
    QString m_dictatedText;
    bool m_awaitingWords = false;  // from the press until the final words or an error
    bool m_listening = false;
    quint64 m_dictationSession = 0;  // words of an older listening are ignored
    std::optional<QString> m_slashQuery;
    std::optional<QString> m_slashDismissed;
    std::optional<std::vector<SlashCommand>> m_slashCommands;
    bool m_commandsLoading = false;
    int m_slashIndex = 0;

    SlashMenu* m_slashMenu;
    QueueStrip* m_queueStrip;
    QWidget* m_attachRow;
    QHBoxLayout* m_attachLayout;
    QFrame* m_box;
    QToolButton* m_attach;
    QPlainTextEdit* m_edit;
    QToolButton* m_mic;
    QToolButton* m_send;
    QLabel* m_footnote;
};
