/*
 * Turns what is typed, dictated or picked in the message field into calls on AppState, and redraws
 * itself from AppState's signals. Keys reach eventFilter() before the field sees them, and
 * intentFor() decides whether they send, steer the slash menu or stay ordinary typing. Each change
 * of text also resizes the field, checks whether dictation must give way and looks for a slash
 * query. Dictation callbacks carry a session number, so results of an ended session are dropped.
 * Work that waits runs as coroutines, which check that the composer still exists before touching
 * it again.
 */
#include "widgets/composer/composer.h"

#include "api/async.h"
#include "services/dictation.h"
#include "services/speech.h"
#include "state/app_state.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/shortcut.h"
#include "widgets/common/text_helpers.h"
#include "widgets/composer/attachment_chip.h"
#include "widgets/common/icons.h"
#include "widgets/composer/queue_strip.h"
#include "widgets/composer/slash_menu.h"
#include "widgets/composer/slash_text.h"
#include "widgets/theme/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kBackgroundNote =
    QStringLiteral("Working in the background; the answer lands here and in notifications.");
const QString kDictationOff = QStringLiteral("Dictation is turned off in Settings \u2192 General.");

// The rounded box around the field and its buttons; its border turns to the accent while the
// microphone listens.
class InputBox : public QFrame {
public:
    using QFrame::QFrame;
    void setListening(bool on)
    {
        if (m_listening != on) {
            m_listening = on;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& t = tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal w = m_listening ? ThemeMetrics::inputFocusBorderWidth : ThemeMetrics::inputBorderWidth;
        p.setPen(QPen(m_listening ? t.accent : t.border, w));
        p.setBrush(t.surface);
        // The outline is drawn half its width inside the rectangle, so that a thicker border is
        // not clipped: a pen of 2 moves it in by 1.
        p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 18, 18);
    }

private:
    bool m_listening = false;
};

