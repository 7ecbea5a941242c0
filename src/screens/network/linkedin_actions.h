#pragma once
// The account actions of the network page: link a LinkedIn account live (a sign-in page the back
// end prepares, opened in the browser), sync it, unlink it, import the data export LinkedIn
// e-mails (the ZIP, or Connections.csv out of it) and set the booking link and signature that
// outreach messages use. Each reports its outcome in the page's message bar and, but for the
// preferences, loads the page's overview again.
//
// The import streams the file to the back end (it may be tens of megabytes) and refuses, before
// sending anything, a file whose name is not a ZIP or CSV or that is larger than importCapBytes.

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class NetworkScreen;

class LinkedInActions : public QObject {
    Q_OBJECT
public:
    // The largest export the import sends; the back end refuses larger ones too.
    static constexpr qint64 importCapBytes = 60LL * 1024 * 1024;

    explicit LinkedInActions(NetworkScreen& page);

    QCoro::Task<> link();
    QCoro::Task<> sync();
    QCoro::Task<> unlink();
    // Asks for the file with the open-file dialog, then importFile().
    QCoro::Task<> importExport();
    QCoro::Task<> importFile(QString path);
    QCoro::Task<> editPreferences();

    // The content type an export file of this name is sent with; none when it is not one.
    static std::optional<QString> importType(const QString& fileName);

signals:
    // An action has ended, whatever its outcome: "link", "sync", "unlink", "import", "prefs".
    void ended(const QString& action);

private:
    QCoro::Task<> syncNow();
    void fail(std::exception_ptr error);

    QPointer<NetworkScreen> m_page;
};
