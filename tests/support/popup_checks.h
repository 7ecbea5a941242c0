#pragma once
// Drop-down lists as a person meets them: opened with a click, each entry there to be read and
// picked. Used wherever the program shows a QComboBox, in the application's own style.

#include <QAbstractItemView>
#include <QComboBox>
#include <QScreen>
#include <QStringList>
#include <QTest>

#include <algorithm>

namespace PopupChecks {

// Opens `combo` with a click and tells what keeps its entries from being seen: "" when the list
// opened within the screen and shows the first entries it has room for, each about a line high.
inline QString comboListProblem(QComboBox* combo)
{
    if (!combo)
        return QStringLiteral("there is no drop-down");
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* view = combo->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); }, 2000))
        return QStringLiteral("a click opened no list");
    QStringList problems;
    const int line = view->fontMetrics().height();
    const QRect screen = combo->screen()->availableGeometry();
    const QRect popup = view->window()->geometry();
    if (popup.height() > screen.height() || popup.width() > screen.width())
        problems << QStringLiteral("the list (%1×%2) is larger than the screen").arg(popup.width()).arg(popup.height());
    const int room = std::min(combo->count(), combo->maxVisibleItems());
    int shown = 0;
    for (int row = 0; row < combo->count(); ++row) {
        const QRect r = view->visualRect(combo->model()->index(row, combo->modelColumn()));
        if (r.height() < line || r.height() > 3 * line)
            problems << QStringLiteral("entry \"%1\" is %2 px high (a line is %3)")
                            .arg(combo->itemText(row))
                            .arg(r.height())
                            .arg(line);
        if (view->viewport()->rect().contains(r))
            ++shown;
    }
    if (shown < room) {
        const QRect first = view->visualRect(combo->model()->index(0, combo->modelColumn()));
        problems << QStringLiteral("the list shows %1 entries whole where it has room for %2 (list %3,%4 %5×%6 on a "
                                   "screen %7 high; viewport %8 high; first entry at %9, %10 high)")
                        .arg(shown)
                        .arg(room)
                        .arg(popup.x())
                        .arg(popup.y())
                        .arg(popup.width())
                        .arg(popup.height())
                        .arg(screen.height())
                        .arg(view->viewport()->height())
                        .arg(first.y())
                        .arg(first.height());
    }
    combo->hidePopup();
    problems.removeDuplicates();
    return problems.mid(0, 3).join(QStringLiteral("; "));
}

}  // namespace PopupChecks
