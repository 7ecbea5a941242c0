#pragma once
// Read-aloud. Speech turns an answer into plain words, picks the locale from the user's reply
// language and shapes the voice from the chosen voice id (pitch and rate only: the voice id
// never selects a platform voice). It talks to a SpeechEngine, the platform seam: the Linux
// engine is QtSpeechEngine (QTextToSpeech through the desktop's speech service, else flite, each
// in a process of its own, from a module loaded on first use); tests use FakeSpeechEngine.

#include "services/speech_engine.h"

#include <QObject>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

class Speech : public QObject {
    Q_OBJECT
public:
    struct VoiceShape {
        double pitch = 1.0;
        double rate = 0.5;
        bool operator==(const VoiceShape&) const = default;
    };

    // Takes the engine; none gives the platform's (its module is loaded on first use, so that
    // start-up loads none of its libraries).
    explicit Speech(std::unique_ptr<SpeechEngine> engine = nullptr, QObject* parent = nullptr);
    ~Speech() override;

    // Reads the text aloud. The task ends once the engine has accepted the text, not when the
    // reading ends; `speaking` follows the reading, and a reading that cannot be heard says why
    // (`unheard`).
    QCoro::Task<> speak(QString text, QString language, QString voice);
    // Stops at once, without waiting for the engine.
    void stop();

    // True from the start of a reading until it completes, is cancelled, fails or is stopped.
    bool speaking() const { return m_speaking; }
    SpeechEngine* engine() const { return m_engine; }

    // The text with Markdown symbols removed, so that they are not read out.
    static QString plainText(const QString& markdown);
    // The speech locale for a reply-language code ("auto", "en", "hi", … ; "en-IN" otherwise).
    static QString localeFor(const QString& languageCode);
    // Pitch and rate for a voice id.
    static VoiceShape voiceShape(const QString& voiceId);

    // What a failed reading tells the person, for the engine's reason (SpeechFailure): what is
    // missing (a sound output, a speech service), a speech service that does not answer, or that
    // the reading broke off (the output or the service gone).
    static QString unheardMessage(const QString& reason = SpeechFailure::noSoundOutput);

signals:
    void speakingChanged(bool speaking);
    // Each reading that could not be heard.
    void unheard(const QString& message);

private:
    void prepare();
    void setSpeaking(bool speaking);

    SpeechEngine* m_engine = nullptr;  // owned as a child
    bool m_speaking = false;
    bool m_prepared = false;
};
