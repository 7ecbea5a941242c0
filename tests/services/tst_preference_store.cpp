/*
 * Exercises an ini-backed key/value store against real files in temporary directories. Each test
 * builds its own directory and path, so the tests share no state and can run in any order. A file
 * is either produced by one store and read through another, or written by hand as raw ini text
 * before a store opens it, which puts values on disk that did not come from the setters. Absence
 * is expected as an empty optional, which keeps it distinct from a stored empty string or empty
 * list.
 */
#include "services/ini_preference_store.h"
#include "test_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class PreferenceStoreTest : public QObject {
    Q_OBJECT
private slots:
    // What one store writes, a store opened later on a copy of the file reads: the values are on
    // disk, typed as they were written (a copy, so no cache of the first store can answer).
    void survivesReopeningFromDisk()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Neither folder in this path exists yet, so the checks below also need the store to
        // create the missing parents.
        const QString first = dir.filePath(QStringLiteral("config/orivel/preferences.ini"));
        {
            IniPreferenceStore store(first);
            QVERIFY(store.setText(QStringLiteral("lumaq.baseUrl"), QStringLiteral("https://api.example.test")));
            // The comma and the quotes have a meaning of their own in an ini file and the last
            // letter is not ASCII, so this value survives only if it is escaped on writing and
            // unescaped on reading.
            QVERIFY(store.setText(QStringLiteral("lumaq.email"), QStringLiteral("a, b \"quoted\" \u00e9")));
            // An empty text is a stored value, not a removal: the read below expects a filled
            // optional. QString treats null and empty as equal, so either may come back.
            QVERIFY(store.setText(QStringLiteral("lumaq.theme"), QString()));
            QVERIFY(store.setTextList(QStringLiteral("lumaq.languages"), {QStringLiteral("en")}));
            QVERIFY(store.setTextList(QStringLiteral("lumaq.featuresHidden"), {}));
            // "a, b" must stay one element and not split at its comma, and a leading @ must stay
            // plain text although QSettings' ini format uses it to mark typed values.
            QVERIFY(store.setTextList(QStringLiteral("lumaq.categoryUse"),
                                      {QStringLiteral("food:3"), QStringLiteral("a, b"), QStringLiteral("@x")}));
            QVERIFY(store.setText(QStringLiteral("lumaq.userId"), QStringLiteral("u1")));
            // Set and then removed before the flush, so the key must not turn up in the copied
            // file.
            store.remove(QStringLiteral("lumaq.userId"));
            QVERIFY(store.flush());
        }
        // Personal data: readable by the owner only.
        QCOMPARE(QFile::permissions(first) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

        const QString second = dir.filePath(QStringLiteral("copy.ini"));
        QVERIFY(QFile::copy(first, second));
        IniPreferenceStore store(second);
        QCOMPARE(store.text(QStringLiteral("lumaq.baseUrl")),
                 std::optional<QString>(QStringLiteral("https://api.example.test")));
        QCOMPARE(store.text(QStringLiteral("lumaq.email")),
                 std::optional<QString>(QStringLiteral("a, b \"quoted\" \u00e9")));
        QCOMPARE(store.text(QStringLiteral("lumaq.theme")), std::optional<QString>(QString()));
        QCOMPARE(store.textList(QStringLiteral("lumaq.languages")),
                 std::optional<QStringList>(QStringList{QStringLiteral("en")}));
        QCOMPARE(store.textList(QStringLiteral("lumaq.featuresHidden")), std::optional<QStringList>(QStringList()));
        QCOMPARE(store.textList(QStringLiteral("lumaq.categoryUse")),
                 std::optional<QStringList>(
                     QStringList{QStringLiteral("food:3"), QStringLiteral("a, b"), QStringLiteral("@x")}));
        QCOMPARE(store.text(QStringLiteral("lumaq.userId")), std::nullopt);
        QCOMPARE(store.text(QStringLiteral("lumaq.accent")), std::nullopt);
    }

    // Another window (another store on the same file) sees a change after reload().
    void reloadSeesOtherWriters()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.ini"));
        // The reader is built and queried before the writer exists, so it already holds a state
        // without the key that reload() has to replace.
        IniPreferenceStore reader(path);
        QCOMPARE(reader.text(QStringLiteral("lumaq.theme")), std::nullopt);
        {
            // There is no flush() in this block: the value must be on disk by the time the writer
            // is destroyed, or the reload would find nothing.
            IniPreferenceStore writer(path);
            writer.setText(QStringLiteral("lumaq.theme"), QStringLiteral("dark"));
        }
        reader.reload();
        QCOMPARE(reader.text(QStringLiteral("lumaq.theme")), std::optional<QString>(QStringLiteral("dark")));
    }

    // A damaged or hand-edited file: a value of the wrong type reads as absent.
    void corruptValuesReadAsAbsent_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("line");
        // The two flags are independent: isText says whether text() yields a value, isList whether
        // textList() does. A well-formed list is true for both, because it is held as a text
        // containing a JSON array.
        QTest::addColumn<bool>("isText");
        QTest::addColumn<bool>("isList");
        QTest::newRow("plain text") << QByteArray("v=dark") << true << false;
        QTest::newRow("unquoted commas are a list of the file format") << QByteArray("v=a, b") << false << false;
        QTest::newRow("byte array") << QByteArray("v=@ByteArray(xyz)") << false << false;
        QTest::newRow("serialized size") << QByteArray("v=@Variant(\\0\\0\\0\\x15\\0\\0\\0\\x1\\0\\0\\0\\x2)") << false << false;
        QTest::newRow("invalid marker") << QByteArray("v=@Invalid()") << false << false;
        // Once the C++ escapes are gone the file holds v="[\"en\",\"de\"]", which the ini reader
        // unquotes to ["en","de"].
        QTest::newRow("list") << QByteArray("v=\"[\\\"en\\\",\\\"de\\\"]\"") << true << true;
        // One element that is not a string rejects the whole list; it is not dropped to leave
        // ["en"].
        QTest::newRow("list with a number") << QByteArray("v=\"[\\\"en\\\",3]\"") << true << false;
        QTest::newRow("json object") << QByteArray("v=\"{\\\"a\\\":1}\"") << true << false;
        QTest::newRow("broken json") << QByteArray("v=[\"en\"") << true << false;
        // clang-format on
    }
    void corruptValuesReadAsAbsent()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, isText);
        QFETCH(bool, isList);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // QSettings maps the [General] section to keys without a group, so the store finds "v" and
        // "other" by their bare names. The second key shows that a damaged neighbour does not
        // spoil it.
        file.write("[General]\n" + line + "\nother=kept\n");
        // QFile buffers its writes, so the file must be closed before the store reads it.
        file.close();

        IniPreferenceStore store(path);
        QCOMPARE(store.text(QStringLiteral("v")).has_value(), isText);
        QCOMPARE(store.textList(QStringLiteral("v")).has_value(), isList);
        QCOMPARE(store.text(QStringLiteral("other")), std::optional<QString>(QStringLiteral("kept")));
        // A corrupt value can be overwritten.
        store.setText(QStringLiteral("v"), QStringLiteral("fine"));
        QCOMPARE(store.text(QStringLiteral("v")), std::optional<QString>(QStringLiteral("fine")));
    }

    // Tokens never reach the plain preferences; a copy an earlier client left there can still be
    // read and removed, so it can be moved to the credential store.
    void tokensAreRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.ini"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\nlumaq.refresh=old-refresh\n");
        }
        IniPreferenceStore store(path);
        QVERIFY(!store.setText(QStringLiteral("lumaq.token"), QStringLiteral("t")));
        // Each setter is tried on a token key. The old value expected further down shows that this
        // refused call also left the existing entry untouched.
        QVERIFY(!store.setTextList(QStringLiteral("lumaq.refresh"), {QStringLiteral("r")}));
        QVERIFY(store.flush());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray onDisk = file.readAll();
        // The raw bytes are searched, not the store's answer, since a store could hide a key that
        // it had nevertheless written.
        QVERIFY(!onDisk.contains("lumaq.token"));
        QCOMPARE(store.text(QStringLiteral("lumaq.refresh")), std::optional<QString>(QStringLiteral("old-refresh")));
        store.remove(QStringLiteral("lumaq.refresh"));
        QCOMPARE(store.text(QStringLiteral("lumaq.refresh")), std::nullopt);
    }

    // A plain file stands where the path needs a folder, so the write fails whatever the user's
    // rights; permission bits would not stop a run as root.
    void unwritableFileIsReported()
    {
        QTemporaryDir dir;
        const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        IniPreferenceStore store(blocker + QStringLiteral("/p.ini"));
        // The result is ignored here because the failure has to be reported by flush().
        store.setText(QStringLiteral("lumaq.theme"), QStringLiteral("dark"));
        QVERIFY(!store.flush());
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file
// and not in a header.
LUMAQ_TEST(PreferenceStoreTest)
#include "tst_preference_store.moc"
