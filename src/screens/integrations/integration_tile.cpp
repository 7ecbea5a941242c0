/*
 * Shows one catalogue app as a tile whose left part is built once and whose right end is swapped
 * as the app's state changes. The constructor lays out the fixed part and calls setState for the
 * first right end; later calls to setState refresh that control or replace it. It leaves the logo,
 * title, shield and details alone, so a caller has to ask draws() whether those still fit. Clicks
 * on the right end go out as signals, and a timer run by the enter and leave events shows the
 * details.
 */
#include "screens/integrations/integration_tile.h"

#include "api/timings.h"
#include "widgets/brand/brand_logo.h"
#include "widgets/common/chip.h"
#include "widgets/common/icons.h"
#include "widgets/common/labels.h"
#include "widgets/common/plain_text.h"
#include "widgets/common/spinner.h"
#include "widgets/theme/lumaq_style.h"
#include "widgets/theme/lumaq_tokens.h"
#include "widgets/theme/theme.h"

#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

IntegrationTile::IntegrationTile(const IntegrationApp& app, const QString& baseUrl, bool busy, bool readOnly,
                                 QWidget* parent)
    : QWidget(parent), m_slug(app.slug), m_look(lookOf(app)), m_details(IntegrationRules::tooltip(app))
{
    setObjectName(QStringLiteral("integrationTile_") + app.slug);
    setFixedHeight(84);
    setAccessibleName(app.shownName());
    setAccessibleDescription(m_details);
    // paintEvent reads the tokens afresh each time, so a plain repaint is enough to follow a theme
    // change. Without a theme manager the tile just goes unconnected.
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(0);
    // An app without a name gets "?" for its logo, while the title beside it falls back to the
    // slug.
    row->addWidget(new BrandLogo(baseUrl, app.name.isEmpty() ? QStringLiteral("?") : app.name, app.logo, 40, 8));
    row->addSpacing(12);
    auto* title = new ElidedLabel(app.shownName(), 1, &LumaqTokens::text, 16, QFont::Medium);
    title->setObjectName(QStringLiteral("tileTitle"));
    row->addWidget(title, 1);
    if (app.signsInWithOAuth2()) {
        row->addSpacing(6);
        auto* shield = new IconView(Icon::ShieldCheck, 16, &LumaqTokens::subtleText);
        shield->setObjectName(QStringLiteral("oauthShield"));
        setPlainToolTip(shield, QStringLiteral("OAuth2"));
        row->addWidget(shield);
    }
    row->addSpacing(10);

    // This has to come after the other parts are in the row: with no right end yet, setState
    // appends its control at the end of the layout.
    setState(app, busy, readOnly);

    m_hover.setSingleShot(true);
    connect(&m_hover, &QTimer::timeout, this, [this] {
        if (underMouse())
            showPlainToolTip(QCursor::pos(), m_details, this);
    });
}

// Everything the fixed part draws must be in this list, or draws() would miss a change to it. The
// raw name is there beside the shown one because the logo uses it: for slug "notes", a name going
// from empty to "notes" leaves the title as it was but changes the logo.
QStringList IntegrationTile::lookOf(const IntegrationApp& app)
{
    return {app.shownName(), app.name, app.logo.value_or(QString()),
            app.signsInWithOAuth2() ? QStringLiteral("oauth2") : QString(), IntegrationRules::tooltip(app)};
}

