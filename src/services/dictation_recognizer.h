#pragma once
// The two seams under dictation.
//  - SpeechRecognizer: the process's speech-recognition service (Linux: PocketSphinxRecognizer;
//    tests of other code: FakeSpeechRecognizer).
//  - AudioCapture: where the recogniser's audio comes from (Linux: MicrophoneCapture over
//    orivel-sound; tests: a clip read from a file).
// Everything here is used on the UI thread, and every handler is called there.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>

class SpeechRecognizer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString locale;  // one of locales(); empty leaves the choice to the recogniser
        bool partialResults = true;
        std::chrono::milliseconds pauseFor{4000};     // this much silence ends the listening
        std::chrono::milliseconds listenFor{120000};  // the listening ends after this at most
    };
    // Words recognised so far; `final` is true for the last result of a listening.
    using ResultHandler = std::function<void(const QString& words, bool final)>;
    // Error codes: "error_no_match" (heard speech, recognised no words), "error_speech_timeout"
    // (heard no speech), "error_audio" (the audio source failed, could not start or stalled),
    // "error_client" (listen() before a successful initialize()).
    using ErrorHandler = std::function<void(const QString& code)>;

    using QObject::QObject;
    ~SpeechRecognizer() override = default;

    // Makes the recogniser ready to listen; false when it cannot (no microphone, no model).
    // A failed attempt may be tried again; after a success it is cheap.
    virtual QCoro::Task<bool> initialize() = 0;
    virtual QStringList locales() const = 0;
    // Starts listening; a listening already under way is cancelled first. Each listening ends
    // with exactly one final result or one error. Handlers run only while `context` (when
    // given) lives; its destruction cancels the listening.
    virtual void listen(const Options& options, ResultHandler onResult, ErrorHandler onError,
                        QObject* context = nullptr) = 0;
    // Stops listening at once; the words so far follow as the final result (or an error).
    virtual void stop() = 0;
    // Stops listening at once and reports nothing.
    virtual void cancel() = 0;
    // True while a listening hears: from its first samples (the microphone is open and delivers)
    // until the audio stops (stop(), cancel(), a pause, the limit, an error).
    virtual bool isListening() const = 0;
};

// 16 kHz, mono, signed 16-bit PCM in native byte order.
class AudioCapture : public QObject {
    Q_OBJECT
public:
    static constexpr int sampleRate = 16000;

    using QObject::QObject;
    ~AudioCapture() override = default;

    // Whether there is anything to capture from (an input device exists).
    virtual QCoro::Task<bool> available() = 0;
    // Starts delivering samples(); false when it cannot start.
    virtual bool start() = 0;
    virtual void stop() = 0;

signals:
    void samples(const QByteArray& pcm);
    // The source broke down while capturing (or stopped delivering); it delivers nothing more.
    void failed();
};
