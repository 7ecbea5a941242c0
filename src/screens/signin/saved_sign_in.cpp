/*
 * Builds the two views of a sign-in kept from an earlier run, both tied to AppState. The waiting
 * page passes its button's click straight to the state. The offer also listens: it reads the state
 * once at construction and again on each sessionChanged, then rewrites its line and shows or hides
 * itself. It keeps a reference to the state, which has to outlive it.
 */
#include "screens/signin/saved_sign_in.h"

#include "api/async.h"
#include "screens/signin/signin_controls.h"
#include "state/app_state.h"
#include "widgets/brand/orivel_lockup.h"
#include "widgets/common/centred_column.h"
#include "widgets/common/labels.h"
#include "widgets/common/tinted_box.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

// ---- SavedSignInWait

SavedSignInWait::SavedSignInWait(AppState& state, QWidget* parent)
    : QWidget(parent), m_otherWay(new TextButton(QStringLiteral("Sign in another way")))
{
    // A plain child widget paints no background, so without this what lies behind would show
    // through.
    setAutoFillBackground(true);
    // Laid out as the sign-in page's first step, so the one page gives way to the other in place.
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 32, 24, 32);
    auto* centred = new CentredColumn(440);
    QVBoxLayout* column = centred->column();
    column->setSpacing(16);
    column->addWidget(new OrivelLockup(60), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* line = new ToneLabel(QString::fromUtf8("Opening your saved sign-in\u2026"), &LumaqTokens::mutedText, 15);
    line->setObjectName(QStringLiteral("savedSignInWait"));
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(line);
    m_otherWay->setObjectName(QStringLiteral("signInAnotherWay"));
    column->addWidget(m_otherWay, 0, Qt::AlignHCenter);
    page->addStretch(1);
    page->addWidget(centred);
    page->addStretch(1);
    connect(m_otherWay, &QPushButton::clicked, &state, &AppState::signInAnotherWay);
}

// Runs on each show, so the focus returns every time. The zero timer waits until the event loop
// runs again; the button is its context, so the call lapses if the button is destroyed.
void SavedSignInWait::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The keyboard has somewhere to be: Enter or Space on it is the one choice the page offers.
    QTimer::singleShot(0, m_otherWay, [button = m_otherWay] { button->setFocus(Qt::OtherFocusReason); });
}

// ---- SavedSignInOffer

SavedSignInOffer::SavedSignInOffer(AppState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_line(new ElidedLabel(QString(), 2, &LumaqTokens::text, 14))
{
    setAutoFillBackground(true);
    auto* row = new QVBoxLayout(this);
    row->setContentsMargins(24, 16, 24, 0);
    auto* centred = new CentredColumn(440);
    auto* box = new TintedBox(&LumaqTokens::secondSurface, 14);
    auto* inside = new QHBoxLayout(box);
    inside->setContentsMargins(16, 6, 6, 6);
    inside->setSpacing(8);
    m_line->setObjectName(QStringLiteral("savedSignInOffer"));
    inside->addWidget(m_line, 1);
    auto* use = new TextButton(QStringLiteral("Use saved sign-in"));
    use->setObjectName(QStringLiteral("useSavedSignIn"));
    inside->addWidget(use);
    centred->column()->addWidget(box);
    row->addWidget(centred);
    connect(use, &QPushButton::clicked, this,
            [this] { detach(m_state.continueWithStoredSession(), "taking up the saved sign-in"); });
    connect(&m_state, &AppState::sessionChanged, this, &SavedSignInOffer::follow);
    // Reads the state as it stands, since the signal reports later changes. This can show the
    // widget, which without a parent would open as a window of its own.
    follow();
}

QString SavedSignInOffer::text() const
{
    return m_line->text();
}

void SavedSignInOffer::follow()
{
    const bool offered = m_state.storedSessionOffered() && !m_state.signedIn();
    // A missing address and a blank one both end up empty and get the line without a name.
    const QString who = m_state.email.value_or(QString()).trimmed();
    m_line->setText(who.isEmpty() ? QStringLiteral("Your saved sign-in is ready.")
                                  : QStringLiteral("Saved sign-in: ") + who);
    setVisible(offered);
}
