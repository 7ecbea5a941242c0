#pragma once
// The settings fixture for the account's own records (keys, e-mail, password, authenticator,
// sessions, contact, family): each test starts from a freshly seeded back end and a window
// signed in again, because these flows change the account itself (or sign it out).

#include "settings_fixture.h"

#include "widgets/common/floating_message.h"

#include <QLineEdit>
#include <QMessageAuthenticationCode>

struct AccountFixture : SettingsFixture {
    bool fresh()
    {
        // A test that signed out left no frame (and no shell) behind.
        for (int i = 0; i < 5 && w.app && w.app->showsFrame() && InWindowDialog::topmost(w.shell); ++i) {
            InWindowDialog::topmost(w.shell)->reject();
            QCoreApplication::processEvents();
        }
        server.reset();
        w.app.reset();
        w = SignedInWindow{};
        return w.open(server, {1300, 900});
    }

    template <typename T>
    T* openSection(const QString& id)
    {
        SettingsWindow* window = open(id);
        if (!window)
            return nullptr;
        return qobject_cast<T*>(window->sectionView());
    }

    InWindowDialog* top() { return InWindowDialog::topmost(w.shell); }
    // No dialog over the settings window (which is itself one on a wide window).
    bool onlySettings() { return !top() || qobject_cast<SettingsWindow*>(top()->content()); }
    QWidget* dialog() { return top() ? top()->content() : nullptr; }
    template <typename T = QWidget>
    T* inDialog(const QString& name)
    {
        return dialog() ? control<T>(dialog(), name) : nullptr;
    }
    QLineEdit* field(const QString& name) { return inDialog<QLineEdit>(name); }
    QString toastText() { return w.host() ? w.host()->shownText() : QString(); }

    // The requests the client made with that method and path.
    int count(const char* method, const char* path)
    {
        int n = 0;
        for (const auto& e : server.requestLog()) {
            const auto& o = e.as_object();
            n += o.at("method").as_string() == method && o.at("path").as_string() == path;
        }
        return n;
    }
    QList<boost::json::object> bodies(const char* method, const char* path)
    {
        QList<boost::json::object> out;
        for (const auto& e : server.requestLog()) {
            const auto& o = e.as_object();
            if (o.at("method").as_string() == method && o.at("path").as_string() == path) {
                const auto body = o.at("body").as_string();
                out << (body.starts_with("{") ? boost::json::parse(body).as_object() : boost::json::object{});
            }
        }
        return out;
    }
    QString meText(const char* key)
    {
        const auto& me = w.state().me;
        if (!me || !me->contains(key))
            return QStringLiteral("<absent>");
        return me->at(key).is_string() ? QString::fromUtf8(me->at(key).as_string().c_str())
                                       : QString::fromStdString(boost::json::serialize(me->at(key)));
    }
    // A request as another account (signed in with its password) or as this one.
    DevServer::Reply asAccount(const QByteArray& bearer, const char* method, const QString& path,
                               const boost::json::value& body = nullptr)
    {
        return server.request(method, path, body, bearer);
    }
    QByteArray signIn(const QString& identifier, const QString& password)
    {
        const auto r = server.request(
            "POST", QStringLiteral("/api/auth/login"),
            boost::json::object{{"identifier", identifier.toStdString()}, {"password", password.toStdString()}});
        if (!r.body.is_object() || !r.body.as_object().contains("access_token"))
            return {};
        return QByteArray(r.body.as_object().at("access_token").as_string().c_str());
    }

    // The authenticator app's current code for a base32 key, as any TOTP app computes it.
    static QString totp(const QString& base32, qint64 at = QDateTime::currentSecsSinceEpoch())
    {
        QByteArray key;
        quint32 buffer = 0;
        int bits = 0;
        for (const QChar ch : base32) {
            const int v = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567").indexOf(ch.toUpper());
            if (v < 0)
                continue;
            buffer = (buffer << 5) | quint32(v);
            bits += 5;
            if (bits >= 8) {
                key.append(char((buffer >> (bits - 8)) & 0xff));
                bits -= 8;
            }
        }
        quint64 step = quint64(at / 30);
        QByteArray counter(8, 0);
        for (int i = 7; i >= 0; --i, step >>= 8)
            counter[i] = char(step & 0xff);
        const QByteArray mac = QMessageAuthenticationCode::hash(counter, key, QCryptographicHash::Sha1);
        const int offset = mac[19] & 0x0f;
        const quint32 binary = (quint32(quint8(mac[offset])) & 0x7f) << 24 | quint32(quint8(mac[offset + 1])) << 16 |
                               quint32(quint8(mac[offset + 2])) << 8 | quint32(quint8(mac[offset + 3]));
        return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
    }
};
