/*
 * Runs texts from data rows through WebAddress::parse and compares the host of the result, where a
 * refused text has no result and counts as an empty host. The same rows then go through
 * LinkOpener::acceptable, so that the opener, which sees a parsed QUrl and not the text, agrees
 * with the parser. Two further tests start from a parsed address and check how its host is shown
 * and whether it is loopback.
 */
#include "api/web_address.h"
#include "services/link_opener.h"
#include "test_registry.h"

#include <QTest>

// Which outside addresses count as web addresses, the host a user is shown, and which hosts
// are this computer.

class WebAddressTest : public QObject {
    Q_OBJECT
private slots:
    void addresses_data();
    void addresses();
    void shownHostIsTheAsciiForm();
    void loopbackHosts_data();
    void loopbackHosts();
};

void WebAddressTest::addresses_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");  // empty: refused

    QTest::newRow("https") << "https://example.com/a?b=1#c" << "example.com";
    QTest::newRow("http with port") << "http://example.com:8080/" << "example.com";
    QTest::newRow("upper-case scheme") << "HTTPS://Example.COM/" << "example.com";
    QTest::newRow("white space around") << "  https://example.com/ \n" << "example.com";
    // The part before the @ is user information, so the real host is evil.example although the
    // text starts like another site.
    QTest::newRow("user and host") << "https://accounts.example.com@evil.example/login" << "";
    QTest::newRow("user and password") << "http://good.com:80@evil/" << "";
    QTest::newRow("empty user") << "http://@evil.example/" << "";
    // Readers that take a backslash as a slash find the host evil.example here, others good.com,
    // so the text is refused.
    QTest::newRow("backslash before at") << "https://evil.example\\@good.com/" << "";
    QTest::newRow("backslash as slash") << "https://evil.example\\good.com/" << "";
    QTest::newRow("line break inside") << "https://exa\nmple.com/" << "";
    // QStringLiteral takes its length from the literal, so the NUL and the x stay in the text; a
    // plain char pointer would end at the NUL.
    QTest::newRow("nul inside") << QStringLiteral("https://example.com/\0x") << "";
    QTest::newRow("no host") << "https:///path" << "";
    QTest::newRow("no slashes") << "http:evil.example" << "";
    QTest::newRow("file") << "file:///etc/passwd" << "";
    QTest::newRow("javascript") << "javascript:alert(1)" << "";
    QTest::newRow("data") << "data:text/html,<b>x</b>" << "";
    QTest::newRow("custom scheme") << "ms-settings:privacy" << "";
    QTest::newRow("path only") << "/api/files/1" << "";
    QTest::newRow("empty") << "" << "";
    // clang-format on
}

void WebAddressTest::addresses()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    const auto url = WebAddress::parse(text);
    QCOMPARE(url ? url->host() : QString(), host);
    // The link opener takes the same decision on a parsed address.
    const QUrl tolerant(text.trimmed());
    // The opener gets a QUrl and not the raw text, so refusals that rest on a backslash, NUL or
    // line break in the text are not asked of it.
    if (host.isEmpty() && tolerant.isValid() && !text.contains(u'\\') && !text.contains(QChar(0)) &&
        !text.contains(u'\n'))
        QVERIFY(!LinkOpener::acceptable(tolerant));
    if (url)
        QVERIFY(LinkOpener::acceptable(*url));
}

void WebAddressTest::shownHostIsTheAsciiForm()
{
    // A Cyrillic "а" in place of the Latin "a": Qt would show "аpple.com", which reads as the real one.
    const auto url = WebAddress::parse(QStringLiteral("https://xn--pple-43d.com/login"));
    QVERIFY(url);
    QCOMPARE(WebAddress::shownHost(*url), QStringLiteral("xn--pple-43d.com"));
    QCOMPARE(WebAddress::shownHost(*WebAddress::parse(QStringLiteral("https://Docs.Example.org/"))),
             QStringLiteral("docs.example.org"));
}

void WebAddressTest::loopbackHosts_data()
{
    // clang-format off
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("loopback");

    QTest::newRow("localhost") << "http://localhost:8080/" << true;
    QTest::newRow("localhost upper case, final dot") << "http://LOCALHOST./" << true;
    QTest::newRow("name under localhost") << "http://api.localhost/" << true;
    QTest::newRow("127.0.0.1") << "http://127.0.0.1/" << true;
    QTest::newRow("elsewhere in 127/8") << "http://127.45.6.7/" << true;
    QTest::newRow("short form") << "http://127.1/" << true;
    QTest::newRow("one number") << "http://2130706433/" << true;
    QTest::newRow("hex") << "http://0x7f.1/" << true;
    // QUrl::host() drops the brackets and the port, so the check is given ::1.
    QTest::newRow("ipv6") << "http://[::1]:9/" << true;
    QTest::newRow("ipv4 mapped") << "http://[::ffff:127.0.0.1]/" << true;
    QTest::newRow("unspecified ipv4") << "http://0.0.0.0/" << true;
    QTest::newRow("unspecified ipv6") << "http://[::]/" << true;
    QTest::newRow("private network") << "http://10.0.0.1/" << false;
    QTest::newRow("outside") << "https://example.com/" << false;
    // The last label decides: api.localhost is under localhost, this name is under example.com.
    QTest::newRow("localhost as a label") << "https://localhost.example.com/" << false;
    // clang-format on
}

void WebAddressTest::loopbackHosts()
{
    QFETCH(QString, address);
    QFETCH(bool, loopback);
    // The host as QUrl reads it, as every caller passes it.
    QCOMPARE(WebAddress::isLoopbackHost(QUrl(address).host()), loopback);
}

LUMAQ_TEST(WebAddressTest)
#include "tst_web_address.moc"
