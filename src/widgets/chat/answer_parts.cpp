/*
 * Builds the parts of a chat answer that the reader can act on: the row of action buttons with its
 * feedback field, the card that connects an app, and the notice about removed passages with its
 * details dialog. The action row and the card hand their work to chatops and AppState. The action
 * row shares the ChatMessage and reads rating, run and status back from it in refresh(), while the
 * open state and draft of the feedback field live in RowUiState. The notice keeps its own flags
 * and builds both its one-line summary and its dialog from them.
 */
#include "widgets/chat/answer_parts.h"

#include "api/async.h"
#include "api/web_address.h"
#include "models/records.h"
#include "state/app_state.h"
#include "widgets/cards/card_view.h"
#include "widgets/chat/chat_engine.h"
#include "widgets/chat/chat_style.h"
#include "widgets/common/controls.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/chat/message_row.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/focus_home.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/labels.h"
#include "widgets/common/screen_reader.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

QString linkButtonLabel(const QString& address)
{
    const auto url = WebAddress::parse(address);
    if (!url)
        return QStringLiteral("Open link");
    // Only a leading "www." label goes: taking "www" out of the middle of a host would turn one
    // host into another ("goowww.gle.com" into "google.com").
    QString host = WebAddress::shownHost(*url);
    if (host.startsWith(QLatin1String("www.")) && host.indexOf(u'.', 4) > 4)
        host.remove(0, 4);
    return QStringLiteral("Open ") + host;
}

namespace {
// An absent key reads as empty text. The callers rely on that: they leave the part out or put a
// fallback in its place.
QString flagText(const boost::json::object& flag, const char* key)
{
    auto it = flag.find(key);
    return it == flag.end() ? QString() : jsonText(it->value());
}
}  // namespace

// The number counts passages, while the names in brackets are distinct tools in the order they
// first appear. Flags with the tools "mail", "mail" and none give "3 passages" and "(mail)"; with
// no tool named, the brackets are dropped.
QString sentinelLine(const std::vector<boost::json::object>& flags)
{
    QStringList tools;
    for (const auto& f : flags) {
        const QString tool = flagText(f, "tool");
        if (!tool.isEmpty() && !tools.contains(tool))
            tools << tool;
    }
    const qsizetype n = qsizetype(flags.size());
    QString line = QStringLiteral("Zurevude removed ") + QString::number(n) + QStringLiteral(" passage") +
                   (n == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" that tried to instruct the assistant");
    if (!tools.isEmpty())
        line += QStringLiteral(" (") + tools.join(QStringLiteral(", ")) + u')';
    return line + QStringLiteral(" · details");
}

QString connectSlug(const QString& app)
{
    // Lower case comes first so that the prefix is found however it was written. "Composio:Google
    // Calendar" becomes "composio:google calendar", loses the 9 characters of the prefix, then its
    // space, and ends as "googlecalendar".
    QString slug = app.toLower();
    const qsizetype at = slug.indexOf(QStringLiteral("composio:"));
    if (at >= 0)
        slug.remove(at, 9);
    slug.remove(u' ');
    return slug;
}

// ---- answer actions

