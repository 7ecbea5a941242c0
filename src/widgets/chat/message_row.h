#pragma once
// One message of the list. A user message is a bubble on the right that can be edited and sent
// again; an assistant message is a column of parts in a fixed order, with the persona beside it.
// A row keeps the widgets of parts whose inputs did not change, so a streaming answer updates
// only its text (and the Markdown view lays out only its last block again).

#include "widgets/cards/card_kinds.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class AppState;
class ChatMessage;
class QVBoxLayout;

// What the user did to a row (an open reasoning block, an editor's text, an open comment):
// kept beside the message so it survives the row leaving the view and coming back.
struct RowUiState {
    std::optional<bool> reasoningExpanded;
    bool stepsExpanded = false;
    bool editing = false;
    QString editText;
    bool commentOpen = false;
    QString commentText;
    // What the user did inside the cards and the browser strip, by part (a card by its id when
    // it has one, so a new version of the card finds it).
    QHash<QString, CardMemory> parts;
    CardMemory memory(const QString& part)
    {
        CardMemory& m = parts[part];
        if (!m)
            m = std::make_shared<QVariantHash>();
        return m;
    }
};

class ChatUiStates {
public:
    RowUiState& of(const ChatMessage* message) { return m_states[message]; }
    // Forgets the states of messages no longer in the list.
    void prune(const std::vector<std::shared_ptr<ChatMessage>>& messages);
    size_t size() const { return m_states.size(); }

private:
    std::unordered_map<const ChatMessage*, RowUiState> m_states;
};

struct RowEnv {
    AppState* state = nullptr;
    ChatUiStates* ui = nullptr;
    // The window width the layout rules use (margins, persona placement, code-block corners).
    std::function<int()> windowWidth;
};

// The centred column of the list rows and the composer: margin 24 from a window width of 600
// (16 below), content at most 780 wide.
struct ColumnGeometry {
    int margin;
    int x;
    int width;
    static ColumnGeometry of(int rowWidth, int windowWidth);
};

class MessageRow : public QWidget {
    Q_OBJECT
public:
    MessageRow(std::shared_ptr<ChatMessage> message, bool isLast, RowEnv env, QWidget* parent = nullptr);
    ~MessageRow() override;

    const std::shared_ptr<ChatMessage>& message() const { return m_message; }
    bool isLast() const { return m_isLast; }
    // Reads the message again; does nothing when neither its revision nor the row's position
    // nor the live state changed, unless forced.
    void refresh(bool isLast, bool force = false);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The rows' part in sight (row coordinates), told before the list asks for a height: a long
    // answer lays out only its text around it (and the row's height is asked again).
    void setShownBand(int top, int bottom);
    // How far what was at the band's top moved down inside the row since the last call.
    int takeShift();

    // The parts shown, in order, by key ("steps", "reasoning", "card:0", "md", …) — tests.
    QStringList partKeys() const;
    QWidget* part(const QString& key) const;
    QWidget* persona() const { return m_persona; }
    quint64 shownRevision() const { return m_revision; }

signals:
    // The row's content asked for a new layout; its height may have changed.
    void heightChanged(MessageRow* row);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Part {
        QString key;
        QString signature;
        int gapAbove = 0;
        int gapBelow = 0;
        QWidget* widget = nullptr;
    };
    struct Spec {
        QString key;
        QString signature;
        int gapAbove = 0;
        int gapBelow = 0;
        std::function<QWidget*()> make;
        // Called on the part's widget after it was made and whenever it is kept (the signature
        // did not change): what changes without a new signature is updated in place.
        std::function<void(QWidget*)> update;
    };
    void buildAssistant();
    void buildUser();
    // Ends editing the user's message without sending it ("Cancel", Escape in the editor).
    void cancelEdit();
    void applySpecs(std::vector<Spec> specs);
    bool personaBeside(int rowWidth) const;
    void updatePersona();
    void place();
    void updateEditButton(bool animate);
    int contentWidthFor(int rowWidth, int* contentX = nullptr) const;
    int windowWidth() const;

    std::shared_ptr<ChatMessage> m_message;
    bool m_isLast;
    RowEnv m_env;
    quint64 m_revision = ~quint64(0);
    bool m_streamingShown = false;
    QWidget* m_content;
    QVBoxLayout* m_layout;
    std::vector<Part> m_parts;
    QWidget* m_persona = nullptr;
    QString m_personaKey;
    // user rows
    QWidget* m_editButton = nullptr;
    bool m_hover = false;
    mutable int m_hfwWidth = -1;
    mutable int m_hfwHeight = 0;
    bool m_placePending = false;  // placed by the list's resize or a queued call, before the paint
    bool m_user;
};
