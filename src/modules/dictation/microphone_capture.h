#pragma once
// The microphone on Linux: the default input device through QAudioSource (PulseAudio), asked
// for 16 kHz mono 16-bit; the sound server converts from whatever the device records. Found and
// watched the way every sound device is (AudioDevices).

#include "services/dictation_recognizer.h"

#include <memory>

class AudioDeviceWatch;
class QAudioSource;
class QIODevice;

class MicrophoneCapture : public AudioCapture {
    Q_OBJECT
public:
    explicit MicrophoneCapture(QObject* parent = nullptr);
    ~MicrophoneCapture() override;

    bool available() const override;
    bool start() override;
    void stop() override;

private:
    std::unique_ptr<QAudioSource> m_source;
    std::unique_ptr<AudioDeviceWatch> m_inputWatch;  // on the device m_source records from
    QIODevice* m_io = nullptr;
};
