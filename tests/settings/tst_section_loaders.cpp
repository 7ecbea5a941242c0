/*
 * Checks a loader that fetches one JSON object and rebuilds its body around it, and a dialog that
 * fetches a list and makes one widget for each element. Both are given callbacks that record their
 * calls, so the tests see when a build happens and with what data, as well as what is shown.
 * Replies come from the fixture's server, with failures queued by failNext ahead of the request
 * they are meant for.
 */
#include "settings_fixture.h"
#include "test_registry.h"

#include "settings/section_loaders.h"
#include "widgets/common/labels.h"
#include "widgets/common/settings_blocks.h"

// The two loaders of the settings pages against the real back end: what the body shows while
// loading, after a reply, after a failure and across a reload; what the list dialog shows.
class SectionLoadersTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(f.start()); }
    void init() { f.restore(); }
    void cleanupTestCase() { f.restore(); }

    void theLoaderHandsTheObjectToItsBuilderAndKeepsItThroughFailures()
    {
        // Keeps the argument of every build in order, so both the number of calls and the data
        // handed over can be checked.
        QList<std::optional<boost::json::object>> built;
        SectionLoader loader(f.w.state(), QStringLiteral("/api/me/phone"),
                             [&built](const std::optional<boost::json::object>& loaded, std::function<void()>) {
                                 built << loaded;
                                 return new ToneLabel(loaded ? QStringLiteral("loaded") : QStringLiteral("nothing"));
                             });
        // The first build happens inside the constructor, before any reply, and so gets no object.
        QCOMPARE(built.size(), 1);
        QVERIFY(!built.front());
        QTRY_VERIFY(loader.loaded().has_value());
        QVERIFY(loader.loaded()->contains("verified"));

        f.server.failNext(QStringLiteral("GET"), QStringLiteral("/api/me/phone"), 500,
                          QStringLiteral(R"({"detail":"usage is resting"})"));
        loader.reload();
        QTRY_COMPARE(loader.error(), std::optional<QString>(QStringLiteral("usage is resting")));
        // After a failure the body is an EmptyBox with the server's reason, not the label the
        // builder makes.
        auto* box = qobject_cast<EmptyBox*>(loader.body());
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("usage is resting"));
        QVERIFY(loader.loaded().has_value());  // kept for the next build

        loader.reload();
        // A successful reload clears the error, and the builder is handed an object again.
        QTRY_VERIFY(!loader.error());
        QVERIFY(built.last().has_value());
    }

    // This address answers with a list. The request itself succeeds, but the loader takes only an
    // object, so it reports an error and keeps nothing.
    void aReplyThatIsNotAnObjectIsAFailure()
    {
        SectionLoader loader(
            f.w.state(), QStringLiteral("/api/memories"),
            [](const std::optional<boost::json::object>&, std::function<void()>) { return new QWidget; });
        QTRY_VERIFY(loader.error().has_value());
        QVERIFY(!loader.loaded());
    }

    void theListDialogShowsRowsOrItsEmptyText_data()
    {
        // clang-format off
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("failWith");
        QTest::addColumn<int>("rows");
        QTest::newRow("rows") << "/api/memories" << 0 << 2;
        QTest::newRow("failed") << "/api/memories" << 500 << 0;
        // The reply is a valid object with status 200, yet the dialog treats it like a failure and
        // shows its empty text.
        QTest::newRow("not a list") << "/api/me/phone" << 0 << 0;
        // clang-format on
    }
    void theListDialogShowsRowsOrItsEmptyText()
    {
        QFETCH(QString, url);
        QFETCH(int, failWith);
        QFETCH(int, rows);
        if (failWith)
            f.server.failNext(QStringLiteral("GET"), url, failWith);
        // Counts the calls of the row callback, which must stay at 0 when there is nothing to
        // list. The dialog takes it by reference, so it has to outlive the dialog, which is closed
        // below.
        int made = 0;
        detach(showListDialog(f.w.shell, f.w.state(),
                              {.title = QStringLiteral("Facts"),
                               .url = url,
                               .emptyText = QStringLiteral("No facts"),
                               .row = [&made](const boost::json::object& element, std::function<void()>) -> QWidget* {
                                   ++made;
                                   return new ToneLabel(
                                       QString::fromStdString(std::string(element.at("text").as_string())));
                               }}));
        InWindowDialog* dialog = InWindowDialog::topmost(f.w.shell);
        QVERIFY(dialog);
        if (rows) {
            QTRY_COMPARE(made, rows);
        } else {
            // Waiting for the empty text first makes sure that the reply was handled before the
            // count is checked.
            QTRY_VERIFY(SettingsFixture::control(dialog, QStringLiteral("No facts")));
            QCOMPARE(made, 0);
        }
        QTest::mouseClick(SettingsFixture::control<QPushButton>(dialog, QStringLiteral("Done")), Qt::LeftButton);
        QTRY_VERIFY(!InWindowDialog::topmost(f.w.shell));
    }

private:
    SettingsFixture f;
};

LUMAQ_TEST(SectionLoadersTest)
#include "tst_section_loaders.moc"
