#include "services/speech.h"

#include "services/device_modules.h"

#include <QHash>
#include <QRegularExpression>
#include <utility>

Speech::Speech(std::unique_ptr<SpeechEngine> engine, QObject* parent) : QObject(parent)
{
    if (!engine)
        engine = DeviceModules::speechEngine();
    m_engine = engine.release();
    m_engine->setParent(this);
}

Speech::~Speech() = default;

void Speech::prepare()
{
    // The engine's events drive `speaking`; speak() and stop() also set it at once, so the
    // read-aloud button flips without waiting for the engine.
    m_prepared = true;
    connect(m_engine, &SpeechEngine::started, this, [this] { setSpeaking(true); });
    connect(m_engine, &SpeechEngine::completed, this, [this] { setSpeaking(false); });
    connect(m_engine, &SpeechEngine::cancelled, this, [this] { setSpeaking(false); });
    connect(m_engine, &SpeechEngine::failed, this, [this](const QString& reason) {
        setSpeaking(false);
        // A reading nobody hears must never look like one that was read: each says why.
        emit unheard(unheardMessage(reason));
    });
}

QString Speech::unheardMessage(const QString& reason)
{
    if (reason == SpeechFailure::noSoundOutput)
        return QStringLiteral("Read aloud needs a sound output, and none is working on this computer.");
    if (reason == SpeechFailure::noSpeechService)
        return QStringLiteral("Read aloud needs a speech service, and none answered on this computer.");
    if (reason == SpeechFailure::soundOutputLost)
        return QStringLiteral("Read aloud stopped: the sound output went away.");
    if (reason == SpeechFailure::speechServiceSilent)
        return QStringLiteral("Read aloud could not start: the speech service did not answer.");
    if (reason == SpeechFailure::speechServiceLost)
        return QStringLiteral("Read aloud stopped: the speech service went away.");
    return QStringLiteral("Read aloud stopped: the answer could not be played.");
}

QCoro::Task<> Speech::speak(QString text, QString language, QString voice)
{
    if (!m_prepared)
        prepare();
    m_engine->setLocale(localeFor(language));
    const VoiceShape shape = voiceShape(voice);
    m_engine->setPitch(shape.pitch);
    m_engine->setRate(shape.rate);
    setSpeaking(true);
    // The engine accepts the text synchronously; an engine that cannot speak reports failed()
    // from here, which clears `speaking` again.
    m_engine->say(plainText(text));
    co_return;
}

void Speech::stop()
{
    setSpeaking(false);
    m_engine->stop();
}

void Speech::setSpeaking(bool speaking)
{
    if (m_speaking == speaking)
        return;
    m_speaking = speaking;
    emit speakingChanged(speaking);
}

QString Speech::plainText(const QString& markdown)
{
    // Fenced blocks first: their content would read as noise, and their backticks would be
    // gone after the next step.
    static const QRegularExpression fence(QStringLiteral("```[\\s\\S]*?```"));
    static const QRegularExpression symbols(QStringLiteral("[*_`#>|]"));
    static const QRegularExpression link(QStringLiteral("\\[([^\\]]+)\\]\\([^)]*\\)"));
    QString text = markdown;
    text.replace(fence, QStringLiteral(" code block "));
    text.remove(symbols);
    text.replace(link, QStringLiteral("\\1"));
    // Every run of white space (Unicode's, line breaks included) becomes one space; trimmed.
    return text.simplified();
}

QString Speech::localeFor(const QString& languageCode)
{
    static const QHash<QString, QString> locales{
        {QStringLiteral("auto"), QStringLiteral("en-IN")}, {QStringLiteral("en"), QStringLiteral("en-IN")},
        {QStringLiteral("hi"), QStringLiteral("hi-IN")},   {QStringLiteral("hinglish"), QStringLiteral("hi-IN")},
        {QStringLiteral("bn"), QStringLiteral("bn-IN")},   {QStringLiteral("ta"), QStringLiteral("ta-IN")},
        {QStringLiteral("te"), QStringLiteral("te-IN")},   {QStringLiteral("mr"), QStringLiteral("mr-IN")},
        {QStringLiteral("gu"), QStringLiteral("gu-IN")},   {QStringLiteral("kn"), QStringLiteral("kn-IN")},
        {QStringLiteral("ml"), QStringLiteral("ml-IN")},   {QStringLiteral("pa"), QStringLiteral("pa-IN")},
        {QStringLiteral("ur"), QStringLiteral("ur-PK")},   {QStringLiteral("es"), QStringLiteral("es-ES")},
        {QStringLiteral("fr"), QStringLiteral("fr-FR")},   {QStringLiteral("de"), QStringLiteral("de-DE")},
        {QStringLiteral("ar"), QStringLiteral("ar-SA")},   {QStringLiteral("ja"), QStringLiteral("ja-JP")},
        {QStringLiteral("zh"), QStringLiteral("zh-CN")},
    };
    return locales.value(languageCode, QStringLiteral("en-IN"));
}

Speech::VoiceShape Speech::voiceShape(const QString& voiceId)
{
    static const QHash<QString, VoiceShape> shapes{
        {QStringLiteral("dravin"), {0.9, 0.48}}, {QStringLiteral("hollek"), {0.9, 0.48}},
        {QStringLiteral("bastor"), {0.9, 0.48}}, {QStringLiteral("ilvane"), {1.15, 0.5}},
        {QStringLiteral("orsela"), {1.15, 0.5}}, {QStringLiteral("ferroc"), {0.85, 0.45}},
    };
    return shapes.value(voiceId, VoiceShape{});
}
