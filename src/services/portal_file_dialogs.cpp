/*
 * Shows open and save dialogs through the desktop portal on D-Bus, with another FileDialogs as the
 * fallback. askSavePath and askOpenPaths build the options and hand them to ask, which subscribes
 * through a PortalRequest, makes the call and then waits for the person's answer. Both callers
 * rely on three outcomes of ask: none means the portal could not be used, an empty list means
 * nothing usable was chosen, and a filled list holds local paths. Only the first leads to the
 * fallback.
 */
#include "services/portal_file_dialogs.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>
#include <QWindow>
#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>

namespace {

// One filter of the portal: a name and its glob patterns, each (0, pattern).
struct PortalFilter {
    QString name;
    QList<QPair<uint, QString>> patterns;
};
using PortalFilterList = QList<PortalFilter>;

}  // namespace

// The macro specialises a Qt template, which cannot be done inside the unnamed namespace; that is
// why it closes above and opens again below.
Q_DECLARE_METATYPE(PortalFilter)
Q_DECLARE_METATYPE(PortalFilterList)

namespace {

// Writes one filter as a structure of its name and an array of pairs, so "Images" with *.png goes
// out as ("Images", [(0, "*.png")]). The order and nesting here must match operator>>.
QDBusArgument& operator<<(QDBusArgument& arg, const PortalFilter& filter)
{
    arg.beginStructure();
    arg << filter.name;
    // The element type is named up front so that the array has a signature even when it holds no
    // patterns.
    arg.beginArray(qMetaTypeId<QPair<uint, QString>>());
    for (const auto& [kind, pattern] : filter.patterns) {
        arg.beginStructure();
        arg << kind << pattern;
        arg.endStructure();
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

// Registering the type with Qt D-Bus needs both directions, so this stays although the code here
// only sends filters.
const QDBusArgument& operator>>(const QDBusArgument& arg, PortalFilter& filter)
{
    arg.beginStructure();
    arg >> filter.name;
    filter.patterns.clear();
    arg.beginArray();
    while (!arg.atEnd()) {
        uint kind = 0;
        QString pattern;
        arg.beginStructure();
        arg >> kind >> pattern;
        arg.endStructure();
        filter.patterns.append({kind, pattern});
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

void registerPortalTypes()
{
    // The initialiser of a local static runs once, so this may be called from several places
    // without registering again.
    static const bool done = [] {
        qDBusRegisterMetaType<QPair<uint, QString>>();
        qDBusRegisterMetaType<PortalFilter>();
        qDBusRegisterMetaType<PortalFilterList>();
        return true;
    }();
    Q_UNUSED(done);
}

// Waits for the Response signal of one request object. It listens before the call is made, at
// the path the portal will use for the token, so that an answer cannot come before it listens.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    PortalRequest(QDBusConnection bus, const QString& token) : m_bus(std::move(bus))
    {
        // The request's path: the caller's unique name without its ':' and with '.' as '_'.
        QString sender = m_bus.baseService().mid(1);
        // For the unique name ":1.42" and the token "orivel_ab" the path ends in "1_42/orivel_ab".
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        listen(QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + token);
    }
    ~PortalRequest() override { stop(); }

    // An older portal may answer at another path than the one predicted.
    void listenAt(const QString& handle)
    {
        if (handle == m_path)
            return;
        // Must come before listen(), which overwrites the m_path that stop() needs to drop the old
        // subscription.
        stop();
        listen(handle);
    }

signals:
    void answered(uint response, QStringList uris);

private slots:
    // Results without "uris" give an empty list, so the response code has to be looked at to know
    // how the dialog ended.
    void onResponse(uint response, const QVariantMap& results)
    {
        emit answered(response, results.value(QStringLiteral("uris")).toStringList());
    }

private:
    void listen(const QString& path)
    {
        m_path = path;
        m_bus.connect(QString::fromLatin1(PortalFileDialogs::service), m_path,
                      QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), this,
                      SLOT(onResponse(uint, QVariantMap)));
    }
    void stop()
    {
        m_bus.disconnect(QString::fromLatin1(PortalFileDialogs::service), m_path,
                         QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap)));
    }

    QDBusConnection m_bus;
    QString m_path;
};

}  // namespace

// The fallback must not be null: it is called without a check whenever ask gives none.
PortalFileDialogs::PortalFileDialogs(QDBusConnection bus, std::shared_ptr<FileDialogs> fallback)
    : m_bus(std::move(bus)), m_fallback(std::move(fallback))
{
    registerPortalTypes();
}

QStringList PortalFileDialogs::localPaths(const QStringList& uris)
{
    QStringList paths;
    for (const QString& uri : uris) {
        const QUrl url(uri, QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("file") && url.host().isEmpty() && !url.path().isEmpty())
            paths << url.toLocalFile();
    }
    return paths;
}