AnswerActions::AnswerActions(AppState* state, std::shared_ptr<ChatMessage> message, RowUiState* ui, QWidget* parent)
    : QWidget(parent), m_state(state), m_message(std::move(message)), m_ui(ui)
{
    // The message must not be null, since refresh() and the button handlers read it unchecked. The
    // RowUiState may be null, but it is a plain pointer that the handlers write through later, so
    // a given one has to outlive this widget.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    const ColorRole subtle = &LumaqTokens::subtleText;
    m_copy = iconButton(Icon::Copy, subtle, 16, QStringLiteral("Copy"), this);
    m_speak = iconButton(Icon::Speaker, subtle, 16, QStringLiteral("Read aloud"), this);
    m_regen = iconButton(Icon::Refresh, subtle, 16, QStringLiteral("Regenerate"), this);
    m_up = iconButton(Icon::ThumbUp, subtle, 16, QStringLiteral("Good answer"), this);
    m_down = iconButton(Icon::ThumbDown, subtle, 16, QStringLiteral("Bad answer"), this);
    m_up->setAccessibleName(QStringLiteral("Good response"));
    m_down->setAccessibleName(QStringLiteral("Bad response"));
    for (QToolButton* b : {m_copy, m_speak, m_regen, m_up, m_down})
        row->addWidget(b);
    m_status = chatLabel(QString(), 12, &LumaqTokens::subtleText, this, QFont::Normal, false);
    row->addSpacing(6);
    row->addWidget(m_status);
    row->addStretch(1);
    v->addLayout(row);

    connect(m_copy, &QToolButton::clicked, this, [this] {
        QApplication::clipboard()->setText(m_message->text);
        toast(this, QStringLiteral("Copied"));
    });
    connect(m_speak, &QToolButton::clicked, this, [this] {
        // One button both starts and stops. What counts is whether the speech service is speaking
        // at all, so a press here also stops an answer that was started from another row.
        Speech* speech = m_state ? m_state->services().speech.get() : nullptr;
        if (speech && speech->speaking())
            speech->stop();
        else if (m_state)
            detach(m_state->readAloud(m_message->text), "read aloud");
    });
    connect(m_regen, &QToolButton::clicked, this, [this] {
        // The answer is written anew under the button: the person goes on in the composer.
        FocusHome::restore(this);
        chatops::regenerate(m_state, m_message);
    });
    connect(m_up, &QToolButton::clicked, this, [this] {
        // A good rating closes the feedback field, which asks what went wrong. The draft is kept,
        // because closing only hides the field.
        setCommentOpen(false);
        chatops::sendFeedback(m_state, m_message, QStringLiteral("up"));
        refresh();
    });
    connect(m_down, &QToolButton::clicked, this, [this] {
        // The bad rating is sent at once and does not wait for the comment, which is optional.
        // sendComment() later sends "down" again with the text.
        chatops::sendFeedback(m_state, m_message, QStringLiteral("down"));
        setCommentOpen(true);
        refresh();
    });
    // A row built again for the same RowUiState reopens its field, and makeCommentRow() puts the
    // draft back. This needs the layout made above, because the comment row is added to it.
    if (m_ui && m_ui->commentOpen)
        setCommentOpen(true);
    refresh();
}

void AnswerActions::makeCommentRow()
{
    // The row is built once, on first need, and from then on only shown or hidden. Its connections
    // are therefore made once, and later calls return without touching the typed text.
    if (m_commentRow)
        return;
    // The cast is unchecked: it holds because the constructor gives this widget a QVBoxLayout.
    // Change both together.
    auto* v = static_cast<QVBoxLayout*>(layout());
    m_commentRow = new QWidget(this);
    m_commentRow->setMaximumWidth(480);
    auto* c = new QHBoxLayout(m_commentRow);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(6);
    m_field = new QLineEdit(m_commentRow);
    m_field->setPlaceholderText(QStringLiteral("What went wrong? (optional)"));
    m_field->setFont(pixelSized(13));
    auto* send = new QPushButton(QStringLiteral("Send"), m_commentRow);
    setButtonTone(send, ButtonTone::Text);
    send->setCursor(Qt::PointingHandCursor);
    m_field->setAccessibleName(QStringLiteral("What went wrong?"));
    send->setAccessibleName(QStringLiteral("Send feedback"));
    auto* close = iconButton(Icon::Close, &LumaqTokens::subtleText, 16, QString(), m_commentRow);
    close->setAccessibleName(QStringLiteral("Close feedback"));
    c->addWidget(m_field, 1);
    c->addWidget(send);
    c->addWidget(close);
    v->addWidget(m_commentRow);

    connect(m_field, &QLineEdit::returnPressed, this, &AnswerActions::sendComment);
    connect(send, &QPushButton::clicked, this, &AnswerActions::sendComment);
    connect(close, &QToolButton::clicked, this, [this] {
        // Nothing sent: the keyboard goes back to the thumb that opened the field.
        const bool hadKeyboard = m_commentRow->isAncestorOf(QApplication::focusWidget());
        // Hiding a widget that holds the focus makes Qt move the focus elsewhere, so hadKeyboard
        // has to be read before this call. Someone who was typing outside the row keeps their
        // place.
        setCommentOpen(false);
        if (hadKeyboard)
            m_down->setFocus(Qt::OtherFocusReason);
    });
    // Each edit is copied to the RowUiState, so the draft survives this widget. Clearing the field
    // empties the stored draft by the same path.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_ui)
            m_ui->commentText = text;
    });
    if (m_ui)
        m_field->setText(m_ui->commentText);
    // Built hidden, whoever asked for it: commentRow() and commentField() create the row without
    // opening it, and only setCommentOpen() shows it.
    m_commentRow->hide();
}

