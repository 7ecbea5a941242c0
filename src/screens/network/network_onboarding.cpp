/*
 * Builds the invitation shown over the tabs while there are no contacts. The constructor lays out
 * one centred column of texts and buttons inside a scroll area, and the buttons' clicks leave as
 * signals, so the owner decides what they start. Whether the link button exists is settled at
 * construction and cannot change afterwards; the owner makes a new widget for that.
 */
#include "screens/network/network_onboarding.h"

#include "widgets/common/controls.h"
#include "widgets/common/icons.h"
#include "widgets/common/labels.h"

#include <QPushButton>
#include <QVBoxLayout>

NetworkOnboarding::NetworkOnboarding(bool canLink, QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("networkOnboarding"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* content = new QWidget;
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(24, 40, 24, 24);
    // The texts wrap within a column of reading width, centred in the page.
    auto* inner = new QWidget;
    // The cap works with the 1:10:1 stretches below: in a narrow page the column gets about ten
    // twelfths of the width, and in a wide one it stops at 560 and the two side stretches share
    // the rest.
    inner->setMaximumWidth(560);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    outer->addStretch(1);
    outer->addWidget(inner, 10);
    outer->addStretch(1);

    const auto centred = [](ToneLabel* label) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter);
        return label;
    };
    column->addWidget(new IconView(Icon::Hub, 48, &LumaqTokens::accent), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(centred(
        new ToneLabel(QStringLiteral("Your network, working for you"), &LumaqTokens::text, 20, QFont::DemiBold)));
    column->addSpacing(8);
    column->addWidget(
        centred(new ToneLabel(QStringLiteral("Bring in your LinkedIn connections and conversations. I read every "
                                             "profile, tell you who to message today and why, find introductions and "
                                             "people where you travel, and write outreach one person at a time. "
                                             "Nothing is sent without your OK."),
                              &LumaqTokens::mutedText, 14)));
    column->addSpacing(24);
    m_import = toneButton(QStringLiteral("Import LinkedIn export (ZIP)"), ButtonTone::Primary);
    setButtonGlyph(m_import, Icon::Upload);
    connect(m_import, &QPushButton::clicked, this, &NetworkOnboarding::importRequested);
    column->addWidget(m_import, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(centred(new ToneLabel(QStringLiteral("On LinkedIn: Settings → Data privacy → Get a copy of your "
                                                           "data → Connections and Messages. LinkedIn emails the ZIP "
                                                           "within minutes."),
                                            &LumaqTokens::subtleText, 13)));
    // Without live linking m_link stays null, which is what canLink() reports and setBusy() checks
    // for.
    if (canLink) {
        column->addSpacing(20);
        m_link = toneButton(QStringLiteral("Or link LinkedIn for live sync"), ButtonTone::Outlined);
        setButtonGlyph(m_link, Icon::Link);
        connect(m_link, &QPushButton::clicked, this, &NetworkOnboarding::linkRequested);
        column->addWidget(m_link, 0, Qt::AlignHCenter);
    }
    // Takes up the spare height, so the texts and buttons stay together at the top of a tall page.
    column->addStretch(1);
    // The scroll area becomes the owner of content, and with it of the widgets placed in its
    // layouts.
    setWidget(content);
}

void NetworkOnboarding::setBusy(bool busy)
{
    m_import->setEnabled(!busy);
    if (m_link)
        m_link->setEnabled(!busy);
}
