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
    : QWidget(parent), m_slug(app.slug), m_details(IntegrationRules::tooltip(app))
{
    setObjectName(QStringLiteral("integrationTile_") + app.slug);
    setFixedHeight(84);
    setAccessibleName(app.shownName());
    setAccessibleDescription(m_details);
    if (auto* theme = ThemeManager::instance())
        connect(theme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(0);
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

    if (busy) {
        m_trailing = Trailing::Busy;
        auto* spinner = new Spinner(20, [] { return tokens().accent; });
        spinner->setObjectName(QStringLiteral("tileSpinner"));
        spinner->setAccessibleName(QStringLiteral("Working"));
        row->addWidget(spinner);
    } else if (app.connected) {
        m_trailing = Trailing::Status;
        m_status = new Chip(IntegrationRules::statusText(app, readOnly));
        m_status->setObjectName(QStringLiteral("tileStatus"));
        m_status->setTone(&LumaqTokens::success);
        m_status->setLabelType(ThemeMetrics::chipTextPixelSize, QFont::DemiBold);
        m_status->setGlyph(readOnly ? Icon::Eye : Icon::Check);
        m_status->setMenu(IntegrationRules::accountMenu(app, readOnly), QStringLiteral("Connected"));
        m_status->setMenuEntryHeight(48);
        m_status->setAccessibleName(app.shownName() + QStringLiteral(" accounts"));
        connect(m_status, &Chip::chosen, this, &IntegrationTile::menuChosen);
        row->addWidget(m_status);
    } else {
        m_trailing = Trailing::Connect;
        m_connect = new QPushButton(QStringLiteral("Connect"));
        m_connect->setObjectName(QStringLiteral("tileConnect"));
        m_connect->setAccessibleName(QStringLiteral("Connect ") + app.shownName());
        m_connect->setCursor(Qt::PointingHandCursor);
        setButtonTone(m_connect, ButtonTone::Primary);
        connect(m_connect, &QPushButton::clicked, this, &IntegrationTile::connectRequested);
        row->addWidget(m_connect);
    }

    m_hover.setSingleShot(true);
    connect(&m_hover, &QTimer::timeout, this, [this] {
        if (underMouse())
            showPlainToolTip(QCursor::pos(), m_details, this);
    });
}

void IntegrationTile::paintEvent(QPaintEvent*)
{
    const LumaqTokens& t = tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void IntegrationTile::enterEvent(QEnterEvent* event)
{
    m_hover.start(Timings::current().tileTooltipMs);
    QWidget::enterEvent(event);
}

void IntegrationTile::leaveEvent(QEvent* event)
{
    m_hover.stop();
    QWidget::leaveEvent(event);
}
