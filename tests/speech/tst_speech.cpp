#include "api/timings.h"
#include "child_run.h"
#include "private_sound_server.h"
#include "private_speech_service.h"
#include "sink_listener.h"
#include "services/dictation.h"
#include "services/speech.h"
#include "services/browser_services.h"
#include "services/desktop_services.h"
#include "services/device_modules.h"
#include "services/fakes.h"
#include "services/speech_fakes.h"
#include "await_task.h"
#include "speech_test_support.h"
#include "test_registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <QTest>
#include <algorithm>

namespace {
// The voice that reads (or read last) under a read-aloud engine: the speech service's or flite's,
// both with QTextToSpeech's properties. (Read through its properties: this test links neither.)
QObject* platformVoice(SpeechEngine* engine)
{
    QObject* loaded = DeviceModules::loadedObject(engine);
    return loaded ? loaded->property("platformVoice").value<QObject*>() : nullptr;
}

// The process id of the sound process under `owner` that is running; 0 when none runs.
qint64 runningSoundProcess(QObject* owner)
{
    if (owner)
        for (QProcess* p : owner->findChildren<QProcess*>())
            if (p->state() == QProcess::Running)
                return p->processId();
    return 0;
}

// Every process under `owner` that is running.
QList<qint64> runningProcesses(QObject* owner)
{
    QList<qint64> pids;
    if (owner)
        for (QProcess* p : owner->findChildren<QProcess*>())
            if (p->state() == QProcess::Running)
                pids << p->processId();
    return pids;
}

// The process id of the orivel-speech that talks to the speech service for a read-aloud engine;
// 0 while none runs.
qint64 speechProcess(SpeechEngine* engine)
{
    if (QObject* loaded = DeviceModules::loadedObject(engine))
        for (QProcess* p : loaded->findChildren<QProcess*>())
            if (p->state() == QProcess::Running && p->program().endsWith(u"/orivel-speech"))
                return p->processId();
    return 0;
}

bool ended(const QList<qint64>& pids)
{
    return std::all_of(pids.begin(), pids.end(), [](qint64 pid) { return ::kill(pid_t(pid), 0) != 0; });
}

// A sound server and a speech service of the test's own, for the process that reads aloud (a
// ChildRun child): the voices of this process play on that server, and the speech service is
// found there, or not at all (nothing spawns another).
struct PrivateDesk {
    PrivateSoundServer sound;
    PrivateSpeechService speech;

    bool start()
    {
        if (!sound.start() || !speech.start(sound.address()))
            return false;
        qputenv("PULSE_SERVER", sound.address().toUtf8());
        qputenv("SPEECHD_ADDRESS", speech.address().toUtf8());
        qputenv("SPEECHD_CMD", PrivateSpeechService::noSpawning().toUtf8());
        return ear.start(sound.address(), QStringLiteral("orivel_private"));
    }
    // Hangs the sound server (SIGSTOP) or lets it go on (SIGCONT).
    bool signalSound(int sig) { return ::kill(pid_t(sound.processId().toLongLong()), sig) == 0; }

    SinkListener ear;
};

// The rows of a test that reads with either engine: the desktop's speech service (chosen as on a
// user's computer) or flite (named outright).
void engineRows()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("speech service") << QString();
    QTest::newRow("flite") << QStringLiteral("flite");
}

// Runs the current row of `function` again in a child process that reads with `engine`.
ChildRun::Outcome runInAChild(const char* function, const QString& engine = {})
{
    return ChildRun::run(QStringLiteral("SpeechTest"),
                         QLatin1String(function) + u':' + QString::fromUtf8(QTest::currentDataTag()),
                         {{QStringLiteral("ORIVEL_SPEECH_ENGINE"), engine}});
}

// The rest of the test runs in a child process, on a desktop of its own (`desk`): a speech service
// ended, killed or hung there touches nothing else. Skipped without speech-dispatcher.
#define IN_A_CHILD_ON_SERVICES_OF_ITS_OWN(function, ...)                                          \
    if (!PrivateSpeechService::installed())                                                        \
        QSKIP("needs speech-dispatcher");                                                          \
    if (!ChildRun::inChild()) {                                                                    \
        const auto child = runInAChild(function __VA_OPT__(, ) __VA_ARGS__);                       \
        QVERIFY2(child.passed, child.output.constData());                                          \
        return;                                                                                    \
    }                                                                                              \
    PrivateDesk desk;                                                                              \
    QVERIFY(desk.start())

// A long sentence, still read when a test does something to the service under it, with no
// pause long enough to be taken for the voice's end.
const QString kLongSentence = QStringLiteral(
    "This sentence is long enough to be still read aloud when the test does something to the service "
    "that reads it, and it goes on with one clause after another, without a full stop, until the very "
    "last word of it has been spoken aloud");

