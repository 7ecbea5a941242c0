#pragma once
// What the benchmark binaries share: the development back end started on a free port, and
// the printing of timing figures.

#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

struct DevServer {
    QString base, identifier, code;
    bool ok() const { return !base.isEmpty(); }
};

// Starts the back end (its binary given at build time) on a free port; gives its address and
// the demo account it printed. Extra arguments follow "--port 0".
inline DevServer startDevServer(QProcess& process, const QString& binary, const QStringList& extra = {})
{
    process.setProgram(binary);
    process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + extra);
    process.start();
    if (!process.waitForStarted(10'000))
        return {};
    QString out;
    while (process.waitForReadyRead(10'000)) {
        out += QString::fromUtf8(process.readAllStandardOutput());
        const auto ready = QRegularExpression(QStringLiteral("READY port=(\\d+)\\n")).match(out);
        if (!ready.hasMatch())
            continue;
        const auto demo = QRegularExpression(QStringLiteral("demo account: identifier=(\\S+) code=(\\d+)")).match(out);
        return {QStringLiteral("http://127.0.0.1:") + ready.captured(1), demo.captured(1), demo.captured(2)};
    }
    return {};
}

// Median, 95th percentile and maximum of a series of milliseconds.
struct Figures {
    std::vector<double> ms;
    double percentile(double p) const
    {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s.empty() ? 0 : s[std::min(s.size() - 1, size_t(double(s.size()) * p))];
    }
    void print(const char* what) const
    {
        if (ms.empty())
            return;
        std::printf("%-52s median %7.3f ms   p95 %7.3f ms   max %7.3f ms   (%zu samples)\n", what, percentile(0.5),
                    percentile(0.95), *std::max_element(ms.begin(), ms.end()), ms.size());
    }
};

}  // namespace bench
