/*
 * Pins down how rupee amounts, percentage changes and counts are turned into text, and how loosely
 * typed JSON values are read into numbers. Most checks are table-driven: Qt Test calls the slot
 * ending in _data first, then runs the slot of the same name once for each row it added. The
 * remaining slots check a handful of fixed inputs directly. Readers answer with an empty optional,
 * and text helpers with an empty string, when there is no usable value. Expected texts with a
 * rupee sign or an arrow go through fromUtf8, since those characters lie outside ASCII.
 */
#include "test_registry.h"
#include "json_literal.h"

#include "widgets/dashboard/dash_format.h"

#include <QTest>
#include <boost/json/parse.hpp>

#include <cmath>
#include <limits>

// Rupee texts and the lenient payload readers every dashboard section shows its numbers with.
class DashFormatTest : public QObject {
    Q_OBJECT
private slots:
    // Rows for amounts(): isShort true sends the amount through rupeesShort, false through rupees.
    void amounts_data()
    {
        // clang-format off
        QTest::addColumn<bool>("isShort");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("shown");
        // The two helpers set the flag themselves; the streamed order must match the addColumn
        // order above, as Qt checks each value's type against its column.
        auto full = [](const char* tag, double a, const char* s) { QTest::newRow(tag) << false << a << QString::fromUtf8(s); };
        auto brief = [](const char* tag, double a, const char* s) { QTest::newRow(tag) << true << a << QString::fromUtf8(s); };
        full("zero", 0, "₹0");
        full("half below a thousand rounds up", 999.5, "₹1,000");
        full("half rounds away from zero", 12345.5, "₹12,346");
        full("lakh grouping", 100000, "₹1,00,000");
        // The last three digits form one group and those before them go in pairs, so 12345678
        // splits into 1, 23, 45 and 678.
        full("crore grouping", 12345678, "₹1,23,45,678");
        full("nine digits", 123456789, "₹12,34,56,789");
        full("four digits", 1234, "₹1,234");
        full("under a half", 0.49, "₹0");
        full("negative half", -2.5, "-₹3");
        // -0.4 rounds to 0 but is still below zero, and the sign is taken before rounding, so the
        // minus stays.
        full("sign follows the unrounded amount", -0.4, "-₹0");
        // -0.0 compares equal to zero, so a "less than zero" test gives it no minus.
        full("negative zero has no sign", -0.0, "₹0");
        full("2.5 is not taken to even", 2.5, "₹3");
        brief("below a thousand", 950, "₹950");
        // The unit is chosen before rounding: 999.6 is under 1000, so it takes the full form and
        // shows ₹1,000, not ₹1k.
        brief("rounds by the full form under a thousand", 999.6, "₹1,000");
        brief("whole thousand", 1000, "₹1k");
        // 1250 / 1000 is 1.25, which a double holds exactly, so this is a true tie and goes up to
        // 1.3.
        brief("tie goes up", 1250, "₹1.3k");
        brief("one decimal", 12345, "₹12.3k");
        // 99.999 rounds to 100.0, yet the amount is under a lakh and keeps its k.
        brief("unit never moves up", 99999, "₹100.0k");
        // 1.04 rounds to 1.0 and keeps its decimal, because the quotient is not whole; the decimal
        // is dropped only for exact multiples such as 1000.
        brief("lakh one decimal", 104000, "₹1.0L");
        brief("lakh", 250000, "₹2.5L");
        brief("crore", 25000000, "₹2.5Cr");
        brief("whole crore", 10000000, "₹1Cr");
        brief("negative", -1500, "-₹1.5k");
        brief("binary value above the tie", 1050, "₹1.1k");   // 1.05 is stored just above 1.05
        brief("binary value below the tie", 1150, "₹1.1k");   // 1.15 is stored just below 1.15
        brief("1750", 1750, "₹1.8k");
        brief("carry into the whole part", 1960, "₹2.0k");
        // clang-format on
    }
    void amounts()
    {
        QFETCH(bool, isShort);
        QFETCH(double, amount);
        QFETCH(QString, shown);
        QCOMPARE(isShort ? Dash::rupeesShort(amount) : Dash::rupees(amount), shown);
    }

