// The views of the sign-in flow: one per step, built from the flow's state when the step changes,
// and refresh(), which updates the parts that change within a step (busy, error line, countdown,
// invite-code check, methods probe) without building the view again.
#include "api/clock.h"
#include "api/timings.h"
#include "screens/signin/auth_flow.h"
#include "screens/signin/code_boxes.h"
#include "screens/signin/confetti.h"
#include "screens/signin/signin_controls.h"
#include "screens/signin/text_controller.h"
#include "state/app_state.h"
#include "widgets/brand/orivel_lockup.h"
#include "widgets/chat/text_block.h"
#include "widgets/common/dialog_footer.h"
#include "widgets/common/in_window_dialog.h"
#include "widgets/common/icons.h"
#include "widgets/common/plain_text.h"
#include "widgets/theme/theme.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QScrollArea>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
const QString kTermsUrl = QStringLiteral("https://orivel.ai/terms");
const QString kPrivacyUrl = QStringLiteral("https://orivel.ai/privacy");
// Labels keep their role here as an int, not a colour. When the theme changes, applyTheme() finds
// the labels again and paintRole() looks the role up in the new tokens, so no label has to be
// built again.
const char* kRoleProperty = "signinColorRole";

enum class Role { Text, Muted, Subtle, Danger, Success };

QColor colorOf(Role role)
{
    const LumaqTokens& t = tokens();
    switch (role) {
    case Role::Text: return t.text;
    case Role::Muted: return t.mutedText;
    case Role::Subtle: return t.subtleText;
    case Role::Danger: return t.danger;
    case Role::Success: return t.success;
    }
    // Reached when the int read back from a label's property matches no Role: such a label gets
    // the normal text colour.
    return t.text;
}

// Labels without the property are left as they are. applyTheme() depends on that: it passes in
// each QLabel found below the flow, including ones that set no role.
void paintRole(QLabel* label)
{
    const QVariant role = label->property(kRoleProperty);
    if (!role.isValid())
        return;
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colorOf(Role(role.toInt())));
    label->setPalette(pal);
}

// A centred plain-text label: what it shows may come from the server or the person.
QLabel* plainLabel(const QString& text, qreal pixelSize, Role role, QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(text);
    // With QLabel's default format, text that looks like markup would be rendered as such. Plain
    // text shows a "<b>" in a server message as those three characters.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(SignInLook::font(pixelSize, weight));
    label->setProperty(kRoleProperty, int(role));
    paintRole(label);
    return label;
}

QString linkHtml(const QString& href, const QString& text, qreal pixelSize)
{
    // The accent colour is written into the HTML itself, so a link keeps its old colour until the
    // HTML is made again; callers therefore keep a function that builds it, not the finished
    // string. Just the text is escaped: href goes in as given and has to be a fixed string. All
    // four values go in with one arg() call, so a "%1" inside the text is not taken for a
    // placeholder.
    return QStringLiteral(
               "<a href=\"%1\" style=\"color:%2; font-size:%3px; font-weight:600; text-decoration:none\">%4</a>")
        .arg(href, tokens().accent.name(), QString::number(pixelSize), text.toHtmlEscaped());
}

// The sign-in's fixed text with links (its "signinHtml"), in its font and colours as the theme has
// them now.
void fillLinkedText(TextBlock* text)
{
    auto* doc = new QTextDocument(text);
    doc->setDefaultFont(SignInLook::font(12.5));
    // The property must be set before this runs: without it value() gives an empty std::function,
    // and calling that throws. terms() sets it first, and applyTheme() checks that it is there.
    doc->setHtml(text->property("signinHtml").value<std::function<QString()>>()());
    text->setDocument(doc);
    text->setTextColor(colorOf(Role::Subtle));
}

// The old step's picture, fading out over the new one.
class FadeOverlay : public QWidget {
public:
    // Runs by itself once built: the animation takes the opacity from 1.0 to 0.0 in ms
    // milliseconds, repaints at each change and deletes the overlay at the end, so the caller
    // keeps no pointer to it. The picture is drawn unscaled from the top left corner, so the
    // overlay has to be placed where the picture was taken.
    FadeOverlay(QWidget* parent, const QPixmap& picture, int ms) : QWidget(parent), m_picture(picture)
    {
        // The overlay lies on top of the new step while it fades; clicks have to pass through it
        // to the controls below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* fade = new QVariantAnimation(this);
        fade->setDuration(ms);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_opacity = v.toReal();
            update();
        });
        connect(fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
        fade->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    qreal m_opacity = 1.0;
};
// The column every step is laid out in: 16 apart, no margins of its own.
QVBoxLayout* stepColumn(QWidget* view)
{
    auto* column = new QVBoxLayout(view);
    column->setSpacing(16);
    column->setContentsMargins(0, 0, 0, 0);
    return column;
}

}  // namespace

