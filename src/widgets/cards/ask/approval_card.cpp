/*
 * Shows a message's approval question and carries the answer back. rebuild() lays the card out
 * from the message: heading, requests with their arguments and, while it is undecided and
 * interactive, the scope choice and the answer buttons. approve(), edit() and reject() build a
 * JSON array with one entry per action request, in request order, and hand it to send(), which
 * passes it to AppState::decide and queues another rebuild() to show the outcome. edit() and
 * reject() collect their text in an in-window dialog first; m_dialogOpen is the flag they share to
 * hold back a second one.
 */
#include "widgets/cards/ask/approval_card.h"

#include "api/async.h"
#include "api/json_read.h"
#include "models/chat_message.h"
#include "state/app_state.h"
#include "widgets/cards/ask/ask_parts.h"
#include "widgets/chat/chat_style.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/text_helpers.h"
#include "widgets/common/typed_text.h"
#include "widgets/theme/theme.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace AskCards {

namespace {

// Counts argument rows that have text, not raw arguments; requestView() creates the rows past this
// number hidden.
const int kShownArguments = 8;
// Goes out as the rejection message when the reason field is left blank, so a reject entry always
// carries some text.
const char* const kDefaultRejection = "The user declined this action. Do not retry it.";

// A box in the second-surface colour that holds one action request.
class RequestBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tokens().secondSurface);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// The content of the in-window dialogs of this card: a title, a body widget, and the kit's footer
// ("Cancel" rejects the dialog; the action, in `tone`, is the caller's to connect).
QWidget* dialogContent(const QString& title, QWidget* body, const QString& ok, ButtonTone tone, QPushButton** okButton)
{
    // The box has no parent yet; the caller passes it to InWindowDialog::open. Body and footer
    // become its children, so the button handed out through okButton lives only as long as the box
    // does.
    auto* box = new RequestBox;  // repainted as a surface below
    box->setAutoFillBackground(true);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Window, tokens().surface);
    box->setPalette(pal);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(20, 18, 20, 16);
    v->setSpacing(0);  // the footer keeps its own gap above its buttons
    v->addWidget(chatLabel(title, 17, &LumaqTokens::text, box, QFont::DemiBold));
    v->addSpacing(12);
    body->setParent(box);
    v->addWidget(body);
    auto* footer = new DialogFooter(ok, tone, box);
    footer->setObjectName(QStringLiteral("dialogFooter"));
    *okButton = footer->actionButton();
    v->addWidget(footer);
    return box;
}

// JSON indented by two spaces per level.
void writeIndented(std::string& out, const boost::json::value& v, int depth)
{
    // An item sits one level deeper than its brackets: at depth 1 the items are indented by 4
    // spaces and the closing bracket by 2. The opening bracket gets no indent here because it
    // follows a key or padding already written by the caller.
    const std::string pad(size_t(depth + 1) * 2, ' ');
    const std::string close(size_t(depth) * 2, ' ');
    // Empty objects and arrays fall through to the last branch and come out as {} or [] on one
    // line instead of as brackets around a blank line.
    if (v.is_object() && !v.get_object().empty()) {
        out += "{\n";
        bool first = true;
        for (const auto& [k, item] : v.get_object()) {
            if (!first)
                out += ",\n";
            first = false;
            // The key is wrapped in a JSON value so that serialize() adds the quotes and escapes
            // any quote or backslash inside it.
            out += pad + boost::json::serialize(boost::json::value(k)) + ": ";
            writeIndented(out, item, depth + 1);
        }
        out += "\n" + close + "}";
    } else if (v.is_array() && !v.get_array().empty()) {
        out += "[\n";
        bool first = true;
        for (const auto& item : v.get_array()) {
            if (!first)
                out += ",\n";
            first = false;
            out += pad;
            writeIndented(out, item, depth + 1);
        }
        out += "\n" + close + "]";
    } else {
        out += boost::json::serialize(v);
    }
}

std::string indentedJson(const boost::json::value& v)
{
    std::string out;
    writeIndented(out, v, 0);
    return out;
}

}  // namespace

QString prettyToolName(const QString& name)
{
    // The match is greedy, so it runs to the last underscore of the leading stretch of lower-case
    // letters and underscores: "mail_send_draft" becomes "draft". Another character ends that
    // stretch: "mail_sendNow_all" loses only "mail_" and ends as "sendnow all". A name without an
    // underscore stays whole.
    static const QRegularExpression prefix(QStringLiteral("^[a-z_]+_"));
    QString s = name;
    s.remove(prefix);
    s.replace(u'_', u' ');
    return s.toLower();
}

