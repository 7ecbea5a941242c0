#pragma once
// Installing an offered update: download the installer, verify it, start it, end the client.
//
// The installer is downloaded into a new private folder under the system's temporary directory
// and is started only after its signature has been verified; anything that fails leaves the
// client running and throws InstallError with a sentence for the user.

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

class InstallError : public std::runtime_error {
public:
    explicit InstallError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

class Installer {
public:
    using Progress = std::function<void(double fraction)>;
    virtual ~Installer() = default;

    // Ends the process on success; throws InstallError (or another exception) otherwise.
    virtual QCoro::Task<> install(QUrl url, Progress onProgress) = 0;
};

// The steps every platform shares: a new private folder, the streamed download (without any of
// the back end's headers), the check, the start and the end of the client. Platforms supply the
// check and the start.
class DownloadingInstaller : public QObject, public Installer {
    Q_OBJECT
public:
    explicit DownloadingInstaller(QObject* parent = nullptr);

    QCoro::Task<> install(QUrl url, Progress onProgress) override;

    // The name of the downloaded file inside its folder, and the folder's name prefix.
    static QString fileName();
    static QString folderPrefix();

    // Streams url into file. A status above 299 fails with "HttpError: download failed (<status>)";
    // a failure while reading fails too and leaves the partial file. onProgress gets
    // received / total when the reply announces its length, at most once per whole percent.
    QCoro::Task<> download(QUrl url, QString file, Progress onProgress);

protected:
    // Throws InstallError unless the file is a correctly signed installer of the trusted publisher.
    virtual void verify(const QString& file) = 0;
    // Starts the installer silently without waiting for it; throws InstallError when it cannot.
    virtual void launch(const QString& file) = 0;
    // Ends the client so that the installer can replace it.
    virtual void quit();

private:
    QNetworkAccessManager m_network;
};

// This platform has no installer the client could verify or start: the offered installers are
// for Windows. Every install is refused at once, before anything is downloaded.
class LinuxInstaller : public Installer {
public:
    QCoro::Task<> install(QUrl url, Progress onProgress) override;
    static QString refusal();
};

// Tests: the real download and order of steps, with a check whose outcome the test sets and a
// start and an end that are only recorded.
class FakeInstaller : public DownloadingInstaller {
    Q_OBJECT
public:
    using DownloadingInstaller::DownloadingInstaller;

    bool signatureValid = true;
    QStringList verified;  // files checked, in order
    QStringList launched;  // files started, in order
    int quits = 0;

protected:
    void verify(const QString& file) override;
    void launch(const QString& file) override;
    void quit() override { ++quits; }
};
