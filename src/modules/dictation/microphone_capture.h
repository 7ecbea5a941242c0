#pragma once
// The microphone on Linux: the default input, recorded by orivel-sound in a process of its own
// (SoundProcess) as 16 kHz mono 16-bit samples; the sound server converts from whatever the
// device records. A sound server that goes away ends the recording as a failure and cannot take
// the client along; one that hangs stops the samples, and a recording that brings none for
// Timings::microphoneStallMs is ended as a failure too.

#include "services/dictation_recognizer.h"
#include "services/one_shot.h"

#include <QTimer>
#include <memory>

class SoundProcess;

class MicrophoneCapture : public AudioCapture {
    Q_OBJECT
public:
    explicit MicrophoneCapture(QObject* parent = nullptr);
    ~MicrophoneCapture() override;

    QCoro::Task<bool> available() override;
    bool start() override;
    void stop() override;

private:
    SoundProcess* m_recording = nullptr;
    SoundProcess* m_probe = nullptr;
    std::shared_ptr<OneShot<bool>> m_looking;  // the probe's answer, while one is asked
    QTimer m_stalled;                          // restarted by every block of samples
};
