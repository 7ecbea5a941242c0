#include "screens/login_screen.h"

#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/theme/theme.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
QString errorText(const std::exception& e)
{
    if (const auto* api = dynamic_cast<const ApiException*>(&e))
        return api->detail();
    if (AppState::isNetworkError(e))
        return AppState::networkText();
    return QString::fromUtf8(e.what());
}
}  // namespace

LoginScreen::LoginScreen(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    auto* title = new QLabel(QStringLiteral("Orivel AI"));
    QFont big = title->font();
    if (big.pixelSize() > 0)
        big.setPixelSize(big.pixelSize() * 2);
    else
        big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);

    m_steps = new QStackedWidget;
    auto button = [this](const QString& text) {
        auto* b = new QPushButton(text);
        m_buttons << b;
        return b;
    };

    // Step 0: who.
    auto* who = new QWidget;
    auto* whoForm = new QFormLayout(who);
    m_email = new QLineEdit;
    m_email->setPlaceholderText(QStringLiteral("you@example.com"));
    whoForm->addRow(QStringLiteral("Email"), m_email);
    m_password = new QLineEdit;
    m_password->setEchoMode(QLineEdit::Password);
    whoForm->addRow(QStringLiteral("Password"), m_password);
    auto* sendCodeButton = button(QStringLiteral("Email me a code"));
    auto* passwordButton = button(QStringLiteral("Sign in with password"));
    whoForm->addRow(sendCodeButton);
    whoForm->addRow(passwordButton);
    m_steps->addWidget(who);

    // Step 1: the one-time code.
    auto* code = new QWidget;
    auto* codeForm = new QFormLayout(code);
    m_code = new QLineEdit;
    codeForm->addRow(QStringLiteral("Code"), m_code);
    auto* verifyButton = button(QStringLiteral("Verify"));
    codeForm->addRow(verifyButton);
    m_steps->addWidget(code);

    // Step 2: the second factor.
    auto* mfa = new QWidget;
    auto* mfaForm = new QFormLayout(mfa);
    m_mfaCode = new QLineEdit;
    m_mfaCode->setMaxLength(6);
    mfaForm->addRow(QStringLiteral("6-digit code"), m_mfaCode);
    auto* mfaButton = button(QStringLiteral("Continue"));
    mfaForm->addRow(mfaButton);
    m_steps->addWidget(mfa);

    m_error = new QLabel;
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, tokens().danger);
    m_error->setPalette(errorPalette);

    auto* column = new QVBoxLayout;
    column->addWidget(title);
    column->addSpacing(16);
    column->addWidget(m_steps);
    column->addWidget(m_error);
    auto* card = new QWidget;
    card->setLayout(column);
    card->setMaximumWidth(420);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch();

    connect(sendCodeButton, &QPushButton::clicked, this, [this] { detach(sendCode(), "sending a sign-in code"); });
    connect(passwordButton, &QPushButton::clicked, this, [this] { detach(signInWithPassword(), "password sign-in"); });
    connect(verifyButton, &QPushButton::clicked, this, [this] { detach(verifyCode(), "verifying a sign-in code"); });
    connect(mfaButton, &QPushButton::clicked, this, [this] { detach(verifySecondFactor(), "second factor"); });
    connect(m_code, &QLineEdit::returnPressed, verifyButton, &QPushButton::click);
    connect(m_mfaCode, &QLineEdit::returnPressed, mfaButton, &QPushButton::click);
    connect(&m_state, &AppState::sessionChanged, this, &LoginScreen::showSecondFactorWhenAsked);
}

void LoginScreen::showError(const QString& text)
{
    m_error->setText(text);
}

void LoginScreen::setBusy(bool busy)
{
    for (auto* b : m_buttons)
        b->setEnabled(!busy);
}

void LoginScreen::showSecondFactorWhenAsked()
{
    if (m_state.mfaToken)
        m_steps->setCurrentIndex(2);
}

QCoro::Task<> LoginScreen::sendCode()
{
    QPointer<LoginScreen> self(this);
    const QString typed = m_email->text().trimmed();
    if (typed.isEmpty()) {
        showError(QString::fromUtf8("Enter your email address."));
        co_return;
    }
    setBusy(true);
    try {
        boost::json::object body{{"identifier", JsonRead::toJsonString(typed)}};
        const auto reply = co_await m_state.api().post(QString::fromUtf8("/api/auth/start"), boost::json::value(std::move(body)));
        if (!self)
            co_return;
        m_identifier = typed;
        if (reply && reply->is_object())
            m_identifier = JsonRead::text(reply->get_object(), "identifier", typed);
        showError({});
        m_steps->setCurrentIndex(1);
        m_code->setFocus();
    } catch (const std::exception& e) {
        if (self)
            showError(errorText(e));
    }
    if (self)
        setBusy(false);
}

QCoro::Task<> LoginScreen::verifyCode()
{
    QPointer<LoginScreen> self(this);
    setBusy(true);
    try {
        boost::json::object body{{"identifier", JsonRead::toJsonString(m_identifier)},
                                 {"code", JsonRead::toJsonString(m_code->text().trimmed())}};
        const auto reply = co_await m_state.api().post(QString::fromUtf8("/api/auth/verify"), boost::json::value(std::move(body)));
        if (!self)
            co_return;
        if (!reply || !reply->is_object() || JsonRead::flag(reply->get_object(), "new")) {
            showError(QString::fromUtf8("This address has no account yet."));
        } else {
            const QString typed = m_email->text();
            co_await m_state.adoptAuthResponse(reply->get_object(), typed);
        }
    } catch (const std::exception& e) {
        if (self)
            showError(errorText(e));
    }
    if (self)
        setBusy(false);
}

QCoro::Task<> LoginScreen::signInWithPassword()
{
    QPointer<LoginScreen> self(this);
    const QString typed = m_email->text().trimmed();
    setBusy(true);
    try {
        boost::json::object body{{"identifier", JsonRead::toJsonString(typed)},
                                 {"password", JsonRead::toJsonString(m_password->text())}};
        const auto reply = co_await m_state.api().post(QString::fromUtf8("/api/auth/login"), boost::json::value(std::move(body)));
        if (!self)
            co_return;
        if (reply && reply->is_object())
            co_await m_state.adoptAuthResponse(reply->get_object(), typed);
    } catch (const std::exception& e) {
        if (self)
            showError(errorText(e));
    }
    if (self) {
        m_password->clear();
        setBusy(false);
    }
}

QCoro::Task<> LoginScreen::verifySecondFactor()
{
    QPointer<LoginScreen> self(this);
    setBusy(true);
    try {
        co_await m_state.mfaLogin(m_mfaCode->text());
    } catch (const std::exception& e) {
        if (self)
            showError(errorText(e));
    }
    if (self)
        setBusy(false);
}
