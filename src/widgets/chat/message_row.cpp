#include "widgets/chat/message_row.h"

#include "api/async.h"
#include "models/chat_message.h"
#include "state/app_state.h"
#include "widgets/cards/ask/browser_strip.h"
#include "widgets/cards/card_view.h"
#include "widgets/chat/answer_parts.h"
#include "widgets/chat/chat_engine.h"
#include "widgets/chat/chat_style.h"
#include "widgets/common/chip.h"
#include "widgets/common/clickable_row.h"
#include "widgets/common/controls.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/focus_home.h"
#include "widgets/chat/markdown_view.h"
#include "widgets/chat/persona.h"
#include "widgets/common/grow_with_lines.h"
#include "widgets/common/line_height.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/screen_reader.h"
#include "widgets/common/spinner.h"
#include "widgets/common/typed_text.h"
#include "widgets/chat/step_timeline.h"
#include "widgets/chat/text_block.h"
#include "widgets/composer/attachment_chip.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <unordered_set>

void ChatUiStates::prune(const std::vector<std::shared_ptr<ChatMessage>>& messages)
{
    if (m_states.empty())
        return;
    std::unordered_set<const ChatMessage*> alive;
    for (const auto& m : messages)
        alive.insert(m.get());
    for (auto it = m_states.begin(); it != m_states.end();)
        it = alive.count(it->first) ? std::next(it) : m_states.erase(it);
}

ColumnGeometry ColumnGeometry::of(int rowWidth, int windowWidth)
{
    const int margin = windowWidth >= 600 ? 24 : 16;
    const int width = qMax(0, qMin(780, rowWidth - 2 * margin));
    return {margin, (rowWidth - width) / 2, width};
}

namespace {

constexpr int kRowPad = 10;
constexpr int kBubblePadX = 14;
constexpr int kBubblePadY = 10;
constexpr int kBubbleMax = 560;
constexpr int kWideWindow = 1058;
// The full persona (96 high, 0.55 as wide) stands left of the column with a gap of 10.
constexpr int kPersonaBesideRoom = 63;
// Lines of the plain texts of a message, as multiples of their font's size.
constexpr qreal kUserLineHeight = 1.5;  // the user's text and its editor
constexpr qreal kAckLineHeight = 1.4;
constexpr qreal kReasoningLineHeight = 1.5;

QString serialized(const boost::json::value& v)
{
    return QString::fromStdString(boost::json::serialize(v));
}

// The rounded bubble of a user message.
class Bubble : public QWidget {
public:
    explicit Bubble(QWidget* parent) : QWidget(parent) {}
    bool editing = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const LumaqTokens& t = tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(t.softAccent);
        if (editing) {
            QColor b = t.accent;
            b.setAlphaF(0.5);
            p.setPen(QPen(b, 1));
        } else {
            p.setPen(Qt::NoPen);
        }
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
};

// The reasoning of the model: a header that opens and closes the trimmed reasoning text.
class ReasoningBlock : public QWidget {
public:
    ReasoningBlock(std::shared_ptr<ChatMessage> message, RowUiState* ui, QWidget* parent)
        : QWidget(parent), m_message(std::move(message)), m_ui(ui)
    {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 10);
        v->setSpacing(4);
        // A button named by what it says ("Thought for 2s"), expanded while the text shows; a
        // click, Enter or Space opens and closes it.
        m_header = new ClickableSurface(6, this);
        m_header->setObjectName(QStringLiteral("reasoningHeader"));
        m_header->setCursor(Qt::PointingHandCursor);
        m_header->setAction([this] {
            m_ui->reasoningExpanded = !expanded();
            update();
        });
        auto* h = new QHBoxLayout(m_header);
        h->setContentsMargins(2, 2, 6, 2);
        h->setSpacing(0);
        m_iconHolder = new QWidget(m_header);
        m_iconHolder->setFixedSize(15, 15);
        h->addWidget(m_iconHolder);
        h->addSpacing(7);
        m_label = chatLabel(QString(), 13, &LumaqTokens::mutedText, m_header, QFont::Medium, false);
        h->addWidget(m_label);
        h->addSpacing(4);
        m_chevron = new QLabel(m_header);
        h->addWidget(m_chevron);
        // As wide as what it says: its hover tint and focus ring hug the words.
        v->addWidget(m_header, 0, Qt::AlignLeft);
        m_body = new QWidget(this);
        auto* bl = new QHBoxLayout(m_body);
        bl->setContentsMargins(4, 0, 0, 0);
        bl->setSpacing(12);
        auto* rule = new QWidget(m_body);
        rule->setFixedWidth(2);
        rule->setAutoFillBackground(true);
        QPalette rp = rule->palette();
        rp.setColor(QPalette::Window, tokens().border);
        rule->setPalette(rp);
        bl->addWidget(rule);
        m_text = selectableText(QString(), 13.5, tokens().subtleText, m_body, QFont::Normal, kReasoningLineHeight);
        bl->addWidget(m_text, 1);
        v->addWidget(m_body);
        update(true);
    }

