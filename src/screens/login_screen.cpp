#include "screens/login_screen.h"

#include "screens/signin/auth_flow.h"
#include "screens/signin/saved_sign_in.h"

#include <QVBoxLayout>

LoginScreen::LoginScreen(AppState& state, const QString& inviteCode, QWidget* parent)
    : QWidget(parent), m_flow(new AuthFlow(state, QStringLiteral("Orivel AI"), inviteCode))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Above the flow, so it stands on every step: the person may be anywhere in it by then.
    layout->addWidget(new SavedSignInOffer(state, this));
    layout->addWidget(m_flow, 1);
}
