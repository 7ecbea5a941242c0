#include "widgets/cards/card_kinds.h"

QWidget* makeShowCard(const CardData&, const CardEnv&, QWidget*)
{
    return nullptr;
}