    void nonFiniteAmountsShowNothing()
    {
        // NaN and infinity have no digits to show; a null QString compares equal to an empty one,
        // so either result passes.
        QCOMPARE(Dash::rupees(std::numeric_limits<double>::quiet_NaN()), QString());
        QCOMPARE(Dash::rupeesShort(std::numeric_limits<double>::infinity()), QString());
        QCOMPARE(Dash::deltaText(std::numeric_limits<double>::quiet_NaN()), QString());
    }

    void deltas_data()
    {
        // clang-format off
        QTest::addColumn<double>("pct");
        QTest::addColumn<QString>("shown");
        // Zero counts as a rise, so there is no third, neutral arrow.
        QTest::newRow("zero") << 0.0 << QString::fromUtf8("▲ 0%");
        QTest::newRow("rise rounds half up") << 12.5 << QString::fromUtf8("▲ 13%");
        QTest::newRow("fall rounds away from zero") << -7.5 << QString::fromUtf8("▼ 8%");
        // The arrow carries the direction, so the number is printed without a sign even when it
        // rounds to 0.
        QTest::newRow("arrow follows the unrounded sign") << -0.4 << QString::fromUtf8("▼ 0%");
        // clang-format on
    }
    void deltas()
    {
        QFETCH(double, pct);
        QFETCH(QString, shown);
        QCOMPARE(Dash::deltaText(pct), shown);
    }

    void moneyText_data()
    {
        // clang-format off
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("shown");
        // 999 paise would read ₹10, so this row shows which of the two sources was used.
        QTest::newRow("server text wins over paise") << R"({"spent":"₹4,210","spent_paise":999})" << QString::fromUtf8("₹4,210");
        // 421050 paise are 4210.5 rupees, and the half rounds up to 4,211.
        QTest::newRow("empty text falls back to paise") << R"({"spent":"","spent_paise":421050})" << QString::fromUtf8("₹4,211");
        QTest::newRow("text null falls back to paise") << R"({"spent":"null","spent_paise":421050})" << QString::fromUtf8("₹4,211");
        QTest::newRow("json null falls back to paise") << R"({"spent":null,"spent_paise":421050})" << QString::fromUtf8("₹4,211");
        // With neither "spent" nor "spent_paise" present, the plain "paise" key is used: 5000 /
        // 100 = 50.
        QTest::newRow("shared paise key") << R"({"paise":5000})" << QString::fromUtf8("₹50");
        QTest::newRow("paise not whole") << R"({"spent_paise":12345.5})" << QString::fromUtf8("₹123");
        // A "spent_paise" that is present but unusable ends the search: the valid "paise" beside
        // it is not used, or ₹50 would show.
        QTest::newRow("paise as text is not an amount") << R"({"spent_paise":"421050","paise":5000})" << QString();
        QTest::newRow("number shown as sent") << R"({"spent":1234})" << QStringLiteral("1234");
        // The JSON parser keeps whole and floating numbers apart, so the point survives into the
        // text; the row above has none.
        QTest::newRow("number with a point") << R"({"spent":1234.0})" << QStringLiteral("1234.0");
        QTest::newRow("nothing") << R"({"other":1})" << QString();
        QTest::newRow("negative paise") << R"({"spent_paise":-250000})" << QString::fromUtf8("-₹2,500");
        // clang-format on
    }
    void moneyText()
    {
        QFETCH(QString, payload);
        QFETCH(QString, shown);
        // The temporary byte array behind constData() lives until the end of this full expression,
        // so the pointer stays valid through both calls.
        QCOMPARE(Dash::moneyText(jsonObject(payload.toUtf8().constData()), "spent"), shown);
    }

