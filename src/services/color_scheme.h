#pragma once
// The desktop's light or dark preference, followed while the client runs. Qt 6.4 has no
// colour-scheme hint of its own, so on Linux the preference is read from the desktop portal
// (org.freedesktop.portal.Settings, "org.freedesktop.appearance" / "color-scheme") and its
// SettingChanged signal; where no portal answers, the caller falls back to the palette.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

enum class ColorScheme { NoPreference, Dark, Light };

class ColorSchemeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual ColorScheme scheme() const = 0;

signals:
    // The preference moved; scheme() gives the new one.
    void changed();
};

// The portal's preference on the given bus. The first read is asynchronous (start-up does not
// wait for the bus): scheme() is NoPreference until the portal has answered, and stays so when
// no portal runs.
class PortalColorScheme : public ColorSchemeSource {
    Q_OBJECT
public:
    explicit PortalColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ColorScheme scheme() const override { return m_scheme; }

    // The portal's "color-scheme" number: 1 prefers dark, 2 prefers light, anything else none.
    static ColorScheme fromPortalValue(const QVariant& value);
    // The first read has been answered (or refused: no portal).
    bool settled() const { return m_settled; }

signals:
    void firstReadDone();

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void take(ColorScheme scheme);

    QDBusConnection m_bus;
    ColorScheme m_scheme = ColorScheme::NoPreference;
    bool m_heardSignal = false;  // a change signal outranks a read still on its way
    bool m_settled = false;
};

// The test fake: the scheme the test sets.
class FakeColorScheme : public ColorSchemeSource {
    Q_OBJECT
public:
    using ColorSchemeSource::ColorSchemeSource;
    ColorScheme scheme() const override { return m_scheme; }
    void set(ColorScheme scheme)
    {
        if (scheme == m_scheme)
            return;
        m_scheme = scheme;
        emit changed();
    }

private:
    ColorScheme m_scheme = ColorScheme::NoPreference;
};
