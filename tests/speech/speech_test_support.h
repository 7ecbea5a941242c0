#pragma once
// Helpers of the read-aloud and dictation tests: callbacks turned into signals (so that tests
// wait with QSignalSpy), and an audio source that plays a raw clip in place of the microphone.

#include "services/dictation.h"

#include <QFile>
#include <QTimer>

class Heard : public QObject {
    Q_OBJECT
public:
    Dictation::ErrorCallback onError()
    {
        return [this](const QString& message) {
            emit error(message);
            emit ended();
        };
    }
    Dictation::WordsCallback onWords()
    {
        return [this](const QString& text, bool final) {
            emit words(text, final);
            if (final)
                emit ended();
        };
    }

signals:
    void error(const QString& message);
    void words(const QString& text, bool final);
    void ended();
};

// 16 kHz mono 16-bit PCM from a file, 100 ms a turn of the event loop; at the end of the file it
// simply delivers nothing more, like a stalled microphone.
class FileCapture : public AudioCapture {
public:
    FileCapture()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const QByteArray chunk = m_file.read(sampleRate / 10 * 2);
            if (chunk.isEmpty()) {
                m_timer.stop();
                return;
            }
            emit samples(chunk);
        });
    }
    void setPath(const QString& path) { m_path = path; }

    bool available() const override { return true; }
    bool start() override
    {
        stop();
        m_file.setFileName(m_path);
        if (!m_file.open(QIODevice::ReadOnly))
            return false;
        m_timer.start(0);
        return true;
    }
    void stop() override
    {
        m_timer.stop();
        m_file.close();
    }

private:
    QString m_path;
    QFile m_file;
    QTimer m_timer;
};
