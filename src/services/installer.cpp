#include "services/installer.h"

#include "api/base_address.h"
#include "api/timings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <memory>
#include <qcoro/qcorosignal.h>

DownloadingInstaller::DownloadingInstaller(QObject* parent) : QObject(parent) {}

QString DownloadingInstaller::fileName()
{
    return QStringLiteral("Orivel-Setup.exe");
}

QString DownloadingInstaller::folderPrefix()
{
    return QStringLiteral("velmotide-update");
}

QCoro::Task<> DownloadingInstaller::install(QUrl url, Progress onProgress)
{
    // The installer runs with the user's rights: it may only come over https (plain http is
    // accepted for loopback, the development back end).
    if (!BaseAddress::acceptable(url.toString()))
        throw InstallError(QStringLiteral("The update address is not a secure (https) address"));
    // A new folder that only this user can read and write (QTemporaryDir makes it 0700), so no
    // other local user can swap the file between the check and the start.
    QTemporaryDir folder(QDir::temp().filePath(folderPrefix() + QStringLiteral("-XXXXXX")));
    if (!folder.isValid())
        throw InstallError(QStringLiteral("Could not create a folder for the update: ") + folder.errorString());
    folder.setAutoRemove(false);
    const QString file = folder.filePath(fileName());
    co_await download(url, file, std::move(onProgress));
    verify(file);
    launch(file);
    quit();
}

namespace {
// Writes a reply into a file as it arrives and reports the fraction received.
class DownloadSink : public QObject {
public:
    DownloadSink(QNetworkReply* reply, const QString& path, Installer::Progress onProgress)
        : m_reply(reply), m_file(path), m_onProgress(std::move(onProgress))
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            m_error = m_file.errorString();
        QObject::connect(reply, &QNetworkReply::readyRead, this, &DownloadSink::take);
    }

    int status() const { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
    const QString& writeError() const { return m_error; }
    void close() { m_file.close(); }

    void take()
    {
        const QByteArray chunk = m_reply->readAll();
        // The body of a failed reply is not the installer; nothing more is written after an error.
        if (status() > 299 || !m_error.isEmpty())
            return;
        if (m_file.write(chunk) != chunk.size()) {
            m_error = m_file.errorString();
            m_reply->abort();
            return;
        }
        m_received += chunk.size();
        const qint64 total = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (total <= 0 || !m_onProgress)
            return;
        const double fraction = std::min(1.0, double(m_received) / double(total));
        const int percent = int(fraction * 100);
        if (percent != m_lastPercent) {
            m_lastPercent = percent;
            m_onProgress(fraction);
        }
    }

private:
    QNetworkReply* m_reply;
    QFile m_file;
    Installer::Progress m_onProgress;
    qint64 m_received = 0;
    int m_lastPercent = -1;
    QString m_error;
};
}  // namespace

QCoro::Task<> DownloadingInstaller::download(QUrl url, QString path, Progress onProgress)
{
    // A plain request: none of the back end's headers (the bearer token above all) goes out here.
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(std::max(1, Timings::current().requestTimeoutMs));
    QNetworkReply* reply = m_network.get(request);
    auto sink = std::make_unique<DownloadSink>(reply, path, std::move(onProgress));
    reply->setParent(sink.get());  // both go when the download ends
    if (!sink->writeError().isEmpty())
        reply->abort();
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    sink->take();  // whatever arrived with the end
    sink->close();
    const int status = sink->status();
    if (status > 299)
        throw InstallError(QStringLiteral("HttpError: download failed (%1)").arg(status));
    if (!sink->writeError().isEmpty())
        throw InstallError(QStringLiteral("Could not write the installer: ") + sink->writeError());
    if (reply->error() != QNetworkReply::NoError)
        throw InstallError(QStringLiteral("The download failed: ") + reply->errorString());
}

void DownloadingInstaller::quit()
{
    QCoreApplication::exit(0);
}

QString LinuxInstaller::refusal()
{
    return QStringLiteral(
        "Updates cannot be installed from here on Linux: the offered installer is for Windows and cannot be "
        "verified or started on this system. Orivel AI keeps running; install the new version with your "
        "package manager.");
}

QCoro::Task<> LinuxInstaller::install(QUrl, Progress)
{
    throw InstallError(refusal());
    co_return;
}

void FakeInstaller::verify(const QString& file)
{
    verified << file;
    if (!signatureValid)
        throw InstallError(QStringLiteral("The installer failed verification: its signature is not valid"));
}

void FakeInstaller::launch(const QString& file)
{
    launched << file;
}
