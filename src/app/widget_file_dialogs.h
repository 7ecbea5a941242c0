#pragma once
// The platform's file dialogs, opened window-modal without a nested event loop.

#include "services/file_dialogs.h"

#include <QPointer>
#include <QWidget>

class WidgetFileDialogs : public FileDialogs {
public:
    explicit WidgetFileDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    QCoro::Task<std::optional<QString>> askSavePath(QString title, QString suggestedName) override;
    QCoro::Task<QStringList> askOpenPaths(QString title, QStringList nameFilters) override;

private:
    QPointer<QWidget> m_parent;
};