// How the readings of an engine began and ended, in order: "started", "completed", "cancelled",
// or the reason one failed.
struct Readings {
    explicit Readings(SpeechEngine* engine)
    {
        QObject::connect(engine, &SpeechEngine::started, &context, [this] { events << QStringLiteral("started"); });
        QObject::connect(engine, &SpeechEngine::completed, &context,
                         [this] { events << QStringLiteral("completed"); });
        QObject::connect(engine, &SpeechEngine::cancelled, &context,
                         [this] { events << QStringLiteral("cancelled"); });
        QObject::connect(engine, &SpeechEngine::failed, &context, [this](const QString& reason) { events << reason; });
    }
    QString last() const { return events.isEmpty() ? QString() : events.last(); }
    QStringList events;
    QObject context;
};

// Whether the sound server holds a playback stream of the process `pid`.
bool playsOnTheServer(qint64 pid)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(10'000) || pactl.exitCode() != 0)
        return false;
    return pactl.readAllStandardOutput().contains(QStringLiteral("application.process.id = \"%1\"").arg(pid).toUtf8());
}

// Which of these libraries this process has mapped.
QStringList mappedLibraries(const QStringList& names)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no /proc/self/maps)")};
    const QByteArray all = maps.readAll();
    QStringList found;
    for (const QString& name : names)
        if (all.contains(name.toUtf8()))
            found << name;
    return found;
}

// The files of the libraries `mappedLibraries` found, for a failure to name them.
QString mappedFiles(const QStringList& names)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    QStringList files;
    if (maps.open(QIODevice::ReadOnly))
        for (const QByteArray& line : maps.readAll().split('\n'))
            for (const QString& name : names)
                if (line.contains(name.toUtf8()) && !files.contains(QString::fromUtf8(line.mid(line.indexOf('/')))))
                    files << QString::fromUtf8(line.mid(line.indexOf('/')));
    return files.join(u' ');
}
}  // namespace

