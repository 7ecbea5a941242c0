/*
 * Opens a QFileDialog and suspends the coroutine until it finishes, while the event loop keeps
 * running. Each call makes its own dialog, reads the selection after resuming and then schedules
 * the deletion.
 */
#include "app/widget_file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <qcoro/qcorosignal.h>

QCoro::Task<std::optional<QString>> WidgetFileDialogs::askSavePath(QString title, QString suggestedName)
{
    QPointer<QFileDialog> dialog =
        new QFileDialog(m_parent, title, QDir::homePath() + QLatin1Char('/') + suggestedName);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The selection is read after the dialog has closed, so closing must not delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    // The parent owns the dialog and may have destroyed it during the wait; that counts as a
    // cancel.
    if (!dialog)
        co_return std::nullopt;
    std::optional<QString> path;
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        path = dialog->selectedFiles().constFirst();
    dialog->deleteLater();
    co_return path;
}

QCoro::Task<QStringList> WidgetFileDialogs::askOpenPaths(QString title, QStringList nameFilters)
{
    QPointer<QFileDialog> dialog = new QFileDialog(m_parent, title, QDir::homePath());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    if (!nameFilters.isEmpty())
        dialog->setNameFilters(nameFilters);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    // As above, a dialog that is gone gives the same empty list as a cancelled one.
    if (!dialog)
        co_return QStringList();
    QStringList paths;
    if (result == QDialog::Accepted)
        paths = dialog->selectedFiles();
    dialog->deleteLater();
    co_return paths;
}