// ---- the page

void AuthFlow::rebuild()
{
    // The frame around the steps is built once, on the first call. Later calls replace just the
    // holder inside m_stage, so the scroll area, the back arrow and the theme connection stay the
    // same.
    if (!m_scroll) {
        setAutoFillBackground(true);
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_stage = new QWidget;
        auto* staged = new QVBoxLayout(m_stage);
        staged->setContentsMargins(0, 0, 0, 0);
        staged->setSpacing(0);
        m_scroll->setWidget(m_stage);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_scroll);
        // The arrow is a child of the flow and in no layout: it floats over the scroll area at a
        // fixed place and does not scroll with the step. That is also why it has to be raised
        // again whenever something is laid over the page.
        m_back = new QToolButton(this);
        m_back->setObjectName(QStringLiteral("back"));
        setPlainToolTip(m_back, QStringLiteral("Back"));
        m_back->setAccessibleName(QStringLiteral("Back"));
        m_back->setAutoRaise(true);
        m_back->setIconSize(QSize(22, 22));
        m_back->setFixedSize(40, 40);
        m_back->move(8, 8);
        // Back leads to the start of the flow, not to the step before. The busy check is needed
        // although refresh() disables the arrow, because an arrow that has the keyboard stays
        // enabled during a request.
        connect(m_back, &QToolButton::clicked, this, [this] {
            if (!m_busy)
                restart();
        });
        if (auto* manager = ThemeManager::instance())
            connect(manager, &ThemeManager::changed, this, &AuthFlow::applyTheme);
    }

    // The picture must be taken before anything below changes the page. It stays null on the first
    // build, while the flow is hidden and when the fade time is 0, and a null picture means no
    // overlay at the end.
    QPixmap previous;
    if (m_column && isVisible() && Timings::current().stepFadeMs > 0)
        previous = m_scroll->viewport()->grab();

    // Cleared before the step function fills it in, so that nothing of the last step is carried
    // over. The password step, for example, sets no primaryAllowed; with the one from the code
    // step still there, its button would wait for a six-digit code.
    m_parts = Parts{};
    QWidget* view = nullptr;
    switch (m_step) {
    case SignInStep::Identify: view = identifyStep(); break;
    case SignInStep::Password: view = passwordStep(); break;
    case SignInStep::Code: view = codeStep(); break;
    case SignInStep::Mfa: view = mfaStep(); break;
    case SignInStep::Profile: view = profileStep(); break;
    case SignInStep::Waitlist:
    case SignInStep::Joined: view = waitlistStep(); break;
    case SignInStep::Closed: view = closedStep(); break;
    }
    view->setObjectName(QStringLiteral("step"));
    // The profile step gets more room because it puts fields side by side: two names in one row,
    // three date lists in the next.
    view->setMaximumWidth(m_step == SignInStep::Profile ? 560 : 440);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* holder = new QWidget;
    auto* rows = new QVBoxLayout(holder);
    rows->setContentsMargins(24, 32, 24, 32);
    // The stretches above and below keep a short step in the middle of the page; for a tall one
    // they shrink to nothing and the scroll area scrolls. Across, the view has the only stretch
    // factor, so it grows to its maximum width first and what is left goes to the two sides.
    rows->addStretch(1);
    auto* centre = new QHBoxLayout;
    centre->addStretch(0);
    centre->addWidget(view, 1);
    centre->addStretch(0);
    rows->addLayout(centre);
    rows->addStretch(1);
    // The new step shows beside the old one for a moment: the keyboard, when the old step has it
    // (on the button just pressed), goes straight to where the new step starts, before the old
    // step goes. Qt would otherwise hand it on along the old step's controls as they go, and a
    // screen reader would hear them, already gone.
    QWidget* old = m_stage->layout()->count() > 0 ? m_stage->layout()->itemAt(0)->widget() : nullptr;
    m_stage->layout()->addWidget(holder);
    holder->show();
    // If the old step does not have the keyboard, the focus waits for the next turn of the event
    // loop. The start widget is the timer's context, so the call is dropped if that widget has
    // gone by then. Steps that name no start, such as the waitlist, skip this.
    if (QWidget* start = m_parts.start) {
        if (old && old->isAncestorOf(QApplication::focusWidget()))
            start->setFocus(Qt::OtherFocusReason);
        else
            QTimer::singleShot(0, start, [start] { start->setFocus(Qt::OtherFocusReason); });
    }
    // The old view may hold the button whose click brought us here: it goes after the click.
    if (old) {
        // Taken out of the layout at once, although it is deleted later: the next rebuild() looks
        // for the old step at index 0, and by then the new holder has to be there.
        m_stage->layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // Has to be set before applyTheme() below, since refresh() returns at once while there is no
    // column.
    m_column = view;

    // The first step has nothing to go back to, and the joined step has its own button that calls
    // restart().
    m_back->setVisible(m_step != SignInStep::Identify && m_step != SignInStep::Joined);
    m_back->raise();
    if (m_step == SignInStep::Joined) {
        // Deleting a null QPointer does nothing, and a deleted overlay sets the pointer back to
        // null, so resizeEvent() and confetti users see either a live overlay or none.
        delete m_confetti;
        m_confetti = new ConfettiOverlay(this);
        m_confetti->setGeometry(rect());
        m_confetti->show();
        m_confetti->raise();
    } else if (m_confetti) {
        delete m_confetti;
    }
    // Completes the new view: the step functions leave parts unset that depend on state, such as
    // the eye's icon or the choice between resend link and countdown. applyTheme() colours the
    // labels and ends in refresh(), which fills in the rest.
    applyTheme();
    if (!previous.isNull()) {
        auto* fade = new FadeOverlay(this, previous, Timings::current().stepFadeMs);
        fade->setGeometry(m_scroll->geometry());
        fade->show();
        fade->raise();
        // The fade was just put on top of everything, so the arrow and the confetti are lifted
        // above it again and do not fade with the old step.
        m_back->raise();
        if (m_confetti)
            m_confetti->raise();
    }
}

