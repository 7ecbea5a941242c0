#include "widgets/panel/category_tile.h"

#include "api/async.h"
#include "api/clock.h"
#include "api/json_read.h"
#include "state/app_state.h"
#include "widgets/connect/action_dialog.h"
#include "widgets/connect/connect_flow.h"
#include "widgets/panel/left_panel.h"
#include "widgets/panel/panel_bridge.h"
#include "widgets/panel/panel_icons.h"
#include "widgets/panel/panel_logic.h"
#include "widgets/panel/panel_logo.h"
#include "widgets/theme/theme.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

QLabel* plainLabel(const QString& text, const QColor& color, int pixelSize = 14, QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

void setLabelColor(QLabel* label, const QColor& color)
{
    QPalette pal = label->palette();
    if (pal.color(QPalette::WindowText) == color)
        return;
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

QLabel* iconLabel(PanelIcon icon, const QColor& color, int size = 16)
{
    auto* label = new QLabel;
    label->setPixmap(panelIcon(icon, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// A 24 by 24 rounded square holding an icon.
QWidget* iconSquare(PanelIcon icon, const QColor& fill, const QColor& stroke)
{
    class Square : public QWidget {
    public:
        Square(PanelIcon i, QColor f, QColor s) : m_icon(i), m_fill(f), m_stroke(s) { setFixedSize(24, 24); }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(m_fill);
            p.drawRoundedRect(rect(), 6, 6);
            drawPanelIcon(p, m_icon, QRectF(5, 5, 14, 14), m_stroke);
        }

    private:
        PanelIcon m_icon;
        QColor m_fill, m_stroke;
    };
    return new Square(icon, fill, stroke);
}

QString textOf(const boost::json::object& o, const char* key)
{
    const auto* v = o.if_contains(key);
    if (!v || v->is_null())
        return {};
    return JsonRead::asText(*v);
}

}  // namespace

// ---- ElidedLabel

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setMinimumWidth(20);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    if (text == m_full && !QLabel::text().isEmpty())
        return;
    m_full = text;
    elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedLabel::elide()
{
    const int w = width() > 20 ? width() : 10000;
    QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, w));
}

// ---- PanelChip

PanelChip::PanelChip(const QString& label, const QColor& color, bool checkIcon, QWidget* parent)
    : QWidget(parent), m_label(label), m_color(color), m_check(checkIcon)
{
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PanelChip::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    updateGeometry();
    update();
}

QSize PanelChip::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_label) + 14 + (m_check ? 14 : 0), 20};
}

void PanelChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(m_color, 0.14));
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    int x = 7;
    if (m_check) {
        drawPanelIcon(p, PanelIcon::Check, QRectF(x - 1, 4, 12, 12), m_color);
        x += 14;
    }
    p.setPen(m_color);
    p.drawText(QRect(x, 0, width() - x - 7, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// ---- PanelRow

PanelRow::PanelRow(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QSize PanelRow::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize(100, 36);
}

void PanelRow::paintEvent(QPaintEvent*)
{
    const QColor bg = m_hover && m_hoverBackground.alpha() > 0 ? m_hoverBackground : m_background;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (bg.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(rect(), m_radius, m_radius);
    }
    if (m_leftBar.alpha() > 0)
        p.fillRect(QRectF(0, 4, 2, height() - 8), m_leftBar);
}

void PanelRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hover = true;
    emit hoverChanged(true);
    update();
}

void PanelRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hover = false;
    emit hoverChanged(false);
    update();
}

// ---- ConnectorRow