class SpeechTest : public QObject {
    Q_OBJECT
private slots:
    void plainText_data()
    {
        // clang-format off
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("plain");
        QTest::newRow("fenced block between sentences")
            << "First sentence.\n```cpp\nint x = 1;\n\nreturn x;\n```\nSecond sentence."
            << "First sentence. code block Second sentence.";
        QTest::newRow("each fence ends at the nearest one")
            << "a ```x``` b ```y``` c" << "a code block b code block c";
        QTest::newRow("bold word then link") << "**Bold** see [the docs](https://example.com/a_b)."
                                             << "Bold see the docs.";
        QTest::newRow("underscore inside a word, heading mark") << "## Snake_case title" << "Snakecase title";
        QTest::newRow("quote, table, inline code") << "> Note\n| a | b |\n`x`" << "Note a b x";
        QTest::newRow("unclosed fence loses its backticks") << "Run ```npm i" << "Run npm i";
        QTest::newRow("empty label and bare brackets stay") << "[](http://x) [a] (b)" << "[](http://x) [a] (b)";
        QTest::newRow("white space of every kind") << "  a\t\n\n b\u00a0\u00a0c \r\n" << "a b c";
        // clang-format on
    }
    void plainText()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, plain);
        QCOMPARE(Speech::plainText(markdown), plain);
    }

    void shapesVoiceAndLocale_data()
    {
        // clang-format off
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<double>("rate");
        QTest::newRow("ur, ferroc") << "ur" << "ferroc" << "ur-PK" << 0.85 << 0.45;
        QTest::newRow("hinglish, hollek") << "hinglish" << "hollek" << "hi-IN" << 0.9 << 0.48;
        QTest::newRow("auto, orsela") << "auto" << "orsela" << "en-IN" << 1.15 << 0.5;
        QTest::newRow("zh, soleth") << "zh" << "soleth" << "zh-CN" << 1.0 << 0.5;
        QTest::newRow("unknown code and voice") << "xx" << "nobody" << "en-IN" << 1.0 << 0.5;
        QTest::newRow("codes are exact") << "UR" << "Ferroc" << "en-IN" << 1.0 << 0.5;
        // clang-format on
    }
    void shapesVoiceAndLocale()
    {
        QFETCH(QString, language);
        QFETCH(QString, voice);
        QFETCH(QString, locale);
        QFETCH(double, pitch);
        QFETCH(double, rate);
        auto owned = std::make_unique<FakeSpeechEngine>();
        FakeSpeechEngine* engine = owned.get();
        Speech speech(std::move(owned));
        QSignalSpy speaking(&speech, &Speech::speakingChanged);

        QVERIFY(speech.speak(QStringLiteral("**Read** me"), language, voice).isReady());
        QCOMPARE(engine->locale, locale);
        QCOMPARE(engine->pitch, pitch);
        QCOMPARE(engine->rate, rate);
        QCOMPARE(engine->said, QStringList{QStringLiteral("Read me")});
        QVERIFY(speech.speaking());
        // An engine error only ends the reading.
        emit engine->failed(QStringLiteral("playback"));
        QVERIFY(!speech.speaking());
        QCOMPARE(speaking.count(), 2);
    }

    // Every reading nobody can hear says why, press after press: what is missing (a sound output,
    // a speech service) or that the reading broke off; none ends as if it had been read.
    void eachUnheardReadingSaysWhy_data()
    {
        // clang-format off
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        QTest::newRow("no sound output") << SpeechFailure::noSoundOutput
            << "Read aloud needs a sound output, and none is working on this computer.";
        QTest::newRow("no speech service") << SpeechFailure::noSpeechService
            << "Read aloud needs a speech service, and none answered on this computer.";
        QTest::newRow("output gone") << SpeechFailure::soundOutputLost
            << "Read aloud stopped: the sound output went away.";
        QTest::newRow("service hangs") << SpeechFailure::speechServiceSilent
            << "Read aloud could not start: the speech service did not answer.";
        QTest::newRow("service gone") << SpeechFailure::speechServiceLost
            << "Read aloud stopped: the speech service went away.";
        QTest::newRow("the platform's own words") << "Audio streaming error."
            << "Read aloud stopped: the answer could not be played.";
        // clang-format on
    }
    void eachUnheardReadingSaysWhy()
    {
        QFETCH(QString, reason);
        QFETCH(QString, message);
        auto owned = std::make_unique<FakeSpeechEngine>();
        FakeSpeechEngine* engine = owned.get();
        Speech speech(std::move(owned));
        QSignalSpy unheard(&speech, &Speech::unheard);
        for (int press = 1; press <= 3; ++press) {
            QVERIFY(speech.speak(QStringLiteral("Hello"), QStringLiteral("hi"), QStringLiteral("soleth")).isReady());
            emit engine->failed(reason);
            QVERIFY(!speech.speaking());
            QCOMPARE(unheard.count(), press);
            QCOMPARE(unheard.last().first().toString(), message);
        }
    }

    // A real reading through the desktop's speech service (else flite) on the private session's
    // null sink.
    void readsAloudOnTheNullSink()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs a sound server: run under scripts/with-desktop-session");
        Speech speech;
        SpeechEngine* engine = speech.engine();  // the stand-in; the module's engine behind it reports through it
        QSignalSpy speaking(&speech, &Speech::speakingChanged);
        Readings readings(engine);

        QVERIFY(
            speech.speak(QStringLiteral("**Hello** from the tests."), QStringLiteral("en"), QStringLiteral("ferroc"))
                .isReady());
        QVERIFY(speech.speaking());
        QTRY_COMPARE_WITH_TIMEOUT(readings.events, QStringList{QStringLiteral("started")}, 30'000);
        // The voice reaches the platform on its own scale; flite's only voice serves en-IN.
        QObject* voice = platformVoice(engine);
        QVERIFY(voice);
        // (The speech service keeps whole hundredths, and reads them back rounded.)
        const auto near = [](double a, double b) { return std::abs(a - b) < 0.02; };
        QVERIFY2(near(voice->property("pitch").toDouble(), -0.15), qPrintable(voice->property("pitch").toString()));
        QVERIFY2(near(voice->property("rate").toDouble(), -0.1), qPrintable(voice->property("rate").toString()));
        QCOMPARE(voice->property("locale").toLocale().language(), QLocale::English);
        // Where the desktop's speech service is installed it reads, not flite.
        const bool service = PrivateSpeechService::installed() && qEnvironmentVariableIsEmpty("ORIVEL_SPEECH_ENGINE");
        if (service)
            QCOMPARE(voice->property("engine").toString(), QStringLiteral("speechd"));
        QTRY_COMPARE_WITH_TIMEOUT(readings.events, (QStringList{QStringLiteral("started"), QStringLiteral("completed")}),
                                  20'000);
        QVERIFY(!speech.speaking());
        QCOMPARE(speaking.count(), 2);  // true at speak(), false at the end

        // Stopping clears `speaking` at once; the engine then reports the reading cancelled.
        readings.events.clear();
        speech.speak(kLongSentence, QStringLiteral("en"), QStringLiteral("soleth"));
        QTRY_COMPARE_WITH_TIMEOUT(readings.events, QStringList{QStringLiteral("started")}, 30'000);
        QVERIFY(speech.speaking());
        speech.stop();
        QVERIFY(!speech.speaking());
        QTRY_COMPARE(readings.events, (QStringList{QStringLiteral("started"), QStringLiteral("cancelled")}));

        // Stopped before the sound began: `speaking` does not come back on, and the reading is
        // over at once.
        readings.events.clear();
        speaking.clear();
        speech.speak(QStringLiteral("Never heard."), QStringLiteral("en"), QStringLiteral("soleth"));
        speech.stop();
        QCOMPARE(voice->property("state").toInt(), 0);  // QTextToSpeech::Ready
        QTRY_COMPARE(readings.events, QStringList{QStringLiteral("cancelled")});
        QCOMPARE(speaking.count(), 2);  // on at speak(), off at stop(), nothing after

        // The service speaks the reply language where it has a voice for it.
        if (service) {
            readings.events.clear();
            speech.speak(QStringLiteral("नमस्ते"), QStringLiteral("hi"), QStringLiteral("soleth"));
            QTRY_COMPARE_WITH_TIMEOUT(readings.events, QStringList{QStringLiteral("started")}, 30'000);
            QCOMPARE(voice->property("locale").toLocale().language(), QLocale::Hindi);
            QTRY_COMPARE_WITH_TIMEOUT(readings.last(), QStringLiteral("completed"), 20'000);
        }
    }

    // The window closing (or the account signing out) while a reading plays: the engine goes
    // at once, without waiting for the voice; the voice stops (the speech service reads on what
    // a client that went away had queued unless it is told to stop), every process the reading
    // started ends, and this process lives on. On services of the test's own, in a child process.
    void goesAwayWhileSpeaking_data() { engineRows(); }
    void goesAwayWhileSpeaking()
    {
        QFETCH(QString, engine);
        IN_A_CHILD_ON_SERVICES_OF_ITS_OWN("goesAwayWhileSpeaking", engine);
        auto speech = std::make_unique<Speech>();
        QSignalSpy started(speech->engine(), &SpeechEngine::started);
        speech->speak(kLongSentence, QStringLiteral("en"), QStringLiteral("soleth"));
        QVERIFY(started.wait(30'000));
        const qint64 began = desk.ear.nowMs();
        QTRY_VERIFY_WITH_TIMEOUT(desk.ear.heardSince(began), 10'000);
        // The stand-in hands every call to the module's engine; its voice is what goes.
        const QPointer<QObject> voice = platformVoice(speech->engine());
        QVERIFY(voice);
        const QList<qint64> processes = runningProcesses(DeviceModules::loadedObject(speech->engine()));
        QVERIFY(!processes.isEmpty());

        QElapsedTimer going;
        going.start();
        speech.reset();
        QVERIFY2(going.elapsed() < 1'000, qPrintable(QString::number(going.elapsed())));
        QVERIFY(!voice);
        QTRY_VERIFY_WITH_TIMEOUT(desk.ear.quietFor(1'000), 4'000);
        QTRY_VERIFY_WITH_TIMEOUT(ended(processes), 4'000);
    }

    // Every reading goes to one process and its one connection to the speech service: the
    // connection, which takes seconds (the service lists thousands of voices), is paid by the
    // first reading only. A stop followed at once by the next reading silences the first voice
    // (the service never reads it on under the next one), and the next one reads. On services
    // of the test's own, in a child process.
    void readsEveryReadingOnOneConnection()
    {
        IN_A_CHILD_ON_SERVICES_OF_ITS_OWN("readsEveryReadingOnOneConnection");
        Speech speech;
        Readings readings(speech.engine());
        const QStringList read{QStringLiteral("started"), QStringLiteral("completed")};
        speech.speak(QStringLiteral("One."), QStringLiteral("en"), QStringLiteral("soleth"));
        QTRY_COMPARE_WITH_TIMEOUT(readings.events, read, 30'000);
        const qint64 child = speechProcess(speech.engine());
        QVERIFY(child > 0);

        readings.events.clear();
        speech.speak(kLongSentence, QStringLiteral("en"), QStringLiteral("soleth"));
        QTRY_COMPARE_WITH_TIMEOUT(readings.events, QStringList{QStringLiteral("started")}, 30'000);
        const qint64 began = desk.ear.nowMs();
        QCOMPARE(speechProcess(speech.engine()), child);
        QTRY_VERIFY_WITH_TIMEOUT(desk.ear.heardSince(began), 10'000);

        const qint64 stopped = desk.ear.nowMs();
        speech.stop();
        readings.events.clear();
        speech.speak(QStringLiteral("Two."), QStringLiteral("en"), QStringLiteral("soleth"));
        QTRY_COMPARE_WITH_TIMEOUT(readings.events, read, 30'000);
        QCOMPARE(speechProcess(speech.engine()), child);
        // What was heard since the stop is the second reading (under a second), not the rest of
        // the first (ten seconds more).
        QTRY_VERIFY_WITH_TIMEOUT(desk.ear.quietFor(1'000), 5'000);
        QVERIFY2(desk.ear.heardMsSince(stopped) < 3'000, qPrintable(QString::number(desk.ear.heardMsSince(stopped))));
    }

    // The speech service is ended between two readings, killed during one, or hangs, and then
    // comes back: this process lives on and never waits for it; each reading reads (flite stands
    // in while no service answers) or says why within a few seconds; a stop is over at once; and
    // the service, once back, reads the next one. On services of the test's own, in a child process.
    void outlivesTheSpeechService_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("ended between readings") << QStringLiteral("ended");
        QTest::newRow("killed during one") << QStringLiteral("killed");
        QTest::newRow("hung") << QStringLiteral("hung");
    }
    void outlivesTheSpeechService()
    {
        QFETCH(QString, what);
        IN_A_CHILD_ON_SERVICES_OF_ITS_OWN("outlivesTheSpeechService");
        auto speech = std::make_unique<Speech>();
        auto readings = std::make_unique<Readings>(speech->engine());
        QSignalSpy unheard(speech.get(), &Speech::unheard);
        // Reads a short text to its end; the engine that read it.
        const auto readToTheEnd = [&](const QString& text) {
            readings->events.clear();
            speech->speak(text, QStringLiteral("en"), QStringLiteral("soleth"));
            const QStringList read{QStringLiteral("started"), QStringLiteral("completed")};
            if (!QTest::qWaitFor([&] { return readings->events.size() >= 2; }, 60'000) || readings->events != read)
                return QStringLiteral("(%1)").arg(readings->events.join(QStringLiteral(", ")));
            return platformVoice(speech->engine())->property("engine").toString();
        };
        const QString service = QStringLiteral("speechd");
        const QString flite = QStringLiteral("flite");

        if (what == u"ended") {
            QCOMPARE(readToTheEnd(QStringLiteral("One.")), service);
            QVERIFY(speechProcess(speech->engine()) > 0);
            QVERIFY(desk.speech.signal(SIGTERM));
            // The process at rest between the readings ends with its service's connection, and
            // is simply forgotten: nothing was being read.
            QTRY_COMPARE_WITH_TIMEOUT(speechProcess(speech->engine()), 0, 5'000);
            QCOMPARE(readToTheEnd(QStringLiteral("Two.")), flite);
            QCOMPARE(unheard.count(), 0);
        } else if (what == u"killed") {
            speech->speak(kLongSentence, QStringLiteral("en"), QStringLiteral("soleth"));
            QTRY_COMPARE_WITH_TIMEOUT(readings->events, QStringList{QStringLiteral("started")}, 30'000);
            QVERIFY(desk.speech.signal(SIGKILL));
            QTRY_COMPARE_WITH_TIMEOUT(readings->last(), SpeechFailure::speechServiceLost, 5'000);
            QVERIFY(!speech->speaking());
            QCOMPARE(unheard.count(), 1);
            QCOMPARE(unheard.last().first().toString(),
                     QStringLiteral("Read aloud stopped: the speech service went away."));
            QCOMPARE(readToTheEnd(QStringLiteral("Two.")), flite);
        } else {
            // The process that read the reading before keeps its connection, which the service
            // then leaves unanswered; so does the new connection of the next reading. Each is
            // given up after the time-out, shortened here; the process that took a reading is
            // told to stop, cannot confirm it, and is ended after the grace.
            QCOMPARE(readToTheEnd(QStringLiteral("One.")), service);
            const qint64 child = speechProcess(speech->engine());
            QVERIFY(child > 0);
            const int begin = std::exchange(Timings::current().speechBeginTimeoutMs, 1'500);
            QVERIFY(desk.speech.signal(SIGSTOP));
            for (const QString& text : {QStringLiteral("Two."), QStringLiteral("Three.")}) {
                QElapsedTimer clock;
                clock.start();
                readings->events.clear();
                speech->speak(text, QStringLiteral("en"), QStringLiteral("soleth"));
                QVERIFY2(clock.elapsed() < 1'000, qPrintable(QString::number(clock.elapsed())));
                QTRY_COMPARE_WITH_TIMEOUT(readings->events, QStringList{SpeechFailure::speechServiceSilent}, 10'000);
                QCOMPARE(unheard.last().first().toString(),
                         QStringLiteral("Read aloud could not start: the speech service did not answer."));
                QTRY_VERIFY_WITH_TIMEOUT(ended({child}), 5'000);
            }
            // A stop while the service hangs is over at once.
            readings->events.clear();
            speech->speak(QStringLiteral("Four."), QStringLiteral("en"), QStringLiteral("soleth"));
            QTRY_COMPARE(platformVoice(speech->engine())->property("state").toInt(), 1);  // given to the service
            speech->stop();
            QVERIFY(!speech->speaking());
            QTRY_COMPARE(readings->events, QStringList{QStringLiteral("cancelled")});
            // The engine goes (the window closes) while a reading waits for the hung service: it
            // goes at once.
            speech->speak(QStringLiteral("Five."), QStringLiteral("en"), QStringLiteral("soleth"));
            QElapsedTimer clock;
            clock.start();
            readings.reset();
            speech.reset();
            QVERIFY2(clock.elapsed() < 1'000, qPrintable(QString::number(clock.elapsed())));
            QVERIFY(desk.speech.signal(SIGCONT));
            speech = std::make_unique<Speech>();
            readings = std::make_unique<Readings>(speech->engine());
            Timings::current().speechBeginTimeoutMs = begin;
        }
        // Back (started again, or going on): the service reads the next reading.
        if (what != u"hung")
            QVERIFY(desk.speech.start(desk.sound.address()));
        QCOMPARE(readToTheEnd(QStringLiteral("Again.")), service);
        QVERIFY(desk.ear.heardSince(0));
    }

    // The sound server hangs (SIGSTOP) in the middle of a reading, its sound blocked for good:
    // the reading ends within a few seconds as one whose output went away. In a child process,
    // on services of the test's own.
    void aHungSoundServerEndsTheReading_data() { engineRows(); }
    void aHungSoundServerEndsTheReading()
    {
        QFETCH(QString, engine);
        IN_A_CHILD_ON_SERVICES_OF_ITS_OWN("aHungSoundServerEndsTheReading", engine);
        Speech speech;
        Readings readings(speech.engine());
        QSignalSpy unheard(&speech, &Speech::unheard);
        speech.speak(kLongSentence, QStringLiteral("en"), QStringLiteral("soleth"));
        QTRY_COMPARE_WITH_TIMEOUT(readings.events, QStringList{QStringLiteral("started")}, 30'000);
        QVERIFY(desk.signalSound(SIGSTOP));
        const auto goOn = qScopeGuard([&desk] { desk.signalSound(SIGCONT); });
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE_WITH_TIMEOUT(readings.last(), SpeechFailure::soundOutputLost, 10'000);
        qInfo("the reading ended %lld ms after the server hung", clock.elapsed());
        QVERIFY(!speech.speaking());
        QCOMPARE(unheard.count(), 1);
        QCOMPARE(unheard.last().first().toString(), QStringLiteral("Read aloud stopped: the sound output went away."));
    }

    void reportsAMissingEngine()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs a sound server: run under scripts/with-desktop-session");
        Speech speech(DeviceModules::speechEngine(QStringLiteral("no-such-engine")));
        QSignalSpy failed(speech.engine(), &SpeechEngine::failed);
        QSignalSpy unheard(&speech, &Speech::unheard);
        speech.speak(QStringLiteral("Hello"), QStringLiteral("en"), QStringLiteral("soleth"));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20'000);
        QVERIFY(!speech.speaking());
        // The message names what is missing.
        QCOMPARE(failed.first().first().toString(), SpeechFailure::noSpeechService);
        QCOMPARE(unheard.count(), 1);
    }

    // No speech service answers (speech-dispatcher missing, or not running) while the sound works:
    // flite reads in its stead. Its reading is heard to the end: it starts, its sound reaches
    // the sound server, it completes, and nothing is said. When flite cannot read either (its
    // player is missing), the message names what is missing: the speech service, not the sound
    // output; the reading never ends as if it had been read. In a child process whose speech
    // service address leads nowhere.
    void readsWithoutASpeechService_data()
    {
        QTest::addColumn<bool>("playerInstalled");
        QTest::newRow("flite reads") << true;
        QTest::newRow("flite cannot read") << false;
    }
    void readsWithoutASpeechService()
    {
        QFETCH(bool, playerInstalled);
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs a sound server: run under scripts/with-desktop-session");
        if (!ChildRun::inChild()) {
            QTemporaryDir nowhere;
            QVERIFY(nowhere.isValid());
            // Without its player: the speech module alone, in a folder of its own.
            QString modules = DeviceModules::directory();
            if (!playerInstalled) {
                modules = nowhere.filePath(QStringLiteral("modules"));
                QVERIFY(QDir().mkpath(modules));
                QVERIFY(QFile::copy(DeviceModules::directory() + QStringLiteral("/liborivel_speech.so"),
                                    modules + QStringLiteral("/liborivel_speech.so")));
            }
            const auto child = ChildRun::run(
                QStringLiteral("SpeechTest"),
                QStringLiteral("readsWithoutASpeechService:") + QString::fromUtf8(QTest::currentDataTag()),
                {{QStringLiteral("SPEECHD_ADDRESS"),
                  QStringLiteral("unix_socket:") + nowhere.filePath(QStringLiteral("none"))},
                 // Nor is one spawned there.
                 {QStringLiteral("SPEECHD_CMD"), PrivateSpeechService::noSpawning()},
                 // The engine is chosen as on a user's computer, not named outright.
                 {QStringLiteral("ORIVEL_SPEECH_ENGINE"), QString()},
                 {QStringLiteral("ORIVEL_MODULE_DIR"), modules}});
            QVERIFY2(child.passed, child.output.constData());
            return;
        }
        Speech speech;
        QSignalSpy started(speech.engine(), &SpeechEngine::started);
        QSignalSpy completed(speech.engine(), &SpeechEngine::completed);
        QSignalSpy failed(speech.engine(), &SpeechEngine::failed);
        QSignalSpy unheard(&speech, &Speech::unheard);
        speech.speak(QStringLiteral("## A simple weekly budget\n\nHere is a plan you can start **today**:\n\n"
                                    "1. Add up what comes in each week.\n2. List the fixed costs: rent, bills."),
                     QStringLiteral("en"), QStringLiteral("soleth"));
        if (playerInstalled) {
            QVERIFY(started.wait(20'000));
            QObject* voice = platformVoice(speech.engine());
            QVERIFY(voice);
            QCOMPARE(voice->property("engine").toString(), QStringLiteral("flite"));
            const qint64 player = runningSoundProcess(DeviceModules::loadedObject(speech.engine()));
            QVERIFY(player > 0);
            QTRY_VERIFY_WITH_TIMEOUT(playsOnTheServer(player), 5'000);
            QTRY_COMPARE_WITH_TIMEOUT(completed.count() + failed.count(), 1, 60'000);
            QCOMPARE(completed.count(), 1);
            QCOMPARE(started.count(), 1);
            QCOMPARE(unheard.count(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(completed.count() + failed.count(), 1, 20'000);
            QCOMPARE(failed.count(), 1);
            QCOMPARE(failed.first().first().toString(), SpeechFailure::noSpeechService);
            QCOMPARE(started.count(), 0);
            QCOMPARE(unheard.count(), 1);
            QCOMPARE(unheard.first().first().toString(),
                     QStringLiteral("Read aloud needs a speech service, and none answered on this computer."));
        }
        QVERIFY(!speech.speaking());
    }

    // The sound output goes away in the middle of a reading (the only sound card unplugged, the
    // sound server killed): the reading ends at once as one that could not be heard, and the
    // process still ends by itself. On a sound server of this test's own, in a child process that
    // talks only to it.
    void aReadingWhoseOutputGoesFails_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("sink unloaded") << false;
        QTest::newRow("server killed") << true;
    }
    void aReadingWhoseOutputGoesFails()
    {
        QFETCH(bool, killed);
        if (!ChildRun::inChild()) {
            PrivateSoundServer sound;
            QVERIFY(sound.start());
            const auto child = ChildRun::run(QStringLiteral("SpeechTest"),
                                             QStringLiteral("aReadingWhoseOutputGoesFails:") +
                                                 QString::fromUtf8(QTest::currentDataTag()),
                                             {{QStringLiteral("PULSE_SERVER"), sound.address()},
                                              {QLatin1String(PrivateSoundServer::pidVariable), sound.processId()}});
            QVERIFY2(child.passed, child.output.constData());
            return;
        }
        // flite plays on the server this process talks to (the speech service plays on its own).
        Speech speech(DeviceModules::speechEngine(QStringLiteral("flite")));
        QSignalSpy started(speech.engine(), &SpeechEngine::started);
        QSignalSpy failed(speech.engine(), &SpeechEngine::failed);
        QSignalSpy unheard(&speech, &Speech::unheard);
        speech.speak(QStringLiteral("This answer is long enough to be still playing when the sound card goes. "
                                    "It has a second sentence. And a third one, to be sure."),
                     QStringLiteral("en"), QStringLiteral("soleth"));
        QVERIFY(started.wait(20'000));
        QVERIFY(killed ? PrivateSoundServer::killNamedServer() : PrivateSoundServer::unplugAll());
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 5'000);
        QCOMPARE(failed.first().first().toString(), SpeechFailure::soundOutputLost);
        QVERIFY(!speech.speaking());
        QCOMPARE(unheard.count(), 1);
        // Nothing is left to play: the next reading fails, for want of an output.
        speech.speak(QStringLiteral("Anyone there?"), QStringLiteral("en"), QStringLiteral("soleth"));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 5'000);
        QCOMPARE(failed.last().first().toString(), SpeechFailure::noSoundOutput);
    }

    // Start-up makes every device service but loads none of their modules or libraries; each
    // module loads with the first use of its service. Run in a child process, which has loaded
    // nothing yet.
    void devicesLoadOnFirstUse()
    {
        if (!qEnvironmentVariableIsSet("ORIVEL_TEST_FIRST_USE")) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ORIVEL_TEST_FIRST_USE"), QStringLiteral("1"));
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-only"), QStringLiteral("SpeechTest"),
                                                                  QStringLiteral("devicesLoadOnFirstUse")});
            QVERIFY(child.waitForFinished(60000));
            const QByteArray out = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
            QVERIFY2(out.contains("PASS   : SpeechTest::devicesLoadOnFirstUse()"), out.constData());
            return;
        }
        const QStringList heavy{QStringLiteral("libpocketsphinx"), QStringLiteral("libQt6Positioning")};
        // Sound is played and recorded, and the speech service spoken to, in processes of their
        // own: these never load here.
        const QStringList sound{QStringLiteral("libQt6Multimedia"), QStringLiteral("libpulse"),
                                QStringLiteral("libflite"), QStringLiteral("libQt6TextToSpeech"),
                                QStringLiteral("libspeechd")};
        QCOMPARE(mappedLibraries(heavy), QStringList());
        QTemporaryDir dir;
        DesktopServices platform =
            ServicesFactory::makeLinux(std::make_unique<FakeFileDialogs>(), std::make_unique<FakeLinkOpener>(),
                                       dir.filePath(QStringLiteral("prefs.ini")));
        BrowserServices services(std::move(platform.browser));
        Speech speech;
        Dictation dictation;
        for (const char* module : {"speech", "dictation", "alarm", "position"})
            QVERIFY2(!DeviceModules::loaded(module), module);
        QCOMPARE(mappedLibraries(heavy), QStringList());

        QSignalSpy completed(speech.engine(), &SpeechEngine::completed);
        QSignalSpy failed(speech.engine(), &SpeechEngine::failed);  // without a sound server
        speech.speak(QStringLiteral("Hi"), QStringLiteral("en"), QStringLiteral("soleth"));
        QVERIFY(DeviceModules::loaded("speech"));
        QCOMPARE(mappedLibraries(heavy), QStringList());

        awaitTask(services.positionAvailable());
        QVERIFY(DeviceModules::loaded("position"));
        QVERIFY(mappedLibraries(heavy).contains(QStringLiteral("libQt6Positioning")));
        QVERIFY(!DeviceModules::loaded("dictation"));

        QCoro::Task<> starting = dictation.start(QStringLiteral("en-US"), {}, {});
        QVERIFY(DeviceModules::loaded("dictation"));
        QVERIFY(mappedLibraries(heavy).contains(QStringLiteral("libpocketsphinx")));
        // Its start ends (the model read, the listening begun) before the process does: a start
        // still waiting at exit would never be freed.
        awaitTask(std::move(starting), 60'000);
        dictation.stop();

        QTRY_VERIFY_WITH_TIMEOUT(completed.count() + failed.count() > 0, 20000);
        QVERIFY2(mappedLibraries(sound).isEmpty(), qPrintable(mappedFiles(sound)));
    }

    // With no sound server at all: reading aloud fails without crashing and dictation says it is
    // not available. Run in a child process, whose sound server address leads nowhere.
    void withoutAudio()
    {
        if (!qEnvironmentVariableIsSet("ORIVEL_TEST_NO_AUDIO")) {
            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ORIVEL_TEST_NO_AUDIO"), QStringLiteral("1"));
            env.insert(QStringLiteral("PULSE_SERVER"),
                       QStringLiteral("unix:") + dir.filePath(QStringLiteral("nowhere")));
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("-only"), QStringLiteral("SpeechTest"), QStringLiteral("withoutAudio")});
            QVERIFY(child.waitForFinished(60000));
            const QByteArray out = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
            QVERIFY2(out.contains("PASS   : SpeechTest::withoutAudio()"), out.constData());
            return;
        }

        Speech speech;
        QSignalSpy failed(speech.engine(), &SpeechEngine::failed);
        speech.speak(QStringLiteral("Nobody will hear this."), QStringLiteral("en"), QStringLiteral("soleth"));
        if (failed.isEmpty())
            QVERIFY(failed.wait(20000));
        QVERIFY(!speech.speaking());

        Dictation dictation;  // the process's recogniser, on the default microphone: there is none
        Heard heard;
        QSignalSpy error(&heard, &Heard::error);
        dictation.start(QStringLiteral("en-IN"), heard.onError(), heard.onWords());
        if (error.isEmpty())
            QVERIFY(error.wait(20000));
        QCOMPARE(error.count(), 1);
        QCOMPARE(
            error.at(0).at(0).toString(),
            QStringLiteral("Dictation is not available. Allow the microphone and speech recognition in Settings."));
        QVERIFY(!dictation.ready());
    }
};

LUMAQ_TEST(SpeechTest)
#include "tst_speech.moc"