QWidget* AnswerActions::commentRow()
{
    makeCommentRow();
    return m_commentRow;
}

QLineEdit* AnswerActions::commentField()
{
    makeCommentRow();
    return m_field;
}

void AnswerActions::setCommentOpen(bool open)
{
    // Closing a row that was never built only records the state, so a press on the good thumb does
    // not create a field just to hide it.
    if (!open && !m_commentRow) {
        if (m_ui)
            m_ui->commentOpen = false;
        return;
    }
    makeCommentRow();
    if (m_ui)
        m_ui->commentOpen = open;
    m_commentRow->setVisible(open);
    if (open)
        m_field->setFocus();
    updateGeometry();
}

void AnswerActions::sendComment()
{
    // Needs the comment row to exist, as it does when its own field or button calls. The text is
    // taken and trimmed first; if nothing but spaces is left, the field closes and no second
    // feedback goes out, as the rating was already sent.
    const QString text = m_field->text().trimmed();
    // The answer is rated: the person goes on in the composer (the field is about to hide).
    if (m_commentRow->isAncestorOf(QApplication::focusWidget()))
        FocusHome::restore(this);
    setCommentOpen(false);
    if (text.isEmpty())
        return;
    chatops::sendFeedback(m_state, m_message, QStringLiteral("down"), text);
    // The row is only hidden by now, so the field is still there to clear. This also empties the
    // stored draft through textChanged; otherwise the sent note would come back when the field is
    // next opened.
    m_field->clear();
    toast(this, QStringLiteral("Thanks for the note"));
}

QString AnswerActions::statusText() const
{
    return m_status->text();
}

void AnswerActions::refresh()
{
    // Nothing here listens to the message or to the streaming state, so refresh() has to be called
    // again after either changes. Without a run id the thumbs are disabled, and regenerating is
    // disabled while an answer is streaming.
    const bool hasRun = m_message->runId.has_value();
    m_up->setEnabled(hasRun);
    m_down->setEnabled(hasRun);
    m_regen->setEnabled(!chatops::streaming(m_state));
    // No rating becomes empty text, which matches neither thumb, so both are drawn plain. Since
    // one value is compared with "up" and "down", at most one thumb is filled.
    const QString rating = m_message->rating.value_or(QString());
    // The rating given shows filled in the accent colour.
    for (auto [button, value, plain, filled] : {std::tuple{m_up, u"up", Icon::ThumbUp, Icon::ThumbUpFilled},
                                                std::tuple{m_down, u"down", Icon::ThumbDown, Icon::ThumbDownFilled}}) {
        if (auto* b = qobject_cast<IconButton*>(button)) {
            b->setGlyph(rating == value ? filled : plain);
            b->setRole(rating == value ? &LumaqTokens::accent : &LumaqTokens::subtleText);
        }
    }
    m_up->setProperty("filled", rating == u"up");
    m_down->setProperty("filled", rating == u"down");
    ScreenReader::setPressed(m_up, rating == u"up");
    ScreenReader::setPressed(m_down, rating == u"down");
    const QString status = m_message->status.value_or(QString());
    // Only these two states have a text. With any other status, or none, the label is empty and is
    // hidden below.
    m_status->setText(status == u"waiting_approval" ? QStringLiteral("Waiting for your decision")
                      : status == u"cancelled"      ? QStringLiteral("Stopped")
                                                    : QString());
    m_status->setVisible(!m_status->text().isEmpty());
}