void AuthFlow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The confetti is in no layout, so it has to follow the flow's size by hand.
    if (m_confetti)
        m_confetti->setGeometry(rect());
}

void AuthFlow::applyTheme()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, tokens().surface);
    setPalette(pal);
    m_back->setIcon(Icons::icon(Icon::ArrowBack, tokens().text, 22));
    // Runs for a new step and for a theme change alike. Texts with links are made again from their
    // stored function because their link colour is part of the HTML; the other labels need just a
    // new palette. The icons that take a theme colour within a step are redrawn by refresh() at
    // the end.
    for (QLabel* label : findChildren<QLabel*>()) {
        paintRole(label);
        if (const QVariant html = label->property("signinHtml"); html.isValid())
            label->setText(html.value<std::function<QString()>>()());
    }
    for (TextBlock* text : findChildren<TextBlock*>())
        if (text->property("signinHtml").isValid())
            fillLinkedText(text);
    refresh();
}

// Sets each changing part from the flow's members, so code that changes a member calls this and
// does not touch the widgets. It can be called at any time and as often as needed: parts the step
// does not have are null and are skipped.
void AuthFlow::refresh()
{
    if (!m_column)
        return;
    const LumaqTokens& t = tokens();
    Parts& v = m_parts;
    if (v.error) {
        v.error->setVisible(m_errorText.has_value());
        v.error->setText(m_errorText.value_or(QString()));
    }
    // While a request runs the step takes no presses (each handler waits for it), and its
    // controls show so by being disabled, all but the one with the keyboard: a disabled control
    // hands the keyboard on to the next one, which a screen reader would then read (the terms'
    // text, after Continue), and the step would lose the person's place.
    const auto lock = [this](QWidget* control, bool enabled) {
        control->setEnabled(enabled && (!m_busy || control->hasFocus()));
    };
    if (v.primary) {
        // A step without primaryAllowed allows its button at all times. Where there is one, it
        // wins over the keyboard exception: with five digits typed on the code step, the button is
        // disabled even if it has the focus.
        lock(v.primary, !v.primaryAllowed || v.primaryAllowed());
        v.primary->setText(m_busy && !v.busyText.isEmpty() ? v.busyText : v.primaryText);
    }
    for (const auto& w : std::as_const(v.lockedWhileBusy))
        if (w)
            lock(w, true);
    if (m_back)
        lock(m_back, true);
    if (v.notice) {
        // An error takes the place of the notice, so "sent" and "failed" messages do not stand on
        // the step together.
        v.notice->setVisible(m_notice.has_value() && !m_errorText);
        v.notice->setText(m_notice.value_or(QString()));
    }
    if (v.subtitle && v.subtitleText)
        v.subtitle->setText(v.subtitleText());
    if (v.resendLink && v.resendCount) {
        // Exactly one of the two shows. With m_resendIn at 12 the label reads "Resend in 12s" and
        // the link is hidden; at 0 the link takes its place.
        const bool offered = m_resendIn < 1;
        v.resendLink->setVisible(offered);
        v.resendCount->setVisible(!offered);
        v.resendCount->setText(QStringLiteral("Resend in %1s").arg(m_resendIn));
    }
    if (v.identifier) {
        // The field is built for e-mail alone. Once m_phoneEnabled is set, the next refresh()
        // changes the hint and lifts the e-mail keyboard, without a new view and so without
        // disturbing what is being typed.
        const QString hint =
            m_phoneEnabled ? QStringLiteral("Mobile number or email address") : QStringLiteral("Email address");
        v.identifier->setHint(hint);
        v.identifier->setInputMethodHints(m_phoneEnabled ? Qt::ImhNoAutoUppercase
                                                         : Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    }
    if (v.whatsappNote)
        v.whatsappNote->setVisible(m_phoneEnabled);
    if (v.storeNote) {
        v.storeNote->setVisible(m_state.savedSignInNote.has_value());
        v.storeNote->setText(m_state.savedSignInNote.value_or(QString()));
    }
    if (v.password && v.eye) {
        v.password->setEchoMode(m_showPassword ? QLineEdit::Normal : QLineEdit::Password);
        v.eye->setIcon(Icons::icon(m_showPassword ? Icon::EyeOff : Icon::Eye, t.mutedText, 22));
        setPlainToolTip(v.eye, m_showPassword ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
        // Copies the tooltip, so it has to come after the line that sets it.
        v.eye->setText(v.eye->toolTip());
    }
    if (v.inviteIcon && v.inviteNote) {
        const bool shown = m_inviteMessage.has_value();
        v.inviteIcon->setVisible(shown);
        v.inviteIcon->setIcon(Icons::icon(m_inviteValid ? Icon::CheckCircleFilled : Icon::Error,
                                          m_inviteValid ? t.success : t.danger, 22));
        v.inviteNote->setVisible(shown);
        v.inviteNote->setText(m_inviteMessage.value_or(QString()));
        // The role itself changes with the answer, so it is stored again before painting. A later
        // theme change then colours the note by the latest answer, not by the Danger role it was
        // built with.
        v.inviteNote->setProperty(kRoleProperty, int(m_inviteValid ? Role::Success : Role::Danger));
        paintRole(v.inviteNote);
    }
    // The list starts at day 1, so day 15 is index 14. Index -1 shows no choice: a kept 31 with
    // April chosen gives no chosenDay() and the list appears empty.
    if (v.day)
        v.day->setCurrentIndex(chosenDay() ? *chosenDay() - 1 : -1);
}

// ---- shared pieces

QWidget* AuthFlow::head(QVBoxLayout* column, const QString& title, const QString& subtitle)
{
    auto* lockup = new OrivelLockup(60);
    column->addWidget(lockup, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* heading = plainLabel(title, 26, Role::Text, QFont::Bold);
    heading->setObjectName(QStringLiteral("title"));
    column->addWidget(heading);
    QLabel* sub = nullptr;
    // Null, not empty, means no subtitle: then no label is made and null is returned. Otherwise
    // the widget returned is the subtitle's QLabel, which codeStep() relies on when it casts it
    // back.
    if (!subtitle.isNull()) {
        sub = plainLabel(subtitle, 15, Role::Muted);
        sub->setObjectName(QStringLiteral("subtitle"));
        column->addWidget(sub);
    }
    column->addSpacing(8);
    return sub;
}

QLabel* AuthFlow::errorLine(QVBoxLayout* column)
{
    auto* error = plainLabel({}, 13.5, Role::Danger);
    error->setObjectName(QStringLiteral("error"));
    error->hide();
    column->addWidget(error);
    m_parts.error = error;
    return error;
}

PillButton* AuthFlow::primary(QVBoxLayout* column, const QString& text, const QString& busyLabel,
                              std::function<void()> onClick)
{
    auto* button = new PillButton(text);
    button->setObjectName(QStringLiteral("primary"));
    column->addWidget(button);
    m_parts.primary = button;
    m_parts.primaryText = text;
    m_parts.busyText = busyLabel;
    // An enabled button can still be pressed during a request when it has the keyboard, so the
    // check is made here too. closedStep() passes restart() directly, without submit(), and for it
    // this is the check that counts.
    connect(button, &QPushButton::clicked, this, [this, onClick = std::move(onClick)] {
        if (!m_busy)
            onClick();
    });
    return button;
}

TextBlock* AuthFlow::terms(QVBoxLayout* column, const QString& prefix)
{
    // A text whose links are controls of their own (Tab stops read as links, opened with Enter).
    auto* line = new TextBlock;
    line->setObjectName(QStringLiteral("terms"));
    // Holds its own copy of the prefix, because it is called again on each theme change, long
    // after this method has returned.
    const std::function<QString()> html = [prefix] {
        return QStringLiteral("<p align=\"center\">") + prefix.toHtmlEscaped() + QLatin1Char(' ') +
               linkHtml(kTermsUrl, QStringLiteral("Terms"), 12.5) + QStringLiteral(" and ") +
               linkHtml(kPrivacyUrl, QStringLiteral("Privacy Policy"), 12.5) + QStringLiteral(".</p>");
    };
    line->setProperty("signinHtml", QVariant::fromValue(html));
    // Through the state's one opener: http and https only.
    line->setLinkHandler([this](const QString& url) { m_state.openUrl(url); });
    fillLinkedText(line);
    column->addWidget(line);
    return line;
}

// ---- the steps

QWidget* AuthFlow::identifyStep()
{
    auto* view = new QWidget;
    auto* column = stepColumn(view);
    head(column, QStringLiteral("Log in or create an account"),
         QStringLiteral("India ka apna AI \u2014 that gets it done for you."));
    auto* storeNote = plainLabel(QString(), 13.5, Role::Muted);
    storeNote->setObjectName(QStringLiteral("storeNote"));
    storeNote->hide();
    column->addWidget(storeNote);
    m_parts.storeNote = storeNote;
    auto* field = new FieldEdit(QStringLiteral("Email address"));
    field->setObjectName(QStringLiteral("identifier"));
    // The text belongs to the flow's m_id, not to the field. Views are deleted on each change of
    // step, while the controllers stay with the flow.
    bindText(field, m_id);
    connect(field, &QLineEdit::returnPressed, this, [this] { submit(&AuthFlow::continueWithIdentifier); });
    column->addWidget(field);
    m_parts.identifier = field;
    auto* note = plainLabel(
        QStringLiteral("Using your mobile number, you get your code and may get messages from us on WhatsApp."), 12.5,
        Role::Subtle);
    note->setObjectName(QStringLiteral("whatsappNote"));
    note->hide();
    column->addWidget(note);
    m_parts.whatsappNote = note;
    errorLine(column);
    primary(column, QStringLiteral("Continue"), QStringLiteral("Checking\u2026"),
            [this] { submit(&AuthFlow::continueWithIdentifier); });
    terms(column, QStringLiteral("By continuing, you agree to our"));
    m_parts.start = field;
    return view;
}

QWidget* AuthFlow::passwordStep()
{
    auto* view = new QWidget;
    auto* column = stepColumn(view);
    head(column, QStringLiteral("Enter your password"),
         QStringLiteral("To log in, enter the password for ") + m_masked + QLatin1Char('.'));
    auto* field = new FieldEdit(QStringLiteral("Password"));
    field->setObjectName(QStringLiteral("password"));
    // Asks input methods not to show, remember or predict the password. Whether the field itself
    // hides it is set in refresh() from m_showPassword.
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    bindText(field, m_password);
    auto* eye = field->addAction(QIcon(), QLineEdit::TrailingPosition);
    eye->setObjectName(QStringLiteral("togglePassword"));
    connect(eye, &QAction::triggered, this, [this] {
        m_showPassword = !m_showPassword;
        refresh();
    });
    connect(field, &QLineEdit::returnPressed, this, [this] { submit(&AuthFlow::login); });
    column->addWidget(field);
    m_parts.password = field;
    m_parts.eye = eye;
    errorLine(column);
    primary(column, QStringLiteral("Log in"), QStringLiteral("Logging in\u2026"), [this] { submit(&AuthFlow::login); });
    auto* forgot = new TextButton(QStringLiteral("Forgotten password? Get a code instead"));
    forgot->setObjectName(QStringLiteral("forgotPassword"));
    connect(forgot, &QPushButton::clicked, this, [this] { submit(&AuthFlow::sendCodeForLogin); });
    column->addWidget(forgot, 0, Qt::AlignHCenter);
    m_parts.lockedWhileBusy << forgot;
    m_parts.start = field;
    return view;
}

// For a login code sent by WhatsApp this reads "To log in, enter the 6-digit code we sent on
// WhatsApp to", then the masked address. Any channel other than "whatsapp" is worded as e-mail.
QString AuthFlow::codeSubtitle() const
{
    return (m_codeForLogin ? QStringLiteral("To log in") : QStringLiteral("To confirm it's you")) +
           QStringLiteral(", enter the 6-digit code we sent ") +
           (m_channel == QLatin1String("whatsapp") ? QStringLiteral("on WhatsApp") : QStringLiteral("by email")) +
           QStringLiteral(" to ") + m_masked + QStringLiteral(".");
}

QWidget* AuthFlow::codeStep()
{
    auto* view = new QWidget;
    auto* column = stepColumn(view);
    // The cast holds because codeSubtitle() gives a text that is not null, so head() returns its
    // QLabel.
    auto* subtitle = static_cast<QLabel*>(head(column, QStringLiteral("Enter your code"), codeSubtitle()));
    // A new code may go by another channel or to another address: the subtitle follows it.
    m_parts.subtitle = subtitle;
    m_parts.subtitleText = [this] { return codeSubtitle(); };
    // The end of the subtitle: the resend link, or the countdown to it.
    auto* resendRow = new QHBoxLayout;
    resendRow->setContentsMargins(0, 0, 0, 0);
    auto* link = new TextButton(QStringLiteral("Resend code"), 15);
    link->setObjectName(QStringLiteral("resend"));
    connect(link, &QPushButton::clicked, this, [this] {
        if (m_resendIn < 1)
            submit(&AuthFlow::resendCode);
    });
    auto* count = plainLabel({}, 15, Role::Subtle);
    count->setObjectName(QStringLiteral("resendCount"));
    // The countdown is for the eye: read aloud, a name that changes every second is re-read every
    // second, over the code being typed. A screen reader reads the rule, which stays true.
    count->setAccessibleName(
        QStringLiteral("Resend code: available %1 seconds after the code was sent").arg(kResendWaitSeconds));
    resendRow->addStretch();
    resendRow->addWidget(link);
    resendRow->addWidget(count);
    resendRow->addStretch();
    column->addLayout(resendRow);
    m_parts.resendLink = link;
    m_parts.resendCount = count;
    m_parts.lockedWhileBusy << link;

    // The boxes and the Confirm button lead to the same operation. submit() ignores the second of
    // the two while the first is in flight, so the code goes out once.
    auto* boxes = new CodeBoxes(m_code, [this] { submit(&AuthFlow::verify); });
    boxes->setObjectName(QStringLiteral("codeBoxes"));
    column->addWidget(boxes);
    m_parts.start = boxes;
    auto* notice = plainLabel({}, 13, Role::Success);
    notice->setObjectName(QStringLiteral("notice"));
    notice->hide();
    column->addWidget(notice);
    m_parts.notice = notice;
    errorLine(column);
    primary(column, QStringLiteral("Confirm"), QStringLiteral("Checking\u2026"), [this] { submit(&AuthFlow::verify); });
    m_parts.primaryAllowed = [this] { return m_code->text().size() == CodeBoxes::kLength; };
    return view;
}

QWidget* AuthFlow::mfaStep()
{
    auto* view = new QWidget;
    auto* column = stepColumn(view);
    head(column, QStringLiteral("Two-step verification"),
         QStringLiteral("Enter the 6-digit code from your authenticator app."));
    // Uses the same controller as the code step, and this view does not clear it: whatever m_code
    // holds when the step changes is still in it here.
    auto* boxes = new CodeBoxes(m_code, [this] { submit(&AuthFlow::secondFactor); });
    boxes->setObjectName(QStringLiteral("codeBoxes"));
    column->addWidget(boxes);
    m_parts.start = boxes;
    errorLine(column);
    primary(column, QStringLiteral("Confirm"), QStringLiteral("Checking\u2026"),
            [this] { submit(&AuthFlow::secondFactor); });
    m_parts.primaryAllowed = [this] { return m_code->text().size() == CodeBoxes::kLength; };
    return view;
}

QWidget* AuthFlow::profileStep()
{
    auto* view = new QWidget;
    auto* column = stepColumn(view);
    head(column, QStringLiteral("Finish creating your account"), QString());
    auto* why = new QLabel;
    why->setObjectName(QStringLiteral("subtitle"));
    why->setTextFormat(Qt::RichText);  // fixed texts only
    why->setWordWrap(true);
    why->setAlignment(Qt::AlignHCenter);
    why->setFont(SignInLook::font(15));
    why->setProperty(kRoleProperty, int(Role::Muted));
    why->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    const std::function<QString()> html = [] {
        // The weight is cut out of the link's style so that it reads as part of the sentence. The
        // text to remove must match the style in linkHtml() to the letter, including the space at
        // its end; if it does not, the link simply stays semi-bold.
        return QStringLiteral("This information won't be public. ").toHtmlEscaped() +
               linkHtml(QStringLiteral("#why-dob"), QStringLiteral("Why do I need to give my date of birth?"), 15)
                   .replace(QStringLiteral("font-weight:600; "), QString());
    };
    why->setProperty("signinHtml", QVariant::fromValue(html));
    why->setText(html());
    connect(why, &QLabel::linkActivated, this, &AuthFlow::showWhyDob);
    // Puts the label where head() would have put a subtitle. Without one, head() adds four items:
    // logo, space, title, space. Inserting at index 3 places the label under the title and before
    // the last space.
    column->insertWidget(column->count() - 1, why);

    auto* names = new QHBoxLayout;
    names->setSpacing(12);
    auto* first = new FieldEdit(QStringLiteral("First name"));
    first->setObjectName(QStringLiteral("firstName"));
    bindText(first, m_firstName);
    auto* last = new FieldEdit(QStringLiteral("Last name"));
    last->setObjectName(QStringLiteral("lastName"));
    bindText(last, m_lastName);
    names->addWidget(first, 1);
    names->addWidget(last, 1);
    column->addLayout(names);

    auto* dates = new QHBoxLayout;
    dates->setSpacing(12);
    auto* day = new FieldCombo(QStringLiteral("Day"));
    day->setObjectName(QStringLiteral("day"));
    auto* month = new FieldCombo(QStringLiteral("Month"));
    month->setObjectName(QStringLiteral("month"));
    static const char* monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
    for (int m = 1; m <= 12; ++m)
        month->addItem(QLatin1String(monthNames[m - 1]), m);
    month->setCurrentIndex(m_month ? *m_month - 1 : -1);
    auto* year = new FieldCombo(QStringLiteral("Year"));
    year->setObjectName(QStringLiteral("year"));
    const QList<int> years = birthYears(Clock::now().date().year());
    for (int y : years)
        year->addItem(QString::number(y), y);
    // The list depends on the current year. In 2030 it starts 2017, 2016, 2015, so a kept 2015 is
    // index 2. A kept year that is not offered gives -1, which shows no choice.
    year->setCurrentIndex(m_year ? int(years.indexOf(*m_year)) : -1);
    dates->addWidget(day, 1);
    dates->addWidget(month, 1);
    dates->addWidget(year, 1);
    column->addLayout(dates);
    m_parts.day = day;
    m_parts.month = month;
    m_parts.year = year;
    m_parts.lockedWhileBusy << day << month << year;
    // Needs m_parts.day, set just above; without it the call returns and the day list stays empty.
    refillDays();
    // activated comes from the person's choice, not from setCurrentIndex(). refresh() and
    // refillDays() can therefore set the lists without calling setBirthDate() again.
    connect(day, &QComboBox::activated, this,
            [this, day](int index) { setBirthDate(day->itemData(index).toInt(), m_month, m_year); });
    // Passes on the kept m_day, not chosenDay(). A 31 that does not fit April is thus handed on
    // and counts again when May is chosen.
    connect(month, &QComboBox::activated, this,
            [this, month](int index) { setBirthDate(m_day, month->itemData(index).toInt(), m_year); });
    connect(year, &QComboBox::activated, this,
            [this, year](int index) { setBirthDate(m_day, m_month, year->itemData(index).toInt()); });

    auto* invite =
        new FieldEdit(m_gate == QLatin1String("open") ? QStringLiteral("Invite code (optional)")
                                                      : QStringLiteral("Have an invite code? Skip the waitlist"));
    invite->setObjectName(QStringLiteral("invite"));
    invite->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    bindText(invite, m_invite);
    auto* status = invite->addAction(QIcon(), QLineEdit::TrailingPosition);
    status->setObjectName(QStringLiteral("inviteStatus"));
    column->addWidget(invite);
    auto* note = plainLabel({}, 12.5, Role::Danger);
    note->setObjectName(QStringLiteral("inviteMessage"));
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(note);
    m_parts.invite = invite;
    m_parts.inviteIcon = status;
    m_parts.inviteNote = note;

    errorLine(column);
    primary(column, QStringLiteral("Confirm"), QStringLiteral("Creating account\u2026"),
            [this] { submit(&AuthFlow::signup); });
    // Asks for chosenDay() and not m_day, so a 31 kept from January does not pass with April. A
    // first name of spaces alone counts as empty. The last name and the invite code are not
    // required.
    m_parts.primaryAllowed = [this] {
        return !m_firstName->text().trimmed().isEmpty() && chosenDay() && m_month && m_year;
    };
    terms(column, QStringLiteral("By tapping Confirm, you'll create an ") + m_productName +
                      QStringLiteral(" account and agree to our"));
    m_parts.start = first;
    return view;
}

void AuthFlow::refillDays()
{
    FieldCombo* day = m_parts.day;
    if (!day)
        return;
    const int length = monthLength(m_month, m_year);
    // The list is rebuilt when its length changes: January to March keeps its 31 entries, April
    // cuts them to 30. February has 28 days with 2023, and 29 with 2024 or with no year chosen.
    // Signals are blocked because clearing and filling move the current index.
    if (day->count() != length) {
        const QSignalBlocker quiet(day);
        day->clear();
        for (int d = 1; d <= length; ++d)
            day->addItem(QString::number(d), d);
    }
    // Needed after a rebuild even if the day is the same, since filling an empty list can select
    // its first entry.
    day->setCurrentIndex(chosenDay() ? *chosenDay() - 1 : -1);
}

QWidget* AuthFlow::waitlistStep()
{
    auto* view = new QWidget;
    auto* column = stepColumn(view);
    if (m_step == SignInStep::Waitlist) {
        head(column, QStringLiteral("Join the waitlist for ") + m_productName,
             m_productName + QStringLiteral(" is opening up in small groups. Join the waitlist and we'll let you know "
                                            "the moment it's available to you."));
        errorLine(column);
        primary(column, QStringLiteral("Join waitlist"), QStringLiteral("Joining\u2026"),
                [this] { submit(&AuthFlow::joinWaitlist); });
        auto* invite = new TextButton(QStringLiteral("Have an invite code?"));
        invite->setObjectName(QStringLiteral("haveInvite"));
        // Goes to the profile step without a request. The invite field there is worded for
        // skipping the waitlist unless the gate is "open".
        connect(invite, &QPushButton::clicked, this, [this] { go(SignInStep::Profile); });
        column->addWidget(invite, 0, Qt::AlignHCenter);
        return view;
    }
    const QString first = m_firstName->text().trimmed();
    head(column, QStringLiteral("You're on the waiting list"),
         QStringLiteral("Thanks") + (first.isEmpty() ? QString() : QStringLiteral(", ") + first) +
             QStringLiteral("! We're letting people in a few at a time. We'll message ") + m_masked +
             QStringLiteral(" as soon as it's your turn."));
    errorLine(column);
    // Here the button is a sign, not an action: it does nothing when pressed, and primaryAllowed
    // below keeps it disabled.
    primary(column, QStringLiteral("Joined!"), {}, [] {});
    m_parts.primaryAllowed = [] { return false; };
    auto* other = new TextButton(QStringLiteral("Use a different account"));
    other->setObjectName(QStringLiteral("differentAccount"));
    connect(other, &QPushButton::clicked, this, &AuthFlow::restart);
    column->addWidget(other, 0, Qt::AlignHCenter);
    return view;
}

QWidget* AuthFlow::closedStep()
{
    auto* view = new QWidget;
    auto* column = stepColumn(view);
    // Any gate other than "invite" gets the wording for closed sign-ups.
    if (m_gate == QLatin1String("invite"))
        head(column, m_productName + QStringLiteral(" is invite-only for now"),
             QStringLiteral("If someone invited you, sign in with the email or number they invited."));
    else
        head(column, QStringLiteral("Sign-ups are closed right now"),
             QStringLiteral("We're not taking new accounts at the moment. Please check back soon."));
    primary(column, QStringLiteral("Use a different account"), {}, [this] { restart(); });
    return view;
}

void AuthFlow::showWhyDob()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("whyDob"));
    content->setMaximumWidth(420);
    QVBoxLayout* column = dialogColumn(content);
    auto* title = new QLabel(QStringLiteral("Why we ask for your date of birth"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(SignInLook::font(18, QFont::Bold));
    title->setWordWrap(true);
    auto* text = new QLabel(QStringLiteral(
        "It confirms you're old enough to use Orivel AI (13 or over), and it lets answers about health, money, "
        "insurance and exams fit your age. It is never shown to anyone."));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(SignInLook::font(14));
    column->addWidget(title);
    column->addWidget(text);
    // The one action, in the kit's footer as every dialog's.
    auto* footer = new DialogFooter;
    QPushButton* ok = footer->addButton(QStringLiteral("Got it"), ButtonTone::Primary, DialogFooter::Role::Action);
    addDialogFooter(content, footer);
    // open() may return null; then there is no dialog for the button to close and nothing is
    // connected.
    auto* dialog = InWindowDialog::open(this, content, true);
    if (dialog)
        connect(ok, &QPushButton::clicked, dialog, &InWindowDialog::accept);
}
