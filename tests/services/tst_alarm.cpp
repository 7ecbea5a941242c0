#include "api/timings.h"
#include "child_run.h"
#include "private_sound_server.h"
#include "services/browser_services.h"
#include "services/device_modules.h"
#include "services/fakes.h"
#include "services_test_support.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using ServicesTest::await;

namespace {
// What the killed client prints, followed by its sound file, before it is killed.
constexpr char kRingingFrom[] = "ringing from ";

QJsonArray pactlList(const QString& what)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("list"), what});
    if (!pactl.waitForFinished(10'000) || pactl.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(pactl.readAllStandardOutput()).array();
}

// Whether PulseAudio holds a playback stream of the process `pid` on the null sink of the session.
bool playingOnNullSink(qint64 pid)
{
    int nullSink = -1;
    for (const auto& sink : pactlList(QStringLiteral("sinks")))
        if (sink[QStringLiteral("name")].toString() == QLatin1String("orivel_null"))
            nullSink = sink[QStringLiteral("index")].toInt();
    for (const auto& input : pactlList(QStringLiteral("sink-inputs"))) {
        const QJsonObject properties = input[QStringLiteral("properties")].toObject();
        if (input[QStringLiteral("sink")].toInt() == nullSink &&
            properties[QStringLiteral("application.process.id")].toString() == QString::number(pid))
            return true;
    }
    return false;
}

// The platform's alarm player as the client gets it: a stand-in that loads the alarm module on
// first use. The sound plays in a process of its own, there while a ring sounds.
struct Ringer {
    std::unique_ptr<BrowserServices> services;
    AlarmPlayer* alarm = nullptr;
    // The object that starts and ends the player's process (a SoundProcess).
    QObject* sound() const
    {
        QObject* loaded = DeviceModules::loadedObject(alarm);
        if (loaded)
            for (QObject* child : loaded->children())
                if (qstrcmp(child->metaObject()->className(), "SoundProcess") == 0)
                    return child;
        return nullptr;
    }
    // The player's process id; 0 when none runs.
    qint64 playerPid() const
    {
        if (QObject* s = sound())
            for (QProcess* p : s->findChildren<QProcess*>())
                if (p->state() == QProcess::Running)
                    return p->processId();
        return 0;
    }
};

Ringer makeRinger()
{
    auto alarm = DeviceModules::alarmPlayer();
    Ringer r;
    r.alarm = alarm.get();
    BrowserPlatform platform;
    platform.alarm = std::move(alarm);
    r.services = std::make_unique<BrowserServices>(std::move(platform));
    return r;
}
}  // namespace