ConnectorRow::ConnectorRow(AppState& state, const ConnectorInfo& connector, QWidget* parent)
    : QWidget(parent), m_state(state), m_connector(connector)
{
    const auto& t = tokens();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 4, 3);
    row->setSpacing(8);
    const bool builtin = m_connector.builtin();
    row->addWidget(makeConnectorLogo(state, m_connector.name, m_connector.logo, 24, 6, builtin));
    auto* name = new ElidedLabel(m_connector.name);
    QFont f = name->font();
    f.setPixelSize(13);
    name->setFont(f);
    setLabelColor(name, t.mutedText);
    row->addWidget(name, 1);

    const QString text = stateText();
    if (builtin) {
        m_trailing = new PanelChip(text, t.accent);
    } else if (m_connector.comingSoon()) {
        m_trailing = new PanelChip(text, t.subtleText);
    } else if (m_connector.connected) {
        auto* chip = new PanelRow;
        auto* chipLayout = new QHBoxLayout(chip);
        chipLayout->setContentsMargins(0, 0, 0, 0);
        chipLayout->addWidget(new PanelChip(text, t.success, true));
        const int n = int(m_connector.accounts.size());
        chip->setToolTip(n < 2 ? QStringLiteral("Connected") : QStringLiteral("%1 accounts connected").arg(n));
        connect(chip, &QAbstractButton::clicked, this, &ConnectorRow::openMenu);
        m_trailing = chip;
    } else if (m_connector.awaitingApproval()) {
        auto* chip = new PanelRow;
        auto* chipLayout = new QHBoxLayout(chip);
        chipLayout->setContentsMargins(0, 0, 0, 0);
        chipLayout->addWidget(new PanelChip(text, t.warning));
        connect(chip, &QAbstractButton::clicked, this,
                [this] { detach(connectFlow(this, m_state, m_connector), "connecting an app"); });
        m_trailing = chip;
    } else {
        auto* button = new QPushButton(text);
        styleActionButton(button, ActionDialog::Style::Tonal, 28);
        connect(button, &QPushButton::clicked, this,
                [this] { detach(connectFlow(this, m_state, m_connector), "connecting an app"); });
        m_trailing = button;
    }
    row->addWidget(m_trailing);
    if (m_connector.comingSoon()) {
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.6);
        setGraphicsEffect(dim);
    }
}

QString ConnectorRow::stateText() const
{
    if (m_connector.builtin())
        return QStringLiteral("Built in");
    if (m_connector.comingSoon())
        return QStringLiteral("Coming soon");
    if (m_connector.connected) {
        const int n = int(m_connector.accounts.size());
        return n < 2 ? QStringLiteral("Connected") : QStringLiteral("%1 accounts").arg(n);
    }
    if (m_connector.awaitingApproval())
        return QStringLiteral("Awaiting approval");
    return QStringLiteral("Connect");
}

std::vector<std::pair<QString, QString>> ConnectorRow::menuEntries() const
{
    std::vector<std::pair<QString, QString>> entries;
    if (m_connector.auth == QLatin1String("composio"))
        entries.emplace_back(QStringLiteral("Add another account"), QStringLiteral("add"));
    const auto& accounts = m_connector.accounts;
    if (accounts.size() >= 2) {
        for (const auto& a : accounts)
            entries.emplace_back(QStringLiteral("Disconnect ") + (a.label.isEmpty() ? a.id : a.label),
                                 QStringLiteral("off:") + a.id);
    } else {
        QString label = QStringLiteral("Disconnect");
        for (const auto& a : accounts)
            if (!a.label.isEmpty()) {
                label = QStringLiteral("Disconnect ") + a.label;
                break;
            }
        entries.emplace_back(label, QStringLiteral("off"));
    }
    return entries;
}

void ConnectorRow::choose(const QString& value)
{
    if (value == QLatin1String("add"))
        detach(connectFlow(this, m_state, m_connector), "connecting an app");
    else if (value == QLatin1String("off"))
        detach(PanelBridge::disconnect(m_state, m_connector.id, std::nullopt), "disconnecting an app");
    else if (value.startsWith(QLatin1String("off:")))
        detach(PanelBridge::disconnect(m_state, m_connector.id, value.mid(4)), "disconnecting an app");
}

void ConnectorRow::openMenu()
{
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& [label, value] : menuEntries()) {
        QAction* action = m_menu->addAction(QString(label).replace(QLatin1Char('&'), QLatin1String("&&")));
        // The menu acts after it has closed, on the value chosen.
        connect(action, &QAction::triggered, this, [this, value = value] {
            QMetaObject::invokeMethod(this, [this, value] { choose(value); }, Qt::QueuedConnection);
        });
    }
    m_menu->popup(m_trailing->mapToGlobal(QPoint(0, m_trailing->height())));
}

