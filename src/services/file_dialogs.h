#pragma once
// The platform's file dialogs. The implementation needs widgets, so it lives in the user
// interface and is handed to the core at start; the core only asks.

#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // Asks where to save a file: the dialog's title and the proposed file name. Gives the chosen
    // path, or none when the user cancels. Writing the file is the caller's job.
    virtual QCoro::Task<std::optional<QString>> askSavePath(QString title, QString suggestedName) = 0;
    // Asks for files to open, several at once. `nameFilters` ("Images (*.png *.jpg)") narrow what
    // the dialog offers; none offers any type. Gives the chosen paths in the order the dialog
    // reports them; empty when the user cancels.
    virtual QCoro::Task<QStringList> askOpenPaths(QString title, QStringList nameFilters) = 0;
};