    bool live() const { return m_message->streaming && m_message->text.trimmed().isEmpty(); }
    bool expanded() const { return m_ui->reasoningExpanded.value_or(live()); }
    QString label() const { return m_label->text(); }

    void update(bool force = false)
    {
        const bool isLive = live();
        if (force || isLive != m_live) {
            m_live = isLive;
            for (QObject* c : m_iconHolder->children())
                delete c;
            if (isLive) {
                auto* s = new Spinner(
                    12, [] { return tokens().subtleText; }, m_iconHolder);
                s->move(1, 1);
                s->show();
            } else {
                auto* icon = new QLabel(m_iconHolder);
                icon->setPixmap(Icons::icon(Icon::ThinkingHead, tokens().subtleText, 15).pixmap(15, 15));
                icon->resize(15, 15);
                icon->show();
            }
        }
        if (isLive) {
            m_label->setText(QStringLiteral("Thinking…"));
        } else {
            const qint64 n = m_message->reasoningSeconds();
            m_label->setText(QStringLiteral("Thought for ") +
                             (n < 1 ? QStringLiteral("a moment") : QString::number(n) + u's'));
        }
        // Named anew only when the text changed: the header refreshes as the answer streams.
        if (m_header->accessibleName() != m_label->text())
            m_header->setAccessibleName(m_label->text());
        const bool open = expanded();
        ScreenReader::setExpanded(m_header, open);
        m_chevron->setPixmap(
            Icons::icon(open ? Icon::ChevronUp : Icon::ChevronDown, tokens().subtleText, 16).pixmap(16, 16));
        m_body->setVisible(open);
        if (open)
            m_text->setPlainText(shownText(m_message->reasoning.trimmed()), pixelSized(13.5));
    }

private:
    std::shared_ptr<ChatMessage> m_message;
    RowUiState* m_ui;
    ClickableSurface* m_header;
    QWidget* m_iconHolder;
    QLabel* m_label;
    QLabel* m_chevron;
    QWidget* m_body;
    TextBlock* m_text;
    bool m_live = false;
};

// Takes every item out of `layout`, those of nested layouts (a row of buttons) included. Their
// widgets are hidden at once and deleted once control is back in the event loop: one of them may
// be the button whose press is being handled. A widget of a nested layout left behind would stay
// shown, pressable by a screen reader, with a handler that reads widgets deleted since.
void discardItems(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            discardItems(inner);
        }
        delete item;
    }
}

QWidget* iconLine(Icon icon, int iconSize, ColorRole iconRole, QLabel* label, int gap, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(gap);
    h->addWidget(new IconView(icon, iconSize, iconRole, w), 0, Qt::AlignTop);
    label->setParent(w);
    h->addWidget(label, 1);
    return w;
}

QWidget* flowOf(QWidget* parent, int h, int v, const std::function<void(QWidget*, FlowLayout*)>& fill)
{
    auto* w = new QWidget(parent);
    auto* flow = new FlowLayout(w, h, v);
    fill(w, flow);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    w->setSizePolicy(sp);
    return w;
}

}  // namespace

MessageRow::MessageRow(std::shared_ptr<ChatMessage> message, bool isLast, RowEnv env, QWidget* parent)
    : QWidget(parent), m_message(std::move(message)), m_isLast(isLast), m_env(std::move(env)),
      m_user(m_message->role == Role::User)
{
    if (m_user) {
        m_content = new Bubble(this);
        m_layout = new QVBoxLayout(m_content);
        m_layout->setContentsMargins(kBubblePadX, kBubblePadY, kBubblePadX, kBubblePadY);
        m_layout->setSpacing(0);
        auto* edit = iconButton(Icon::Edit, &LumaqTokens::subtleText, 16, QStringLiteral("Edit message"), this);
        auto* fade = new QGraphicsOpacityEffect(edit);
        fade->setOpacity(0);
        edit->setGraphicsEffect(fade);
        m_editButton = edit;
        edit->installEventFilter(this);
        connect(edit, &QToolButton::clicked, this, [this] {
            RowUiState& ui = m_env.ui->of(m_message.get());
            ui.editing = true;
            ui.editText = m_message->text;
            refresh(m_isLast, true);
        });
        setAttribute(Qt::WA_Hover);
    } else {
        m_content = new QWidget(this);
        // The parts hang from the top left and paint nothing of their own here: when the answer
        // grows, only the new part of the row is painted.
        m_content->setAttribute(Qt::WA_StaticContents);
        m_layout = new QVBoxLayout(m_content);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
    }
    m_content->installEventFilter(this);
    setAttribute(Qt::WA_StaticContents);  // the row paints nothing itself; its parts are top-left anchored
    refresh(isLast, true);
}