void ConnectorRow::activate()
{
    if (auto* button = qobject_cast<QAbstractButton*>(m_trailing))
        button->click();
}

// ---- CategoryTile

CategoryTile::CategoryTile(AppState& state, LeftPanel* panel, QString tileKey, QWidget* parent)
    : QWidget(parent), m_state(state), m_panel(panel), m_key(std::move(tileKey))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    buildHeader();
    outer->addWidget(m_header);
    m_body = new QWidget;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(22, 2, 0, 6);
    m_bodyLayout->setSpacing(2);
    m_body->hide();
    outer->addWidget(m_body);
}

void CategoryTile::paintEvent(QPaintEvent*)
{
    if (!m_body->isVisible())
        return;
    // The thin line along the open body's left edge.
    QPainter p(this);
    const QRect body = m_body->geometry();
    p.fillRect(QRectF(14, body.top() + 2, 1.5, body.height() - 8), tokens().border);
}

void CategoryTile::buildHeader()
{
    const auto& t = tokens();
    m_header = new PanelRow;
    m_header->setObjectName(QStringLiteral("tileHeader"));
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(10, 7, 8, 7);
    row->setSpacing(8);
    m_icon = plainLabel(QString(), t.text, 15);
    m_icon->setFixedWidth(20);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = new ElidedLabel(QString());
    m_soonChip = new PanelChip(QStringLiteral("Coming soon"), t.subtleText);
    m_adminChip = new PanelChip(QStringLiteral("Admins only"), t.warning);
    m_count = plainLabel(QString(), t.success, 11, QFont::DemiBold);
    m_count->setContentsMargins(7, 2, 7, 2);
    m_count->setAutoFillBackground(false);
    m_chevron = new QLabel;
    m_chevron->setFixedSize(16, 16);
    row->addWidget(m_icon);
    row->addWidget(m_title, 1);
    row->addWidget(m_soonChip);
    row->addWidget(m_adminChip);
    row->addWidget(m_count);
    row->addWidget(m_chevron);
    connect(m_header, &QAbstractButton::clicked, this, [this] { emit toggled(m_key); });
}

int CategoryTile::countFor(const CategoryInfo& category, int workCount)
{
    if (category.id == QLatin1String("goals"))
        return workCount;
    int n = 0;
    for (const auto& c : category.connectors)
        if (c.connected && !c.builtin())
            ++n;
    return n;
}

QString CategoryTile::countText() const
{
    return m_count->isVisibleTo(m_header) ? m_count->text() : QString();
}

void CategoryTile::setInputs(const CategoryInfo& category, const Inputs& inputs)
{
    const bool first = !m_hasInputs;
    const Inputs before = m_inputs;
    m_hasInputs = true;
    m_inputs = inputs;
    const bool categoryChanged = first || before.categoriesRevision != inputs.categoriesRevision;
    if (categoryChanged)
        m_category = category;
    if (first || categoryChanged || before.active != inputs.active || before.expanded != inputs.expanded ||
        before.activeTopic != inputs.activeTopic || before.workRevision != inputs.workRevision)
        updateHeader();
    if (!inputs.expanded) {
        if (m_body->isVisible() || m_bodyLayout->count() > 0) {
            m_body->hide();
            while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
                delete item->widget();
                delete item;
            }
        }
        return;
    }
    if (!first && before.expanded && before == inputs && m_bodyLayout->count() > 0)
        return;
    buildBody();
    m_body->show();
}

