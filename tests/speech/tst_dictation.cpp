#include "api/timings.h"
#include "await_task.h"
#include "child_run.h"
#include "private_sound_server.h"
#include "services/dictation.h"
#include "modules/dictation/sphinx_model.h"
#include "services/device_modules.h"
#include "services/speech_fakes.h"
#include "speech_test_support.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace std::chrono_literals;

namespace {
// How many processes this process has started that still run: in these tests, the sound
// children (a recorder, a microphone check).
int childProcesses()
{
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    int count = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "<pid> (<name>) <state> <parent> …"; the name may hold spaces.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[0] != "Z" && rest[1] == self)
            ++count;
    }
    return count;
}
}  // namespace

// Dictation's own rules, over a scripted recogniser.
class DictationTest : public QObject {
    Q_OBJECT
private slots:
    void choosesLocale_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("same id written with an underscore") << QStringList{"en_US", "hi_IN"} << "hi-IN" << "hi_IN";
        QTest::newRow("exact before same language") << QStringList{"en-GB", "en-IN"} << "en-IN" << "en-IN";
        QTest::newRow("first of the same language") << QStringList{"en-US", "hi_GB", "hi-US"} << "hi-IN" << "hi_GB";
        QTest::newRow("installed model for en-IN") << QStringList{"en-US"} << "en-IN" << "en-US";
        QTest::newRow("no such language: recogniser's default") << QStringList{"en-US", "ta-IN"} << "hi-IN" << "";
        QTest::newRow("language part is a whole part") << QStringList{"hin-IN"} << "hi-IN" << "";
        // clang-format on
    }
    void choosesLocale()
    {
        QFETCH(QStringList, offered);
        QFETCH(QString, language);
        QFETCH(QString, chosen);
        FakeSpeechRecognizer recognizer;
        recognizer.offered = offered;
        Dictation dictation(&recognizer);
        Heard heard;
        QVERIFY(dictation.start(language, heard.onError(), heard.onWords()).isReady());
        QCOMPARE(recognizer.listenCalls, 1);
        QCOMPARE(recognizer.options.locale, chosen);
    }

    void initialisesOnceAndReportsThroughTheCallbacks()
    {
        FakeSpeechRecognizer recognizer;
        recognizer.offered = {QStringLiteral("en-US")};
        recognizer.initializeResult = false;
        Dictation dictation(&recognizer);

        Heard first;
        QSignalSpy firstError(&first, &Heard::error);
        dictation.start(QStringLiteral("en-IN"), first.onError(), first.onWords());
        QCOMPARE(firstError.count(), 1);
        QCOMPARE(firstError.at(0).at(0).toString(), Dictation::notAvailableMessage());
        QCOMPARE(recognizer.listenCalls, 0);
        QVERIFY(!dictation.ready());

        // A failed initialisation is tried again; a successful one is kept.
        recognizer.initializeResult = true;
        Heard second;
        QSignalSpy secondWords(&second, &Heard::words);
        QSignalSpy secondError(&second, &Heard::error);
        dictation.start(QStringLiteral("en-IN"), second.onError(), second.onWords());
        QCOMPARE(recognizer.initializeCalls, 2);
        QVERIFY(dictation.ready());
        QVERIFY(dictation.listening());
        QVERIFY(recognizer.options.partialResults);
        QCOMPARE(recognizer.options.pauseFor, 4000ms);
        QCOMPARE(recognizer.options.listenFor, 120000ms);
        recognizer.hear(QStringLiteral("hello"), false);
        recognizer.hear(QStringLiteral("hello there"), true);
        QCOMPARE(secondWords.count(), 2);
        QCOMPARE(secondWords.at(1), (QVariantList{QStringLiteral("hello there"), true}));

        Heard third;
        QSignalSpy thirdError(&third, &Heard::error);
        dictation.start(QStringLiteral("en-IN"), third.onError(), third.onWords());
        QCOMPARE(recognizer.initializeCalls, 2);
        recognizer.fail(QStringLiteral("error_busy"));
        QCOMPARE(thirdError.count(), 1);
        QCOMPARE(thirdError.at(0).at(0).toString(), QStringLiteral("Dictation stopped (error_busy)."));
        QCOMPARE(firstError.count() + secondError.count(), 1);  // only this start's callback heard it
    }

    // Stopped while the recogniser was still being made ready: the microphone is never opened.
    void aStopBeforeTheRecogniserIsReadyListensToNothing()
    {
        FakeSpeechRecognizer recognizer;
        recognizer.held = true;
        Dictation dictation(&recognizer);
        Heard heard;
        QSignalSpy errors(&heard, &Heard::error);
        QCoro::Task<> starting = dictation.start(QStringLiteral("en-IN"), heard.onError(), heard.onWords());
        dictation.stop();
        recognizer.release();
        awaitTask(std::move(starting));
        QVERIFY(dictation.ready());
        QCOMPARE(recognizer.listenCalls, 0);
        QVERIFY(!dictation.listening());
        QCOMPARE(errors.count(), 0);

        // The next start listens at once.
        dictation.start(QStringLiteral("en-IN"), heard.onError(), heard.onWords());
        QCOMPARE(recognizer.listenCalls, 1);
    }
};