// Without a grant the heading gets no suffix. A grant that is not among the offered scopes is
// shown by its raw scope value, so it is still visible to the user.
QString grantSuffix(const std::optional<QString>& grant, const std::vector<GrantScope>& scopes)
{
    if (!grant)
        return {};
    for (const GrantScope& s : scopes)
        if (s.scope == *grant)
            return QStringLiteral(" · allowed ") + s.label;
    return QStringLiteral(" · allowed ") + *grant;
}

// An empty result makes requestView() leave the argument out, which happens for null and for "".
// Strings appear without their JSON quotes; numbers, booleans, objects and arrays appear as
// compact JSON, so false and [] still get a row.
QString argumentText(const boost::json::value& v)
{
    if (v.is_null())
        return {};
    if (v.is_string())
        return JsonRead::toQString(v.get_string());
    return QString::fromStdString(boost::json::serialize(v));
}

ApprovalCard::ApprovalCard(AppState* state, std::shared_ptr<ChatMessage> message, bool interactive, QWidget* parent)
    : CardFrame(parent), m_state(state), m_message(std::move(message)), m_interactive(interactive)
{
    setObjectName(QStringLiteral("approvalCard"));
    rebuild();
}

void ApprovalCard::paintEvent(QPaintEvent*)
{
    const auto& t = tokens();
    // An approval that could not be read counts as not open and gets the plain border, as a
    // decided one does.
    const bool open = m_message && m_message->approval && !m_message->approval->decision;
    const qreal w = open ? 1.5 : 1;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(open ? t.accent : t.border, w));
    p.setBrush(t.surface);
    // The pen is centred on the path, so the rectangle is drawn in by half its width, 0.75 for the
    // open card's 1.5, to keep the whole stroke inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 14, 14);
}

QString ApprovalCard::approveLabel() const
{
    return m_scope == u"once" ? QStringLiteral("Approve") : QStringLiteral("Approve and allow");
}

// "once" is a choice in the box but not a grant: it is passed on as no grant at all, and only a
// longer reach is named.
std::optional<QString> ApprovalCard::chosenGrant() const
{
    if (m_scope == u"once")
        return std::nullopt;
    return m_scope;
}

