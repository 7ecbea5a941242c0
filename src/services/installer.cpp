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
    co_await download(url, file, onProgress);
    verify(file);
    launch(file);
    quit();
}

QCoro::Task<> DownloadingInstaller::download(QUrl url, QString path, Progress onProgress)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw InstallError(QStringLiteral("Could not write the installer: ") + file.errorString());
    // A plain request: none of the back end's headers (the bearer token above all) goes out here.
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(std::max(1, Timings::current().requestTimeoutMs));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(m_network.get(request),
                                                                    [](QNetworkReply* r) { r->deleteLater(); });
    qint64 received = 0;
    int lastPercent = -1;
    QString writeError;
    auto statusOf = [](QNetworkReply* r) { return r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&, r = reply.get()] {
        if (statusOf(r) > 299 || !writeError.isEmpty()) {
            r->readAll();
            return;
        }
        const QByteArray chunk = r->readAll();
        if (file.write(chunk) != chunk.size()) {
            writeError = file.errorString();
            r->abort();
            return;
        }
        received += chunk.size();
        const qint64 total = r->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (total > 0 && onProgress) {
            const double fraction = std::min(1.0, double(received) / double(total));
            const int percent = int(fraction * 100);
            if (percent != lastPercent) {
                lastPercent = percent;
                onProgress(fraction);
            }
        }
    });
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    file.close();
    const int status = statusOf(reply.get());
    if (status > 299)
        throw InstallError(QStringLiteral("HttpError: download failed (%1)").arg(status));
    if (!writeError.isEmpty())
        throw InstallError(QStringLiteral("Could not write the installer: ") + writeError);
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
