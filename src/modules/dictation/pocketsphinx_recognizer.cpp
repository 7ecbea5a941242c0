/*
 * Turns captured audio into words with pocketsphinx across two threads. The recognizer keeps the
 * session state on its own thread and posts calls to a decoder object living on a worker thread,
 * where they run in the order posted: begin() before the audio it governs, finish() after it.
 * Results return as queued signals carrying the session number, and those of an earlier session or
 * an idle recognizer are dropped. The model has to be loaded through initialize() before listen(),
 * which otherwise fails at once. A listening ends through finish(), fail() or cancel(); cancel()
 * calls no handler.
 */
#include "modules/dictation/pocketsphinx_recognizer.h"

#include "modules/dictation/microphone_capture.h"
#include "services/device_module_abi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <pocketsphinx.h>
#include <qcoro/qcorosignal.h>

// Owns the decoder; every slot runs on the decoder thread.
class SphinxDecoder : public QObject {
    Q_OBJECT
public:
    ~SphinxDecoder() override
    {
        // The decoder holds its own reference to the configuration, so both are released here.
        if (m_ps)
            ps_free(m_ps);
        if (m_config)
            cmd_ln_free_r(m_config);
    }

    void load(const SphinxModel& model)
    {
        // Answers even when there is nothing to do, since initialize() waits for this signal.
        if (m_ps) {
            emit loaded(true);
            return;
        }
        const QByteArray hmm = QFile::encodeName(model.acousticModel);
        const QByteArray lm = QFile::encodeName(model.languageModel);
        const QByteArray dict = QFile::encodeName(model.dictionary);
        // The decoder logs every step of its work: keep it off the terminal and out of logs.
        m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                               dict.constData(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
        if (m_config)
            m_ps = ps_init(m_config);
        // Without a decoder the configuration is dropped as well, so that a later load() starts
        // afresh and does not leak this one.
        if (!m_ps && m_config) {
            cmd_ln_free_r(m_config);
            m_config = nullptr;
        }
        emit loaded(m_ps != nullptr);
    }

    void begin(quint64 session, qint64 pauseSamples, bool partials)
    {
        if (!m_ps)
            return;
        // pocketsphinx refuses to start an utterance while another is open.
        if (m_inUtterance)
            ps_end_utt(m_ps);
        m_session = session;
        m_pauseSamples = pauseSamples;
        m_partials = partials;
        m_heardSpeech = false;
        m_silentSamples = 0;
        m_lastWords.clear();
        m_carry.clear();
        m_inUtterance = ps_start_utt(m_ps) == 0;
        if (!m_inUtterance)
            emit failed(session);
    }

    void feed(quint64 session, QByteArray pcm)
    {
        // Drops audio still queued from an earlier session, and what arrives after the pause has
        // ended the utterance but before the capture stops.
        if (session != m_session || !m_inUtterance)
            return;
        // A block may end in the middle of a 16-bit sample. The odd byte waits for the next block:
        // of 3201 bytes, 3200 are decoded as 1600 samples and one is carried. Losing it would
        // shift every later sample by a byte.
        if (!m_carry.isEmpty()) {
            pcm.prepend(m_carry);
            m_carry.clear();
        }
        if (pcm.size() % 2) {
            m_carry = pcm.right(1);
            pcm.chop(1);
        }
        const auto* samples = reinterpret_cast<const int16*>(pcm.constData());
        const qsizetype count = pcm.size() / 2;
        // Slices of 100 ms: the pause is counted to within one slice.
        constexpr qsizetype slice = AudioCapture::sampleRate / 10;
        for (qsizetype at = 0; at < count; at += slice) {
            const qsizetype n = std::min(slice, count - at);
            if (ps_process_raw(m_ps, samples + at, size_t(n), FALSE, FALSE) < 0) {
                ps_end_utt(m_ps);
                m_inUtterance = false;
                emit failed(session);
                return;
            }
            if (ps_get_in_speech(m_ps)) {
                m_heardSpeech = true;
                m_silentSamples = 0;
            } else {
                // Counts from begin() on, so silence before the first word also uses up the pause;
                // m_heardSpeech tells the two cases apart afterwards.
                m_silentSamples += n;
            }
            // With a pause of 48000 samples, 30 silent slices of 1600 in a row reach it. The rest
            // of the block is not decoded.
            if (m_silentSamples >= m_pauseSamples) {
                end();
                return;
            }
        }
        // Asked once a block, not once a slice, and sent on only when the words have changed.
        if (m_partials) {
            const char* hyp = ps_get_hyp(m_ps, nullptr);
            const QString words = QString::fromUtf8(hyp ? hyp : "").simplified();
            if (!words.isEmpty() && words != m_lastWords) {
                m_lastWords = words;
                emit partial(session, words);
            }
        }
    }

    void finish(quint64 session)
    {
        if (session == m_session && m_inUtterance)
            end();
    }

    // Closes the utterance without a result, leaving the decoder ready for the next begin().
    void abandon(quint64 session)
    {
        if (session == m_session && m_inUtterance) {
            ps_end_utt(m_ps);
            m_inUtterance = false;
        }
    }

signals:
    void loaded(bool ok);
    void partial(quint64 session, const QString& words);
    void finished(quint64 session, const QString& words, bool heardSpeech);
    void failed(quint64 session);

private:
    void end()
    {
        ps_end_utt(m_ps);
        m_inUtterance = false;
        // Read after the utterance is closed, which gives the final words; a null hypothesis
        // becomes an empty string.
        const char* hyp = ps_get_hyp(m_ps, nullptr);
        emit finished(m_session, QString::fromUtf8(hyp ? hyp : "").simplified(), m_heardSpeech);
    }

    cmd_ln_t* m_config = nullptr;
    ps_decoder_t* m_ps = nullptr;
    quint64 m_session = 0;
    bool m_inUtterance = false;
    bool m_partials = true;
    bool m_heardSpeech = false;
    qint64 m_pauseSamples = 0;
    qint64 m_silentSamples = 0;
    QString m_lastWords;
    QByteArray m_carry;
};

PocketSphinxRecognizer::PocketSphinxRecognizer(std::unique_ptr<AudioCapture> capture, SphinxModel model,
                                               QObject* parent)
    : SpeechRecognizer(parent), m_capture(std::move(capture)), m_model(std::move(model))
{
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, &PocketSphinxRecognizer::stop);
    connect(m_capture.get(), &AudioCapture::samples, this, [this](const QByteArray& pcm) {
        if (m_state != State::Listening)
            return;
        m_hearing = true;
        // The session number is copied now, so a block that runs after a newer begin() no longer
        // matches and is ignored.
        QMetaObject::invokeMethod(m_decoder, [d = m_decoder, s = m_session, pcm] { d->feed(s, pcm); });
    });
    connect(m_capture.get(), &AudioCapture::failed, this, [this] {
        if (m_state == State::Listening)
            fail(QStringLiteral("error_audio"));
    });
}

PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    cancel();
    // The wait lets a call in progress, such as loading the model, run to its end. Only then can
    // the decoder be deleted from this thread, as nothing runs on its own any more.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_decoder;
    }
}

QCoro::Task<bool> PocketSphinxRecognizer::initialize()
{
    QCoro::Task<bool> looking = m_capture->available();
    if (!co_await std::move(looking))
        co_return false;
    if (m_load == Load::Loaded)
        co_return true;
    if (!m_model.present())
        co_return false;
    // A caller that comes while the model loads skips this and waits for the same modelLoaded
    // signal. A failed load goes back to None, so the next call tries again on the existing
    // thread.
    if (m_load == Load::None) {
        m_load = Load::Loading;
        if (!m_thread) {
            m_thread = new QThread(this);
            m_thread->setObjectName(QStringLiteral("dictation-decoder"));
            m_decoder = new SphinxDecoder;
            m_decoder->moveToThread(m_thread);
            connect(m_decoder, &SphinxDecoder::loaded, this, [this](bool ok) {
                m_load = ok ? Load::Loaded : Load::None;
                emit modelLoaded(ok);
            });
            connect(m_decoder, &SphinxDecoder::partial, this, [this](quint64 session, const QString& words) {
                if (session == m_session && m_state == State::Listening && m_partials && contextAlive() && m_onResult)
                    m_onResult(words, false);
            });
            connect(m_decoder, &SphinxDecoder::finished, this,
                    [this](quint64 session, const QString& words, bool heardSpeech) {
                        // Finishing counts too: after stop() the final words are still to come,
                        // whereas partial ones are no longer passed on.
                        if (session == m_session && m_state != State::Idle)
                            finish(words, heardSpeech);
                    });
            connect(m_decoder, &SphinxDecoder::failed, this, [this](quint64 session) {
                if (session == m_session && m_state != State::Idle)
                    fail(QStringLiteral("error_client"));
            });
            m_thread->start();
        }
        // The model is copied into the call, so the decoder thread does not read this object's
        // members.
        QMetaObject::invokeMethod(m_decoder, [d = m_decoder, model = m_model] { d->load(model); });
    }
    // The answer cannot be missed: loaded is queued to this thread, which handles it only after
    // the coroutine has suspended here.
    co_return co_await qCoro(this, &PocketSphinxRecognizer::modelLoaded);
}