QToolButton* iconButton(QWidget* parent, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    setPlainToolTip(b, tip);
    b->setAccessibleName(tip);
    b->setIconSize(QSize(22, 22));
    b->setCursor(Qt::PointingHandCursor);
    // Reached with Tab; a click leaves the keyboard in the field.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

// Builds the column from top to bottom (slash menu, queue strip, attachments, input box,
// footnote), then connects the signals, then runs the refreshes once. The connections come after
// the widgets because their handlers use them. The refreshes pick up state that AppState already
// held before the composer existed and for which no signal will come.
Composer::Composer(AppState& state, QWidget* parent, SpeechRecognizer* recognizer)
    : QWidget(parent), m_state(state), m_dictation(std::make_unique<Dictation>(recognizer))
{
    setObjectName(QStringLiteral("composer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(6);

    m_slashMenu = new SlashMenu(this);
    m_slashMenu->onPick = [this](const SlashCommand& c) { pickSlash(c); };
    // The mouse moves the same index as the arrow keys, so Enter picks the row that was last
    // pointed at or stepped to.
    m_slashMenu->onHover = [this](int row) {
        m_slashIndex = row;
        m_slashMenu->setHighlighted(row);
    };
    m_slashMenu->hide();
    column->addWidget(m_slashMenu);

    m_queueStrip = new QueueStrip(state, this);
    m_queueStrip->hide();
    column->addWidget(m_queueStrip);

    m_attachRow = new QWidget(this);
    m_attachLayout = new QHBoxLayout(m_attachRow);
    m_attachLayout->setContentsMargins(0, 0, 0, 0);
    m_attachLayout->setSpacing(6);
    m_attachRow->hide();
    column->addWidget(m_attachRow);

    auto* box = new InputBox(this);
    m_box = box;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(4);
    row->setAlignment(Qt::AlignBottom);

    m_attach = iconButton(box, QStringLiteral("Add photos & files"));
    auto* menu = new QMenu(m_attach);
    const std::pair<const char*, const char*> entries[] = {
        {"\U0001F4F7", "Take photo"}, {"\U0001F5BC", "Photos"}, {"\U0001F4CE", "Upload files"}};
    for (const auto& [icon, label] : entries) {
        QAction* a = menu->addAction(
            literalAmpersands(QString::fromUtf8(icon) + QStringLiteral("  ") + QString::fromUtf8(label)));
        // All three open the same file dialog: this platform has no camera or photo picker.
        connect(a, &QAction::triggered, this, [this] { detach(pickFiles(), "picking files"); });
    }
    // The point is the button's top left corner moved up by the menu's height, so the menu opens
    // above the button: one 90 pixels high starts 90 pixels higher.
    connect(m_attach, &QToolButton::clicked, this,
            [this, menu] { menu->popup(m_attach->mapToGlobal(QPoint(0, -menu->sizeHint().height()))); });

    m_edit = new QPlainTextEdit(box);
    m_edit->setObjectName(QStringLiteral("composerField"));
    // Its hint changes (listening, background runs); its name for screen readers stays.
    m_edit->setAccessibleName(QStringLiteral("Message"));
    m_edit->setFrameShape(QFrame::NoFrame);
    // A scroll bar only past the eighth line (growEditor decides).
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->viewport()->setAutoFillBackground(false);
    m_edit->installEventFilter(this);

    m_mic = iconButton(box, QStringLiteral("Dictate"));
    connect(m_mic, &QToolButton::clicked, this, &Composer::toggleMic);
    m_send = iconButton(box, QStringLiteral("Send"));
    connect(m_send, &QToolButton::clicked, this, [this] {
        if (m_state.streaming())
            detach(m_state.cancel(), "stopping the reply");
        else
            submit();
    });

    row->addWidget(m_attach, 0, Qt::AlignBottom);
    row->addWidget(m_edit, 1, Qt::AlignBottom);
    row->addWidget(m_mic, 0, Qt::AlignBottom);
    row->addWidget(m_send, 0, Qt::AlignBottom);
    column->addWidget(box);

    m_footnote =
        new QLabel(QStringLiteral("Sends, purchases and bookings always ask you first. On the free plan, answers "
                                  "may come from model providers that use content to improve their models."),
                   this);
    m_footnote->setTextFormat(Qt::PlainText);
    m_footnote->setWordWrap(true);
    m_footnote->setAlignment(Qt::AlignHCenter);
    QFont small = m_footnote->font();
    small.setPixelSize(11);
    m_footnote->setFont(small);
    column->addWidget(m_footnote);

    // Runs for text set by the program too, setText() and clear() included; pickSlash() blocks the
    // signal and calls growEditor() itself.
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        growEditor();
        yieldDictationToTyping();
        onInput();
    });
    // A caret move or a selection can change the slash query without any change of text, so
    // onInput() listens to these as well; it returns early while the query stays the same.
    connect(m_edit, &QPlainTextEdit::cursorPositionChanged, this, &Composer::onInput);
    connect(m_edit, &QPlainTextEdit::selectionChanged, this, &Composer::onInput);

    connect(&m_state, &AppState::composerCommand, this, &Composer::onCommand);
    connect(&m_state, &AppState::composerChanged, this, [this] {
        refreshQueue();
        refreshAttachments();
        refreshButtons();
    });
    connect(&m_state, &AppState::streamingChanged, this, [this] { refreshButtons(); });
    connect(&m_state, &AppState::backgroundChanged, this, [this] { refreshHint(); });
    connect(&m_state, &AppState::settingsChanged, this, [this] { refreshButtons(); });
    connect(&m_state, &AppState::unsentText, this, [this](const QString& text) {
        // Nothing typed is lost: a text AppState could not send comes back before what is there.
        const QString now = m_edit->toPlainText();
        // With "hi" unsent and "there" in the field, the result is "hi", a line break and "there";
        // a field holding only blanks is replaced.
        setText(now.trimmed().isEmpty() ? text : text + QLatin1Char('\n') + now);
    });
    if (ThemeManager* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, [this] {
            // The icons and the footnote's colour are made from the tokens of the moment, so a
            // theme change has to make them again; a repaint alone would keep the old ones.
            refreshButtons();
            update();
        });

    refreshQueue();
    refreshAttachments();
    refreshButtons();
    refreshHint();
    growEditor();
    // No focus proxy: Tab would then jump from whatever comes before the composer straight to the
    // field, past "Add photos & files" in front of it.
    m_edit->setFocus(Qt::OtherFocusReason);
}

// Does the work of a focus proxy: focus given to the composer itself goes on to the field with the
// same reason.
void Composer::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_edit->setFocus(event->reason());
}

