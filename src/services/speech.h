#pragma once
// Read-aloud. Speech turns an answer into plain words, picks the locale from the user's reply
// language and shapes the voice from the chosen voice id (pitch and rate only: the voice id
// never selects a platform voice). It talks to a SpeechEngine, the platform seam: the Linux
// engine is QtSpeechEngine (QTextToSpeech with flite); tests use FakeSpeechEngine.

#include <QObject>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

// A text-to-speech service. Pitch and rate are on the read-aloud scale, not the platform's:
// pitch 1.0 is the natural voice (0.5 lower … 2.0 higher), rate 0.5 the natural pace
// (0 slowest … 1 fastest); each engine maps them to its own scale.
class SpeechEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SpeechEngine() override = default;

    // A BCP 47 tag such as "en-IN". An engine without that locale keeps the closest it has.
    virtual void setLocale(const QString& locale) = 0;
    virtual void setPitch(double pitch) = 0;
    virtual void setRate(double rate) = 0;
    // Queues the text and returns at once (it never waits for the end of the speech).
    virtual void say(const QString& text) = 0;
    virtual void stop() = 0;

signals:
    void started();
    void completed();
    void cancelled();
    void failed(const QString& reason);
};

class Speech : public QObject {
    Q_OBJECT
public:
    struct VoiceShape {
        double pitch = 1.0;
        double rate = 0.5;
        bool operator==(const VoiceShape&) const = default;
    };

    // Takes the engine; none gives the platform's (made on first use, so that start-up stays cheap).
    explicit Speech(std::unique_ptr<SpeechEngine> engine = nullptr, QObject* parent = nullptr);
    ~Speech() override;

    // Reads the text aloud. The task ends once the engine has accepted the text, not when the
    // reading ends; `speaking` follows the reading.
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

signals:
    void speakingChanged(bool speaking);

private:
    void prepare();
    void setSpeaking(bool speaking);

    SpeechEngine* m_engine = nullptr;  // owned as a child
    bool m_speaking = false;
    bool m_prepared = false;
};