QStringList PocketSphinxRecognizer::locales() const
{
    return {m_model.locale};
}

void PocketSphinxRecognizer::listen(const Options& options, ResultHandler onResult, ErrorHandler onError,
                                    QObject* context)
{
    cancel();
    // A new number for each listening makes signals still queued from the one before recognisable
    // as stale.
    const quint64 session = ++m_session;
    m_hearing = false;
    m_onResult = std::move(onResult);
    m_onError = std::move(onError);
    m_context = context;
    m_hasContext = context != nullptr;
    m_partials = options.partialResults;
    if (context)
        m_contextWatch = connect(context, &QObject::destroyed, this, [this, session] {
            if (session == m_session)
                cancel();
        });
    m_state = State::Listening;
    if (m_load != Load::Loaded) {
        fail(QStringLiteral("error_client"));
        return;
    }
    // The only model decides the language: a locale it does not have changes nothing.
    const qint64 pauseSamples = qint64(options.pauseFor.count()) * AudioCapture::sampleRate / 1000;
    // Posted before the capture starts, so that begin() is ahead of the first samples in the
    // decoder's queue. A pauseFor of 3000 ms gives 48000 samples at 16 kHz.
    QMetaObject::invokeMethod(m_decoder, [d = m_decoder, session, pauseSamples, partials = options.partialResults] {
        d->begin(session, pauseSamples, partials);
    });
    if (!m_capture->start()) {
        fail(QStringLiteral("error_audio"));
        return;
    }
    // Running out of time acts like stop(): what was heard so far is still decoded and delivered.
    m_limit.start(options.listenFor);
}

void PocketSphinxRecognizer::stop()
{
    if (m_state != State::Listening)
        return;
    m_state = State::Finishing;
    stopAudio();
    // Queued behind the audio already sent, so that is decoded first. If a pause has just ended
    // the utterance, this does nothing and the result already on its way is used.
    QMetaObject::invokeMethod(m_decoder, [d = m_decoder, s = m_session] { d->finish(s); });
}

void PocketSphinxRecognizer::cancel()
{
    if (m_state == State::Idle)
        return;
    stopAudio();
    if (m_decoder)
        QMetaObject::invokeMethod(m_decoder, [d = m_decoder, s = m_session] { d->abandon(s); });
    clearSession();
}

void PocketSphinxRecognizer::stopAudio()
{
    m_hearing = false;
    m_limit.stop();
    m_capture->stop();
}

void PocketSphinxRecognizer::clearSession()
{
    m_state = State::Idle;
    // Otherwise the watch on this context would stay connected after its listening is over.
    disconnect(m_contextWatch);
    m_onResult = nullptr;
    m_onError = nullptr;
    m_context = nullptr;
    m_hasContext = false;
}

void PocketSphinxRecognizer::finish(const QString& words, bool heardSpeech)
{
    if (words.isEmpty()) {
        fail(heardSpeech ? QStringLiteral("error_no_match") : QStringLiteral("error_speech_timeout"));
        return;
    }
    stopAudio();
    // The handler may start the next listening right away: the session is over before it runs.
    const ResultHandler onResult = std::move(m_onResult);
    // Asked before clearSession(), which forgets the context and would make contextAlive() answer
    // true even for one that is gone.
    const bool alive = contextAlive();
    clearSession();
    if (alive && onResult)
        onResult(words, true);
}

void PocketSphinxRecognizer::fail(const QString& code)
{
    stopAudio();
    // The decoder may still be in the utterance, for example when the audio failed; if it has
    // already closed it, the call has no effect.
    if (m_decoder)
        QMetaObject::invokeMethod(m_decoder, [d = m_decoder, s = m_session] { d->abandon(s); });
    const ErrorHandler onError = std::move(m_onError);
    const bool alive = contextAlive();
    clearSession();
    if (alive && onError)
        onError(code);
}

#include "pocketsphinx_recognizer.moc"

ORIVEL_MODULE_EXPORT SpeechRecognizer* orivel_make_recognizer(AudioCapture* capture)
{
    // Takes ownership of the capture passed in; null selects the microphone. The recognizer is
    // returned without a parent, so the caller has to delete it.
    std::unique_ptr<AudioCapture> source(capture);
    if (!source)
        source = std::make_unique<MicrophoneCapture>();
    return new PocketSphinxRecognizer(std::move(source), SphinxModel::installed());
}
