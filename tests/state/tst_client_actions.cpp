/*
 * Runs client actions against an AppState built on fakes and compares both the text an action
 * returns and the effects it leaves. makeAction turns a name and JSON text into a ClientAction,
 * the runner carries it out, and awaitTask waits for the outcome. ActionsFixture logs the signals
 * as they arrive and reads the other seams afterwards, so one list of strings describes the whole
 * effect. Further cases cover written and failed downloads, repeated highlights, the speech locale
 * and how a result replaces a note on a chat message.
 */
#include "await_task.h"
#include "test_registry.h"

#include "models/chat_message.h"
#include "services/desktop_services.h"
#include "services/fakes.h"
#include "services/speech_fakes.h"
#include "state/app_state.h"
#include "state/client_actions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An AppState on fake seams that writes down, in order, everything an action reaches: the
// frame's streams, the save dialog, the speech engine, the clipboard, the appearance and the
// highlighted category.
struct ActionsFixture {
    // The lambdas below capture this, so a fixture has to stay at the address where it was built
    // and must not be moved.
    ActionsFixture()
    {
        FakeDesktopServices made = ServicesFactory::makeFakes();
        // The services and the engine are moved into the state further down. These plain pointers
        // are taken first, because the tests still need to set the dialog's answer and read what
        // was spoken; they own nothing.
        fileDialogs = made.fileDialogs;
        auto engine = std::make_unique<FakeSpeechEngine>();
        speech = engine.get();
        state = std::make_unique<AppState>(
            AppServices::from(std::move(made.services), std::make_unique<Speech>(std::move(engine))));
        QObject::connect(state.get(), &AppState::navRequested, [this](const NavRequest& r) {
            log << QStringLiteral("nav ") + r.to + (r.id ? QStringLiteral(" id=") + *r.id : QString());
        });
        QObject::connect(state.get(), &AppState::toastRequested,
                         [this](const QString& t) { log << QStringLiteral("toast ") + t; });
        QObject::connect(state.get(), &AppState::scrollRequested,
                         [this](const QString& t) { log << QStringLiteral("scroll ") + t; });
        QObject::connect(state.get(), &AppState::messagesChanged, [this] { log << QStringLiteral("new chat"); });
        // The clipboard belongs to the application and not to the fixture, so text copied by an
        // earlier row would otherwise turn up in observed().
        QGuiApplication::clipboard()->clear();
    }

    // The log, followed by what the action left behind on the seams.
    QStringList observed()
    {
        // Signals come first in the order they were sent, then the seams in the fixed order of the
        // checks below. An expected list has to follow that order and not the time of the effect:
        // copy_text gives "toast Copied" before "clipboard hello".
        QStringList out = log;
        if (fileDialogs->asked)
            out << QStringLiteral("save ") + fileDialogs->lastSuggestedName;
        for (const QString& said : speech->said)
            out << QStringLiteral("say ") + said;
        if (const QString copied = QGuiApplication::clipboard()->text(); !copied.isEmpty())
            out << QStringLiteral("clipboard ") + copied;
        // "system" counts as untouched, so an action that sets the appearance to "system" would
        // add no line here.
        if (state->appearanceCache != u"system")
            out << QStringLiteral("appearance ") + state->appearanceCache;
        // The serial is part of the line, so a row also shows how often the highlight moved: "#1"
        // is the first move in a new fixture.
        if (state->activeCategory)
            out << QStringLiteral("category %1 #%2").arg(*state->activeCategory).arg(state->activeCategorySerial);
        return out;
    }

    FakeFileDialogs* fileDialogs = nullptr;
    FakeSpeechEngine* speech = nullptr;
    std::unique_ptr<AppState> state;
    QStringList log;
};

// The arguments must be the text of a JSON object. Malformed text or another kind of value throws
// while the action is being built, before anything runs.
ClientAction makeAction(const QString& name, const char* args)
{
    ClientAction a;
    a.action = name;
    a.args = boost::json::parse(args).as_object();
    return a;
}

}  // namespace