// The alarm sound, heard by the PulseAudio null sink of the private session.
class AlarmSoundTest : public QObject {
    Q_OBJECT
    Timings m_saved;

private slots:
    void initTestCase() { m_saved = Timings::current(); }
    // (A skip in initTestCase would also skip the classes that run after this one.)
    void init()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the private desktop session (scripts/with-desktop-session)");
    }
    void cleanup() { Timings::current() = m_saved; }

    void packagedSoundIsAWave()
    {
        const QByteArray sound = BrowserServices::packagedAlarmSound();
        QVERIFY(sound.size() > 1000);
        QVERIFY(sound.startsWith("RIFF"));
        QCOMPARE(sound.mid(8, 4), QByteArray("WAVE"));
    }

    // The packaged alarm plays on the null sink, loops past its end, and stops on stopRinging.
    void ringsInALoopUntilStopped()
    {
        Timings::current().ringLimitMs = 60'000;
        Ringer r = makeRinger();
        QCOMPARE(await(r.services->ring()), std::optional<bool>(true));
        QVERIFY(r.services->isRinging());
        const qint64 player = r.playerPid();
        QVERIFY(player > 0);
        QTRY_VERIFY_WITH_TIMEOUT(playingOnNullSink(player), 5'000);

        // The sound lasts about two seconds; the player reports each new round from its start.
        QSignalSpy rounds(r.sound(), SIGNAL(playing()));
        QTRY_VERIFY_WITH_TIMEOUT(rounds.count() >= 2, 10'000);
        QVERIFY(r.services->isRinging());
        QVERIFY(playingOnNullSink(player));

        r.services->stopRinging();
        QVERIFY(!r.services->isRinging());
        QCOMPARE(r.playerPid(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!playingOnNullSink(player), 5'000);
        r.services->stopRinging();  // harmless when nothing rings
    }

    // The ring limit stops the sound by itself.
    void stopsAtTheRingLimit()
    {
        Timings::current().ringLimitMs = 500;
        Ringer r = makeRinger();
        QSignalSpy ringing(r.services.get(), &BrowserServices::ringingChanged);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(await(r.services->ring()), std::optional<bool>(true));
        QVERIFY(r.services->isRinging());
        while (r.services->isRinging())
            QVERIFY(ringing.wait(5'000));
        QVERIFY(clock.elapsed() >= 450);  // timers may fire a little early
        QCOMPARE(r.playerPid(), 0);
    }

    // The output the alarm plays on goes away while it rings (the only sound card unplugged, the
    // sound server killed): the sound stops and the process lives on; the next ring, with no
    // output left, gives false. On a sound server of this test's own, in a child process that
    // talks only to it.
    void stopsWhenItsOutputGoes_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("sink unloaded") << false;
        QTest::newRow("server killed") << true;
    }
    void stopsWhenItsOutputGoes()
    {
        QFETCH(bool, killed);
        if (!ChildRun::inChild()) {
            PrivateSoundServer sound;
            QVERIFY(sound.start());
            const auto child =
                ChildRun::run(QStringLiteral("AlarmSoundTest"),
                              QStringLiteral("stopsWhenItsOutputGoes:") + QString::fromUtf8(QTest::currentDataTag()),
                              {{QStringLiteral("PULSE_SERVER"), sound.address()},
                               {QLatin1String(PrivateSoundServer::pidVariable), sound.processId()}});
            QVERIFY2(child.passed, child.output.constData());
            return;
        }
        Timings::current().ringLimitMs = 60'000;
        Ringer r = makeRinger();
        QCOMPARE(await(r.services->ring()), std::optional<bool>(true));
        QVERIFY(r.services->isRinging());
        QVERIFY(killed ? PrivateSoundServer::killNamedServer() : PrivateSoundServer::unplugAll());
        QTRY_VERIFY_WITH_TIMEOUT(!r.services->isRinging(), 5'000);
        QCOMPARE(await(r.services->ring()), std::optional<bool>(false));
        QVERIFY(!r.services->isRinging());
    }

    // The client's process keeps no connection to the sound server: each ring reaches the server
    // there is at the time. A server killed while the alarm rings ends the sound, a ring while
    // none runs rings without sound, and once the server is back the next ring is heard again.
    void ringsAgainOnceTheServerIsBack()
    {
        PrivateSoundServer sound;
        QVERIFY(sound.start());
        const QByteArray sessionServer = qgetenv("PULSE_SERVER");
        const auto restore = qScopeGuard([&] { qputenv("PULSE_SERVER", sessionServer); });
        qputenv("PULSE_SERVER", sound.address().toUtf8());
        Timings::current().ringLimitMs = 60'000;
        Ringer r = makeRinger();
        QCOMPARE(await(r.services->ring()), std::optional<bool>(true));

        sound.kill();
        QTRY_VERIFY_WITH_TIMEOUT(!r.services->isRinging(), 5'000);
        QCOMPARE(await(r.services->ring()), std::optional<bool>(false));

        QVERIFY(sound.start());
        QCOMPARE(await(r.services->ring()), std::optional<bool>(true));
        QVERIFY(r.services->isRinging());
        r.services->stopRinging();
    }

    // A sound the player cannot read gives false and nothing rings.
    void unplayableSoundFails()
    {
        Ringer r = makeRinger();
        QByteArray noise(8000, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919) % 251);
        QCOMPARE(await(r.services->ring(noise)), std::optional<bool>(false));
        QVERIFY(!r.services->isRinging());
    }
};

// How ring() drives the player, with the fake player.
class RingTest : public QObject {
    Q_OBJECT
    Timings m_saved;

    struct Rig {
        std::unique_ptr<BrowserServices> services;
        FakeAlarmPlayer* alarm = nullptr;
    };
    static Rig rig()
    {
        auto alarm = std::make_unique<FakeAlarmPlayer>();
        Rig r;
        r.alarm = alarm.get();
        BrowserPlatform platform;
        platform.alarm = std::move(alarm);
        r.services = std::make_unique<BrowserServices>(std::move(platform));
        return r;
    }

private slots:
    void initTestCase() { m_saved = Timings::current(); }
    void cleanup() { Timings::current() = m_saved; }

    // The player reads the sound from "ring-<bytes>.wav" in a folder of this process alone (mode
    // 0700, a fresh name), written once and reused; a different sound of the same length is not
    // mistaken for it; the folder goes away with the services.
    void soundFileIsPrivate()
    {
        Rig r = rig();
        const QByteArray sound = BrowserServices::packagedAlarmSound();
        QCOMPARE(await(r.services->ring(sound)), std::optional<bool>(true));
        QCOMPARE(await(r.services->ring(sound)), std::optional<bool>(true));
        QCOMPARE(r.alarm->playedPaths.size(), 2);
        QCOMPARE(r.alarm->playedPaths.at(0), r.alarm->playedPaths.at(1));

        const QFileInfo file(r.alarm->playedPaths.at(0));
        QCOMPARE(file.fileName(), QStringLiteral("ring-%1.wav").arg(sound.size()));
        const QFileInfo folder(file.absolutePath());
        QVERIFY(folder.absolutePath() == QFileInfo(QDir::tempPath()).absoluteFilePath());
        QVERIFY(folder.isDir() && !folder.isSymLink());
        QCOMPARE(folder.ownerId(), uint(::getuid()));
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                            QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(folder.permissions() & others, QFile::Permissions());
        QVERIFY(folder.permissions() & QFile::WriteOwner);
        {
            QFile f(file.absoluteFilePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), sound);
        }

        QByteArray other = sound;
        other[other.size() - 1] = char(other.back() ^ 0x55);
        QCOMPARE(await(r.services->ring(other)), std::optional<bool>(true));
        {
            QFile f(r.alarm->playedPaths.last());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), other);
        }

        r.services.reset();
        QVERIFY(!QFileInfo::exists(folder.absoluteFilePath()));
    }

    // A client killed while its alarm rings (kill -9) leaves its sound folder behind; a later
    // start removes it, while the folder of a client still running stays. The killed client is
    // a child process that rings with its temporary directory set to one of this test's own.
    void soundOfAKilledClientGoesAtTheNextStart()
    {
        if (ChildRun::inChild()) {
            Rig r = rig();
            QCOMPARE(await(r.services->ring()), std::optional<bool>(true));
            std::printf("%s%s\n", kRingingFrom, qPrintable(r.alarm->playedPaths.at(0)));
            std::fflush(stdout);
            ::raise(SIGKILL);
        }
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const auto killed =
            ChildRun::run(QStringLiteral("RingTest"), QStringLiteral("soundOfAKilledClientGoesAtTheNextStart"),
                          {{QStringLiteral("TMPDIR"), temp.path()}});
        const qsizetype said = killed.output.indexOf(kRingingFrom);
        QVERIFY2(!killed.passed && said >= 0, killed.output.constData());
        const QByteArray rest = killed.output.mid(said + qsizetype(std::strlen(kRingingFrom)));
        const QFileInfo leftover(QString::fromLocal8Bit(rest.left(rest.indexOf('\n'))));
        QVERIFY(leftover.isFile());
        const QString inTemp = QFileInfo(temp.path()).canonicalFilePath();
        QCOMPARE(QFileInfo(leftover.absolutePath()).canonicalPath(), inTemp);

        // This process rings in the same temporary directory: a client that runs.
        const QByteArray ownTemp = qgetenv("TMPDIR");
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", ownTemp); });
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        Rig running = rig();
        QCOMPARE(await(running.services->ring()), std::optional<bool>(true));
        const QFileInfo runningSound(running.alarm->playedPaths.at(0));
        QCOMPARE(QFileInfo(runningSound.absolutePath()).canonicalPath(), inTemp);

        QCOMPARE(BrowserServices::removeLeftoverSounds(temp.path()), 1);
        QVERIFY(!QFileInfo::exists(leftover.absolutePath()));
        QVERIFY(runningSound.exists());
    }

    // A second ring stops the first at once and runs its own full limit: the first ring's timer
    // does not cut it short.
    void secondRingReplacesTheFirst()
    {
        Rig r = rig();
        Timings::current().ringLimitMs = 100;
        QCOMPARE(await(r.services->ring()), std::optional<bool>(true));
        const int stopsBefore = r.alarm->stopCalls;

        Timings::current().ringLimitMs = 800;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(await(r.services->ring()), std::optional<bool>(true));
        QCOMPARE(r.alarm->stopCalls, stopsBefore + 1);
        QVERIFY(r.services->isRinging());

        QSignalSpy ringing(r.services.get(), &BrowserServices::ringingChanged);
        QVERIFY(ringing.wait(5'000));
        QCOMPARE(ringing.last().at(0).toBool(), false);
        // Timers may fire a little early; the first ring's limit would have ended it near 100 ms.
        QVERIFY2(clock.elapsed() >= 700, "the first ring's limit stopped the second ring");
        QCOMPARE(r.alarm->stopCalls, stopsBefore + 2);
    }

    // stopRinging while the sound is still starting: the sound is cancelled (the user has already
    // dismissed the alarm) and no limit timer is left behind.
    void stopWhileStarting()
    {
        Rig r = rig();
        r.alarm->holdStart = true;
        bool done = false;
        std::optional<bool> result;
        auto run = [&]() -> QCoro::Task<> {
            result = co_await r.services->ring();
            done = true;
        };
        run();
        QVERIFY(r.alarm->isStarting());
        r.services->stopRinging();
        QTRY_VERIFY_WITH_TIMEOUT(done, 2'000);
        QCOMPARE(result, std::optional<bool>(false));
        QVERIFY(!r.services->isRinging());
    }

    void failedStartGivesFalse()
    {
        Rig r = rig();
        r.alarm->startResult = false;
        QCOMPARE(await(r.services->ring()), std::optional<bool>(false));
        QVERIFY(!r.services->isRinging());
    }
};

LUMAQ_TEST(AlarmSoundTest)
LUMAQ_TEST(RingTest)
#include "tst_alarm.moc"