// Runs from the constructor and again after an answer was sent. It reads everything from the
// message except the chosen reach, which is kept in m_scope and so survives a rebuild.
void ApprovalCard::rebuild()
{
    ContentSwap swap(m_content, this, body());
    auto* v = new QVBoxLayout(m_content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    const auto& t = tokens();
    if (!m_message || !m_message->approval) {
        v->addWidget(
            chatLabel(QStringLiteral("This approval could not be read."), 13, &LumaqTokens::danger, m_content));
        return;
    }
    const Approval& a = *m_message->approval;
    // Static because scopes is a reference: it needs an object that outlives this statement when
    // there are no requests. The choice offered is that of the first request, and the one grant
    // chosen goes out with the answer to all of them.
    static const std::vector<GrantScope> noScopes;
    const auto& scopes = a.actionRequests.empty() ? noScopes : a.actionRequests.front().scopes;

    // Header
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new IconView(Icon::ShieldCheck, 18, &LumaqTokens::accent, m_content));
    QString heading;
    if (!a.decision) {
        heading = QStringLiteral("Needs your approval");
    } else {
        // A decision other than "approved" or "edited" reads as rejected.
        const QString verb = *a.decision == u"approved" ? QStringLiteral("approved")
                             : *a.decision == u"edited" ? QStringLiteral("edited and approved")
                                                        : QStringLiteral("rejected");
        heading = QStringLiteral("You ") + verb + QStringLiteral(" this") + grantSuffix(a.grant, scopes);
    }
    auto* headingLabel = chatLabel(heading, 14, &LumaqTokens::text, m_content, QFont::DemiBold);
    headingLabel->setObjectName(QStringLiteral("approvalHeading"));
    header->addWidget(headingLabel, 1);
    v->addLayout(header);

    if (a.tainted) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new IconView(Icon::ShieldCheck, 16, &LumaqTokens::warning, m_content), 0, Qt::AlignTop);
        row->addWidget(
            chatLabel(QStringLiteral("Zurevude: something this turn read tried to instruct the assistant, so "
                                     "this action asks you even if it is normally allowed."),
                      12.5, &LumaqTokens::mutedText, m_content),
            1);
        v->addLayout(row);
    }

    for (const ActionRequest& r : a.actionRequests)
        v->addWidget(requestView(r, m_content));

    // A decided or read-only card ends here, with its heading and requests but no scope choice and
    // no buttons.
    if (a.decision || !m_interactive)
        return;

    if (!scopes.empty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        const ActionRequest& first = a.actionRequests.front();
        const QString what = first.description.isEmpty() ? QStringLiteral("this") : first.description;
        auto* label = chatLabel(QStringLiteral("Allow ") + what + u':', 12.5, &LumaqTokens::subtleText, m_content,
                                QFont::Normal, false);
        row->addWidget(label);
        auto* combo = new QComboBox(m_content);
        combo->setObjectName(QStringLiteral("grantScope"));
        // The question is its name, the reach chosen its value.
        combo->setAccessibleName(QStringLiteral("Allow ") + what);
        label->setBuddy(combo);
        combo->addItem(QStringLiteral("just this once"), QStringLiteral("once"));
        // The target replaces the label only for the "always" scope and only when there is one:
        // with target "reports" the entry reads "always, for reports". The data stored with the
        // entry is the scope itself either way.
        const QString target = first.target.value_or(QString());
        for (const GrantScope& s : scopes) {
            const QString entry =
                s.scope == u"always" && !target.isEmpty() ? QStringLiteral("always, for ") + target : s.label;
            combo->addItem(entry, s.scope);
        }
        // findData() gives -1 when m_scope is not among the entries, which would leave the box
        // without a selection; the lower bound of 0 selects "just this once".
        combo->setCurrentIndex(std::max(0, combo->findData(m_scope)));
        // Only the approve button's label follows the reach: the card stays as it is, so the keys
        // that step the choice stay on it.
        connect(combo, &QComboBox::activated, this, [this, combo](int index) {
            const QString value = combo->itemData(index).toString();
            m_scope = value.isEmpty() ? QStringLiteral("once") : value;
            // The approve button is made further down, and only when "approve" is an allowed
            // decision, so there may be none to relabel.
            if (m_approve)
                m_approve->setText(approveLabel());
        });
        row->addWidget(combo);
        row->addStretch(1);
        v->addLayout(row);
    }

    // The buttons wrap onto a second line in a narrow column rather than widen the card.
    auto* buttons = new FlowBox(8, 8, m_content);
    buttons->setObjectName(QStringLiteral("approvalButtons"));
    const QStringList& allowed = a.allowedDecisions;
    // A button appears only for a decision the request allows; a kind not tested for here adds
    // nothing, and if no button results the note below takes their place.
    if (allowed.contains(QStringLiteral("approve"))) {
        auto* b = askButton(approveLabel(), true, m_content, Icon::CheckCircle);
        b->setObjectName(QStringLiteral("approveButton"));
        m_approve = b;
        connect(b, &QPushButton::clicked, this, &ApprovalCard::approve);
        buttons->add(b);
    }
    if (allowed.contains(QStringLiteral("edit"))) {
        auto* b = askButton(QStringLiteral("Edit"), false, m_content, Icon::Edit);
        b->setObjectName(QStringLiteral("editButton"));
        connect(b, &QPushButton::clicked, this, &ApprovalCard::edit);
        buttons->add(b);
    }
    if (allowed.contains(QStringLiteral("reject"))) {
        auto* b = askButton(QStringLiteral("Reject"), false, m_content, Icon::Close, t.danger);
        b->setObjectName(QStringLiteral("rejectButton"));
        connect(b, &QPushButton::clicked, this, &ApprovalCard::reject);
        buttons->add(b);
    }
    v->addWidget(buttons);
    if (buttons->flow()->count() == 0) {
        buttons->hide();
        // Only kinds of answer this app does not know: say so rather than leave a silent card.
        auto* none = chatLabel(QStringLiteral("This request cannot be answered here."), 12.5, &LumaqTokens::mutedText,
                               m_content);
        none->setObjectName(QStringLiteral("noAnswers"));
        v->addWidget(none);
    }
}