class ClientActionsTest : public QObject {
    Q_OBJECT
private slots:
    void run_data()
    {
        // clang-format off
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("args");
        QTest::addColumn<QString>("result");  // "none" when the note stays
        QTest::addColumn<QStringList>("observed");
        const QString none = QStringLiteral("none");
        const QStringList nothing;

        // The fixture records no opened links, so the two accepted rows are told from the refused
        // ones by the missing result text.
        QTest::newRow("open_url https") << "open_url" << R"({"url":"https://example.com/a"})" << none << nothing;
        QTest::newRow("open_url http") << "open_url" << R"({"url":"http://example.com"})" << none << nothing;
        QTest::newRow("open_url other scheme") << "open_url" << R"({"url":"file:///etc/passwd"})"
                                               << "Couldn't open that link" << nothing;
        QTest::newRow("open_url missing") << "open_url" << "{}" << "Couldn't open that link" << nothing;

        QTest::newRow("navigate with id") << "navigate" << R"({"to":"settings","id":"voice"})" << none
                                          << QStringList{"nav settings id=voice"};
        // The target is lower-cased before it is checked, and an empty id is treated as no id, so
        // the request carries "work" and nothing else.
        QTest::newRow("navigate capitals, empty id") << "navigate" << R"({"to":"WORK","id":""})" << none
                                                     << QStringList{"nav work"};
        QTest::newRow("navigate network") << "navigate" << R"({"to":"network"})" << none << QStringList{"nav network"};
        // The order of the two entries is part of the check: the messages change before the
        // navigation is requested.
        QTest::newRow("navigate dashboards starts a chat first")
            << "navigate" << R"({"to":"dashboards"})" << none << QStringList{"new chat", "nav dashboards"};
        // A target that is not accepted ends like an unknown action, with a toast for the user and
        // a text for the note. A missing target takes the same path.
        QTest::newRow("navigate refused") << "navigate" << R"({"to":"computer"})" << "Couldn't do navigate"
                                          << QStringList{"toast This app can't do navigate yet"};
        QTest::newRow("navigate without target") << "navigate" << "{}" << "Couldn't do navigate"
                                                 << QStringList{"toast This app can't do navigate yet"};

        QTest::newRow("set_appearance capital") << "set_appearance" << R"({"value":"Dark"})" << none
                                                << QStringList{"appearance dark"};
        // A refused value gives just the result text; unlike a refused navigate, it shows no
        // toast.
        QTest::newRow("set_appearance refused") << "set_appearance" << R"({"value":"sepia"})"
                                                << "Couldn't set that appearance" << nothing;

        QTest::newRow("copy_text") << "copy_text" << R"({"text":"hello"})" << none
                                   << QStringList{"toast Copied", "clipboard hello"};

        // The fixture's save dialog is cancelled: nothing is written, so nothing is "Downloaded".
        QTest::newRow("download_text named") << "download_text" << R"({"filename":"notes.md","text":"x","mime":"a/b"})"
                                             << "Download of notes.md cancelled" << QStringList{"save notes.md"};
        // Without a filename the action falls back to "download.txt", both as the name suggested
        // in the dialog and in the result text.
        QTest::newRow("download_text default name") << "download_text" << R"({"text":"x"})"
                                                    << "Download of download.txt cancelled"
                                                    << QStringList{"save download.txt"};

        QTest::newRow("highlight_category") << "highlight_category" << R"({"id":"personal-finance"})" << none
                                            << QStringList{"category personal-finance #1"};

        QTest::newRow("read_aloud") << "read_aloud" << R"({"text":"Good morning"})" << none
                                    << QStringList{"say Good morning"};

        QTest::newRow("scroll_to top") << "scroll_to" << R"({"target":"top"})" << none << QStringList{"scroll top"};
        // The target is compared exactly, unlike those of navigate and set_appearance. "TOP" is
        // therefore not "top" and falls to the bottom, as a missing target does.
        QTest::newRow("scroll_to TOP goes to the end") << "scroll_to" << R"({"target":"TOP"})" << none
                                                       << QStringList{"scroll bottom"};
        QTest::newRow("scroll_to anything") << "scroll_to" << "{}" << none << QStringList{"scroll bottom"};

        // A JSON number is turned into text and not refused, so 42 is shown as "42".
        QTest::newRow("show_toast number") << "show_toast" << R"({"text":42})" << none << QStringList{"toast 42"};

        // The result text replaces the underscores with blanks, while the toast keeps the name as
        // it was sent.
        QTest::newRow("unknown with underscores") << "launch_the_rocket" << "{}" << "Couldn't do launch the rocket"
                                                  << QStringList{"toast This app can't do launch_the_rocket yet"};
        QTest::newRow("names are exact") << "Show_Toast" << R"({"text":"hi"})" << "Couldn't do Show Toast"
                                         << QStringList{"toast This app can't do Show_Toast yet"};
        // clang-format on
    }
    void run()
    {
        QFETCH(QString, name);
        QFETCH(QString, args);
        QFETCH(QString, result);
        QFETCH(QStringList, observed);
        ActionsFixture f;
        const auto got = awaitTask(f.state->actionRunner->run(makeAction(name, args.toUtf8().constData())));
        // A missing result becomes "none", the word the rows use for an action that has nothing to
        // say.
        QCOMPARE(got.value_or(QStringLiteral("none")), result);
        QCOMPARE(f.observed(), observed);
    }

