#include "widgets/overview/davi360.h"

#include "api/timings.h"
#include "state/app_state.h"
#include "widgets/overview/orbit_items.h"
#include "widgets/overview/overview_panels.h"
#include "widgets/theme/theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace davi;

namespace {
constexpr int kPreferredWidth = 1240;
}

Davi360::Davi360(AppState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_loop(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("Davi360"));
    setAccessibleName(QStringLiteral("Your life, 360\u00b0"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_loop->setStartValue(0.0);
    m_loop->setEndValue(1.0);
    m_loop->setDuration(Timings::current().overviewLoopMs);
    m_loop->setLoopCount(-1);
    connect(m_loop, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (m_orbit)
            m_orbit->setLoop(v.toReal());
    });

    for (auto signal :
         {&AppState::dashboardsChanged, &AppState::connectorsChanged, &AppState::meChanged, &AppState::sessionChanged})
        connect(&m_state, signal, this, &Davi360::redraw);
    // A theme change animates through many steps: one redraw per event-loop turn is enough.
    if (auto* theme = ThemeManager::instance()) {
        connect(theme, &ThemeManager::changed, this, [this] {
            if (m_themeRedrawQueued)
                return;
            m_themeRedrawQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_themeRedrawQueued = false;
                redraw();
            });
        });
    }
    redraw();
}

Davi360::~Davi360()
{
    m_loop->stop();
    if (m_intro)
        m_intro->stop();
}

int Davi360::windowHeight() const
{
    return window() && window() != this ? window()->height() : 720 + 200;
}

bool Davi360::animating() const
{
    return m_loop->state() == QAbstractAnimation::Running ||
           (m_intro && m_intro->state() == QAbstractAnimation::Running);
}

void Davi360::redraw()
{
    const Records records = Records::of(m_state, tokens().accent);
    const int w = width();
    const bool compact = !useOrbit(w, int(records.areas.size()));
    m_compact = compact;
    m_builtBefore = m_builtFor;
    m_builtFor = QSize(w, windowHeight());
    m_builtHolder = holderSize();
    m_built = true;

    if (compact) {
        if (m_orbitBox)
            m_orbitBox->hide();
        if (m_panel)
            m_panel->hide();
        if (!m_compactBox) {
            m_compactBox = new CompactOverview(m_state, this);
            m_column->addWidget(m_compactBox);
        }
        m_compactBox->setRecords(records);
        m_compactBox->show();
    } else {
        if (m_compactBox)
            m_compactBox->hide();
        if (!m_orbitBox) {
            // The box takes the column's width and centres the orbit in it by hand, so that the
            // orbit's width never becomes the column's minimum (the window may always narrow).
            m_orbitBox = new QWidget(this);
            m_orbitBox->installEventFilter(this);
            m_orbit = new OrbitView(m_orbitBox);
            connect(m_orbit, &OrbitView::hubHovered, this, [this](const QString& id, bool over) {
                setHovered(over ? HoverKey{HoverKey::Hub, id} : HoverKey{});
            });
            connect(m_orbit, &OrbitView::satelliteHovered, this, [this](const QString& id, bool over) {
                setHovered(over ? HoverKey{HoverKey::Satellite, id} : HoverKey{});
            });
            connect(m_orbit, &OrbitView::hubTapped, this, &Davi360::tapHub);
            connect(m_orbit, &OrbitView::satelliteTapped, this,
                    [this](const QString& category) { openDashboard(m_state, category); });
            m_panel = new OverviewPanel(m_state, this);
            m_column->insertWidget(0, m_orbitBox);
            m_column->insertWidget(1, m_panel);
        }
        m_orbitBox->show();
        m_orbit->setSelected(m_selected);
        const OrbitMetrics metrics = OrbitMetrics::of(w, windowHeight());
        m_orbit->setContent(records, metrics);
        m_orbitBox->setFixedHeight(qRound(metrics.height));
        centreOrbit();
        if (!m_intro) {
            // The entrance plays once in the overview's life, the first time the orbit shows.
            m_intro = new QVariantAnimation(this);
            m_intro->setStartValue(0.0);
            m_intro->setEndValue(1.0);
            m_intro->setDuration(Timings::current().overviewIntroMs);
            connect(m_intro, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                if (m_orbit)
                    m_orbit->setIntro(v.toReal());
            });
            m_orbit->setIntro(0);
        } else {
            m_orbit->setIntro(m_intro->currentValue().toReal());
        }
        showPanel(records);
    }
    updateLoop();
    updateGeometry();
}

