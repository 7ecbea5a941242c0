/*
 * Opens the widget file dialog on a folder of three files, selects one and measures from the
 * painted pixels how well its row reads. The theme is set first, then the dialog is opened and
 * pointed at the folder, and the row is grabbed once the selection has appeared. The two helpers
 * turn a pair of colours into a contrast ratio, which the test applies to the colours found in the
 * row.
 */
#include "app_look.h"
#include "await_task.h"
#include "test_registry.h"

#include "app/widget_file_dialogs.h"
#include "widgets/theme/theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

// Relative luminance, from 0 for black to 1 for white. Each sRGB channel is made linear before
// weighting, since the stored values are not proportional to light.
double luminance(QColor c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The order of the arguments does not matter: the lighter colour is always on top, so the ratio
// runs from 1 (equal colours) to 21 (black on white, 1.05 / 0.05).
double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// The widget file dialog, where the desktop has no portal: its selected entry reads well on the
// application's look, light and dark.
class FileDialogLookTest : public QObject {
    Q_OBJECT
private slots:
    void selectedEntryReads_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void selectedEntryReads()
    {
        QFETCH(bool, dark);
        TestLook::Restore restore;
        std::optional<ThemeManager> own;
        // Uses the theme manager that already exists, if there is one, and otherwise makes one
        // that lives until the end of the test.
        ThemeManager* theme = ThemeManager::instance();
        if (!theme)
            theme = &own.emplace();
        theme->setTransitionMs(0);
        theme->apply(*qApp);
        theme->select(dark ? Brightness::Dark : Brightness::Light, QStringLiteral("default"), false);
        // The new palette reaches widgets through posted events, so they are delivered before the
        // dialog is made and grabbed.
        QCoreApplication::processEvents();
        QTemporaryDir home;
        QVERIFY(home.isValid());
        for (const char* name : {"budget.csv", "notes.txt", "photo.png"}) {
            QFile f(home.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        qputenv("HOME", home.path().toLocal8Bit());
        QWidget window;
        window.resize(900, 700);
        window.show();
        WidgetFileDialogs dialogs(&window);
        auto task = dialogs.askOpenPaths(QStringLiteral("Import"), {});
        QFileDialog* dialog = window.findChild<QFileDialog*>();
        QVERIFY(dialog);
        dialog->setDirectory(home.path());
        dialog->selectFile(QStringLiteral("notes.txt"));
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(view);
        // The dialog's file model reads the folder in the background, so the row may be selected
        // only some time after selectFile().
        QTRY_VERIFY(view->selectionModel() && !view->selectionModel()->selectedRows().isEmpty());
        view->setFocus();
        const QModelIndex selected = view->selectionModel()->selectedRows().constFirst();
        const QRect row = view->visualRect(selected);
        QVERIFY(row.isValid());
        // The viewport is grabbed, not the view, because visualRect() is in viewport coordinates.
        const QImage shot = view->viewport()->grab().toImage();
        const QString folder = qEnvironmentVariable("ORIVEL_JOURNEY_SHOTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            dialog->grab().save(QDir(folder).filePath(dark ? QStringLiteral("file-dialog-dark.png")
                                                           : QStringLiteral("file-dialog-light.png")));
        // The row's background: its most frequent colour; its text: the colour farthest from it.
        QHash<QRgb, int> counts;
        // Leaves out the row's top and bottom pixel lines, and clips to the image so that pixel()
        // is never asked for a point outside it.
        const QRect inside = row.adjusted(0, 1, 0, -1) & shot.rect();
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                ++counts[shot.pixel(x, y)];
        QRgb background = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(background))
                background = it.key();
        // Starts at 1, the contrast of the background with itself. Antialiased edge pixels only
        // lower the ratio, so the maximum comes from the strongest colour in the row.
        double best = 1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            best = std::max(best, contrast(QColor(it.key()), QColor(background)));
        QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("the selected entry's text reaches a contrast of %1 on %2")
                                             .arg(best)
                                             .arg(QColor(background).name())));
        // Open and Cancel as plain words, like every footer of ours, not with Qt's old pictures.
        for (const QPushButton* button : dialog->findChildren<QPushButton*>())
            QVERIFY2(button->icon().isNull(), qPrintable(button->text()));
        // The task is still waiting for an answer; rejecting the dialog ends it, and it is awaited
        // while the dialogs object and the window still exist.
        dialog->reject();
        awaitTask(std::move(task));
    }
};

LUMAQ_TEST(FileDialogLookTest)
#include "tst_file_dialog_look.moc"