void CategoryTile::updateHeader()
{
    const auto& t = tokens();
    const bool soon = m_category.comingSoon;
    const bool strong = m_inputs.active || m_inputs.expanded;
    m_icon->setText(m_category.icon.isEmpty() ? QStringLiteral("•") : m_category.icon);
    if (soon) {
        auto* dim = qobject_cast<QGraphicsOpacityEffect*>(m_icon->graphicsEffect());
        if (!dim) {
            dim = new QGraphicsOpacityEffect(m_icon);
            dim->setOpacity(0.55);
            m_icon->setGraphicsEffect(dim);
        }
    } else if (m_icon->graphicsEffect()) {
        m_icon->setGraphicsEffect(nullptr);
    }
    auto* title = m_title;
    QFont f = title->font();
    f.setPixelSize(14);
    f.setWeight(strong ? QFont::DemiBold : QFont::Medium);
    title->setFont(f);
    setLabelColor(title, soon ? t.subtleText : strong ? t.text : t.mutedText);
    title->setFullText(m_category.title);
    m_soonChip->setVisible(soon);
    m_adminChip->setVisible(m_category.rollout == QLatin1String("testing"));
    const int count = countFor(m_category, m_state.workCount());
    if (count > 0 && !soon) {
        m_count->setText(QString::number(count) +
                         (m_category.id == QLatin1String("goals") ? QStringLiteral(" active") : QStringLiteral(" on")));
        m_count->setStyleSheet(QStringLiteral("background:%1;border-radius:9px;")
                                   .arg(withAlpha(t.success, 0.15).name(QColor::HexArgb)));
        m_count->show();
    } else {
        m_count->hide();
    }
    m_chevron->setPixmap(panelIcon(m_inputs.expanded ? PanelIcon::ChevronUp : PanelIcon::ChevronDown, t.subtleText, 16)
                             .pixmap(16, 16));
    m_header->setBackground(m_inputs.active && !m_inputs.activeTopic ? withAlpha(t.accent, 0.12) : QColor(Qt::transparent));
    m_header->setAccessibleName(m_category.title);
}

void CategoryTile::buildBody()
{
    ++m_bodyBuilds;
    const auto& t = tokens();
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto dashboard = m_state.dashboardFor(m_category.id);
    if (dashboard)
        addDashboardRow(*dashboard);
    for (const auto& connector : m_category.connectors)
        m_bodyLayout->addWidget(new ConnectorRow(m_state, connector));
    for (const auto& topic : m_category.topics) {
        if (!PanelLogic::showTopic(m_category, topic, m_inputs.query))
            continue;
        const bool active = m_inputs.activeTopic && *m_inputs.activeTopic == topic.label;
        auto* row = new PanelRow;
        row->setObjectName(QStringLiteral("topicRow"));
        row->setRadius(6);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 5, 6, 5);
        layout->setSpacing(8);
        auto* icon = plainLabel(topic.icon.isEmpty() ? QStringLiteral("•") : topic.icon, t.text, 13);
        icon->setFixedWidth(18);
        auto* label = new ElidedLabel(topic.label);
        QFont f = label->font();
        f.setPixelSize(13);
        f.setWeight(active ? QFont::DemiBold : QFont::Normal);
        label->setFont(f);
        setLabelColor(label, active ? t.accent : t.mutedText);
        auto* arrow = new QLabel;
        arrow->setFixedSize(14, 14);
        layout->addWidget(icon);
        layout->addWidget(label, 1);
        layout->addWidget(arrow);
        if (active) {
            row->setBackground(withAlpha(t.accent, 0.10));
            row->setLeftBar(t.accent);
            arrow->setPixmap(panelIcon(PanelIcon::ArrowOut, t.accent, 14).pixmap(14, 14));
        } else {
            row->setHoverBackground(t.secondSurface);
            // The outward arrow shows while the pointer is over the row.
            connect(row, &PanelRow::hoverChanged, arrow, [arrow](bool hovered) {
                arrow->setPixmap(hovered ? panelIcon(PanelIcon::ArrowOut, tokens().subtleText, 14).pixmap(14, 14) : QPixmap());
            });
        }
        row->setAccessibleName(topic.label);
        connect(row, &QAbstractButton::clicked, this, [this, prompt = topic.prompt] { sendPrompt(prompt); });
        m_bodyLayout->addWidget(row);
    }
    if (m_category.hasMore) {
        const bool narrowed = !m_category.moreQuery.isEmpty() || !m_category.moreCategory.isEmpty();
        const QString text = narrowed ? QStringLiteral("More ") + m_category.title.toLower() + QStringLiteral(" apps")
                                      : QStringLiteral("More \u00B7 all 1,500+ apps");
        addLinkRow(text, int(PanelIcon::Grid), [this] {
            m_panel->openIntegrations(m_category.moreQuery, QStringLiteral("all"), m_category.moreCategory);
        });
    }
    const bool goals = m_category.id == QLatin1String("goals");
    if (goals)
        addWorkList();
    if (m_category.connectors.empty() && m_category.topics.empty() && !goals && !dashboard) {
        auto* builtIn = plainLabel(QStringLiteral("Built in \u2014 just ask in chat."), t.subtleText, 13);
        builtIn->setContentsMargins(8, 4, 8, 4);
        m_bodyLayout->addWidget(builtIn);
    }
    if (!m_category.prompts.isEmpty()) {
        auto* heading = plainLabel(QStringLiteral("TRY"), t.subtleText, 11, QFont::Bold);
        QFont f = heading->font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        heading->setFont(f);
        heading->setContentsMargins(8, 8, 8, 2);
        m_bodyLayout->addWidget(heading);
        for (const QString& prompt : m_category.prompts) {
            auto* row = new PanelRow;
            row->setObjectName(QStringLiteral("promptRow"));
            row->setRadius(6);
            row->setHoverBackground(t.secondSurface);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(8, 4, 6, 4);
            layout->setSpacing(8);
            layout->addWidget(iconLabel(PanelIcon::ChatBubble, t.subtleText, 14));
            auto* label = new ElidedLabel(prompt);
            QFont lf = label->font();
            lf.setPixelSize(13);
            label->setFont(lf);
            setLabelColor(label, t.mutedText);
            layout->addWidget(label, 1);
            row->setAccessibleName(prompt);
            connect(row, &QAbstractButton::clicked, this, [this, prompt] { sendPrompt(prompt); });
            m_bodyLayout->addWidget(row);
        }
    }
}

