#pragma once
// What a sound server's output plays, heard through the output's monitor (parec), for tests that
// must know whether a voice is heard: one that never began, one that reads on after it was
// stopped. Listens from start() until the object goes; the time is the sound's own (a second is
// a second of samples heard).

#include "end_with_parent.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QtEndian>
#include <vector>

class SinkListener {
public:
    SinkListener() = default;
    SinkListener(const SinkListener&) = delete;
    SinkListener& operator=(const SinkListener&) = delete;
    ~SinkListener()
    {
        m_parec.kill();
        m_parec.waitForFinished();
    }

    // Listens to the output `sink` of the server at `server` (a PULSE_SERVER address); true once
    // the first samples came.
    bool start(const QString& server, const QString& sink)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), server);
        m_parec.setProcessEnvironment(env);
        m_parec.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endWithParent(m_parec);
        QObject::connect(&m_parec, &QProcess::readyReadStandardOutput, [this] { read(); });
        m_parec.start(QStringLiteral("parec"),
                      {QStringLiteral("--device=") + sink + QStringLiteral(".monitor"), QStringLiteral("--raw"),
                       QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kRate),
                       QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=50")});
        return QTest::qWaitFor([this] { return !m_loud.empty(); }, 10'000);
    }

    // Milliseconds of sound heard so far.
    qint64 nowMs() const { return qint64(m_loud.size()) * kWindowMs; }
    // Whether a voice (anything louder than a whisper) was heard since `fromMs`.
    bool heardSince(qint64 fromMs) const
    {
        for (size_t i = size_t(std::max<qint64>(fromMs / kWindowMs, 0)); i < m_loud.size(); ++i)
            if (m_loud[i])
                return true;
        return false;
    }
    // Milliseconds of voice heard since `fromMs`.
    qint64 heardMsSince(qint64 fromMs) const
    {
        qint64 loud = 0;
        for (size_t i = size_t(std::max<qint64>(fromMs / kWindowMs, 0)); i < m_loud.size(); ++i)
            loud += m_loud[i] ? kWindowMs : 0;
        return loud;
    }
    // Whether the last `ms` heard were silent.
    bool quietFor(int ms) const
    {
        const size_t windows = size_t(ms / kWindowMs);
        if (m_loud.size() < windows)
            return false;
        for (size_t i = m_loud.size() - windows; i < m_loud.size(); ++i)
            if (m_loud[i])
                return false;
        return true;
    }

private:
    static constexpr int kRate = 8000;
    static constexpr int kWindowMs = 50;
    static constexpr int kWindowSamples = kRate * kWindowMs / 1000;

    void read()
    {
        m_pending += m_parec.readAllStandardOutput();
        const int windowBytes = kWindowSamples * 2;
        qsizetype at = 0;
        for (; at + windowBytes <= m_pending.size(); at += windowBytes) {
            double energy = 0;
            for (int i = 0; i < kWindowSamples; ++i) {
                const double sample = qFromLittleEndian<qint16>(m_pending.constData() + at + 2 * i);
                energy += sample * sample;
            }
            // Silence is 0; a voice's windows have a root mean square in the thousands.
            m_loud.push_back(energy / kWindowSamples > 200.0 * 200.0);
        }
        m_pending.remove(0, at);
    }

    QProcess m_parec;
    QByteArray m_pending;
    std::vector<bool> m_loud;  // one a window of kWindowMs
};
