#include "widgets/panel/panel_logo.h"

#include "state/app_state.h"
#include "widgets/common/image_loader.h"
#include "widgets/panel/panel_icons.h"
#include "widgets/theme/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QWidget>

namespace {

class ConnectorLogo : public QWidget {
public:
    ConnectorLogo(const QString& name, const QUrl& url, int size, int radius, bool sparkle)
        : m_name(name), m_radius(radius), m_sparkle(sparkle)
    {
        setFixedSize(size, size);
        setObjectName(QStringLiteral("connectorLogo"));
        if (!url.isEmpty())
            ImageLoader::instance().load(url, this, [this](const QImage& image) {
                m_image = image;
                update();
            });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& t = tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = rect();
        QPainterPath clip;
        clip.addRoundedRect(box, m_radius, m_radius);
        if (!m_image.isNull()) {
            p.setClipPath(clip);
            const QSizeF fitted = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                               fitted.width(), fitted.height()),
                        m_image);
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(t.secondSurface);
        p.drawPath(clip);
        const qreal s = box.width();
        if (m_sparkle) {
            const qreal icon = 0.55 * s;
            drawPanelIcon(p, PanelIcon::Sparkle, QRectF((s - icon) / 2, (s - icon) / 2, icon, icon), t.accent);
            return;
        }
        QFont f = font();
        f.setPixelSize(std::max(1, int(0.42 * s)));
        f.setBold(true);
        p.setFont(f);
        p.setPen(t.mutedText);
        p.drawText(box, Qt::AlignCenter, m_name.isEmpty() ? QStringLiteral("?") : m_name.left(1).toUpper());
    }

private:
    QString m_name;
    int m_radius;
    bool m_sparkle;
    QImage m_image;
};

}  // namespace

QUrl connectorLogoUrl(const QString& baseUrl, const QString& logo)
{
    if (logo.isEmpty())
        return {};
    return QUrl(logo.startsWith(QLatin1String("http")) ? logo : baseUrl + logo);
}

QWidget* makeConnectorLogo(AppState& state, const QString& name, const QString& logo, int size, int radius, bool sparkle)
{
    return new ConnectorLogo(name, connectorLogoUrl(state.api().baseUrl, logo), size, radius, sparkle);
}
