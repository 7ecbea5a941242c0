#include "widgets/common/stray_clicks.h"

#include "api/clock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {

bool isPress(const QEvent* event)
{
    return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
}

// Watches the whole application while it lives, since a press goes to the child under the pointer,
// not to the area that holds it.
class HoldOff : public QObject {
public:
    static constexpr auto name = "strayClickHoldOff";

    HoldOff(QWidget* area, QDateTime until) : QObject(area), m_area(area), m_until(std::move(until))
    {
        setObjectName(QLatin1String(name));
        qApp->installEventFilter(this);
        // Only a tidy-up: whether a press is dropped is decided by the clock.
        QTimer::singleShot(StrayClicks::intervalMs() * 2, this, [this] { deleteLater(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!isPress(event) || !m_area || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != m_area && !m_area->isAncestorOf(widget))
            return false;
        if (Clock::now() >= m_until)
            return false;
        event->accept();
        return true;
    }

private:
    QPointer<QWidget> m_area;
    QDateTime m_until;
};

class SingleClicks : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick)
            return false;
        event->accept();
        return true;
    }
};

}  // namespace

namespace StrayClicks {

int intervalMs()
{
    return QApplication::doubleClickInterval();
}

bool justArrived(const QDateTime& arrivedAt)
{
    return arrivedAt.isValid() && Clock::now() < arrivedAt.addMSecs(intervalMs());
}

void holdOff(QWidget* area)
{
    if (!area)
        return;
    // One hold at a time: a newer arrival restarts the span.
    for (auto* old : area->findChildren<QObject*>(QLatin1String(HoldOff::name), Qt::FindDirectChildrenOnly))
        delete old;
    new HoldOff(area, Clock::now().addMSecs(intervalMs()));
}

void singleClicksOnly(QAbstractButton* button)
{
    if (button)
        button->installEventFilter(new SingleClicks(button));
}

}  // namespace StrayClicks
