#include "screens/shell.h"

#include "api/json_read.h"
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

    // The alarm message: "Done" acknowledges a reminder; closing it in any way stops the sound.
    m_alarmRow = new QWidget;
    auto* alarmLayout = new QHBoxLayout(m_alarmRow);
    m_alarmText = new QLabel;
    m_alarmText->setTextFormat(Qt::PlainText);
    m_alarmText->setWordWrap(true);
    m_alarmDone = new QPushButton(QStringLiteral("Done"));
    auto* alarmClose = new QPushButton(QStringLiteral("Dismiss"));
    alarmLayout->addWidget(m_alarmText, 1);
    alarmLayout->addWidget(m_alarmDone);
    alarmLayout->addWidget(alarmClose);
    m_alarmRow->setMaximumWidth(420);
    m_alarmRow->hide();
    connect(alarmClose, &QPushButton::clicked, this, &Shell::closeAlarm);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_bannerRow);
    layout->addStretch();
    layout->addWidget(m_summary);
    layout->addWidget(signOut, 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(m_floating);
    layout->addWidget(m_alarmRow, 0, Qt::AlignHCenter);

    connect(dismiss, &QPushButton::clicked, &m_state, &AppState::clearBanner);
    connect(signOut, &QPushButton::clicked, this, [this] { detach(m_state.logout(true), "signing out"); });
    connect(&m_state, &AppState::bannerChanged, this, &Shell::showBanner);
    for (auto signal : {&AppState::sessionChanged, &AppState::threadsChanged, &AppState::notificationsChanged,
                        &AppState::settingsChanged, &AppState::workChanged, &AppState::dashboardsChanged,
                        &AppState::connectorsChanged, &AppState::phoneChanged, &AppState::meChanged})
        connect(&m_state, signal, this, &Shell::showSummary);
    connect(&m_state, &AppState::toastRequested, this, [this](const QString& text) { showMessage(text, 2000); });
    connect(&m_state, &AppState::notice, this, [this](const QString& text) { showMessage(text, 4000); });
    connect(&m_state, &AppState::alarm, this, &Shell::showAlarm);
    connect(m_alarmDone, &QPushButton::clicked, this, [this] {
        const QString id = m_alarmReminderId;
        closeAlarm();
        if (!id.isEmpty())
            detach(m_state.ackReminder(id), "acknowledging a reminder");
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

void Shell::showAlarm(const AppNotification& n)
{
    const QString body = n.body.value_or(QString());
    m_alarmText->setText(QStringLiteral("\u23F0 ") + n.title + (body.isEmpty() ? QString() : QStringLiteral(" \u2014 ") + body));
    m_alarmReminderId.clear();
    if (n.data) {
        const auto it = n.data->find("reminder_id");
        if (it != n.data->end())
            m_alarmReminderId = JsonRead::asText(it->value());
    }
    m_alarmDone->setVisible(!m_alarmReminderId.isEmpty());
    m_alarmRow->show();
    const quint64 serial = ++m_alarmSerial;
    // A reminder's alarm stays until the user answers it; any other closes after 20 seconds.
    if (m_alarmReminderId.isEmpty()) {
        QTimer::singleShot(20'000, this, [this, serial] {
            if (serial == m_alarmSerial && m_alarmRow->isVisible())
                closeAlarm();
        });
    }
}

void Shell::closeAlarm()
{
    m_alarmRow->hide();
    m_alarmReminderId.clear();
    m_state.stopRinging();
}