Composer::~Composer()
{
    // The dictation callbacks compare their session with this counter, so raising it first turns
    // away any words or error that stop() might still deliver during destruction. The QPointer
    // they hold is cleared only later, by the base class.
    ++m_dictationSession;
    if (m_dictation)
        m_dictation->stop();
}

QString Composer::text() const
{
    return m_edit->toPlainText();
}

void Composer::setText(const QString& text)
{
    // setPlainText() leaves the caret at the start and clears the undo history; the caret is then
    // moved so that typing goes on after the text.
    m_edit->setPlainText(text);
    QTextCursor c = m_edit->textCursor();
    c.movePosition(QTextCursor::End);
    m_edit->setTextCursor(c);
}

// ---- keys

std::optional<QString> Composer::shortcutEntryKeys(const char* id, bool* enabled) const
{
    *enabled = true;
    const boost::json::object table = m_state.shortcuts();
    const auto* entry = table.if_contains(id);
    if (!entry || !entry->is_object())
        return std::nullopt;
    const auto& o = entry->get_object();
    // Only an explicit false switches a shortcut off: a missing entry, a missing flag or a value
    // of another type leaves it on.
    if (const auto* on = o.if_contains("enabled"); on && on->is_bool() && !on->get_bool())
        *enabled = false;
    if (const auto* keys = o.if_contains("keys"); keys && keys->is_string())
        return QString::fromUtf8(keys->get_string().data(), qsizetype(keys->get_string().size()));
    return std::nullopt;
}

bool Composer::sendEnabled() const
{
    bool enabled = true;
    shortcutEntryKeys("send", &enabled);
    return enabled;
}

// Decides what a key means without acting on it, since eventFilter() asks more than once for one
// key: for the ShortcutOverride and again for the KeyPress. The order matters. Plain Enter is
// tested first, and with the slash menu open it counts even when the send shortcut is off, because
// there it picks a command. The background binding comes next and the menu's own keys last. None
// leaves the key to the field: Shift+Enter, unless bound to background sending, breaks the line
// there.
Composer::Intent Composer::intentFor(const QKeyEvent& event) const
{
    // Enter on the number pad carries KeypadModifier; unless it is removed, that key does not
    // compare equal to NoModifier.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    const bool open = slashOpen();
    if (isEnter(event.key()) && mods == Qt::NoModifier && (open || sendEnabled()))
        return Intent::Submit;
    bool backgroundOn = true;
    const QString keys = shortcutEntryKeys("send_background", &backgroundOn).value_or(QStringLiteral("Meta+Enter"));
    if (backgroundOn) {
        if (const auto binding = parseShortcut(keys)) {
            if (binding->matches(event))
                return Intent::Background;
        } else if (isEnter(event.key()) && mods == Qt::MetaModifier) {
            // A text that names no key falls back to Enter with the Windows key.
            return Intent::Background;
        }
    }
    if (!open || mods != Qt::NoModifier)
        return Intent::None;
    switch (event.key()) {
    case Qt::Key_Tab: return Intent::Submit;
    case Qt::Key_Escape: return Intent::CloseSlash;
    case Qt::Key_Down: return Intent::SlashDown;
    case Qt::Key_Up: return Intent::SlashUp;
    default: return Intent::None;
    }
}