// Recognition with pocketsphinx: clips spoken by espeak-ng in place of the microphone, and the
// real microphone path on a silent source of the private sound server.
class DictationEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!SphinxModel::installed().present())
            QSKIP("the pocketsphinx en-US model is not installed");
        const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
        const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
        if (espeak.isEmpty() || sox.isEmpty())
            QSKIP("needs espeak-ng and sox");
        QVERIFY(m_dir.isValid());
        QVERIFY(!FileCapture::speak(m_dir, QStringLiteral("hello world this is a test")).isEmpty());
        const QStringList raw = FileCapture::rawFormat();
        QCOMPARE(
            QProcess::execute(sox, QStringList{QStringLiteral("-n")} + raw +
                                       QStringList{m_dir.filePath(QStringLiteral("silence.raw")),
                                                   QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("5")}),
            0);
        auto capture = std::make_unique<FileCapture>();
        m_capture = capture.get();
        // pocketsphinx through its module, as the client gets it.
        m_recognizer.reset(DeviceModules::recognizer(std::move(capture)));
    }

    void dictatesFromAClip_data()
    {
        // clang-format off
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("error");
        QTest::newRow("speech") << "speech.raw" << "";
        QTest::newRow("silence") << "silence.raw" << "I did not catch that. Try again.";
        QTest::newRow("source cannot start") << "missing.raw" << "Dictation stopped (error_audio).";
        // clang-format on
    }
    void dictatesFromAClip()
    {
        QFETCH(QString, clip);
        QFETCH(QString, error);
        m_capture->setPath(m_dir.filePath(clip));
        Dictation dictation(m_recognizer.get());
        Heard heard;
        QSignalSpy ended(&heard, &Heard::ended);
        QSignalSpy words(&heard, &Heard::words);
        QSignalSpy errors(&heard, &Heard::error);
        dictation.start(QStringLiteral("en-IN"), heard.onError(), heard.onWords());
        if (ended.isEmpty())
            QVERIFY(ended.wait(60000));
        QVERIFY(dictation.ready());
        QVERIFY(!dictation.listening());
        if (!error.isEmpty()) {
            QCOMPARE(errors.count(), 1);
            QCOMPARE(errors.at(0).at(0).toString(), error);
            QCOMPARE(words.count(), 0);
            return;
        }
        QCOMPARE(errors.count(), 0);
        // Partial results while it hears, then one final text that ends the listening.
        QVERIFY2(words.count() >= 2, "no partial result");
        for (qsizetype i = 0; i < words.count(); ++i) {
            QVERIFY(!words.at(i).at(0).toString().isEmpty());
            QCOMPARE(words.at(i).at(1).toBool(), i == words.count() - 1);
        }
    }

    void listensToTheMicrophone()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs a sound server: run under scripts/with-desktop-session");
        // The private sound server has no input: add a silent one for this test.
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                                              QStringLiteral("source_name=orivel_test_mic")});
        QVERIFY(pactl.waitForFinished(10000));
        QCOMPARE(pactl.exitCode(), 0);
        const QString module = QString::fromLatin1(pactl.readAllStandardOutput()).trimmed();
        const auto unload = qScopeGuard([&] {
            QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
        });

        Dictation dictation;  // the process's recogniser on the default microphone
        dictation.setLimits(1s, 30s);
        Heard heard;
        QSignalSpy errors(&heard, &Heard::error);
        QSignalSpy ended(&heard, &Heard::ended);
        dictation.start(QStringLiteral("en-IN"), heard.onError(), heard.onWords());
        // Recorded silence ends the listening after the pause: the samples did flow.
        QVERIFY(ended.wait(60000));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("I did not catch that. Try again."));
    }

    // The microphone fails while it is listened to and its samples come in: it goes away (a
    // headset unplugged, the sound server killed), or the sound server hangs and sends nothing
    // more. The listening ends within seconds with its error instead of waiting out its pause
    // (120 s at most), no recorder is left behind, and the process still ends by itself. On a
    // sound server of this test's own, in a child process that talks only to it.
    void aMicrophoneThatFailsEndsTheListening_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("source unloaded") << QStringLiteral("unplug");
        QTest::newRow("server killed") << QStringLiteral("kill");
        QTest::newRow("server hangs") << QStringLiteral("hang");
    }
    void aMicrophoneThatFailsEndsTheListening()
    {
        QFETCH(QString, fault);
        if (!ChildRun::inChild()) {
            PrivateSoundServer sound;
            QVERIFY(sound.start());
            const auto child = ChildRun::run(QStringLiteral("DictationEngineTest"),
                                             QStringLiteral("aMicrophoneThatFailsEndsTheListening:") +
                                                 QString::fromUtf8(QTest::currentDataTag()),
                                             {{QStringLiteral("PULSE_SERVER"), sound.address()},
                                              {QLatin1String(PrivateSoundServer::pidVariable), sound.processId()}});
            QVERIFY2(child.passed, child.output.constData());
            return;
        }
        const auto resume = qScopeGuard([] { PrivateSoundServer::signalNamedServer(SIGCONT); });
        Dictation dictation;  // the process's recogniser on the default microphone
        dictation.setLimits(60s, 120s);
        Heard heard;
        QSignalSpy errors(&heard, &Heard::error);
        dictation.start(QStringLiteral("en-IN"), heard.onError(), heard.onWords());
        // Listening means hearing: the recorder got through and its samples arrive.
        QTRY_VERIFY_WITH_TIMEOUT(dictation.listening(), 20'000);
        // From the next block of samples on, a second without one is a stall.
        Timings::current().microphoneStallMs = 1'000;
        if (fault == u"unplug")
            QVERIFY(PrivateSoundServer::unplugAll());
        else
            QVERIFY(PrivateSoundServer::signalNamedServer(fault == u"kill" ? SIGKILL : SIGSTOP));
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 10'000);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Dictation stopped (error_audio)."));
        QVERIFY(!dictation.listening());
        QCOMPARE(childProcesses(), 0);
    }

    // A microphone check that meets a sound server that hangs gives up after its time-out and
    // ends the check it started, so each later start asks afresh (and waits no longer than its
    // own time-out); once the server answers again, the next start listens.
    void aMicrophoneCheckThatHangsIsEnded()
    {
        if (!ChildRun::inChild()) {
            PrivateSoundServer sound;
            QVERIFY(sound.start());
            const auto child =
                ChildRun::run(QStringLiteral("DictationEngineTest"), QStringLiteral("aMicrophoneCheckThatHangsIsEnded"),
                              {{QStringLiteral("PULSE_SERVER"), sound.address()},
                               {QLatin1String(PrivateSoundServer::pidVariable), sound.processId()}});
            QVERIFY2(child.passed, child.output.constData());
            return;
        }
        Timings::current().microphoneCheckMs = 500;
        QVERIFY(PrivateSoundServer::signalNamedServer(SIGSTOP));
        const auto resume = qScopeGuard([] { PrivateSoundServer::signalNamedServer(SIGCONT); });
        Dictation dictation;  // the process's recogniser on the default microphone
        for (const char* start : {"first", "second"}) {
            Heard heard;
            QSignalSpy errors(&heard, &Heard::error);
            QCoro::Task<> starting = dictation.start(QStringLiteral("en-IN"), heard.onError(), heard.onWords());
            QVERIFY2(childProcesses() == 1, start);  // this start's own check
            awaitTask(std::move(starting));
            QCOMPARE(errors.count(), 1);
            QCOMPARE(errors.at(0).at(0).toString(), Dictation::notAvailableMessage());
            QVERIFY2(childProcesses() == 0, start);  // the check that hung is over
        }
        QVERIFY(PrivateSoundServer::signalNamedServer(SIGCONT));
        Timings::current().microphoneCheckMs = Timings().microphoneCheckMs;
        Heard heard;
        dictation.start(QStringLiteral("en-IN"), heard.onError(), heard.onWords());
        QTRY_VERIFY_WITH_TIMEOUT(dictation.listening(), 20'000);
    }

    void cleanupTestCase() { m_recognizer.reset(); }

private:
    QTemporaryDir m_dir;
    FileCapture* m_capture = nullptr;
    std::unique_ptr<SpeechRecognizer> m_recognizer;
};

LUMAQ_TEST(DictationTest)
LUMAQ_TEST(DictationEngineTest)
#include "tst_dictation.moc"
