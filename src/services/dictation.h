#pragma once
// Dictation for the composer: the microphone turned into text. It makes the recogniser ready
// once, picks the recognition locale that matches the user's language, listens with partial
// results and reports words and short messages for the user through two callbacks.
//
// Callbacks run on the UI thread and never after this Dictation is destroyed (its destruction
// ends the listening).

#include "services/dictation_recognizer.h"

#include <QPointer>

class Dictation : public QObject {
    Q_OBJECT
public:
    using ErrorCallback = std::function<void(const QString& message)>;
    using WordsCallback = std::function<void(const QString& words, bool final)>;

    // None uses the process's one recogniser (sharedRecognizer()).
    explicit Dictation(SpeechRecognizer* recognizer = nullptr, QObject* parent = nullptr);
    ~Dictation() override;

    // Starts listening in `language` (a locale such as "en-IN"). When the recogniser cannot be
    // made ready, onError gets notAvailableMessage() and nothing else happens; recognition
    // errors reach onError as friendlyMessage(code). onWords gets the words so far, and
    // final = true once at the end.
    QCoro::Task<> start(QString language, ErrorCallback onError, WordsCallback onWords);
    // Stops listening without waiting; the final words follow through onWords. A start still
    // making the recogniser ready then listens to nothing.
    void stop();

    // The recogniser has been made ready (a failure is tried again at the next start).
    bool ready() const { return m_ready; }
    // A listening hears: the microphone is open and its samples come in. (The composer shows a
    // listening from the press on; this is what is under it.)
    bool listening() const;

    // The silence that ends a listening and its longest duration (4 s and 120 s).
    void setLimits(std::chrono::milliseconds pause, std::chrono::milliseconds maximum);

    // The process's recogniser: pocketsphinx on the default microphone, made on first use and
    // owned by the application object.
    static SpeechRecognizer* sharedRecognizer();

    static QString notAvailableMessage();
    // The message for a recogniser error code.
    static QString friendlyMessage(const QString& code);
    // The first offered locale equal to `language` ("-" and "_" alike), else the first of the
    // same language, else none (the recogniser's default).
    static QString chooseLocale(const QStringList& offered, const QString& language);

private:
    QPointer<SpeechRecognizer> m_recognizer;
    bool m_ready = false;
    quint64 m_stops = 0;  // how many times stop() was called, so a start can tell it came after
    std::chrono::milliseconds m_pause{4000};
    std::chrono::milliseconds m_maximum{120000};
};