void CategoryTile::addDashboardRow(const boost::json::object& dashboard)
{
    const auto& t = tokens();
    const bool hasData = JsonRead::flag(dashboard, "has_data");
    const qint64 actions = JsonRead::whole(dashboard, "actions", 0);
    const qint64 high = JsonRead::whole(dashboard, "high", 0);
    auto* row = new PanelRow;
    row->setObjectName(QStringLiteral("dashboardRow"));
    row->setRadius(8);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 6, 6);
    layout->setSpacing(8);
    layout->addWidget(iconLabel(PanelIcon::Chart, hasData ? t.accent : t.subtleText, 16));
    layout->addWidget(plainLabel(QStringLiteral("Dashboard"), hasData ? t.accent : t.mutedText, 13, QFont::DemiBold), 1);
    if (hasData && actions > 0) {
        auto* badge = plainLabel(QString::number(actions), Qt::white, 11, QFont::Bold);
        badge->setObjectName(QStringLiteral("dashboardBadge"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setMinimumWidth(18);
        badge->setContentsMargins(5, 1, 5, 1);
        badge->setStyleSheet(QStringLiteral("background:%1;border-radius:9px;").arg((high >= 1 ? t.danger : t.accent).name()));
        layout->addWidget(badge);
    }
    layout->addWidget(iconLabel(PanelIcon::ChevronRight, t.subtleText, 14));
    if (hasData)
        row->setBackground(withAlpha(t.accent, 0.08));
    const QString category = textOf(dashboard, "category");
    connect(row, &QAbstractButton::clicked, this, [this, category] { m_panel->openDashboard(category); });
    m_bodyLayout->addWidget(row);
}

void CategoryTile::addLinkRow(const QString& text, int iconKind, std::function<void()> onTap)
{
    const auto& t = tokens();
    auto* row = new PanelRow;
    row->setObjectName(QStringLiteral("linkRow"));
    row->setRadius(6);
    row->setHoverBackground(t.secondSurface);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(8);
    layout->addWidget(iconSquare(PanelIcon(iconKind), t.secondSurface, t.mutedText));
    auto* label = new ElidedLabel(text);
    QFont f = label->font();
    f.setPixelSize(13);
    label->setFont(f);
    setLabelColor(label, t.accent);
    layout->addWidget(label, 1);
    layout->addWidget(iconLabel(PanelIcon::ChevronRight, t.accent, 14));
    row->setAccessibleName(text);
    connect(row, &QAbstractButton::clicked, this, std::move(onTap));
    m_bodyLayout->addWidget(row);
}

void CategoryTile::addWorkList()
{
    const auto& t = tokens();
    struct WorkItem {
        PanelIcon icon;
        QString title, subtitle;
        int tab;
        QString badge;
    };
    std::vector<WorkItem> items;
    const QDateTime now = Clock::now();
    const auto listOf = [this](const char* kind) -> const std::vector<boost::json::object>* {
        for (const auto& [name, list] : m_state.work)
            if (name == QLatin1String(kind))
                return &list;
        return nullptr;
    };
    const auto orText = [](const QString& text, const char* fallback) {
        return text.isEmpty() ? QString::fromUtf8(fallback) : text;
    };
    if (const auto* goals = listOf("goals"))
        for (const auto& o : *goals)
            items.push_back({PanelIcon::Flag, orText(textOf(o, "title"), "Goal"),
                             PanelLogic::whenLabel(o.if_contains("next_check_at"),
                                                   textOf(o, "cadence") + QStringLiteral(" \u00B7 next "), now),
                             1, {}});
    if (const auto* reminders = listOf("reminders"))
        for (const auto& o : *reminders)
            items.push_back({PanelIcon::Alarm, orText(textOf(o, "text"), "Reminder"),
                             PanelLogic::whenLabel(o.if_contains("at"), QString(), now), 3,
                             textOf(o, "status") == QLatin1String("chasing") ? QStringLiteral("chasing") : QString()});
    if (const auto* watches = listOf("watches"))
        for (const auto& o : *watches)
            items.push_back({PanelIcon::Eye, orText(textOf(o, "target"), "Watch"),
                             QStringLiteral("when ") + textOf(o, "condition"), 2, {}});
    if (const auto* tasks = listOf("tasks"))
        for (const auto& o : *tasks)
            items.push_back({PanelIcon::CheckCircle, orText(textOf(o, "title"), "Task"), textOf(o, "status"), 0, {}});

    if (items.empty()) {
        auto* empty = plainLabel(QStringLiteral("Nothing scheduled yet \u2014 ask for a daily briefing, a reminder or a price watch."),
                                 t.subtleText, 12);
        empty->setWordWrap(true);
        empty->setContentsMargins(8, 4, 8, 4);
        m_bodyLayout->addWidget(empty);
        return;
    }
    const size_t shown = std::min<size_t>(items.size(), 5);
    for (size_t i = 0; i < shown; ++i) {
        const WorkItem& item = items[i];
        auto* row = new PanelRow;
        row->setObjectName(QStringLiteral("workRow"));
        row->setRadius(6);
        row->setHoverBackground(t.secondSurface);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(6, 4, 6, 4);
        layout->setSpacing(8);
        layout->addWidget(iconSquare(item.icon, withAlpha(t.success, 0.12), t.success), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(6);
        auto* title = plainLabel(item.title, t.text, 13);
        title->setWordWrap(true);
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
        titleRow->addWidget(title, 1);
        if (!item.badge.isEmpty())
            titleRow->addWidget(new PanelChip(item.badge, t.warning));
        texts->addLayout(titleRow);
        if (!item.subtitle.isEmpty()) {
            auto* subtitle = new ElidedLabel(item.subtitle);
            QFont f = subtitle->font();
            f.setPixelSize(11);
            subtitle->setFont(f);
            setLabelColor(subtitle, t.subtleText);
            subtitle->setObjectName(QStringLiteral("workSubtitle"));
            texts->addWidget(subtitle);
        }
        layout->addLayout(texts, 1);
        row->setAccessibleName(item.title);
        connect(row, &QAbstractButton::clicked, this, [this, tab = item.tab] { m_panel->openWork(tab); });
        m_bodyLayout->addWidget(row);
    }
    const QString link = items.size() > 5 ? QStringLiteral("All %1 scheduled items").arg(items.size())
                                          : QStringLiteral("Manage schedule");
    addLinkRow(link, int(PanelIcon::List), [this] { m_panel->openWork(0); });
}

void CategoryTile::sendPrompt(const QString& text)
{
    PanelBridge::send(m_state, text);
    m_panel->navigated();
}