    void readers()
    {
        // if_contains gives a pointer into this object, or null for a missing key, so the object
        // must outlive the reads and every reader must accept null.
        const auto p = jsonObject(R"({"sp":" 42 ","dec":"4.2","n":4.9,"neg":-12.9,"letters":"abc","big":1e300,
                              "exp":"1.5e3","inf":"1e999","plus":"+7","f":true,"whole":1234.0,"frac":1234.5})");
        QCOMPARE(Dash::toInt(p.if_contains("sp")), std::optional<qint64>(42));
        // Text must hold a whole number for toInt, while num below reads the same "4.2".
        QCOMPARE(Dash::toInt(p.if_contains("dec")), std::nullopt);
        // Fractions of real JSON numbers are cut towards zero, not rounded: 4.9 gives 4 and -12.9
        // gives -12.
        QCOMPARE(Dash::toInt(p.if_contains("n")), std::optional<qint64>(4));
        QCOMPARE(Dash::toInt(p.if_contains("neg")), std::optional<qint64>(-12));
        // 1e300 is far outside the qint64 range, where a plain cast would be undefined, so no
        // value comes back.
        QCOMPARE(Dash::toInt(p.if_contains("big")), std::nullopt);
        QCOMPARE(Dash::toInt(p.if_contains("plus")), std::optional<qint64>(7));
        QCOMPARE(Dash::toInt(p.if_contains("missing")), std::nullopt);
        QCOMPARE(Dash::num(p.if_contains("dec")), std::optional<double>(4.2));
        QCOMPARE(Dash::num(p.if_contains("exp")), std::optional<double>(1500));
        QCOMPARE(Dash::num(p.if_contains("letters")), std::nullopt);
        QCOMPARE(Dash::num(p.if_contains("missing")), std::nullopt);
        QCOMPARE(Dash::num(p.if_contains("inf")), std::nullopt);  // an endless amount counts as missing
        // A boolean is not taken as 1 or 0, though text() still shows it as a word.
        QCOMPARE(Dash::num(p.if_contains("f")), std::nullopt);
        QCOMPARE(Dash::text(p.if_contains("f")), QStringLiteral("true"));
        QCOMPARE(Dash::text(p.if_contains("whole")), QStringLiteral("1234.0"));
        QCOMPARE(Dash::text(p.if_contains("frac")), QStringLiteral("1234.5"));
        QCOMPARE(Dash::text(p.if_contains("missing")), QString());
        QCOMPARE(Dash::paiseToRupees(p.if_contains("dec")), std::nullopt);
        // A floating number is accepted when it is whole: 1234.0 paise are 12.34 rupees.
        QCOMPARE(Dash::paiseToRupees(p.if_contains("whole")), std::optional<double>(12.34));
    }

    void parseMoney_data()
    {
        // clang-format off
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");  // NaN: no value
        const double none = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("grouped rupees") << QString::fromUtf8("₹1,23,456") << 123456.0;
        QTest::newRow("with paise") << QString::fromUtf8("₹1,234.50") << 1234.5;
        // The point of the prefix stays in front of the digits, which then read as .500.
        QTest::newRow("the point of Rs. survives") << QStringLiteral("Rs. 500") << 0.5;
        QTest::newRow("negative") << QString::fromUtf8("-₹2,500") << -2500.0;
        QTest::newRow("no digits") << QStringLiteral("free") << none;
        QTest::newRow("two points") << QStringLiteral("1.2.3") << none;
        QTest::newRow("lone minus") << QStringLiteral("-") << none;
        // clang-format on
    }
    void parseMoney()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        const auto got = Dash::parseMoney(text);
        // NaN is unequal even to itself, so the marker for "no value" has to be found with isnan
        // rather than compared.
        if (std::isnan(value))
            QCOMPARE(got, std::nullopt);
        else
            QCOMPARE(got, std::optional<double>(value));
    }

    void mapsKeepsOnlyObjects()
    {
        const auto p = jsonObject(R"({"rows":[{"a":1},2,"x",{"b":2}],"notList":{"a":1}})");
        // The number 2 and the text "x" are skipped without ending the walk, and the two objects
        // keep their order.
        const auto rows = Dash::maps(p.if_contains("rows"));
        QCOMPARE(rows.size(), std::size_t(2));
        QVERIFY(rows[0].contains("a"));
        QVERIFY(rows[1].contains("b"));
        // A lone object is not treated as a list of one.
        QVERIFY(Dash::maps(p.if_contains("notList")).empty());
        QVERIFY(Dash::maps(nullptr).empty());
    }

    void plurals()
    {
        QCOMPARE(Dash::plural(1, QStringLiteral("order")), QStringLiteral("1 order"));
        QCOMPARE(Dash::plural(0, QStringLiteral("order")), QStringLiteral("0 orders"));
        // Only exactly 1 takes the singular, so -1 gets the plural too.
        QCOMPARE(Dash::plural(-1, QStringLiteral("day")), QStringLiteral("-1 days"));
    }
};

LUMAQ_TEST(DashFormatTest)
#include "tst_dash_format.moc"