// ---- connect card

namespace {
// Accepts the id with or without its prefix: "gmail" finds a connector whose id is "gmail" or
// "composio:gmail", whichever comes first in category order. The result is a copy, so it stays
// valid if the state's categories change afterwards.
std::optional<ConnectorInfo> findConnector(AppState* state, const QString& app)
{
    if (!state)
        return std::nullopt;
    for (const CategoryInfo& c : state->categories)
        for (const ConnectorInfo& k : c.connectors)
            if (k.id == app || k.id == QStringLiteral("composio:") + app)
                return k;
    return std::nullopt;
}
}  // namespace

ConnectCardView::ConnectCardView(AppState* state, ConnectCard card, QWidget* parent)
    : QWidget(parent), m_state(state), m_card(std::move(card))
{
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(14, 12, 14, 12);
    h->setSpacing(10);
    auto* icon = new IconView(Icon::Link, 12, &LumaqTokens::accent, this);
    icon->setObjectName(QStringLiteral("connectIcon"));
    auto* glyph = new QVBoxLayout;
    glyph->setSpacing(0);
    glyph->addWidget(icon);
    glyph->addStretch(1);
    h->addLayout(glyph);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    // An app that is not in the categories is shown under the name the card came with. The title
    // is set here once and is not looked up again.
    const std::optional<ConnectorInfo> connector = findConnector(state, m_card.app);
    m_title = chatLabel(QStringLiteral("Connect ") + (connector ? connector->name : m_card.app), 14, &LumaqTokens::text,
                        this, QFont::DemiBold);
    col->addWidget(m_title);
    // The glyph stands in the middle of the title's first line.
    glyph->insertSpacing(0, (m_title->fontMetrics().height() - icon->height()) / 2);
    if (!m_card.reason.isEmpty())
        col->addWidget(chatLabel(m_card.reason, 13, &LumaqTokens::mutedText, this));
    h->addLayout(col, 1);
    m_button = new QPushButton(QStringLiteral("Connect"), this);
    setButtonTone(m_button, ButtonTone::Primary);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setDefault(true);
    h->addWidget(m_button, 0, Qt::AlignVCenter);
    connect(m_button, &QPushButton::clicked, this, &ConnectCardView::press);
}

QString ConnectCardView::title() const
{
    return m_title->text();
}

void ConnectCardView::press()
{
    // Looked up afresh on each press, so the categories as they are now count, not those at the
    // time the card was built.
    const std::optional<ConnectorInfo> connector = findConnector(m_state, m_card.app);
    // A card with its own address goes there, even when the connector is known. Without an address
    // the connector's own flow runs, and an unknown app does nothing.
    if (!m_card.url.isEmpty()) {
        if (!m_state)
            return;
        // A page that could not be opened is told by the window, with its address to copy; the
        // connection is watched all the same, for the user who opens it by hand.
        const bool opened = m_state->openUrl(m_card.url);
        // The connector's slug comes first; the one derived from the app's name stands in when the
        // connector is unknown or has an empty slug.
        const QString slug = connector && !connector->slug.isEmpty() ? connector->slug : connectSlug(m_card.app);
        if (opened)
            emit m_state->notice(QStringLiteral("Finish signing in in the new tab — I will notice when it is done"));
        chatops::watchConnection(m_state, slug, connector ? connector->name : m_card.app);
        return;
    }
    // No check of m_state is needed here: findConnector() returns nothing for a null state, so a
    // connector found means there is one.
    if (connector)
        chatops::connectFlow(m_state, this, *connector);
}

void ConnectCardView::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.surface);
    // The half-pixel inset puts the middle of the 1-pixel pen on pixel centres. On the plain
    // rectangle the outer half of the border would fall outside the widget and be cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// ---- safety notice

