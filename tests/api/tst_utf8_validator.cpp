/*
 * Checks the verdict of Utf8Validator on whole, broken and forbidden byte sequences, fed in two
 * pieces at every possible cut; the state kept between the pieces is what must make the verdict
 * independent of the cut.
 */
#include "api/utf8_validator.h"
#include "test_registry.h"

#include <QTest>

class Utf8ValidatorTest : public QObject {
    Q_OBJECT
private slots:
    void streams_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("data: {}\n\n") << true;
        QTest::newRow("two three four bytes") << QByteArray("\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80") << true;
        QTest::newRow("stray continuation") << QByteArray("a\x80") << false;
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false;
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
        QTest::newRow("beyond unicode") << QByteArray("\xf4\x90\x80\x80") << false;
        // The literal is split so that the "a" is not read as a third digit of the hex escape.
        QTest::newRow("cut short then ascii") << QByteArray("\xe2\x82" "a") << false;
        // clang-format on
    }
    void streams()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        // Every way of cutting the bytes in two gives the same verdict.
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            Utf8Validator v;
            v.feed(QByteArrayView(bytes).first(cut));
            v.feed(QByteArrayView(bytes).sliced(cut));
            QCOMPARE(v.ok(), valid);
        }
    }
};

LUMAQ_TEST(Utf8ValidatorTest)
#include "tst_utf8_validator.moc"
