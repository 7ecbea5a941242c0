#include "widgets/cards/card_kinds.h"

QWidget* makeAskCard(const CardData&, const CardEnv&, QWidget*)
{
    return nullptr;
}
