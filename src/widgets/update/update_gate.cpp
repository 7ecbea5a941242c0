#include "widgets/update/update_gate.h"

#include "screens/frame/page_stack.h"
#include "state/app_state.h"

#include <QVBoxLayout>

UpdateGate::UpdateGate(AppState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("updateGate"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new PageStack;
    layout->addWidget(m_stack);
}

void UpdateGate::setPage(QWidget* page)
{
    m_stack->setHome(page);
}

QWidget* UpdateGate::page() const
{
    return m_stack->home();
}
