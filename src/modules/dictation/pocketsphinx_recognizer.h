#pragma once
// The dictation module: speech recognition on the device with pocketsphinx (Debian's US English
// model) over the microphone. Loaded on first use by DeviceModules, so the client starts
// without pocketsphinx and its numeric libraries.
//
// Loading the model takes about a second and decoding costs up to about real time on one core,
// so both run on one decoder thread that does nothing but crunch audio; the audio capture, the
// session state and every handler stay on the UI thread. Audio goes to the decoder in the
// chunks the capture delivers; results come back as queued signals.
//
// One listening is one utterance. Pauses are measured in audio, not wall time: after speech,
// `pauseFor` of silence ends it with the final words; with no speech at all within `pauseFor`
// it ends with "error_speech_timeout". `listenFor` is a wall-clock limit (a stalled source
// must not keep the microphone open).

#include "modules/dictation/sphinx_model.h"
#include "services/dictation_recognizer.h"

#include <QPointer>
#include <QTimer>
#include <memory>

class QThread;
class SphinxDecoder;

class PocketSphinxRecognizer : public SpeechRecognizer {
    Q_OBJECT
public:
    explicit PocketSphinxRecognizer(std::unique_ptr<AudioCapture> capture, SphinxModel model = SphinxModel::installed(),
                                    QObject* parent = nullptr);
    ~PocketSphinxRecognizer() override;

    // False without an input device (checked first, so that no model is loaded for nothing) or
    // when the model cannot be loaded.
    QCoro::Task<bool> initialize() override;
    // The model's locale only: one model is loaded.
    QStringList locales() const override;
    void listen(const Options& options, ResultHandler onResult, ErrorHandler onError,
                QObject* context = nullptr) override;
    void stop() override;
    void cancel() override;
    bool isListening() const override { return m_state == State::Listening && m_hearing; }

    AudioCapture* capture() const { return m_capture.get(); }

signals:
    // The decoder thread finished loading the model.
    void modelLoaded(bool ok);

private:
    enum class State { Idle, Listening, Finishing };
    enum class Load { None, Loading, Loaded };

    void stopAudio();
    void finish(const QString& words, bool heardSpeech);
    void fail(const QString& code);
    bool contextAlive() const { return !m_hasContext || m_context; }
    void clearSession();

    std::unique_ptr<AudioCapture> m_capture;
    SphinxModel m_model;
    QThread* m_thread = nullptr;
    SphinxDecoder* m_decoder = nullptr;  // lives on m_thread
    Load m_load = Load::None;

    quint64 m_session = 0;
    State m_state = State::Idle;
    bool m_hearing = false;  // samples of this listening have come in
    bool m_partials = true;
    ResultHandler m_onResult;
    ErrorHandler m_onError;
    QPointer<QObject> m_context;
    bool m_hasContext = false;
    QMetaObject::Connection m_contextWatch;
    QTimer m_limit;
};