QVariant PortalFileDialogs::portalFilters(const QStringList& nameFilters)
{
    registerPortalTypes();
    // Splits off the last parenthesised group: "Images (*.png *.jpg)" gives the name "Images" and
    // two patterns. Text without such a group serves as both name and patterns.
    static const QRegularExpression form(QStringLiteral("^(.*)\\(([^()]*)\\)\\s*$"));
    PortalFilterList filters;
    for (const QString& nameFilter : nameFilters) {
        const auto match = form.match(nameFilter);
        PortalFilter filter;
        filter.name = match.hasMatch() ? match.captured(1).trimmed() : nameFilter.trimmed();
        const QString globs = match.hasMatch() ? match.captured(2) : nameFilter;
        for (const QString& glob : globs.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            filter.patterns.append({0u, glob});
        // A filter such as "Images ()" has no pattern and is left out.
        if (!filter.patterns.isEmpty())
            filters.append(filter);
    }
    return QVariant::fromValue(filters);
}

// The portal takes the window id in hexadecimal, so id 255 gives "x11:ff". An empty handle means
// the dialog has no parent; that is the result without a focused window or on a platform other
// than X11.
QString PortalFileDialogs::parentWindowHandle()
{
    QWindow* window = QGuiApplication::focusWindow();
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return QStringLiteral("x11:") + QString::number(window->winId(), 16);
}

// The parameters are taken by value because the coroutine outlives the call that started it and
// reads them after waiting.
QCoro::Task<std::optional<QStringList>> PortalFileDialogs::ask(QDBusConnection bus, QString method, QString title,
                                                               QVariantMap options)
{
    if (!bus.isConnected())
        co_return std::nullopt;
    // A new token for each call keeps the request paths of two dialogs apart. Id128 leaves out
    // braces and dashes, which an object path does not allow.
    const QString token = QStringLiteral("orivel_") + QUuid::createUuid().toString(QUuid::Id128);
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    auto request = std::make_unique<PortalRequest>(bus, token);
    std::optional<std::pair<uint, QStringList>> answer;
    QObject::connect(request.get(), &PortalRequest::answered, request.get(),
                     [&answer](uint response, const QStringList& uris) {
                         // Only the first answer counts. Storing it here also catches one that
                         // arrives while the method call is still being awaited.
                         if (!answer)
                             answer.emplace(response, uris);
                     });

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(interface), method);
    call << parentWindowHandle() << title << options;
    // A portal that is there answers the call at once (the dialog's answer comes later); the
    // bound only covers a bus that never answers.
    QDBusPendingCall pending = bus.asyncCall(call, 10000);
    // An error or a time-out ends as none, which sends the callers to the fallback.
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    request->listenAt(qdbus_cast<QDBusObjectPath>(reply.arguments().constFirst()).path());
    // Waiting for a signal that has already fired would never end, hence the test. There is no
    // time-out, as the person may leave the dialog open for as long as they like.
    if (!answer)
        co_await qCoro(request.get(), &PortalRequest::answered);
    if (!answer)
        co_return QStringList();
    // 0: chosen; 1: cancelled by the user; 2: the dialog ended some other way.
    if (answer->first != 0)
        co_return QStringList();
    // Can still be empty after a choice, when none of the chosen addresses is a local file.
    co_return localPaths(answer->second);
}

QCoro::Task<std::optional<QString>> PortalFileDialogs::askSavePath(QString title, QString suggestedName)
{
    // Taken before the first wait: the coroutine never reads its owner after it.
    const std::shared_ptr<FileDialogs> fallback = m_fallback;
    const QDBusConnection bus = m_bus;
    QVariantMap options;
    options.insert(QStringLiteral("current_name"), suggestedName);
    const std::optional<QStringList> chosen = co_await ask(bus, QStringLiteral("SaveFile"), title, options);
    // A cancelled dialog is not none but an empty list; otherwise the person would get a second
    // dialog after cancelling the first.
    if (!chosen)
        co_return co_await fallback->askSavePath(title, suggestedName);
    if (chosen->isEmpty())
        co_return std::nullopt;
    co_return chosen->constFirst();
}

QCoro::Task<QStringList> PortalFileDialogs::askOpenPaths(QString title, QStringList nameFilters)
{
    // Copied before the first wait for the same reason as in askSavePath.
    const std::shared_ptr<FileDialogs> fallback = m_fallback;
    const QDBusConnection bus = m_bus;
    QVariantMap options;
    options.insert(QStringLiteral("multiple"), true);
    // Without name filters the option is left out altogether rather than sent as an empty list.
    if (!nameFilters.isEmpty())
        options.insert(QStringLiteral("filters"), portalFilters(nameFilters));
    const std::optional<QStringList> chosen = co_await ask(bus, QStringLiteral("OpenFile"), title, options);
    if (!chosen)
        co_return co_await fallback->askOpenPaths(title, nameFilters);
    // Empty when the person cancelled, so callers get no separate sign of it.
    co_return *chosen;
}

#include "portal_file_dialogs.moc"
