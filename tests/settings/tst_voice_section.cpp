/*
 * Drives the settings window's voice section with real clicks and menu picks, then checks both
 * what the widgets show and what the back end has stored. A test that needs other settings or
 * another catalogue usually sets them before open(), because the carousel picks its starting place
 * from what is there when the section opens. One fixture, started once, serves all the tests and
 * is restored before each of them, so a test may leave its documents changed. Saves travel to the
 * server and back, so their results are awaited with the QTRY macros before anything that depends
 * on them is compared.
 */
#include "settings_fixture.h"
#include "test_registry.h"

#include "services/speech_fakes.h"
#include "settings/voice_carousel.h"
#include "settings/voice_section.h"
#include "widgets/common/floating_message.h"

#include <QSignalSpy>

// The voice section over the real back end: where the carousel opens, moving between voices
// (each move saves the voice), the samples, the model and language pickers and read-aloud.
class VoiceSectionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(f.start()); }
    // Qt Test calls this before every data row as well as before every plain test, so no row sees
    // the settings of the one before it.
    void init() { f.restore(); }
    void cleanupTestCase() { f.restore(); }

    void theCarouselOpensOnTheStoredVoice_data()
    {
        // clang-format off
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<int>("index");
        // soleth sits in the middle on purpose: falling back to it gives index 1 and falling back
        // to the first voice gives 0, so the rows can tell the two rules apart.
        const char* voices = R"({"voices":[{"id":"a","name":"A","tagline":"x"},{"id":"soleth","name":"S","tagline":"y"},
                                 {"id":"c","name":"C","tagline":"z"}]})";
        QTest::newRow("stored") << R"({"voice":{"voice":"c"}})" << voices << 2;
        QTest::newRow("none stored: soleth") << R"({"voice":{"voice":null}})" << voices << 1;
        // A stored id that the catalogue lacks does not fall back to soleth, although soleth is
        // offered here. Only a null voice does that.
        QTest::newRow("unknown: the first") << R"({"voice":{"voice":"zz"}})" << voices << 0;
        QTest::newRow("no soleth: the first") << R"({"voice":{"voice":null}})"
                                              << R"({"voices":[{"id":"a","name":"A","tagline":"x"}]})" << 0;
        // clang-format on
    }
    void theCarouselOpensOnTheStoredVoice()
    {
        QFETCH(QString, settings);
        QFETCH(QString, catalogue);
        QFETCH(int, index);
        // The byte arrays are temporaries that live until the end of this statement, so the
        // pointers are valid only during the call.
        f.setSettings(settings.toUtf8().constData(), catalogue.toUtf8().constData());
        // Cleared after the settings are in place, so the count at the end covers just what
        // opening the section sends.
        f.server.clearLog();
        VoiceSection* section = open();
        QCOMPARE(section->carousel()->current(), index);
        // Opening saves nothing.
        QCoreApplication::processEvents();
        QCOMPARE(countRequests(f.server, "PATCH", "/api/settings"), 0);
    }

    void movingBetweenVoicesSavesTheVoice()
    {
        VoiceSection* section = open();
        QCOMPARE(section->carousel()->current(), 0);  // soleth is the first seeded voice
        // The carousel does not wrap around: the first voice has no previous one and the last has
        // no next one.
        QVERIFY(!section->previousButton()->isEnabled());
        QTest::mouseClick(section->nextButton(), Qt::LeftButton);
        // Stored values come back as JSON text, so a string is compared with its quotes included.
        QTRY_COMPARE(f.stored(QStringLiteral("voice.voice")), QStringLiteral("\"marin\""));
        // Dot 2 belongs to the third and last voice. Clicking it from index 1 must save in the
        // same way as the arrow does.
        QTest::mouseClick(section->dots(), Qt::LeftButton, {}, section->dots()->dotRect(2).center());
        QTRY_COMPARE(f.stored(QStringLiteral("voice.voice")), QStringLiteral("\"oakley\""));
        QVERIFY(!section->nextButton()->isEnabled());
        QVERIFY(section->previousButton()->isEnabled());
        // A refused save leaves the carousel where the user moved it.
        f.server.failNext(QStringLiteral("PATCH"), QStringLiteral("/api/settings"), 500);
        // Goes from index 2 to index 1 while the server refuses the save, so from here on the
        // shown voice and the stored one differ.
        QTest::mouseClick(section->previousButton(), Qt::LeftButton);
        // The banner is the sign that the refusal has come back. Comparing the index before that
        // would prove nothing about how a failure is handled.
        QTRY_VERIFY(f.w.state().banner.has_value());
        QCOMPARE(section->carousel()->current(), 1);
        QCOMPARE(f.stored(QStringLiteral("voice.voice")), QStringLiteral("\"oakley\""));
    }

    void oneVoiceHasOneDotAndNoMoves()
    {
        f.setSettings("{}", R"({"voices":[{"id":"nova","name":"Nova","tagline":"Calm and clear"}]})");
        VoiceSection* section = open();
        QVERIFY(!section->previousButton()->isEnabled());
        QVERIFY(!section->nextButton()->isEnabled());
        QCOMPARE(section->dots()->sizeHint().width(), 16);
    }

    void tappingAnOrbSpeaksItsSample()
    {
        // Hindi is stored so that the locale check below means something: the sample's words stay
        // English while the engine gets the locale for "hi".
        f.setSettings(R"({"voice":{"language":"hi"}})",
                      R"({"voices":[{"id":"nova","name":"Nova","tagline":"Calm and clear"},
                                    {"id":"kai","name":"Kai","tagline":"Bright."}]})");
        VoiceSection* section = open();
        // The cast is unchecked and relies on the fixture's services having been built with the
        // fake engine.
        auto* engine = static_cast<FakeSpeechEngine*>(f.w.state().services().speech->engine());
        // Drops anything said earlier, so the list compared below holds this tap's sample alone.
        engine->said.clear();
        VoiceCarousel* carousel = section->carousel();
        // The orb's rectangle comes from the laid-out carousel, so a click before it has a width
        // could miss the orb.
        QTRY_VERIFY(carousel->width() > 0);
        QTest::mouseClick(carousel, Qt::LeftButton, {}, carousel->orbRect(0).center().toPoint());
        QCOMPARE(engine->said, QStringList{QStringLiteral("Hi, I'm Nova. Calm and clear.")});
        QCOMPARE(engine->locale, Speech::localeFor(QStringLiteral("hi")));
        // A tap speaks; it does not choose.
        QCOMPARE(carousel->current(), 0);
        // The tagline is used as it stands and a full stop is added, so "Bright." ends in two.
        QCOMPARE(VoiceSection::sampleText(QStringLiteral("Kai"), QStringLiteral("Bright.")),
                 QStringLiteral("Hi, I'm Kai. Bright.."));
    }

    // A sample nobody can hear says why, as an answer read aloud does (also before any answer
    // was read aloud): the window's notice shows over the settings.
    void anUnheardSampleSaysWhy()
    {
        VoiceSection* section = open();
        auto* engine = static_cast<FakeSpeechEngine*>(f.w.state().services().speech->engine());
        // A spy counts only what is emitted after it is made, so it has to exist before the
        // failure is raised.
        QSignalSpy notices(&f.w.state(), &AppState::notice);
        VoiceCarousel* carousel = section->carousel();
        QTRY_VERIFY(carousel->width() > 0);
        QTest::mouseClick(carousel, Qt::LeftButton, {}, carousel->orbRect(0).center().toPoint());
        emit engine->failed(SpeechFailure::speechServiceLost);
        // There is no wait after the failure, so the notice has to be raised within the emit
        // itself.
        QCOMPARE(notices.count(), 1);
        const QString why = QStringLiteral("Read aloud stopped: the speech service went away.");
        QCOMPARE(notices.first().first().toString(), why);
        FloatingMessageHost* host = FloatingMessageHost::of(section);
        QVERIFY(host);
        QTRY_COMPARE(host->shownText(), why);
        QVERIFY(section->isVisible());
    }

    void orbColoursRepeatEveryNineVoices()
    {
        // Nine colour pairs are used in turn: index 8 is the last of a round and index 9 starts
        // again with the pair of index 0.
        QCOMPARE(VoiceCarousel::orbColors(9), VoiceCarousel::orbColors(0));
        QCOMPARE(VoiceCarousel::orbColors(0).first, QColor::fromRgba(0xFF93C5FD));
        QCOMPARE(VoiceCarousel::orbColors(8).second, QColor::fromRgba(0xFFFCA5A5));
    }

    void theLiveModelIsNotSaved()
    {
        VoiceSection* section = open();
        auto* model = SettingsFixture::control<ChoiceButton>(section, QStringLiteral("Model"));
        QCOMPARE(model->text(), QStringLiteral("Standard"));
        f.server.clearLog();
        QVERIFY(SettingsFixture::pick(model, QStringLiteral("Live \u00b7 coming soon")));
        // Waiting for the message first makes sure the pick has been handled before the absence of
        // a save is checked.
        QTRY_COMPARE(f.w.host()->shownText(),
                     QStringLiteral("Live voice (server-side, real-time) is coming soon. Standard uses your browser."));
        QCOMPARE(model->text(), QStringLiteral("Standard"));
        QCOMPARE(countRequests(f.server, "PATCH", "/api/settings"), 0);
        // The key must still be missing altogether; writing the standard model back would fail
        // here too.
        QCOMPARE(f.stored(QStringLiteral("voice.model")), QStringLiteral("<absent>"));
    }

    void withoutLanguagesOnlyAutoDetectIsOffered()
    {
        // The stored language has no entry to take a label from, so the button shows Auto-detect
        // although "hi" is stored.
        f.setSettings(R"({"voice":{"language":"hi"}})", R"({"languages":null})");
        VoiceSection* section = open();
        auto* language = SettingsFixture::control<ChoiceButton>(section, QStringLiteral("Language"));
        QCOMPARE(SettingsFixture::menuLabels(language), QStringList{QStringLiteral("Auto-detect")});
        QCOMPARE(language->text(), QStringLiteral("Auto-detect"));
        // The full catalogue returns while the section is open. The same button must then offer
        // French, without being opened anew.
        f.setDocument(f.seeded);
        QVERIFY(SettingsFixture::pick(language, QStringLiteral("French")));
        QTRY_COMPARE(f.stored(QStringLiteral("voice.language")), QStringLiteral("\"fr\""));
        QCOMPARE(language->text(), QStringLiteral("French"));
    }

    // The catalogue's languages without "auto": what is used while nothing is stored shows by its
    // label, first in the menu, and is picked back after another language.
    void autoDetectIsShownAndOfferedWithTheCataloguesLanguages()
    {
        f.setSettings(R"({"voice":{"language":null}})");
        VoiceSection* section = open();
        auto* language = SettingsFixture::control<ChoiceButton>(section, QStringLiteral("Language"));
        QCOMPARE(language->text(), QStringLiteral("Auto-detect"));
        QCOMPARE(SettingsFixture::menuLabels(language),
                 QStringList({"Auto-detect", "English", "Hindi", "German", "Spanish", "French"}));
        QVERIFY(SettingsFixture::pick(language, QStringLiteral("French")));
        QTRY_COMPARE(language->text(), QStringLiteral("French"));
        QVERIFY(SettingsFixture::pick(language, QStringLiteral("Auto-detect")));
        QTRY_COMPARE(f.stored(QStringLiteral("voice.language")), QStringLiteral("\"auto\""));
        QCOMPARE(language->text(), QStringLiteral("Auto-detect"));
    }

    void readingAloudByItselfFlipsTheStoredValue()
    {
        VoiceSection* section = open();
        auto* sw = SettingsFixture::control<Switch>(section, QStringLiteral("Read answers aloud automatically"));
        // The pointer is tested first, so a switch that is not found fails the test instead of
        // being dereferenced.
        QVERIFY(sw && !sw->isChecked());
        QTest::mouseClick(sw, Qt::LeftButton);
        QTRY_VERIFY(sw->isChecked());
        // Compared without waiting: once the switch shows as on, the server must already hold the
        // value.
        QCOMPARE(f.stored(QStringLiteral("voice.auto_read")), QStringLiteral("true"));
        QTest::mouseClick(sw, Qt::LeftButton);
        QTRY_VERIFY(!sw->isChecked());
    }

    void voicesThatArriveLaterStartAtTheFirst()
    {
        // With no voice list the section shows its loading text in place of a choice.
        f.setSettings(R"({"voice":{"voice":"oakley"}})", R"({"voices":null})");
        VoiceSection* section = open();
        QVERIFY(SettingsFixture::control(section, QStringLiteral("Loading\u2026")));
        // Leaving out the second argument brings back the fixture's usual catalogue, with its
        // three voices.
        f.setSettings(R"({"voice":{"voice":"oakley"}})");
        QTRY_COMPARE(int(section->carousel()->voices().size()), 3);
        // The stored oakley would be index 2, but voices that come after opening do not move the
        // carousel to it.
        QCOMPARE(section->carousel()->current(), 0);
        QVERIFY(!SettingsFixture::control(section, QStringLiteral("Loading\u2026")));
    }

private:
    VoiceSection* open()
    {
        // Gives null when the window does not open or when the section shown in it is of another
        // class.
        SettingsWindow* window = f.open(QStringLiteral("voice"));
        return window ? qobject_cast<VoiceSection*>(window->sectionView()) : nullptr;
    }

    SettingsFixture f;
};

// The class carries Q_OBJECT inside a .cpp file, so its generated moc code has to be included
// after the class definition.
LUMAQ_TEST(VoiceSectionTest)
#include "tst_voice_section.moc"
