#include "screens/login_screen.h"

#include "screens/signin/auth_flow.h"

#include <QVBoxLayout>

LoginScreen::LoginScreen(AppState& state, const QString& inviteCode, QWidget* parent)
    : QWidget(parent), m_flow(new AuthFlow(state, QStringLiteral("Orivel AI"), inviteCode))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_flow);
}
