#include "widgets/update/update_gate.h"

#include <QVBoxLayout>

UpdateGate::UpdateGate(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void UpdateGate::setPage(QWidget* page)
{
    if (m_page == page)
        return;
    if (m_page)
        m_page->deleteLater();
    m_page = page;
    if (page)
        layout()->addWidget(page);
}
