#pragma once
// An audio source that plays a raw clip in place of the microphone (16 kHz mono 16-bit PCM,
// 100 ms a turn of the event loop; at the end of the file it delivers nothing more, like a
// stalled microphone), and a clip spoken by espeak-ng to feed it.

#include "services/dictation_recognizer.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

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

    QCoro::Task<bool> available() override { co_return true; }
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

    // The words spoken by espeak-ng as a raw clip in `dir`, with half a second of silence before
    // them and more than the 4 s pause after them; empty when espeak-ng or sox is missing.
    static QString speak(const QTemporaryDir& dir, const QString& words, const QString& name = QStringLiteral("speech"))
    {
        const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
        const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
        if (espeak.isEmpty() || sox.isEmpty())
            return {};
        const QString wav = dir.filePath(name + QStringLiteral(".wav"));
        const QString raw = dir.filePath(name + QStringLiteral(".raw"));
        if (QProcess::execute(espeak, {QStringLiteral("-w"), wav, words}) != 0)
            return {};
        if (QProcess::execute(
                sox, QStringList{wav} + rawFormat() +
                         QStringList{raw, QStringLiteral("pad"), QStringLiteral("0.5"), QStringLiteral("4.5")}) != 0)
            return {};
        return raw;
    }

    // sox's arguments for the clip format the recogniser reads.
    static QStringList rawFormat()
    {
        return {QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"),
                QStringLiteral("-b"), QStringLiteral("16"),    QStringLiteral("-e"), QStringLiteral("signed-integer"),
                QStringLiteral("-t"), QStringLiteral("raw")};
    }

private:
    QString m_path;
    QFile m_file;
    QTimer m_timer;
};