MessageRow::~MessageRow() = default;

int MessageRow::windowWidth() const
{
    return m_env.windowWidth ? m_env.windowWidth() : (window() ? window()->width() : width());
}

void MessageRow::refresh(bool isLast, bool force)
{
    const bool streamingNow = chatops::streaming(m_env.state);
    if (!force && m_revision == m_message->revision && isLast == m_isLast && streamingNow == m_streamingShown)
        return;
    m_isLast = isLast;
    m_revision = m_message->revision;
    m_streamingShown = streamingNow;
    if (m_user)
        buildUser();
    else
        buildAssistant();
    m_layout->invalidate();
    m_hfwWidth = -1;
    // On screen the list places the row after it measured it, and the row places its content
    // then (its resize, or the call below, which runs before the paint). Resizing the content
    // first would mark the screen under it stale, and the list could no longer move what is on
    // screen by a blit when a streaming answer pulls the view along.
    if (isVisible()) {
        if (!m_placePending) {
            m_placePending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_placePending)
                        place();
                },
                Qt::QueuedConnection);
        }
    } else {
        place();
    }
    updateGeometry();
}

void MessageRow::buildUser()
{
    RowUiState& ui = m_env.ui->of(m_message.get());
    discardItems(m_layout);
    m_parts.clear();
    static_cast<Bubble*>(m_content)->editing = ui.editing;
    if (ui.editing) {
        // A text edit, not a plain one: only its layout gives lines a height of their own (1.5
        // times the font's size, as the message it edits). What it takes stays plain text.
        auto* editor = new QTextEdit(m_content);
        editor->setAccessibleName(QStringLiteral("Edited message"));
        editor->setAcceptRichText(false);
        editor->setTabChangesFocus(true);
        editor->setFrameShape(QFrame::NoFrame);
        editor->setFont(pixelSized(15));
        // The text and its spacing are where the editing starts, no step to undo.
        editor->document()->setUndoRedoEnabled(false);
        editor->setPlainText(ui.editText);
        LineHeight{15, kUserLineHeight}.applyTo(editor->document());
        editor->document()->setUndoRedoEnabled(true);
        // What the person types goes after the message, as they read it.
        TypedText::caretToEnd(editor);
        editor->viewport()->setAutoFillBackground(false);
        editor->setAutoFillBackground(false);
        growWithLines(editor, 1, 8);
        connect(editor, &QTextEdit::textChanged, editor,
                [this, editor] { m_env.ui->of(m_message.get()).editText = editor->toPlainText(); });
        m_layout->addWidget(editor);
        m_layout->addSpacing(6);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(4);
        buttons->addStretch(1);
        // The kit's buttons show the "&" of "Save & send" (a bare QPushButton took it for a
        // keyboard mnemonic: "Save  send", read so by screen readers too).
        auto* cancel = toneButton(QStringLiteral("Cancel"), ButtonTone::Text);
        cancel->setParent(m_content);
        auto* save = toneButton(QStringLiteral("Save & send"), ButtonTone::Primary);
        save->setParent(m_content);
        save->setDefault(true);
        buttons->addWidget(cancel);
        buttons->addWidget(save);
        m_layout->addLayout(buttons);
        m_parts.push_back({QStringLiteral("editor"), {}, 0, 0, editor});
        m_parts.push_back({QStringLiteral("cancel"), {}, 0, 0, cancel});
        m_parts.push_back({QStringLiteral("save"), {}, 0, 0, save});
        connect(cancel, &QPushButton::clicked, this, &MessageRow::cancelEdit);
        // The text is read from the row's state, which the field keeps up to date: the field itself
        // may be gone by the time a press arrives.
        connect(save, &QPushButton::clicked, this, [this] {
            RowUiState& s = m_env.ui->of(m_message.get());
            const QString text = s.editText.trimmed();
            s.editing = false;
            const bool send = !text.isEmpty() && text != m_message->text;
            refresh(m_isLast, true);
            if (send)
                chatops::editAndResend(m_env.state, m_message, text);
        });
        QMetaObject::invokeMethod(
            editor, [editor] { editor->setFocus(); }, Qt::QueuedConnection);
    } else {
        if (!m_message->attachments.empty()) {
            // The same chip as the composer's, without a remove action: a tap opens the file.
            auto* chips = flowOf(m_content, 6, 6, [&](QWidget* w, FlowLayout* flow) {
                for (const auto& a : m_message->attachments)
                    flow->addWidget(new AttachmentChip(m_env.state, a, {}, w));
            });
            static_cast<FlowLayout*>(chips->layout())->setAlignment(Qt::AlignRight);
            m_layout->addWidget(chips);
            m_layout->addSpacing(6);
            m_parts.push_back({QStringLiteral("attachments"), {}, 0, 0, chips});
        }
        auto* text = selectableText(m_message->text, 15, tokens().text, m_content, QFont::Normal, kUserLineHeight);
        m_layout->addWidget(text);
        m_parts.push_back({QStringLiteral("text"), {}, 0, 0, text});
        if (m_message->edited) {
            auto* edited =
                chatLabel(QStringLiteral("edited"), 11, &LumaqTokens::subtleText, m_content, QFont::Normal, false);
            m_layout->addWidget(edited, 0, Qt::AlignRight);
            m_parts.push_back({QStringLiteral("edited"), {}, 0, 0, edited});
        }
    }
    showNewChildren(m_content);
    m_content->update();
    updateEditButton(false);
}