// Sees the field's events before the field does. True means the event is dealt with and the field
// does not get it; false lets the field treat it as usual, which is how ordinary typing gets
// through.
bool Composer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_edit)
        return QWidget::eventFilter(watched, event);
    // The hint wraps to the field's width: a narrower field may need another line for it.
    if (event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // The call is queued because the field has not handled this resize yet and its viewport
        // still has the old width. Changes of height alone are left out: growEditor() causes them
        // itself.
        if (resize->size().width() != resize->oldSize().width())
            QMetaObject::invokeMethod(
                this, [this] { growEditor(); }, Qt::QueuedConnection);
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // The field's own keys win over the frame's key bindings while it has the focus.
        if (intentFor(*static_cast<QKeyEvent*>(event)) != Intent::None) {
            // An accepted override makes Qt deliver the key as a normal KeyPress instead of firing
            // a matching shortcut, and the switch below then acts on it.
            event->accept();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    switch (intentFor(*key)) {
    case Intent::None: return false;
    case Intent::Submit:
        if (!slashOpen() && m_state.streaming())
            return true;  // the text stays in the field until the reply ends
        submit();
        return true;
    case Intent::Background: emit m_state.composerCommand(QStringLiteral("send_background")); return true;
    case Intent::CloseSlash:
        // Remembers the query that Escape closed, so the menu stays shut while it is unchanged;
        // onInput() drops the mark when the query becomes another one.
        m_slashDismissed = m_slashQuery;
        updateSlashMenu();
        return true;
    case Intent::SlashDown:
    case Intent::SlashUp: {
        const int n = int(filterCommands(*m_slashCommands, *m_slashQuery).size());
        if (n > 0) {
            const int delta = intentFor(*key) == Intent::SlashDown ? 1 : -1;
            // Adding n before the second remainder makes the step wrap upwards too: with three
            // hits, up from 0 gives (-1 % 3 + 3) % 3 = 2, and down from 2 gives 0.
            m_slashIndex = ((m_slashIndex + delta) % n + n) % n;
            m_slashMenu->setHighlighted(m_slashIndex);
        }
        return true;
    }
    }
    return false;
}

// ---- sending

void Composer::submit()
{
    if (slashOpen()) {
        const auto hits = filterCommands(*m_slashCommands, *m_slashQuery);
        // With the menu open, Enter or Tab completes the marked command and sends nothing; when no
        // command matches, the text goes out as typed.
        if (!hits.empty()) {
            pickSlash(hits[size_t(std::clamp(m_slashIndex, 0, int(hits.size()) - 1))]);
            return;
        }
    }
    if (m_listening)
        stopListening();
    const QString text = m_edit->toPlainText();
    m_edit->clear();
    detach(m_state.send(text), "sending a message");
    m_edit->setFocus(Qt::OtherFocusReason);
}

void Composer::onCommand(const QString& id)
{
    if (id == u"dictation")
        toggleMic();
    else if (id == u"attach")
        detach(pickFiles(), "picking files");
    else if (id == u"send_background")
        sendBackground();
}

void Composer::sendBackground()
{
    const QString text = m_edit->toPlainText().trimmed();
    if (text.isEmpty())
        return;
    // This also ends a running dictation: m_awaitingWords is true for as long as the microphone
    // listens, and the emptied field no longer equals m_dictatedText, so the textChanged handler
    // calls stopListening().
    m_edit->clear();
    detach(m_state.sendBackground(text), "sending in the background");
    if (auto* host = FloatingMessageHost::of(this))
        host->post({kBackgroundNote, 420, 4000, std::nullopt, {}, {}});
}

// ---- slash menu

bool Composer::slashOpen() const
{
    // Needs a query at the caret, other than the one Escape closed, and a loaded list with
    // something in it. Callers dereference m_slashCommands and m_slashQuery on the strength of
    // this check, so both tests must stay in it.
    return m_slashQuery && m_slashQuery != m_slashDismissed && m_slashCommands && !m_slashCommands->empty();
}

// Works out the slash query at the caret and acts only when it differs from the last one. One key
// press can raise several of the signals connected here, and the early return keeps the later ones
// from resetting the marked row. A selection counts as no query.
void Composer::onInput()
{
    const QTextCursor c = m_edit->textCursor();
    std::optional<QString> query;
    if (!c.hasSelection())
        query = slashQueryAt(m_edit->toPlainText(), c.position());
    if (query == m_slashQuery)
        return;
    m_slashQuery = query;
    m_slashIndex = 0;
    if (m_slashDismissed != query)
        m_slashDismissed.reset();
    updateSlashMenu();
    // The list is fetched at the first query, not at start-up. An empty result still fills
    // m_slashCommands, so it is not fetched again; m_commandsLoading stops a second request while
    // the first is on its way.
    if (m_slashQuery && !m_slashCommands && !m_commandsLoading)
        detach(loadCommands(), "loading slash commands");
}

QCoro::Task<> Composer::loadCommands()
{
    QPointer<Composer> self(this);
    m_commandsLoading = true;
    std::vector<SlashCommand> list = co_await m_state.loadCommands();
    if (!self)
        co_return;
    m_commandsLoading = false;
    m_slashCommands = std::move(list);  // a list once loaded stays for the composer's life
    updateSlashMenu();
}

void Composer::updateSlashMenu()
{
    if (!slashOpen()) {
        m_slashMenu->hide();
        return;
    }
    auto hits = filterCommands(*m_slashCommands, *m_slashQuery);
    // The empty case is split off because clamp() is undefined when its upper bound, here -1, lies
    // below its lower bound 0.
    const int highlighted = hits.empty() ? 0 : std::clamp(m_slashIndex, 0, int(hits.size()) - 1);
    m_slashMenu->setHits(std::move(hits), highlighted);
    m_slashMenu->show();
}

void Composer::pickSlash(const SlashCommand& command)
{
    const QString text = m_edit->toPlainText();
    const int caret = m_edit->textCursor().position();
    const SlashInsertion result = insertCommand(text, caret, command.insertText);
    {
        // Blocked because setPlainText() leaves the caret at 0, and onInput() would read the query
        // from that half-finished edit. What the signals would have done is made up for below:
        // growEditor() sets the height, and the query is cleared by hand so that the menu closes.
        const QSignalBlocker block(m_edit);
        m_edit->setPlainText(result.text);
        QTextCursor c = m_edit->textCursor();
        c.setPosition(std::clamp(result.caret, 0, int(result.text.size())));
        m_edit->setTextCursor(c);
    }
    growEditor();
    m_slashQuery.reset();
    updateSlashMenu();
    m_edit->setFocus(Qt::OtherFocusReason);
}

// ---- dictation

QString Composer::dictationLanguage(const QString& code)
{
    // The read-aloud table, but Urdu is heard as spoken in India (its voice speaks Pakistan's).
    if (code == u"ur")
        return QStringLiteral("ur-IN");
    return Speech::localeFor(code);
}

void Composer::toggleMic()
{
    if (m_listening) {
        // The words heard until now still arrive for this listening.
        m_dictation->stop();
        // m_awaitingWords and the session number stay as they are, so the last words still pass
        // the check in onWords, while typing before they arrive still ends the session.
        m_listening = false;
        refreshButtons();
        refreshHint();
        return;
    }
    const auto setting = m_state.pref(QStringLiteral("general.dictation"));
    if (setting && setting->is_bool() && !setting->get_bool()) {
        showPlainMessage(kDictationOff);
        return;
    }
    QString language = QStringLiteral("auto");
    if (const auto v = m_state.pref(QStringLiteral("voice.language")); v && v->is_string())
        language = QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()));
    // The base is what stood in the field before, and each result is joined to it afresh: with
    // "Buy" as the base, "milk" and then "milk and eggs" give "Buy milk" and then "Buy milk and
    // eggs".
    m_dictationBase = m_edit->toPlainText();
    m_dictatedText = m_dictationBase;
    m_awaitingWords = true;
    m_listening = true;
    // Both callbacks keep a copy of this number. A later start, stopListening() or the destructor
    // raises the counter, and whatever an older session still reports is then ignored.
    const quint64 session = ++m_dictationSession;
    refreshButtons();
    refreshHint();
    QPointer<Composer> self(this);
    auto onError = [self, session](const QString& message) {
        if (!self || session != self->m_dictationSession)
            return;
        self->m_awaitingWords = false;
        self->m_listening = false;
        self->refreshButtons();
        self->refreshHint();
        self->showPlainMessage(message);
    };
    auto onWords = [self, session](const QString& words, bool final) {
        if (!self || session != self->m_dictationSession)
            return;
        const QString& base = self->m_dictationBase;
        const QString joined = base.isEmpty() || base.endsWith(u' ') ? base + words : base + QLatin1Char(' ') + words;
        // Set before setText(), whose textChanged handler compares the field with it; the other
        // way round, the dictated words would look like typing and end the session.
        self->m_dictatedText = joined;
        self->setText(joined);
        if (final) {
            self->m_awaitingWords = false;
            self->m_dictationBase = joined;
            // The recogniser stops by itself after a pause: the microphone shows it.
            self->m_listening = false;
            self->refreshButtons();
            self->refreshHint();
        }
    };
    detach(m_dictation->start(dictationLanguage(language), onError, onWords), "starting dictation");
}

