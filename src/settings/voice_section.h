#pragma once
// The "voice" section: the read-aloud voice from a carousel of orbs (a tap plays a sample), the
// voice model, the language of dictation and read-aloud, and reading answers aloud by itself.

#include "settings/settings_section.h"

class EmptyBox;
class IconButton;
class Switch;
class VoiceCarousel;
class VoiceDots;

class VoiceSection : public SettingsSection {
    Q_OBJECT
public:
    explicit VoiceSection(AppState& state, QWidget* parent = nullptr);

    VoiceCarousel* carousel() const { return m_carousel; }
    VoiceDots* dots() const { return m_dots; }
    IconButton* previousButton() const { return m_previous; }
    IconButton* nextButton() const { return m_next; }

    // The sample a voice reads: "Hi, I'm <name>. <tagline>."
    static QString sampleText(const QString& name, const QString& tagline);

private:
    void syncVoices();
    void syncControls();
    void select(int index);
    void speakSample(int index);

    VoiceCarousel* m_carousel;
    VoiceDots* m_dots;
    IconButton* m_previous;
    IconButton* m_next;
    QWidget* m_carouselBox;
    EmptyBox* m_loading;
    Switch* m_autoRead;
    std::string m_voicesShown;
    bool m_started = false;  // the first voices were placed (later lists do not move the carousel)
};
