/*
 * Follows the desktop's light or dark preference over D-Bus. The constructor subscribes to changes
 * and then sends one asynchronous read. Both the signal and the reply have their value unwrapped
 * and mapped to a ColorScheme, and both end in take(), which announces real changes only. Once a
 * signal has been heard, the read's answer no longer counts.
 */
#include "services/color_scheme.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Read() of the first portal versions wraps the value in one more variant; ReadOne() does not.
QVariant unwrap(QVariant v)
{
    // Each pass peels one layer, and the bound keeps the loop finite: a 1 wrapped twice takes two
    // passes, and the third finds a plain number and stops.
    for (int depth = 0; depth < 4; ++depth) {
        if (v.userType() == qMetaTypeId<QDBusVariant>())
            v = v.value<QDBusVariant>().variant();
        else if (v.userType() == qMetaTypeId<QDBusArgument>()) {
            QDBusVariant inner;
            v.value<QDBusArgument>() >> inner;
            v = inner.variant();
        } else
            break;
    }
    return v;
}
}  // namespace

PortalColorScheme::PortalColorScheme(QDBusConnection bus, QObject* parent) : ColorSchemeSource(parent), m_bus(bus)
{
    // Without a bus firstReadDone() is never emitted, so callers must look at settled() before
    // they wait for that signal.
    if (!m_bus.isConnected()) {
        m_settled = true;
        return;
    }
    // Subscribe before reading: a change that falls between the two would otherwise be missed.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    // A bus without a portal answers at once with an error; a hung one must not hold anything.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // An error reply leaves the scheme as it was, yet the read still counts as settled.
        if (!m_heardSignal && reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            take(fromPortalValue(unwrap(reply.arguments().constFirst())));
        m_settled = true;
        emit firstReadDone();
    });
}

ColorScheme PortalColorScheme::fromPortalValue(const QVariant& value)
{
    bool ok = false;
    const uint n = value.toUInt(&ok);
    // A value that is no number ends like 0 or 3: no preference.
    if (!ok)
        return ColorScheme::NoPreference;
    return n == 1 ? ColorScheme::Dark : n == 2 ? ColorScheme::Light : ColorScheme::NoPreference;
}

void PortalColorScheme::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group != kGroup || key != kKey)
        return;
    m_heardSignal = true;
    take(fromPortalValue(unwrap(value.variant())));
}

void PortalColorScheme::take(ColorScheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    emit changed();
}