void Composer::stopListening()
{
    // A sent text is gone from the field: late words of this listening must not bring it back.
    ++m_dictationSession;
    m_awaitingWords = false;
    m_dictation->stop();
    m_listening = false;
    refreshButtons();
    refreshHint();
}

void Composer::yieldDictationToTyping()
{
    // The words heard so far would be written over the whole field again: once the person types
    // (or a draft comes back) while they are still awaited, the listening ends and what the
    // field holds stays.
    if (!m_awaitingWords || m_edit->toPlainText() == m_dictatedText)
        return;
    stopListening();
}

// ---- files

std::optional<QString> Composer::mimeTypeFor(const QString& fileName)
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("docx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("md"), QStringLiteral("text/markdown")},
        {QStringLiteral("json"), QStringLiteral("application/json")}};
    // The part after the last dot counts, in lower case: "photo.PNG" gives image/png, while
    // "archive.tar.gz" is looked up as "gz" and gives nullopt. A name without a dot is looked up
    // whole.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString ext = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    const auto it = table.constFind(ext);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<> Composer::pickFiles()
{
    QPointer<Composer> self(this);
    const QString title = QStringLiteral("Add photos & files");
    const QStringList paths = co_await m_state.services().desktop->pickFiles(title);
    if (!self || paths.isEmpty())
        co_return;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const QString name = info.fileName();
        // A path that does not exist counts as size 0, so it goes on to attachFile() and is not
        // reported here.
        const qint64 size = info.exists() ? info.size() : 0;
        if (size > kMaxFileBytes) {
            showPlainMessage(name + QStringLiteral(" is larger than 20 MB."));
            continue;
        }
        // Each file's failure is shown by AppState; the other files still go.
        const std::optional<QString> mime = mimeTypeFor(name);
        co_await m_state.attachFile(path, name, mime);
        if (!self)
            co_return;
    }
    m_edit->setFocus(Qt::OtherFocusReason);
}

