#pragma once
// The read-aloud seam, shared by the client and the speech module that implements it (see
// DeviceModules).

#include <QObject>
#include <QString>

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
    // The reading ends unheard. `reason` is one of SpeechFailure's, or the platform's own words
    // for a reading that broke off.
    void failed(const QString& reason);
};

// Why a reading could not be heard, as engines report it in failed().
namespace SpeechFailure {
// The computer lists no sound output.
inline const QString noSoundOutput = QStringLiteral("no sound output");
// The sound output a reading played on went away during it.
inline const QString soundOutputLost = QStringLiteral("sound output lost");
// No speech service answered and no other engine could start.
inline const QString noSpeechService = QStringLiteral("no speech service");
// The speech service took the text but did not begin to speak in time (it hangs).
inline const QString speechServiceSilent = QStringLiteral("speech service silent");
// The speech service went away (ended, crashed, taken down with the sound server) during the reading.
inline const QString speechServiceLost = QStringLiteral("speech service lost");
}  // namespace SpeechFailure
