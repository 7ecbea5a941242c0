/*
 * Makes a placeholder tab: a centred label whose object name is the given name plus "Coming".
 */
#include "screens/network/network_tabs.h"

#include "widgets/common/labels.h"

QWidget* makeComingTab(const QString& name)
{
    auto* label = new ToneLabel(QStringLiteral("Coming soon"), &LumaqTokens::subtleText, 14);
    label->setObjectName(name + QStringLiteral("Coming"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}