void IntegrationTile::setState(const IntegrationApp& app, bool busy, bool readOnly)
{
    // Busy wins over connected, so a connected app shows the spinner while an operation on it
    // runs.
    const Trailing wanted = busy ? Trailing::Busy : app.connected ? Trailing::Status : Trailing::Connect;
    // m_trailing starts as Connect, so without the m_end check the first call for an unconnected
    // app would return here with no button made. When the kind stays the same the control is kept,
    // and just the chip has contents to refresh, as accounts or the read-only state may have
    // changed.
    if (m_end && wanted == m_trailing) {
        if (m_status) {
            m_status->setText(IntegrationRules::statusText(app, readOnly));
            m_status->setGlyph(readOnly ? Icon::Eye : Icon::Check);
            m_status->setMenu(IntegrationRules::accountMenu(app, readOnly), QStringLiteral("Connected"));
        }
        return;
    }
    m_trailing = wanted;
    QWidget* old = m_end;
    // The window's focus widget: the one that has, or will have again, the keyboard.
    QWidget* focused = window()->focusWidget();
    const bool hadKeyboard = old && focused && (focused == old || old->isAncestorOf(focused));
    // Both are cleared before one is set again, so status() and connectButton() do not hand out
    // the control that is about to go.
    m_status = nullptr;
    m_connect = nullptr;
    if (wanted == Trailing::Busy) {
        auto* spinner = new Spinner(20, [] { return tokens().accent; });
        spinner->setObjectName(QStringLiteral("tileSpinner"));
        spinner->setAccessibleName(QStringLiteral("Working"));
        m_end = spinner;
    } else if (wanted == Trailing::Status) {
        // The status reads as coloured words with their mark; a click opens the account menu.
        m_status = new Chip(IntegrationRules::statusText(app, readOnly));
        m_status->setObjectName(QStringLiteral("tileStatus"));
        m_status->setTextLook(&LumaqTokens::success);
        m_status->setLabelType(ThemeMetrics::chipTextPixelSize, QFont::DemiBold);
        m_status->setGlyph(readOnly ? Icon::Eye : Icon::Check);
        m_status->setMenu(IntegrationRules::accountMenu(app, readOnly), QStringLiteral("Connected"));
        m_status->setMenuEntryHeight(48);
        m_status->setAccessibleName(app.shownName() + QStringLiteral(" accounts"));
        connect(m_status, &Chip::chosen, this, &IntegrationTile::menuChosen);
        m_end = m_status;
    } else {
        m_connect = new QPushButton(QStringLiteral("Connect"));
        m_connect->setObjectName(QStringLiteral("tileConnect"));
        m_connect->setAccessibleName(QStringLiteral("Connect ") + app.shownName());
        m_connect->setCursor(Qt::PointingHandCursor);
        setButtonTone(m_connect, ButtonTone::Primary);
        connect(m_connect, &QPushButton::clicked, this, &IntegrationTile::connectRequested);
        m_end = m_connect;
    }
    // Qt would pass the keyboard of a control that goes away to the next one in the list, and
    // the scroll area would follow it down: the tile keeps it instead, and gives it to the new
    // control when that takes keys (the spinner does not; "Connect" after it does).
    if (hadKeyboard)
        setFocus(Qt::OtherFocusReason);
    if (old) {
        delete layout()->replaceWidget(old, m_end);  // the layout item it gives back is ours
        // The replaced control is still a child of the tile, so it is hidden at once. Its deletion
        // waits for the event loop because this call may come from a handler of that control's own
        // click.
        old->hide();
        old->deleteLater();
    } else {
        layout()->addWidget(m_end);
    }
    // The focus is looked up again instead of relying on hadKeyboard, because the tile may have
    // held it since an earlier swap: a focused "Connect" turns into a spinner, the tile keeps the
    // keyboard, and the next control gets it here.
    if (window()->focusWidget() == this && m_end->focusPolicy() != Qt::NoFocus) {
        m_end->show();  // a hidden widget cannot take the keyboard
        m_end->setFocus(Qt::OtherFocusReason);
    }
}

void IntegrationTile::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.surface);
    // A pen one unit wide is centred on its path, so the half-unit inset keeps the border inside
    // the widget: at height 84 the path runs from 0.5 to 83.5 and the line covers 0 to 1 and 83 to
    // 84.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void IntegrationTile::enterEvent(QEnterEvent* event)
{
    // The delay is read at each entry, and leaving before it ends stops the timer, so a pointer
    // passing over shows no tooltip.
    m_hover.start(Timings::current().tileTooltipMs);
    QWidget::enterEvent(event);
}

void IntegrationTile::leaveEvent(QEvent* event)
{
    m_hover.stop();
    QWidget::leaveEvent(event);
}