void Davi360::showPanel(const Records& records)
{
    m_panel->setContent(panelContent(records, m_selected, [this] { clearSelection(); }));
    m_panel->show();
}

void Davi360::tapHub(const QString& areaId)
{
    m_selected = m_selected == areaId ? QString() : areaId;
    if (m_orbit)
        m_orbit->setSelected(m_selected);
    if (!m_compact)
        showPanel(Records::of(m_state, tokens().accent));
}

void Davi360::clearSelection()
{
    m_selected.clear();
    if (m_orbit)
        m_orbit->setSelected(m_selected);
    if (!m_compact)
        showPanel(Records::of(m_state, tokens().accent));
}

void Davi360::setHovered(HoverKey key)
{
    m_hovered = std::move(key);
    if (m_orbit)
        m_orbit->setHovered(m_hovered);
}

void Davi360::updateLoop()
{
    const bool run = !m_compact && isVisible() && m_orbit;
    if (run && m_loop->state() != QAbstractAnimation::Running)
        m_loop->start();
    else if (!run && m_loop->state() != QAbstractAnimation::Stopped)
        m_loop->stop();
    // The entrance plays while it can be seen: it waits for the first showing, and pauses while
    // the overview is hidden or compact.
    if (m_intro) {
        if (run && m_intro->state() == QAbstractAnimation::Stopped && !m_introPlayed) {
            m_introPlayed = true;
            m_intro->start();
        } else if (run && m_intro->state() == QAbstractAnimation::Paused) {
            m_intro->resume();
        } else if (!run && m_intro->state() == QAbstractAnimation::Running) {
            m_intro->pause();
        }
    }
}

void Davi360::relayoutIfNeeded(bool settled)
{
    if (!m_built)
        return;
    if (!settled) {
        // A resize is looked at once the layout that made it has settled, never inside it: the
        // orbit's new height can bring or take the scroll bar, whose width would redraw it again
        // and again within one layout pass.
        if (!m_relayoutQueued) {
            m_relayoutQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_relayoutQueued = false;
                relayoutIfNeeded(true);
            });
        }
        return;
    }
    const int w = width();
    const QSize now(w, windowHeight());
    if (now == m_builtFor)
        return;
    // Only a change of layout or of the orbit's geometry rebuilds; a compact column just reflows.
    const bool wantsOrbit = useOrbit(w, int(areas(m_state, tokens().accent).size()));
    const bool geometryChanged = wantsOrbit && OrbitMetrics::of(w, now.height()).size() !=
                                                   OrbitMetrics::of(m_builtFor.width(), m_builtFor.height()).size();
    if (wantsOrbit == !m_compact && !geometryChanged) {
        m_builtFor = now;
        return;
    }
    if (now == m_builtBefore && holderSize() == m_builtHolder) {
        // Back to the size of the build before while what holds the overview kept its size: a
        // scroll bar that the present build's height brought or took (between the orbit and the
        // compact layout, too). The present build stays, which ends the swing. A change from
        // outside (the window, the panel beside the conversation) resizes the holder as well and
        // is always built for.
        return;
    }
    redraw();
}

QSize Davi360::holderSize() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            return area->size();
    return window() ? window()->size() : size();
}

int Davi360::heightForWidth(int width) const
{
    return m_column->heightForWidth(width);
}

QSize Davi360::sizeHint() const
{
    // As wide as the conversation's column allows: the orbit needs the room, and a column that
    // centres its content gives it no more than this.
    return {kPreferredWidth, m_column->sizeHint().height()};
}

void Davi360::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayoutIfNeeded();
}

void Davi360::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (window() != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        if (m_window && m_window != this)
            m_window->installEventFilter(this);
    }
    relayoutIfNeeded(true);
    updateLoop();
}

void Davi360::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateLoop();
}

void Davi360::centreOrbit()
{
    if (m_orbit && m_orbitBox)
        m_orbit->move(std::max(0, (m_orbitBox->width() - m_orbit->width()) / 2), 0);
}

bool Davi360::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_orbitBox && event->type() == QEvent::Resize)
        centreOrbit();
    if (watched == m_window && event->type() == QEvent::Resize)
        relayoutIfNeeded();
    return QWidget::eventFilter(watched, event);
}