void MessageRow::cancelEdit()
{
    RowUiState& s = m_env.ui->of(m_message.get());
    if (!s.editing)
        return;
    // Read before the editor goes. The keyboard goes back to "Edit message", which opened the
    // editor, before the editor's parts are taken away: Qt would hand it from each part going to
    // the next one ("Save & send") and then on to whatever control follows the row.
    const bool hadKeyboard = m_content->isAncestorOf(QApplication::focusWidget());
    s.editing = false;
    s.editText = m_message->text;
    updateEditButton(false);
    if (hadKeyboard && m_editButton && m_editButton->isEnabled())
        m_editButton->setFocus(Qt::OtherFocusReason);
    else if (hadKeyboard)
        FocusHome::restore(this);
    refresh(m_isLast, true);
}

void MessageRow::keyPressEvent(QKeyEvent* event)
{
    // The message editor takes Escape as its "Cancel".
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_user &&
        m_env.ui->of(m_message.get()).editing) {
        event->accept();
        cancelEdit();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MessageRow::updateEditButton(bool animate)
{
    if (!m_editButton)
        return;
    const bool editing = m_env.ui->of(m_message.get()).editing;
    // It takes presses whenever it could act, so that the keyboard reaches it too; it shows while
    // the pointer is over the message or the keyboard is on it (at once then: a focused control
    // is never invisible).
    const bool usable = !editing && !chatops::streaming(m_env.state);
    const bool focused = m_editButton->hasFocus();
    const bool shown = usable && (m_hover || focused);
    m_editButton->setEnabled(usable);
    m_editButton->setVisible(!editing);
    auto* fade = static_cast<QGraphicsOpacityEffect*>(m_editButton->graphicsEffect());
    const qreal target = shown ? 1.0 : 0.0;
    // A fade still running would go on over what is decided now.
    for (auto* running : m_editButton->findChildren<QPropertyAnimation*>(Qt::FindDirectChildrenOnly))
        running->stop();
    if (!animate || !isVisible() || focused) {
        fade->setOpacity(target);
        return;
    }
    auto* anim = new QPropertyAnimation(fade, "opacity", m_editButton);
    anim->setDuration(120);
    anim->setStartValue(fade->opacity());
    anim->setEndValue(target);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void MessageRow::enterEvent(QEnterEvent*)
{
    m_hover = true;
    updateEditButton(true);
}

void MessageRow::leaveEvent(QEvent*)
{
    m_hover = false;
    updateEditButton(true);
}

void MessageRow::buildAssistant()
{
    const ChatMessage& m = *m_message;
    AppState* state = m_env.state;
    RowUiState* ui = &m_env.ui->of(m_message.get());
    const bool S = m.streaming;
    const bool textBlank = m.text.trimmed().isEmpty();
    const bool L = m_isLast;
    std::vector<Spec> specs;
    auto msg = m_message;

    // 1 step timeline
    if (S && textBlank)
        specs.push_back({QStringLiteral("steps"),
                         {},
                         0,
                         0,
                         [this, ui] { return new ExecutionSteps(&ui->stepsExpanded, m_content); },
                         [msg](QWidget* w) {
                             static_cast<ExecutionSteps*>(w)->setInputs(msg->steps, msg->createdAt, msg->streamedChars);
                         }});
    // 2 reasoning
    if (!m.reasoning.isEmpty())
        specs.push_back({QStringLiteral("reasoning"),
                         {},
                         0,
                         0,
                         [this, msg, ui] { return new ReasoningBlock(msg, ui, m_content); },
                         [](QWidget* w) { static_cast<ReasoningBlock*>(w)->update(); }});
    // 3 background line
    if (m.background && S)
        specs.push_back({QStringLiteral("background"), {}, 6, 6, [this] {
                             auto* w = new QWidget(m_content);
                             auto* h = new QHBoxLayout(w);
                             h->setContentsMargins(0, 0, 0, 0);
                             h->setSpacing(8);
                             h->addWidget(new Spinner(
                                              12, [] { return tokens().accent; }, w),
                                          0, Qt::AlignTop);
                             h->addWidget(chatLabel(QStringLiteral("Working in the background — keep chatting, you "
                                                                   "will be notified when it is done"),
                                                    12.5, &LumaqTokens::mutedText, w),
                                          1);
                             return w;
                         }});
    auto familyCard = [this, msg, state](const QString& kind, boost::json::object payload, int index, bool allowInput,
                                         CardMemory memory = {}) -> QWidget* {
        CardData card{kind, std::move(payload), std::nullopt, allowInput};
        CardEnv env{state, msg, index, allowInput, std::move(memory)};
        QWidget* w = makeShowCard(card, env, m_content);
        if (!w)
            w = makeAskCard(card, env, m_content);
        return w;
    };
    // 4 browser strip (drawn by the card family that asks); a new step updates it in place, so
    // the history the user opened stays open
    if (!m.browserSteps.empty()) {
        specs.push_back({QStringLiteral("browser"),
                         {},
                         0,
                         12,
                         [familyCard, ui] {
                             return familyCard(QStringLiteral("browser"), {}, -1, true,
                                               ui->memory(QStringLiteral("browser")));
                         },
                         [](QWidget* w) {
                             if (auto* strip = qobject_cast<AskCards::BrowserStrip*>(w))
                                 strip->refresh();
                         }});
    }
    // 5 to-do list
    if (!m.todos.empty()) {
        const QString sig = serialized(m.todos);
        specs.push_back(
            {QStringLiteral("todos"), sig, 0, 8, [this, msg, state] {
                 CardData card{QStringLiteral("todos"), boost::json::object{{"items", msg->todos}}, std::nullopt, true};
                 return static_cast<QWidget*>(new CardView(card, CardEnv{state, msg, -1, true}, m_content));
             }});
    }
    // 6 cards. A card is built again only when its content changed; whether it takes input is
    // passed to the card it shows, and what the user did inside it is kept beside the message.
    for (size_t i = 0; i < m.cards.size(); ++i) {
        m_message->cards[i].live = L && !S;
        const CardData& c = m.cards[i];
        // A card from the stream says by its revision whether it changed (comparing payloads of
        // megabytes on every token would hold the window); only others are compared whole.
        const QString sig =
            c.kind + u'|' + (c.revision ? QStringLiteral("r%1").arg(c.revision) : serialized(c.payload.get()));
        const QString memoryKey = c.id ? QStringLiteral("card#") + *c.id : QStringLiteral("card:%1").arg(i);
        specs.push_back({QStringLiteral("card:%1").arg(i), sig, 0, 12,
                         [this, msg, state, ui, i, memoryKey] {
                             const CardData& card = msg->cards[i];
                             return static_cast<QWidget*>(new CardView(
                                 card, CardEnv{state, msg, int(i), card.live, ui->memory(memoryKey)}, m_content));
                         },
                         [msg, i](QWidget* w) { static_cast<CardView*>(w)->setLive(msg->cards[i].live); }});
    }
    // 7 answer text
    if (!m.text.isEmpty())
        specs.push_back({QStringLiteral("md"),
                         {},
                         0,
                         0,
                         [this, state] {
                             auto* md = new MarkdownView(m_content);
                             md->setLinkHandler([state](const QString& url) {
                                 if (state)
                                     state->openUrl(url);
                             });
                             return static_cast<QWidget*>(md);
                         },
                         [msg](QWidget* w) { static_cast<MarkdownView*>(w)->setMarkdown(msg->text); }});
    // 8 acknowledgement
    if (m.ack && !m.ack->isEmpty()) {
        const bool big = m.text.isEmpty();
        specs.push_back({QStringLiteral("ack"), *m.ack + QString::number(big), 0, 8, [this, big, msg] {
                             auto* l =
                                 selectableText(*msg->ack, big ? 15 : 12.5, big ? tokens().text : tokens().subtleText,
                                                m_content, QFont::Normal, kAckLineHeight);
                             return static_cast<QWidget*>(l);
                         }});
    }
    // 9 typing indicator
    if (S && m.text.isEmpty() && m.steps.empty() && m.reasoning.isEmpty() && (!m.ack || m.ack->isEmpty()))
        specs.push_back({QStringLiteral("typing"), {}, 0, 0, [this] {
                             return static_cast<QWidget*>(new TypingIndicator(m_content));
                         }});
    // 10 scheduled items
    for (size_t i = 0; i < m.scheduled.size(); ++i)
        specs.push_back(
            {QStringLiteral("scheduled:%1").arg(i), serialized(m.scheduled[i]), 10, 0, [this, msg, state, i] {
                 CardData card{QStringLiteral("scheduled"), msg->scheduled[i], std::nullopt, true};
                 return static_cast<QWidget*>(new CardView(card, CardEnv{state, msg, int(i), true}, m_content));
             }});
    // 11 input requests
    for (size_t i = 0; i < m.inputRequests.size(); ++i) {
        const auto& r = m.inputRequests[i];
        auto text = [&r](const char* key) {
            auto it = r.find(key);
            return it == r.end() ? QString() : jsonText(it->value());
        };
        boost::json::object payload;
        payload["task_id"] = text("task_id").toStdString();
        payload["title"] = (text("title").isEmpty() ? QStringLiteral("Task") : text("title")).toStdString();
        payload["question"] = text("question").toStdString();
        auto answered = r.find("answered");
        payload["answered"] = answered != r.end() && answered->value().is_bool() && answered->value().get_bool();
        specs.push_back(
            {QStringLiteral("input:%1").arg(i), serialized(payload), 10, 0, [this, msg, state, i, payload] {
                 CardData card{QStringLiteral("input_request"), payload, std::nullopt, true};
                 return static_cast<QWidget*>(new CardView(card, CardEnv{state, msg, int(i), true}, m_content));
             }});
    }
    // 12 connect cards
    for (size_t i = 0; i < m.connectCards.size(); ++i) {
        const ConnectCard& c = m.connectCards[i];
        specs.push_back({QStringLiteral("connect:%1").arg(i), c.app + u'|' + c.url + u'|' + c.reason, 10, 0,
                         [this, state, c] { return static_cast<QWidget*>(new ConnectCardView(state, c, m_content)); }});
    }
    // 13 links
    if (!m.links.isEmpty())
        specs.push_back({QStringLiteral("links"), m.links.join(u'\n'), 8, 0, [this, msg, state] {
                             return flowOf(m_content, 8, 6, [&](QWidget* w, FlowLayout* flow) {
                                 for (const QString& address : msg->links) {
                                     auto* chip = new Chip(linkButtonLabel(address), w);
                                     chip->setGlyph(Icon::OpenInNew);
                                     setAddressToolTip(chip, QUrl(address));
                                     QObject::connect(chip, &Chip::clicked, chip, [state, address] {
                                         if (state)
                                             state->openUrl(address);
                                     });
                                     flow->addWidget(chip);
                                 }
                             });
                         }});
    // 14 action notes
    for (qsizetype i = 0; i < m.actionNotes.size(); ++i)
        specs.push_back({QStringLiteral("note:%1").arg(i), m.actionNotes[i], 6, 0, [this, note = m.actionNotes[i]] {
                             auto* l = chatLabel(note, 12.5, &LumaqTokens::subtleText, m_content);
                             QFont f = l->font();
                             f.setItalic(true);
                             l->setFont(f);
                             return iconLine(Icon::Bolt, 13, &LumaqTokens::subtleText, l, 5, m_content);
                         }});
    // 15 safety notice
    if (!m.sentinelFlags.empty()) {
        QString sig;
        for (const auto& f : m.sentinelFlags)
            sig += serialized(f);
        specs.push_back({QStringLiteral("sentinel"), sig, 8, 0, [this, msg] {
                             return static_cast<QWidget*>(new SentinelNotice(msg->sentinelFlags, m_content));
                         }});
    }
    // 16 approval (drawn by the card family that asks)
    if (m.approval) {
        const bool interactive = L || !m.approval->decision;
        const QString sig = QString::number(interactive) + m.approval->decision.value_or(QString()) +
                            m.approval->grant.value_or(QString()) + QString::number(m.approval->actionRequests.size());
        specs.push_back({QStringLiteral("approval"), sig, 12, 0, [familyCard, interactive] {
                             return familyCard(QStringLiteral("approval"), {}, -1, interactive);
                         }});
    }
    // 17 error
    if (m.error)
        specs.push_back({QStringLiteral("error"), *m.error, 8, 0, [this, e = *m.error] {
                             auto* l = selectableText(e, 13, tokens().danger, m_content);
                             return static_cast<QWidget*>(l);
                         }});
    // What was left out of a reply too large to keep whole, said where the reply ends.
    for (qsizetype i = 0; i < m.cuts.size(); ++i)
        specs.push_back({QStringLiteral("cut:%1").arg(i), m.cuts[i], 6, 0, [this, note = m.cuts[i]] {
                             auto* l = chatLabel(note, 12.5, &LumaqTokens::subtleText, m_content);
                             l->setObjectName(QStringLiteral("cutNote"));
                             return iconLine(Icon::Error, 13, &LumaqTokens::warning, l, 5, m_content);
                         }});
    // 18 answer actions
    if (!S && (!m.text.isEmpty() || !m.cards.empty()))
        specs.push_back(
            {QStringLiteral("actions"),
             {},
             0,
             0,
             [this, state, msg, ui] { return static_cast<QWidget*>(new AnswerActions(state, msg, ui, m_content)); },
             [](QWidget* w) { static_cast<AnswerActions*>(w)->refresh(); }});
    // 19 follow-up chips
    if (!m.followups.empty() && L && !S) {
        QString sig;
        for (const Followup& f : m.followups)
            sig += f.label + u'\x1f' + f.prompt + u'\x1e';
        specs.push_back({QStringLiteral("followups"), sig, 12, 0, [this, msg, state] {
                             return flowOf(m_content, 8, 8, [&](QWidget* w, FlowLayout* flow) {
                                 for (const Followup& f : msg->followups) {
                                     auto* chip = new Chip(f.label, w);
                                     QObject::connect(chip, &Chip::clicked, chip,
                                                      [state, prompt = f.prompt] { chatops::send(state, prompt); });
                                     flow->addWidget(chip);
                                 }
                             });
                         }});
    }
    applySpecs(std::move(specs));
    updatePersona();
}

void MessageRow::applySpecs(std::vector<Spec> specs)
{
    std::vector<Part> next;
    next.reserve(specs.size());
    for (Spec& spec : specs) {
        auto it = std::find_if(m_parts.begin(), m_parts.end(), [&](const Part& p) { return p.key == spec.key; });
        QWidget* w = nullptr;
        if (it != m_parts.end() && it->widget && it->signature == spec.signature) {
            w = it->widget;
            it->widget = nullptr;
        } else {
            w = spec.make();
        }
        if (w && spec.update)
            spec.update(w);
        if (w)
            next.push_back({spec.key, spec.signature, spec.gapAbove, spec.gapBelow, w});
    }
    bool sameLayout = next.size() == m_parts.size();
    for (size_t i = 0; sameLayout && i < next.size(); ++i)
        sameLayout = m_parts[i].widget == nullptr && next[i].key == m_parts[i].key &&
                     next[i].gapAbove == m_parts[i].gapAbove && next[i].gapBelow == m_parts[i].gapBelow;
    for (Part& old : m_parts) {
        if (old.widget) {
            old.widget->hide();
            old.widget->deleteLater();
        }
    }
    m_parts = std::move(next);
    // The same parts in the same order (a streaming answer that only grew): the layout stays.
    if (sameLayout)
        return;
    while (QLayoutItem* item = m_layout->takeAt(0))
        delete item;
    for (const Part& p : m_parts) {
        if (p.gapAbove)
            m_layout->addSpacing(p.gapAbove);
        m_layout->addWidget(p.widget);
        p.widget->show();
        if (p.gapBelow)
            m_layout->addSpacing(p.gapBelow);
    }
}

bool MessageRow::personaBeside(int rowWidth) const
{
    // Beside the column only where the margin left of it has room for the whole figure; else it
    // stands inside the column, in front of the answer, and is never cut at the list's edge.
    const int W = windowWidth();
    return W >= kWideWindow && ColumnGeometry::of(rowWidth, W).x >= kPersonaBesideRoom;
}

void MessageRow::updatePersona()
{
    const bool avatars = m_env.state ? m_env.state->avatarsEnabled() : true;
    const int height = personaBeside(width() > 0 ? width() : 800) ? 96 : 44;
    const QString key =
        avatars ? m_message->category.value_or(QString()) + u'|' + QString::number(height) : QStringLiteral("circle");
    if (m_persona && key == m_personaKey)
        return;
    delete m_persona;
    m_personaKey = key;
    if (avatars)
        m_persona = new SpecialistFull(m_message->category, height, this);
    else
        m_persona = new SparkleMark(28, 14, true, this);
    m_persona->show();
}

int MessageRow::contentWidthFor(int rowWidth, int* contentX) const
{
    const ColumnGeometry col = ColumnGeometry::of(rowWidth, windowWidth());
    if (m_user) {
        const int editW = m_editButton ? m_editButton->width() : 0;
        const int avail = qMax(40, col.width - editW - 4);
        int natural;
        if (m_env.ui->of(m_message.get()).editing) {
            natural = kBubbleMax;
        } else {
            const QFontMetrics fm(pixelSized(15));
            natural = 0;
            for (const QString& line : m_message->text.split(u'\n'))
                natural = qMax(natural, fm.horizontalAdvance(line));
            natural += 2 * kBubblePadX + 2;
            // The bubble is at least as wide as the chips laid out on one line.
            if (QWidget* chips = part(QStringLiteral("attachments")))
                natural = qMax(natural, chips->sizeHint().width() + 2 * kBubblePadX + 2);
        }
        const int w = std::min({kBubbleMax, avail, natural});
        if (contentX)
            *contentX = col.x + col.width - w;
        return w;
    }
    const bool beside = personaBeside(rowWidth);
    const int personaW = m_persona ? m_persona->width() : 28;
    if (beside || !m_persona) {
        if (contentX)
            *contentX = col.x;
        return col.width;
    }
    if (contentX)
        *contentX = col.x + personaW + 12;
    return qMax(40, col.width - personaW - 12);
}

int MessageRow::heightForWidth(int width) const
{
    if (width == m_hfwWidth)
        return m_hfwHeight;
    const int cw = contentWidthFor(width);
    int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(cw) : m_content->sizeHint().height();
    if (h < 0)
        h = m_content->sizeHint().height();
    if (m_persona)
        h = qMax(h, m_persona->height() + 2);
    m_hfwWidth = width;
    m_hfwHeight = h + 2 * kRowPad;
    return m_hfwHeight;
}

void MessageRow::setShownBand(int top, int bottom)
{
    auto* md = qobject_cast<MarkdownView*>(part(QStringLiteral("md")));
    if (!md)
        return;
    // Where the answer's text starts in the row (its top before the row was first placed).
    const int y = m_content->y() + md->y();
    if (md->setShownBand(top - y, bottom - y))
        m_hfwWidth = -1;
}

int MessageRow::takeShift()
{
    auto* md = qobject_cast<MarkdownView*>(part(QStringLiteral("md")));
    return md ? md->takeShift() : 0;
}

QSize MessageRow::sizeHint() const
{
    const int w = width() > 0 ? width() : 800;
    return QSize(w, heightForWidth(w));
}

void MessageRow::place()
{
    m_placePending = false;
    if (width() <= 0)
        return;
    int x = 0;
    const int cw = contentWidthFor(width(), &x);
    int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(cw) : m_content->sizeHint().height();
    if (h < 0)
        h = m_content->sizeHint().height();
    m_content->setGeometry(x, kRowPad, cw, h);
    if (m_user && m_editButton) {
        m_editButton->move(x - m_editButton->width() - 4, kRowPad + qMax(0, (h - m_editButton->height()) / 2));
    }
    if (m_persona) {
        const ColumnGeometry col = ColumnGeometry::of(width(), windowWidth());
        const int px = personaBeside(width()) ? std::max(0, col.x - m_persona->width() - 10) : col.x;
        m_persona->move(px, kRowPad + (m_persona->height() <= 28 ? 2 : 0));
        m_persona->raise();
    }
}

void MessageRow::resizeEvent(QResizeEvent*)
{
    if (!m_user)
        updatePersona();
    place();
}

bool MessageRow::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        m_hfwWidth = -1;
        place();
        emit heightChanged(this);
    }
    return QWidget::event(event);
}

bool MessageRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editButton && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        updateEditButton(true);
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        m_hfwWidth = -1;
        QMetaObject::invokeMethod(
            this,
            [this] {
                place();
                emit heightChanged(this);
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

QStringList MessageRow::partKeys() const
{
    QStringList keys;
    for (const Part& p : m_parts)
        keys << p.key;
    return keys;
}

QWidget* MessageRow::part(const QString& key) const
{
    for (const Part& p : m_parts)
        if (p.key == key)
            return p.widget;
    return nullptr;
}