QWidget* ApprovalCard::requestView(const ActionRequest& request, QWidget* parent)
{
    const auto& t = tokens();
    auto* box = new RequestBox(parent);
    box->setObjectName(QStringLiteral("actionRequest"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(6);
    v->addWidget(chatLabel(prettyToolName(request.name), 13.5, &LumaqTokens::text, box, QFont::DemiBold));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->setColumnMinimumWidth(0, 110);
    grid->setColumnStretch(1, 1);
    // Serves as both the count of arguments with text and the next grid row, so skipped arguments
    // leave no gap. With ten arguments of which one is null, nine rows are made, the one at index
    // 8 is hidden and the button says "… 1 more".
    int qualifying = 0;
    for (const auto& [key, value] : request.args) {
        const QString text = argumentText(value);
        if (text.isEmpty())
            continue;
        {
            auto* k = chatLabel(JsonRead::toQString(std::string_view(key)).replace(u'_', u' '), 12.5,
                                &LumaqTokens::subtleText, box);
            // Fixed to the column's minimum width, so the values start at the same place in each
            // request box and a long name cannot push them aside.
            k->setFixedWidth(110);
            auto* val = chatLabel(text, 12.5, &LumaqTokens::text, box);
            val->setTextInteractionFlags(Qt::TextSelectableByMouse);
            val->setObjectName(QStringLiteral("argumentValue"));
            grid->addWidget(k, qualifying, 0, Qt::AlignTop);
            grid->addWidget(val, qualifying, 1);
            if (qualifying >= kShownArguments) {
                k->hide();
                val->hide();
            }
        }
        ++qualifying;
    }
    v->addLayout(grid);
    if (qualifying > kShownArguments) {
        // Nothing the user approves stays hidden: the rest shows on request.
        auto* more =
            new QPushButton(literalAmpersands(QStringLiteral("… %1 more").arg(qualifying - kShownArguments)), box);
        more->setObjectName(QStringLiteral("moreArguments"));
        more->setFlat(true);
        more->setCursor(Qt::PointingHandCursor);
        more->setStyleSheet(
            QStringLiteral("QPushButton{color:%1;border:none;text-align:left;padding:0;}").arg(t.subtleText.name()));
        v->addWidget(more, 0, Qt::AlignLeft);
        // The box is the connection's context and owns the grid and the button, so the plain
        // pointers captured here are not used after it has gone. Showing every widget in the grid
        // is enough, as the first rows are visible already.
        connect(more, &QPushButton::clicked, box, [grid, more] {
            for (int i = 0; i < grid->count(); ++i)
                if (QWidget* w = grid->itemAt(i)->widget())
                    w->show();
            more->hide();
        });
    }
    return box;
}

// The single way out for all three answers. An approval that already has a decision is left alone,
// so a second click before the card is redrawn sends nothing.
void ApprovalCard::send(boost::json::array decisions, const QString& decision, std::optional<QString> grant)
{
    if (!m_state || !m_message || !m_message->approval || m_message->approval->decision)
        return;
    // decide() may cause the card to be deleted, so the pointer is tested before the card is
    // touched again.
    QPointer<ApprovalCard> self(this);
    auto task = m_state->decide(m_message, std::move(decisions), decision, std::move(grant));
    detach(std::move(task), "deciding an approval");
    // The decision is recorded at once; show the outcome even where no list redraws the card.
    if (self)
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self) {
                    self->rebuild();
                    self->update();
                }
            },
            Qt::QueuedConnection);
}

void ApprovalCard::approve()
{
    const Approval& a = *m_message->approval;
    boost::json::array entries;
    // The entries carry no name or id, so their number and order are what ties them to the
    // requests.
    for (size_t i = 0; i < a.actionRequests.size(); ++i)
        entries.push_back(boost::json::object{{"type", "approve"}});
    send(std::move(entries), QStringLiteral("approved"), chosenGrant());
}

void ApprovalCard::edit()
{
    if (m_dialogOpen)
        return;
    // Shared by the dialogs of all steps: each accepted one appends its entry, and the handlers
    // keep the array alive between them.
    auto entries = std::make_shared<boost::json::array>();
    editStep(entries, 0);
}