// ---- look

QString Composer::hintText() const
{
    if (m_listening)
        return QStringLiteral("Listening\u2026 speak now");
    if (const int n = m_state.backgroundCount(); n > 0)
        return QStringLiteral("Ask anything \u2014 %1 task%2 running in the background")
            .arg(n)
            .arg(n == 1 ? QString() : QStringLiteral("s"));
    return QStringLiteral("Ask anything, / for commands");
}

void Composer::refreshHint()
{
    m_edit->setPlaceholderText(hintText());
    // The field repaints by itself only when its hint appears or goes, not when the hint's text
    // changes (a background run that starts or ends): it would show the old count until
    // something else redrew it.
    m_edit->viewport()->update();
    // A hint of another length may wrap to another number of lines, which changes the height of an
    // empty field.
    growEditor();
    static_cast<InputBox*>(m_box)->setListening(m_listening);
}

void Composer::refreshButtons()
{
    const auto& t = tokens();
    m_attach->setIcon(Icons::icon(Icon::Add, t.mutedText, 24));
    m_attach->setEnabled(!m_state.uploading);
    m_mic->setVisible(m_state.dictationEnabled());
    m_mic->setIcon(
        Icons::icon(m_listening ? Icon::MicrophoneFilled : Icon::Microphone, m_listening ? t.accent : t.mutedText, 24));
    // Named before the tooltip changes: for the moment between, the tooltip would read as a
    // description that differs from the name.
    const QString mic = m_listening ? QStringLiteral("Stop dictation") : QStringLiteral("Dictate");
    m_mic->setAccessibleName(mic);
    setPlainToolTip(m_mic, mic);
    const bool live = m_state.streaming();
    m_send->setIcon(live ? Icons::icon(Icon::StopDisc, t.text, 24) : Icons::icon(Icon::ArrowUpDisc, t.accent, 24));
    const QString send = live ? QStringLiteral("Stop") : QStringLiteral("Send");
    m_send->setAccessibleName(send);
    setPlainToolTip(m_send, send);
    QPalette pal = m_footnote->palette();
    pal.setColor(QPalette::WindowText, t.subtleText);
    m_footnote->setPalette(pal);
    static_cast<InputBox*>(m_box)->setListening(m_listening);
}

