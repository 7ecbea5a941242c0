// The statement password card against the development back end: stored once under the right
// source, never in the request log, the field gone once saved, failures shown on the card.

#include "../engine/engine_support.h"
#include "test_registry.h"

#include "widgets/cards/ask/secret_request_card.h"
#include "widgets/cards/card_kinds.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

using namespace engine;

namespace {

// Checks the password card from the typed text to what the server stores. SecretWindow builds the
// card through makeAskCard from a JSON payload, as a message would, and finds the inner card in
// the frame it returns; its lookups see only visible widgets. A successful save is then followed
// through the stored password, the single PUT, the request log and the chat message that asks the
// agent to go on. The other tests cover a refusal by the server and a payload that names no
// source.
struct SecretWindow {
    SecretWindow(AppState* state, const char* json)
    {
        window.resize(600, 300);
        CardData data{QStringLiteral("secret_request"), boost::json::parse(json).as_object(), std::nullopt, true};
        frame = makeAskCard(data, CardEnv{state, nullptr, 0, true}, &window);
        frame->setGeometry(0, 0, 580, 280);
        window.show();
        QCoreApplication::processEvents();
        card = frame->findChild<AskCards::SecretRequestCard*>();
    }
    // Null as soon as no field is visible in the card, which is how the saving test sees that the
    // field is gone.
    QLineEdit* field() const
    {
        for (auto* f : card->findChildren<QLineEdit*>(QStringLiteral("secretField")))
            if (f->isVisibleTo(card))
                return f;
        return nullptr;
    }
    QString label(const QString& name) const
    {
        for (auto* l : card->findChildren<QLabel*>(name))
            if (l->isVisibleTo(card))
                return l->text();
        return {};
    }
    QWidget window;
    QWidget* frame = nullptr;
    AskCards::SecretRequestCard* card = nullptr;
};

}  // namespace

class SecretRequestCardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(server.start()); }
    void init()
    {
        server.reset();
        // Stored passwords are cleared by a request of their own, so the later check cannot match
        // one left by an earlier row.
        server.request("POST", QStringLiteral("/__dev/bank-passwords-clear"), boost::json::object{});
    }

    void savingStoresThePassword_data()
    {
        // clang-format off
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("followUp");
        // Two names come from two keys: the heading uses the issuer, "Acme Bank", while the
        // follow-up uses the title with "STATEMENT PASSWORD needed" cut off, in whatever case,
        // leaving "Acme".
        QTest::newRow("source id") << R"({"source_id":"src/1","issuer":"Acme Bank","last4":"1234",
                                         "title":"Acme STATEMENT PASSWORD needed","hint":"Your birth date"})"
                                   << "src/1" << "Password for Acme Bank ••1234 statements"
                                   << "Password saved for Acme (source src/1). Run banking_sync for source_id src/1 now.";
        // A numeric account id stands in for the source id and institution for the issuer. Without
        // last4 the heading has no dotted digits.
        QTest::newRow("account id") << R"({"account_id":77,"institution":"Beta"})" << "77"
                                    << "Password for Beta statements"
                                    << "Password saved for Beta (source 77). Run banking_sync for source_id 77 now.";
        // clang-format on
    }
    void savingStoresThePassword()
    {
        QFETCH(QString, payload);
        QFETCH(QString, source);
        QFETCH(QString, title);
        QFETCH(QString, followUp);
        Engine f(server);
        SecretWindow w(f.state.get(), payload.toUtf8().constData());
        QCOMPARE(w.label(QStringLiteral("secretTitle")), title);
        QCOMPARE(w.field()->echoMode(), QLineEdit::Password);
        w.field()->setFocus();
        // The blanks at both ends belong to the password: the check below asks for "  s3cret " and
        // would fail if the card trimmed it.
        QTest::keyClicks(w.field(), QStringLiteral("  s3cret "));
        QTest::keyClick(w.field(), Qt::Key_Return);
        QVERIFY(w.card->busy());
        w.card->save();  // a second Enter while saving sends nothing
        QTRY_VERIFY(w.card->saved());
        QVERIFY(!w.field());
        QVERIFY(w.label(QStringLiteral("secretSaved")).startsWith(u"Saved securely."));
        const auto check =
            server.request("POST", QStringLiteral("/__dev/bank-password-check"),
                           boost::json::object{{"source_id", source.toStdString()}, {"password", "  s3cret "}});
        QVERIFY2(check.body.as_object().at("matches").as_bool(), check.raw.constData());
        // The slash in "src/1" has to travel as src%2F1, or the id would split into two path
        // segments and name another address.
        const auto path =
            QStringLiteral("/api/banking/sources/%1/password").arg(QString(QUrl::toPercentEncoding(source)));
        const auto puts = requests(server, "PUT", path);
        // Exactly one PUT shows that the second save() during the first sent nothing.
        QCOMPARE(puts.size(), size_t(1));
        // Neither the log nor the conversation holds the secret.
        for (const auto& entry : server.requestLog())
            QVERIFY(boost::json::serialize(entry).find("s3cret") == std::string::npos);
        // The follow-up is sent once the password is saved, so it may arrive a little later. It is
        // the first message because the chat was empty until then.
        QTRY_VERIFY(!f.state->messages.empty());
        QCOMPARE(f.state->messages.front()->text, followUp);
        for (const auto& m : f.state->messages)
            QVERIFY(!m->text.contains(u"s3cret"));
    }

    void aRefusedPasswordStaysInTheField()
    {
        Engine f(server);
        // The refusal carries a detail text, and the card must show that text. The field keeps
        // what was typed so that it can be corrected, and no follow-up goes to the chat.
        server.failNext(QStringLiteral("PUT"), QStringLiteral("/api/banking/sources/s1/password"), 400,
                        QStringLiteral(R"({"detail":"That password did not open it"})"));
        SecretWindow w(f.state.get(), R"({"source_id":"s1"})");
        w.field()->setText(QStringLiteral("wrong"));
        QTest::mouseClick(w.card->findChild<QPushButton*>(QStringLiteral("secretSave")), Qt::LeftButton);
        QTRY_VERIFY(!w.card->busy());
        QCOMPARE(w.label(QStringLiteral("secretError")), QStringLiteral("That password did not open it"));
        QCOMPARE(w.field()->text(), QStringLiteral("wrong"));
        QVERIFY(f.state->messages.empty());
    }

    void withoutASourceNothingIsSent()
    {
        Engine f(server);
        SecretWindow w(f.state.get(), R"({"issuer":"Acme"})");
        w.field()->setText(QStringLiteral("pw"));
        w.card->save();
        QVERIFY(!w.card->busy());
        QCOMPARE(w.field()->text(), QStringLiteral("pw"));
        // With an empty id the path would have two slashes in a row, so this is the request that a
        // card without a source would have made.
        QVERIFY(requests(server, "PUT", QStringLiteral("/api/banking/sources//password")).empty());
    }

private:
    DevServer server;
};

LUMAQ_TEST(SecretRequestCardTest)

#include "tst_secret_request_card.moc"
