// The private folder of pages written for the browser: gone when the client exits, and a folder
// left behind by a client that crashed gone at the next start, while a running client's stays.

#include "services/client_files.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A folder as a client makes it, owned by the process `owner` says ("<pid> <start>").
QString makeFolder(const QString& parent, const QString& name, const QByteArray& owner)
{
    const QString dir = parent + u'/' + name;
    if (!QDir().mkpath(dir))
        return {};
    QFile page(dir + QStringLiteral("/preview-1.html"));
    QFile note(dir + QStringLiteral("/.owner"));
    if (!page.open(QIODevice::WriteOnly) || !note.open(QIODevice::WriteOnly))
        return {};
    page.write("<html></html>");
    note.write(owner);
    return dir;
}

// The owner note of this process, read from the folder the client made for it.
QByteArray ownNote()
{
    QFile note(ClientFiles::folder() + QStringLiteral("/.owner"));
    return note.open(QIODevice::ReadOnly) ? note.readAll() : QByteArray();
}

}  // namespace

class ClientFilesTest : public QObject {
    Q_OBJECT
private slots:
    void theFolderGoesWithItsClient()
    {
        const QString written = ClientFiles::writeNew(QStringLiteral("preview-1.html"), "<p>page</p>");
        QVERIFY(!written.isEmpty());
        const QString dir = ClientFiles::folder();
        QVERIFY(QFile::exists(written));
        ClientFiles::removeFolder();
        QVERIFY(!QFile::exists(written));
        QVERIFY(!QFileInfo::exists(dir));
        // A page written afterwards gets a new folder.
        const QString again = ClientFiles::writeNew(QStringLiteral("preview-2.html"), "<p>page</p>");
        QVERIFY(!again.isEmpty());
        QVERIFY(ClientFiles::folder() != dir);
    }

    void leftoversOfEndedClientsGoAtStart()
    {
        QTemporaryDir parent;
        QVERIFY(parent.isValid());
        QVERIFY(!ClientFiles::folder().isEmpty());
        const QByteArray own = ownNote();
        QVERIFY(own.contains(' '));

        // A process that has ended: its id is free.
        QProcess ended;
        ended.start(QStringLiteral("true"));
        QVERIFY(ended.waitForFinished());
        const QByteArray endedPid = QByteArray::number(ended.processId());

        const QString running = makeFolder(parent.path(), QStringLiteral("orivel-files-Run123"), own);
        const QString crashed =
            makeFolder(parent.path(), QStringLiteral("orivel-files-Old123"), endedPid + QByteArrayLiteral(" 12345"));
        // This process's id, but another start time: a crashed client whose id was given again.
        const QString reused = makeFolder(parent.path(), QStringLiteral("orivel-files-Reu123"),
                                          own.split(' ').first() + QByteArrayLiteral(" 1"));
        const QString garbled = makeFolder(parent.path(), QStringLiteral("orivel-files-Bad123"), "not a process");
        // Made a moment ago, its note not written yet: a client that is starting.
        const QString starting = parent.path() + QStringLiteral("/orivel-files-New123");
        QVERIFY(QDir().mkpath(starting));
        // Someone else's folder of another name.
        const QString other = makeFolder(parent.path(), QStringLiteral("other-files-Old123"), endedPid + " 1");
        QVERIFY(!running.isEmpty() && !crashed.isEmpty() && !reused.isEmpty() && !garbled.isEmpty() &&
                !other.isEmpty());

        QCOMPARE(ClientFiles::removeLeftovers(parent.path()), 3);
        QVERIFY(QFileInfo::exists(running));
        QVERIFY(QFileInfo::exists(starting));
        QVERIFY(QFileInfo::exists(other));
        QVERIFY(!QFileInfo::exists(crashed));
        QVERIFY(!QFileInfo::exists(reused));
        QVERIFY(!QFileInfo::exists(garbled));
    }
};

LUMAQ_TEST(ClientFilesTest)
#include "tst_client_files.moc"
