/*
 * Lets the user pick a voice, hear samples and set the model, language and automatic read-aloud.
 * The arrows and dots do not change anything themselves: they call moveTo() on the carousel, whose
 * shownChanged signal leads to select(), which refreshes the controls and saves the choice. A tap
 * takes the other path, through sampleRequested to speakSample(), and saves nothing. When the
 * settings change, syncVoices() compares the catalogue with the one last shown and refills the
 * carousel only if it differs.
 */
#include "settings/voice_section.h"

#include "api/async.h"
#include "settings/voice_carousel.h"
#include "state/app_state.h"
#include "widgets/common/controls.h"
#include "widgets/common/floating_message.h"
#include "widgets/common/labels.h"
#include "widgets/common/settings_blocks.h"
#include "widgets/common/settings_rows.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

QString VoiceSection::sampleText(const QString& name, const QString& tagline)
{
    return QStringLiteral("Hi, I'm ") + name + QStringLiteral(". ") + tagline + QStringLiteral(".");
}

// Builds the rows once, connects them, and only then fills in the voices and the switch. Later
// changes arrive through settingsChanged and update the existing widgets.
VoiceSection::VoiceSection(AppState& state, QWidget* parent)
    : SettingsSection(state, QStringLiteral("Voice"), {}, parent)
{
    // Carousel, arrows, dots and hint share one box so that syncVoices() can hide them together
    // while there are no voices.
    m_carouselBox = new QWidget;
    auto* column = new QVBoxLayout(m_carouselBox);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(10);
    m_carousel = new VoiceCarousel;
    column->addWidget(m_carousel);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    m_previous = new IconButton(Icon::ChevronLeft, QStringLiteral("Previous voice"));
    m_next = new IconButton(Icon::ChevronRight, QStringLiteral("Next voice"));
    m_dots = new VoiceDots;
    controls->addStretch(1);
    controls->addWidget(m_previous);
    controls->addWidget(m_dots, 0, Qt::AlignVCenter);
    controls->addWidget(m_next);
    controls->addStretch(1);
    column->addLayout(controls);
    auto* hint = new ToneLabel(QStringLiteral("Tap the orb to hear a sample"), &LumaqTokens::subtleText, 12.5);
    hint->setAlignment(Qt::AlignHCenter);
    column->addWidget(hint);
    add(m_carouselBox);
    m_loading = new EmptyBox(QStringLiteral("Loading\u2026"));
    add(m_loading);

    // No check for the ends is needed, since moveTo() clamps the index.
    connect(m_previous, &QToolButton::clicked, this, [this] { m_carousel->moveTo(m_carousel->current() - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { m_carousel->moveTo(m_carousel->current() + 1); });
    connect(m_dots, &VoiceDots::requested, this, [this](int i) { m_carousel->moveTo(i); });
    // Every way of moving, by swipe, key, arrow or dot, ends in this one signal, so the saving is
    // written only once, in select().
    connect(m_carousel, &VoiceCarousel::shownChanged, this, &VoiceSection::select);
    connect(m_carousel, &VoiceCarousel::sampleRequested, this, &VoiceSection::speakSample);

    // "live" is not offered yet: picking it only says so, and the stored model stays.
    add(SettingsRows::choice(
        state, Prefs::voiceModel, QStringLiteral("Model"),
        SettingsRows::ChoiceBinding{
            .options =
                [] {
                    return ChoiceButton::Options{{QStringLiteral("standard"), QStringLiteral("Standard")},
                                                 {QStringLiteral("live"), QStringLiteral("Live \u00b7 coming soon")}};
                },
            .accept =
                [this](const QString& picked) {
                    if (picked != u"live")
                        return true;
                    toast(this, QStringLiteral("Live voice (server-side, real-time) is coming soon. "
                                               "Standard uses your browser."));
                    return false;
                }}));
    add(SettingsRows::choice(
        state, Prefs::voiceLanguage, QStringLiteral("Language"),
        SettingsRows::ChoiceBinding{
            .options =
                [st = &state] {
                    const std::pair<QString, QString> detect{QStringLiteral("auto"), QStringLiteral("Auto-detect")};
                    auto options = SettingsValues::languages(*st, {detect});
                    // "auto", what is used while nothing is stored, is always a choice: shown by its
                    // label, and picked again after another language.
                    if (std::none_of(options.begin(), options.end(), [](const auto& o) { return o.first == u"auto"; }))
                        options.insert(options.begin(), detect);
                    return options;
                },
            .shown = SettingsValues::shownLanguage},
        QStringLiteral("Used for dictation and read-aloud.")));

    auto* autoRead =
        new SettingsRow(QStringLiteral("Read answers aloud automatically"),
                        QStringLiteral("Toggle any time with the keyboard shortcut (Ctrl+Shift+V by default)."));
    m_autoRead = new Switch;
    m_autoRead->setAccessibleName(QStringLiteral("Read answers aloud automatically"));
    autoRead->setTrailing(m_autoRead);
    autoRead->setDivider(false);
    connect(m_autoRead, &Switch::requested, this, [this](bool) {
        // Flips what is stored, whatever the switch shows, and stops a reading when it turns off.
        detach(this->state().toggleAutoRead(), "switching read-aloud");
    });
    add(autoRead);

    syncVoices();
    // syncVoices() skips the controls when it returns early, so they are given their first state
    // here in either case.
    syncControls();
    // This signal also comes for settings that have nothing to do with voices; the comparison in
    // syncVoices() keeps those from disturbing the carousel, for example in the middle of a move.
    connect(&state, &AppState::settingsChanged, this, [this] {
        syncVoices();
        m_autoRead->setChecked(this->state().autoRead());
    });
    // The starting position comes from the state, as do later ones in the handler above; the click
    // handler only asks the state to toggle.
    m_autoRead->setChecked(state.autoRead());
}

// Shows either the carousel or the loading box, depending on whether the catalogue has voices, and
// sets the voice on which the carousel opens.
void VoiceSection::syncVoices()
{
    std::vector<VoiceCarousel::Voice> voices;
    boost::json::array raw;
    for (const auto& v : SettingsValues::catalogueList(state(), "voices")) {
        raw.push_back(v);
        voices.push_back(
            {SettingsValues::text(v, "id"), SettingsValues::text(v, "name"), SettingsValues::text(v, "tagline")});
    }
    // The serialized text stands for the whole list, so a change in order or in a field that is
    // not displayed also counts as a difference.
    const std::string shown = boost::json::serialize(raw);
    if (shown == m_voicesShown)
        return;
    m_voicesShown = shown;
    m_loading->setVisible(voices.empty());
    m_carouselBox->setVisible(!voices.empty());
    // The carousel opens on the stored voice (else the first) only when the page starts with
    // voices; voices that arrive later start at the first.
    int start = m_carousel->current();
    if (!m_started) {
        start = 0;
        // If the stored id is not in the list, or none is stored, the loop finds no match and
        // start stays 0.
        const QString stored = state().prefValue(Prefs::voiceId);
        for (size_t i = 0; i < voices.size(); ++i)
            if (voices[i].id == stored) {
                start = int(i);
                break;
            }
    }
    // Set even when the list was empty, so the stored voice is looked up in the first filling
    // only. After that the index is kept, not the voice: at index 5, a new list of three opens on
    // index 2, because setVoices() clamps it.
    m_started = true;
    // setVoices() sends no shownChanged, so filling the carousel does not reach select() and does
    // not overwrite the stored voice. The list is moved away here, so it must not be read after
    // this line.
    m_carousel->setVoices(std::move(voices), start);
    // For the same reason the arrows and dots have to be refreshed by hand.
    syncControls();
}

// Reads count and position from the carousel each time, so there is no second copy to keep in
// step. With five voices and the last one, index 4, shown, "next" is off; with no voices both
// arrows are off.
void VoiceSection::syncControls()
{
    const int count = int(m_carousel->voices().size());
    const int current = m_carousel->current();
    m_previous->setEnabled(count > 0 && current > 0);
    m_next->setEnabled(count > 0 && current < count - 1);
    m_dots->setState(count, current);
}

// Called as a move begins, when current() is already the new voice, so the arrows and dots change
// at once and do not wait for the animation.
void VoiceSection::select(int index)
{
    syncControls();
    const auto& voices = m_carousel->voices();
    if (index < 0 || index >= int(voices.size()))
        return;
    // Saved without waiting; the carousel stays on the voice moved to even when the save fails.
    detach(state().savePref(Prefs::voiceId, voices[size_t(index)].id), "choosing a voice");
}

// Speaks for the orb that was tapped, which may be a neighbour of the chosen one, so it works from
// the index it is given and not from current().
void VoiceSection::speakSample(int index)
{
    const auto& voices = m_carousel->voices();
    // The speech service is a pointer that may be null; a tap then does nothing.
    if (index < 0 || index >= int(voices.size()) || !state().services().speech)
        return;
    // The id of the tapped voice is passed along, so the sample is requested in that voice
    // whatever voice is stored, while the language is the one the state reports.
    const auto& voice = voices[size_t(index)];
    // A sample that cannot be heard says why, as an answer read aloud does: the window's notice
    // shows above the settings.
    detach(state().services().speech->speak(sampleText(voice.name, voice.tagline), state().voiceLanguage(), voice.id),
           "reading a voice sample");
}