SentinelNotice::SentinelNotice(std::vector<boost::json::object> flags, QWidget* parent)
    : ClickableSurface(8, parent), m_flags(std::move(flags))
{
    const LumaqTokens& t = tokens();
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(4, 3, 4, 3);
    h->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::icon(Icon::ShieldCheck, t.warning, 14).pixmap(14, 14));
    h->addWidget(icon, 0, Qt::AlignTop);
    // Reads m_flags, not the parameter, which was moved from in the initialiser list. The same
    // flags fill the dialog later.
    m_label = chatLabel(sentinelLine(m_flags), 12.5, &LumaqTokens::subtleText, this);
    h->addWidget(m_label, 1);
    setAccessibleName(m_label->text());
    setCursor(Qt::PointingHandCursor);
    setAction([this] { openDetails(); });
}

QString SentinelNotice::text() const
{
    return m_label->text();
}

void SentinelNotice::paintEvent(QPaintEvent*)
{
    // A faint tint of the text colour under the pointer, lighter than the kit's rows.
    if (!underMouse())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = tokens().text;
    c.setAlphaF(0.06);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

QWidget* SentinelNotice::openDetails()
{
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(24, 20, 24, 16);
    v->setSpacing(0);  // the footer keeps its own gap above its button
    v->addWidget(
        chatLabel(QStringLiteral("Zurevude removed instructions"), 18, &LumaqTokens::text, content, QFont::DemiBold));
    v->addSpacing(12);
    // More passages than it holds are read with the keyboard too: the style makes it a Tab stop.
    auto* scroll = new QScrollArea(content);
    scroll->setAccessibleName(QStringLiteral("Removed passages"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A cap, not a fixed height: a few passages keep the dialog small, and more than fit in 420
    // pixels scroll.
    scroll->setMaximumHeight(420);
    auto* inner = new QWidget;
    auto* iv = new QVBoxLayout(inner);
    iv->setContentsMargins(0, 0, 0, 0);
    iv->setSpacing(0);
    auto* why = new ElidedLabel(QStringLiteral("These passages were addressed to the assistant, not to you. They were "
                                               "cut out before the model read the rest, and any send, payment or "
                                               "deletion in this turn asked you first."),
                                0, &LumaqTokens::mutedText, 13.5, QFont::Normal, inner);
    why->setLineHeight(1.5);
    iv->addWidget(why);
    iv->addSpacing(12);
    for (const auto& flag : m_flags) {
        // The heading is the pattern, then the tool if one is named: "override" and "mail" give
        // "override · mail", and without a pattern it reads "suspicious text · mail".
        QString heading = flagText(flag, "pattern");
        if (heading.isEmpty())
            heading = QStringLiteral("suspicious text");
        const QString tool = flagText(flag, "tool");
        if (!tool.isEmpty())
            heading += QStringLiteral(" · ") + tool;
        iv->addWidget(chatLabel(heading, 12.5, &LumaqTokens::text, inner, QFont::DemiBold));
        const QString snippet = flagText(flag, "snippet");
        if (!snippet.isEmpty()) {
            auto* s = chatLabel(snippet, 12, &LumaqTokens::subtleText, inner);
            QFont f(monospaceFamily());
            f.setPixelSize(12);
            s->setFont(f);
            iv->addWidget(s);
        }
        iv->addSpacing(10);
    }
    iv->addStretch(1);
    // Set only after the inner layout is filled, as QScrollArea expects. The scroll area takes
    // ownership of the inner widget, which was made without a parent.
    scroll->setWidget(inner);
    v->addWidget(scroll);
    // The one action, in the kit's footer.
    auto* footer = new DialogFooter(content);
    QPushButton* close = footer->addButton(QStringLiteral("Close"), ButtonTone::Primary, DialogFooter::Role::Action);
    v->addWidget(footer);
    // Read as the other dialogs with a stated width: the column inside the dialog's padding.
    InWindowDialog::setContentWidth(content, 520);
    InWindowDialog* dialog = InWindowDialog::open(this, content, true);
    // The button can be connected only now, since the dialog it closes does not exist until the
    // content is handed over. When open() returns none, there is nothing to connect.
    if (dialog)
        connect(close, &QPushButton::clicked, dialog, &InWindowDialog::reject);
    return content;
}