void Composer::refreshQueue()
{
    m_queueStrip->setVisible(!m_state.queue.isEmpty());
    if (!m_state.queue.isEmpty())
        m_queueStrip->refresh();
}

void Composer::refreshAttachments()
{
    // Takes out everything left from the last call. The stretch added at the end is an item
    // without a widget, for which widget() is null and the first delete does nothing.
    while (QLayoutItem* item = m_attachLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& attachment : m_state.pendingAttachments) {
        QString id;
        if (const auto* v = attachment.if_contains("id"); v && v->is_string())
            id = QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()));
        m_attachLayout->addWidget(new AttachmentChip(
            &m_state, attachment, [this, id] { m_state.removePending(id); }, m_attachRow));
    }
    if (m_state.uploading)
        m_attachLayout->addWidget(AttachmentChip::uploading(m_attachRow));
    m_attachLayout->addStretch(1);
    m_attachRow->setVisible(!m_state.pendingAttachments.empty() || m_state.uploading);
}

void Composer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Messages of the window stand above the field, never over it.
    if (auto* host = FloatingMessageHost::of(this))
        host->keepClearOf(m_box);
}

void Composer::growEditor()
{
    // One to eight lines; past eight the field scrolls, and only then shows a scroll bar.
    const QFontMetrics fm(m_edit->font());
    int lines = 0;
    for (QTextBlock b = m_edit->document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    const qreal margin = m_edit->document()->documentMargin();
    if (m_edit->document()->isEmpty() && !m_edit->placeholderText().isEmpty()) {
        // The empty field is as tall as its hint, wrapped to the width it has: never cut. The
        // hint's lines are counted, not its drawn height divided by the line spacing: a font
        // whose glyphs reach past its spacing would make one line read as two.
        const qreal width = std::max(1.0, m_edit->viewport()->width() - 2 * margin);
        QTextLayout hint(m_edit->placeholderText(), m_edit->font());
        hint.setTextOption(QTextOption(Qt::AlignLeft));  // word wrap, as the hint is drawn
        hint.beginLayout();
        int hintLines = 0;
        for (QTextLine line = hint.createLine(); line.isValid(); line = hint.createLine()) {
            line.setLineWidth(width);
            ++hintLines;
        }
        hint.endLayout();
        lines = std::max(1, hintLines);
    }
    const bool scrolls = lines > 8;
    lines = std::clamp(lines, 1, 8);
    m_edit->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // With a line spacing of 17, a document margin of 4 and no contents margins, three lines give
    // 3 * 17 + 8 + 2 = 61 pixels; twelve lines are held to eight, 146 pixels, and the rest is
    // reached by scrolling.
    const int margins = int(margin * 2) + m_edit->contentsMargins().top() + m_edit->contentsMargins().bottom();
    // The last line's descent rounds up in the text layout; two pixels keep it from scrolling.
    m_edit->setFixedHeight(lines * fm.lineSpacing() + margins + 2);
    // Text that now fits must start at its top: the field may have scrolled while it was still a
    // line shorter.
    if (!scrolls)
        m_edit->verticalScrollBar()->setValue(0);
}

void Composer::showPlainMessage(const QString& text)
{
    plainMessage(this, text);
}
