#include "services/dictation.h"

#include "services/device_modules.h"

#include <QCoreApplication>

Dictation::Dictation(SpeechRecognizer* recognizer, QObject* parent)
    : QObject(parent), m_recognizer(recognizer ? recognizer : sharedRecognizer())
{
}

// A listening started here ends with this object: the recogniser watches it as the context.
Dictation::~Dictation() = default;

SpeechRecognizer* Dictation::sharedRecognizer()
{
    static QPointer<SpeechRecognizer> shared;
    if (!shared)
        shared = DeviceModules::recognizer(nullptr, QCoreApplication::instance());
    return shared;
}

QCoro::Task<> Dictation::start(QString language, ErrorCallback onError, WordsCallback onWords)
{
    QPointer<Dictation> self(this);
    QPointer<SpeechRecognizer> recognizer = m_recognizer;
    const quint64 stopsBefore = m_stops;
    if (!m_ready) {
        bool ok = false;
        if (recognizer)
            ok = co_await recognizer->initialize();
        if (!self)
            co_return;  // whoever owned this Dictation (and the callbacks) is gone
        m_ready = ok;
        if (!ok) {
            if (onError)
                onError(notAvailableMessage());
            co_return;
        }
        // Stopped while the recogniser was made ready (its model takes seconds to read): the
        // person no longer wants the microphone on.
        if (m_stops != stopsBefore)
            co_return;
    }
    if (!recognizer)
        co_return;
    SpeechRecognizer::Options options;
    options.locale = chooseLocale(recognizer->locales(), language);
    options.partialResults = true;
    options.pauseFor = m_pause;
    options.listenFor = m_maximum;
    // Errors go to this start's onError (not to the first start's): a callback is never kept
    // past the listening it was given for.
    recognizer->listen(
        options, std::move(onWords),
        [onError = std::move(onError)](const QString& code) {
            if (onError)
                onError(friendlyMessage(code));
        },
        this);
}

void Dictation::stop()
{
    ++m_stops;
    if (m_recognizer)
        m_recognizer->stop();
}

bool Dictation::listening() const
{
    return m_recognizer && m_recognizer->isListening();
}

void Dictation::setLimits(std::chrono::milliseconds pause, std::chrono::milliseconds maximum)
{
    m_pause = pause;
    m_maximum = maximum;
}

QString Dictation::notAvailableMessage()
{
    return QStringLiteral("Dictation is not available. Allow the microphone and speech recognition in Settings.");
}

QString Dictation::friendlyMessage(const QString& code)
{
    if (code == QLatin1String("error_no_match") || code == QLatin1String("error_speech_timeout"))
        return QStringLiteral("I did not catch that. Try again.");
    if (code == QLatin1String("error_permission") || code == QLatin1String("error_insufficient_permissions"))
        return QStringLiteral("Allow the microphone and speech recognition in Settings.");
    if (code == QLatin1String("error_network"))
        return QStringLiteral("Dictation needs a network connection.");
    return QStringLiteral("Dictation stopped (") + code + QStringLiteral(").");
}

QString Dictation::chooseLocale(const QStringList& offered, const QString& language)
{
    const auto underscored = [](QString s) { return s.replace(QLatin1Char('-'), QLatin1Char('_')); };
    const QString wanted = underscored(language);
    for (const QString& locale : offered) {
        if (underscored(locale) == wanted)
            return locale;
    }
    const QString wantedLanguage = language.section(QLatin1Char('-'), 0, 0);
    for (const QString& locale : offered) {
        const qsizetype cut = underscored(locale).indexOf(QLatin1Char('_'));
        if (locale.left(cut) == wantedLanguage)
            return locale;
    }
    return {};
}
