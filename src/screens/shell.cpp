#include "screens/shell.h"

#include "state/app_state.h"
#include "widgets/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

Shell::Shell(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    m_bannerRow = new QWidget;
    auto* bannerLayout = new QHBoxLayout(m_bannerRow);
    m_banner = new QLabel;
    m_banner->setTextFormat(Qt::PlainText);
    m_banner->setWordWrap(true);
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"));
    bannerLayout->addWidget(m_banner, 1);
    bannerLayout->addWidget(dismiss);
    m_bannerRow->setAutoFillBackground(true);

    m_summary = new QLabel;
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setAlignment(Qt::AlignCenter);

    auto* signOut = new QPushButton(QStringLiteral("Sign out"));
    m_floating = new QLabel;
    m_floating->setTextFormat(Qt::PlainText);
    m_floating->setAlignment(Qt::AlignCenter);
    m_floating->setWordWrap(true);
    m_floating->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_bannerRow);
    layout->addStretch();
    layout->addWidget(m_summary);
    layout->addWidget(signOut, 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(m_floating);

    connect(dismiss, &QPushButton::clicked, &m_state, &AppState::clearBanner);
    connect(signOut, &QPushButton::clicked, this, [this] { detach(m_state.logout(true), "signing out"); });
    connect(&m_state, &AppState::bannerChanged, this, &Shell::showBanner);
    for (auto signal : {&AppState::sessionChanged, &AppState::threadsChanged, &AppState::notificationsChanged,
                        &AppState::settingsChanged, &AppState::workChanged, &AppState::dashboardsChanged,
                        &AppState::connectorsChanged, &AppState::phoneChanged, &AppState::meChanged})
        connect(&m_state, signal, this, &Shell::showSummary);
    connect(&m_state, &AppState::toastRequested, this, [this](const QString& text) { showMessage(text, 2000); });
    connect(&m_state, &AppState::notice, this, [this](const QString& text) { showMessage(text, 4000); });
    connect(&m_state, &AppState::alarm, this, [this](const AppNotification& n) {
        const QString body = n.body.value_or(QString());
        showMessage(QStringLiteral("\u23F0 ") + n.title + (body.isEmpty() ? QString() : QStringLiteral(" \u2014 ") + body),
                    20'000);
        // Until the real alarm message arrives, the sound stops with this placeholder message.
        QTimer::singleShot(20'000, &m_state, [state = &m_state] { state->stopRinging(); });
    });
    showBanner();
    showSummary();
}

void Shell::showBanner()
{
    m_bannerRow->setVisible(m_state.banner.has_value());
    m_banner->setText(m_state.banner.value_or(QString()));
    QPalette p = m_bannerRow->palette();
    p.setColor(QPalette::Window, tokens().softAccent);
    m_bannerRow->setPalette(p);
}

void Shell::showSummary()
{
    m_summary->setText(QStringLiteral("Signed in as %1\n%2 chats · %3 unread notifications · %4 work items · %5 categories")
                           .arg(m_state.email.value_or(QStringLiteral("…")))
                           .arg(m_state.threads.size())
                           .arg(m_state.unread())
                           .arg(m_state.workCount())
                           .arg(m_state.categories.size()));
}

void Shell::showMessage(const QString& text, int msecs)
{
    m_floating->setText(text);
    m_floating->show();
    QTimer::singleShot(msecs, m_floating, [label = m_floating, text] {
        if (label->text() == text)
            label->hide();
    });
}