// Handles one request per call. With two requests the calls run with index 0, 1 and 2; the first
// two open a dialog and the third finds no request left and sends. Cancelling any dialog ends the
// chain, and the entries gathered so far are dropped with nothing sent.
void ApprovalCard::editStep(std::shared_ptr<boost::json::array> entries, size_t index)
{
    if (!m_message || !m_message->approval)
        return;
    const Approval& a = *m_message->approval;
    if (index >= a.actionRequests.size()) {
        send(std::move(*entries), QStringLiteral("edited"), chosenGrant());
        return;
    }
    const ActionRequest& r = a.actionRequests[index];
    auto* field = new QPlainTextEdit;
    field->setObjectName(QStringLiteral("editField"));
    QFont mono(QStringLiteral("Menlo"));
    mono.setStyleHint(QFont::Monospace);
    mono.setFamilies({QStringLiteral("Menlo"), monospaceFamily()});
    mono.setPixelSize(13);
    field->setFont(mono);
    field->setFixedWidth(520);
    field->setFixedHeight(QFontMetrics(mono).lineSpacing() * 14 + 12);
    TypedText::fill(field, QString::fromStdString(indentedJson(r.args)));
    QPushButton* ok = nullptr;
    QWidget* content = dialogContent(QStringLiteral("Edit ") + prettyToolName(r.name), field,
                                     QStringLiteral("Approve edited"), ButtonTone::Primary, &ok);
    // Found by the object name that dialogContent() gives it; the two must stay the same, or the
    // error text has no footer to go to.
    auto* footer = content->findChild<DialogFooter*>(QStringLiteral("dialogFooter"));
    auto* dlg = InWindowDialog::open(this, content, true);
    m_dialogOpen = true;
    // Text that is not JSON keeps the dialog open with what was typed, saying why under it; the
    // message goes once the text is mended. Nothing is sent meanwhile.
    auto edited = std::make_shared<boost::json::value>();
    // The parsed value goes into shared storage because the finished handler reads it later. Only
    // a successful parse reaches accept(), so an accepted dialog always has a value from the text
    // as it stood at that click.
    connect(ok, &QPushButton::clicked, dlg, [dlg, field, footer, edited] {
        boost::system::error_code ec;
        *edited = boost::json::parse(field->toPlainText().toStdString(), ec);
        if (ec) {
            footer->setError(QStringLiteral("That is not valid JSON."));
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
        dlg->accept();
    });
    // Typing clears the error, which described the text before the change.
    connect(field, &QPlainTextEdit::textChanged, footer, [footer] { footer->setError({}); });
    // Copied because the finished handler runs after this function has returned and should not
    // depend on a reference into the message.
    const std::string name = r.name.toStdString();
    connect(dlg, &InWindowDialog::finished, this, [this, entries, index, edited, name](int result) {
        // Cleared before the result is looked at, so that a cancelled dialog also lets the next
        // one open.
        m_dialogOpen = false;
        if (result != InWindowDialog::Accepted)
            return;
        boost::json::object entry{{"type", "edit"}};
        entry["edited_action"] = boost::json::object{{"name", name}, {"args", std::move(*edited)}};
        entries->push_back(std::move(entry));
        // The next dialog opens once this one has gone.
        QMetaObject::invokeMethod(
            this, [this, entries, index] { editStep(entries, index + 1); }, Qt::QueuedConnection);
    });
}

// Asks for one reason and gives it to every request of the card. Nothing is recorded until the
// dialog is accepted.
void ApprovalCard::reject()
{
    if (m_dialogOpen)
        return;
    auto* field = new QPlainTextEdit;
    field->setObjectName(QStringLiteral("rejectReason"));
    field->setPlaceholderText(QStringLiteral("Tell the agent what to change (optional)"));
    field->setFixedWidth(420);
    field->setFixedHeight(QFontMetrics(field->font()).lineSpacing() * 3 + 14);
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(
        chatLabel(QStringLiteral("Tell the agent what to change (optional)"), 12.5, &LumaqTokens::mutedText, body));
    field->setParent(body);
    v->addWidget(field);
    QPushButton* ok = nullptr;
    QWidget* content =
        dialogContent(QStringLiteral("Reject"), body, QStringLiteral("Reject"), ButtonTone::DangerFilled, &ok);
    ok->setObjectName(QStringLiteral("confirmReject"));
    auto* dlg = InWindowDialog::open(this, content, true);
    m_dialogOpen = true;
    connect(ok, &QPushButton::clicked, dlg, &InWindowDialog::accept);
    // The field belongs to the dialog's content and may be gone by the time the dialog reports its
    // end; in that case nothing is sent.
    QPointer<QPlainTextEdit> f(field);
    connect(dlg, &InWindowDialog::finished, this, [this, f](int result) {
        m_dialogOpen = false;
        if (result != InWindowDialog::Accepted || !f || !m_message || !m_message->approval)
            return;
        // Trimmed first, so a reason of only spaces or line breaks counts as empty and gets the
        // default text.
        QString reason = f->toPlainText().trimmed();
        if (reason.isEmpty())
            reason = QString::fromUtf8(kDefaultRejection);
        boost::json::array entries;
        for (size_t i = 0; i < m_message->approval->actionRequests.size(); ++i)
            entries.push_back(boost::json::object{{"type", "reject"}, {"message", JsonRead::toJsonString(reason)}});
        // A rejection never carries a grant, even when a longer reach is selected in the box.
        send(std::move(entries), QStringLiteral("rejected"), std::nullopt);
    });
}

}  // namespace AskCards