    void downloadSaysDownloadedOnlyOfAWrittenFile()
    {
        // Declared before the fixture so that the folder outlives it; the folder is removed when
        // the slot ends.
        QTemporaryDir dir;
        ActionsFixture f;
        const QString path = dir.filePath(QStringLiteral("notes.md"));
        // Setting an answer makes the fake dialog return this path, where the rows of run() see it
        // cancelled.
        f.fileDialogs->answer = path;
        const auto got = awaitTask(f.state->actionRunner->run(
            makeAction(QStringLiteral("download_text"), R"({"filename":"notes.md","text":"x"})")));
        QCOMPARE(got.value_or(QString()), QStringLiteral("Downloaded notes.md"));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("x"));

        // The folder in this path does not exist, so the file cannot be opened for writing. This
        // is the third outcome next to written and cancelled, and it has a text of its own.
        f.fileDialogs->answer = dir.filePath(QStringLiteral("missing-folder/notes.md"));
        const auto failed = awaitTask(f.state->actionRunner->run(
            makeAction(QStringLiteral("download_text"), R"({"filename":"notes.md","text":"x"})")));
        QCOMPARE(failed.value_or(QString()), QStringLiteral("Couldn't save notes.md"));
    }

    // setActiveCategory ignores a repeat of the same category and topic. A highlight has to count
    // each time, so that whoever watches the serial notices the second one too.
    void highlightingTheSameCategoryAgainStillMovesTheSerial()
    {
        ActionsFixture f;
        f.state->highlightCategory(QStringLiteral("health"));
        const auto serial = f.state->activeCategorySerial;
        f.state->highlightCategory(QStringLiteral("health"));
        QCOMPARE(f.state->activeCategorySerial, serial + 1);
    }

    void readAloudUsesTheVoiceLanguage()
    {
        ActionsFixture f;
        f.state->settings = boost::json::parse(R"({"voice":{"language":"de"}})").as_object();
        awaitTask(f.state->readAloud(QStringLiteral("Hallo")));
        QCOMPARE(f.speech->said, QStringList{"Hallo"});
        QCOMPARE(f.speech->locale, Speech::localeFor(QStringLiteral("de")));
        // If both languages gave the same locale, the comparison above could pass even with the
        // setting ignored.
        QVERIFY(f.speech->locale != Speech::localeFor(QStringLiteral("auto")));
    }

    // With empty arguments download_text ends as a cancelled download and returns a text, while
    // read_aloud returns none. The rows thus cover a result that replaces the last note, no result
    // at all, and a result with no note to replace.
    void resultReplacesTheLastNote_data()
    {
        // clang-format off
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("touched");
        QTest::newRow("text replaces last") << QStringList{"Opened Chat", "Offered to save "} << "download_text"
                                            << QStringList{"Opened Chat", "Download of download.txt cancelled"}
                                            << true;
        QTest::newRow("none keeps the note") << QStringList{"Read aloud"} << "read_aloud" << QStringList{"Read aloud"}
                                             << false;
        // The result is not added as a first note: an empty list stays empty and the revision does
        // not move.
        QTest::newRow("no notes: dropped") << QStringList{} << "download_text" << QStringList{} << false;
        // clang-format on
    }
    void resultReplacesTheLastNote()
    {
        QFETCH(QStringList, notes);
        QFETCH(QString, name);
        QFETCH(QStringList, after);
        QFETCH(bool, touched);
        ActionsFixture f;
        auto message = ChatMessage::assistant();
        message->actionNotes = notes;
        // Read after the notes are set, so that the comparison at the end sees changes made by the
        // action alone.
        const auto revision = message->revision;
        awaitTask(f.state->runClientAction(message, makeAction(name, "{}")));
        QCOMPARE(message->actionNotes, after);
        // The revision has to change exactly when a note was replaced.
        QCOMPARE(message->revision != revision, touched);
    }
};

LUMAQ_TEST(ClientActionsTest)
#include "tst_client_actions.moc"
