/*
 * Checks what the running application shows its user: Qt's stock texts in Russian, a readable
 * selection colour, the default locale, the window icon and the file dialog's list. The tests read
 * the palette, locale, icon and translations from the QApplication of the process and set none of
 * these up themselves, so it must be configured before they run. Those that look into a file
 * dialog's list first force Qt's own widget dialog, then call os::localizeFileDialog, then turn
 * the event loop until the file system model knows the file they wait for. Only then do they read
 * the model, the view and its delegate.
 */
#include "platform/os/Application.h"
#include "platform/os/QtPrompts.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Reduces captions to the bare words, so that they can be compared whole: "&Copy\tCtrl+C" becomes
// "Copy". The shortcut after the tab has to go because key names are in Latin letters, which the
// search for English would report.
QStringList plainTexts(const QList<QString>& texts)
{
    QStringList out;
    for (QString t : texts)
        out << t.remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    return out;
}

} // namespace

TEST(ApplicationTest, QtsOwnTextsAreRussian)
{
    QLineEdit edit;
    // The caller owns the menu that createStandardContextMenu returns. Declared after the field,
    // it is destroyed before it.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QList<QString> actions;
    for (const QAction* a : menu->actions())
        actions << a->text();
    const QStringList menuTexts = plainTexts(actions);
    EXPECT_TRUE(menuTexts.contains(QStringLiteral("Копировать"))) << menuTexts.join(u'|').toStdString();
    EXPECT_FALSE(menuTexts.contains(QStringLiteral("Copy")));

    QFileDialog dialog;
    // A native dialog would have no Qt buttons for findChildren to find.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QList<QString> buttons;
    for (const QPushButton* b : dialog.findChildren<QPushButton*>())
        buttons << b->text();
    const QStringList buttonTexts = plainTexts(buttons);
    EXPECT_TRUE(buttonTexts.contains(QStringLiteral("Открыть"))) << buttonTexts.join(u'|').toStdString();
    EXPECT_FALSE(buttonTexts.contains(QStringLiteral("Cancel")));
}

// Every text Qt's file dialog shows, in its three uses, is Russian: the
// captions, buttons, hints, menus, column headers and the kind of a folder
// and of the root, which Qt's translation lacks.
TEST(ApplicationTest, FileDialogsShowNoEnglish)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    // 0 leaves the dialog as it is, for opening a file, 1 saves and 2 picks a folder. Both modes
    // are set after localizeFileDialog, so the Russian texts must also survive Qt changing its
    // captions for the new mode.
    for (const int use : {0, 1, 2}) {
        SCOPED_TRACE(use);
        QFileDialog dialog(nullptr, QString(), dir.path());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        os::localizeFileDialog(dialog);
        if (use == 1)
            dialog.setAcceptMode(QFileDialog::AcceptSave);
        if (use == 2)
            dialog.setFileMode(QFileDialog::Directory);
        dialog.show();
        auto* model = dialog.findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        QElapsedTimer waited;
        waited.start();
        // The model reads folders on a thread of its own and delivers the result through the event
        // loop, so sleeping here would not do. After five seconds the loop gives up, and a folder
        // still missing fails the validity check further down.
        while (!model->index(dir.filePath(QStringLiteral("sub"))).isValid() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

        QStringList texts{dialog.windowTitle()};
        for (const QLabel* l : dialog.findChildren<QLabel*>())
            texts << l->text();
        for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
            texts << b->text() << b->toolTip();
        for (const QAction* a : dialog.findChildren<QAction*>())
            texts << a->text();
        for (const QComboBox* c : dialog.findChildren<QComboBox*>())
            if (c->objectName() != QStringLiteral("lookInCombo")) // the folders' paths
                for (int i = 0; i < c->count(); ++i)
                    texts << c->itemText(i);
        for (int c = 0; c < model->columnCount(); ++c)
            texts << model->headerData(c, Qt::Horizontal).toString();
        const QModelIndex folder = model->index(dir.filePath(QStringLiteral("sub")));
        ASSERT_TRUE(folder.isValid());
        // Column 2 of QFileSystemModel is the kind of the entry, after the name and the size.
        EXPECT_EQ(model->data(folder.siblingAtColumn(2)).toString(), QStringLiteral("Папка"));
        texts << model->data(model->index(QStringLiteral("/")).siblingAtColumn(2)).toString();
        // One Latin letter anywhere is enough to fail, so texts that hold paths must stay out of
        // the list.
        const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
        // The filter "Все файлы (*)" keeps its pattern.
        for (const QString& text : plainTexts(texts))
            EXPECT_FALSE(QString(text).remove(QStringLiteral("(*)")).contains(latin)) << text.toStdString();
    }
}

// Fusion's blue took its white text at 3.7:1: the program's selection is
// dark enough for 4.5:1, whether the window is active or not.
TEST(ApplicationTest, SelectedTextReadsOnTheSelection)
{
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        EXPECT_GE(os::contrastRatio(QApplication::palette().color(group, QPalette::HighlightedText),
                                    QApplication::palette().color(group, QPalette::Highlight)),
                  4.5)
            << group;
    // A palette of dark text on a dark selection gets a lighter one.
    QPalette dark;
    // By the WCAG formula black on this navy reaches only about 1.3:1. For 4.5:1 against black the
    // selection needs a relative luminance of at least 0.175, so the colour has to change for the
    // check to pass.
    dark.setColor(QPalette::Highlight, QColor(0, 0, 128));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    EXPECT_GE(os::contrastRatio(Qt::black, os::readableSelection(dark).color(QPalette::Highlight)), 4.5);
}

TEST(ApplicationTest, DatesFollowTheSystemLocaleUnlessItNamesNoLanguage)
{
    const struct {
        QLocale system;
        QLocale::Language shown;
    } cases[] = {
        {QLocale::c(), QLocale::Russian},
        {QLocale(QStringLiteral("C.UTF-8")), QLocale::Russian},
        {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::English},
        {QLocale(QLocale::German, QLocale::Germany), QLocale::German},
        {QLocale(QLocale::Russian, QLocale::Russia), QLocale::Russian},
    };
    // Only the language is compared. Both spellings of the C locale fall back to Russian, while
    // English and German stay as the system has them.
    for (const auto& c : cases)
        EXPECT_EQ(os::displayLocale(c.system).language(), c.shown) << c.system.name().toStdString();
    // The running program took it as the default.
    EXPECT_EQ(QLocale(), os::displayLocale(QLocale::system()));
}

TEST(ApplicationTest, WindowsWithoutAnIconOfTheirOwnShowTheSuitesIcon)
{
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull()) << "Qt would show its own logo";
    // All three sides are multiples of 16, so the sample points below divide exactly: at 32 the
    // blue is read at x = 2 and the white at x = 10, both at y = 16.
    for (const int side : {16, 32, 48}) {
        const QImage image = icon.pixmap(side, side).toImage();
        ASSERT_EQ(image.size(), QSize(side, side));
        // The blue square in a corner, the white page beside the middle.
        EXPECT_EQ(QColor(image.pixel(side / 16, side / 2)), QColor(0x1f, 0x4e, 0x79)) << side;
        EXPECT_EQ(QColor(image.pixel(side * 5 / 16, side / 2)), QColor(Qt::white)) << side;
    }
    QWidget window;
    // Equal cache keys mean the same icon data, so the window fell back to the application's icon.
    EXPECT_EQ(window.windowIcon().cacheKey(), icon.cacheKey());
}

TEST(ApplicationTest, FileDialogsWriteSizesInTheSuitesLocale)
{
    // Sizes in bytes take the word's form that goes with the number.
    const std::pair<int, QString> cases[] = {
        {0, QStringLiteral("0 байт")},   {3, QStringLiteral("3 байта")},  {13, QStringLiteral("13 байт")},
        {22, QStringLiteral("22 байта")}, {69, QStringLiteral("69 байт")},
        // Larger ones in Russian units, not Qt's "KiB".
        {1536, QLocale().toString(1.5, 'f', 1) + QStringLiteral(" КБ")},
        {10 * 1024 + 512, QLocale().toString(10.5, 'f', 1) + QStringLiteral(" КБ")},
    };
    QTemporaryDir dir;
    // The size is part of the name, as in "f69.txt", which lets the later loop find the file for
    // each case again.
    const auto fileOf = [&](int bytes) { return dir.filePath(QStringLiteral("f%1.txt").arg(bytes)); };
    for (const auto& [bytes, text] : cases) {
        QFile f(fileOf(bytes));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
    }
    QFileDialog dialog(nullptr, QString(), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    os::localizeFileDialog(dialog);
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    QElapsedTimer waited;
    waited.start();
    // The wait is for one file; the check of each cell below stops the test if another is not
    // listed.
    while (!model->index(fileOf(69)).isValid() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    // The cast succeeds only if localizeFileDialog has put its own delegate on the detailed list.
    const auto* delegate = dynamic_cast<const os::FileListDelegate*>(details->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    for (const auto& [bytes, text] : cases) {
        const QModelIndex size = model->index(fileOf(bytes)).siblingAtColumn(1);
        ASSERT_TRUE(size.isValid()) << bytes;
        // 13 ends in 3 but takes the form of 69, not that of 3. 1536 / 1024 gives 1.5 and 10752 /
        // 1024 gives 10.5, with the decimal sign of the default locale.
        EXPECT_EQ(delegate->localText(size), text);
    }
    // A null text means that the delegate has no wording of its own for the name column.
    EXPECT_TRUE(delegate->localText(model->index(fileOf(69))).isNull()) << "the name stays Qt's";
}

// Qt sizes the list's size and date columns for its English texts; ours
// show whole in them and in sight, at the desktop's small and large font.
TEST(ApplicationTest, FileDialogsShowTheirSizesAndDatesWhole)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("20242025.fbk"));
    {
        // The inner block closes the file, so its full 1.5 MiB are written before a dialog lists
        // it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1536 * 1024, 'x'));
    }
    const QFont before = QApplication::font();
    for (const int points : {9, 11}) {
        SCOPED_TRACE(points);
        QFont font = before;
        font.setPointSize(points);
        // Set before the dialog is built, so that its columns are laid out for this font.
        QApplication::setFont(font);
        QFileDialog dialog(nullptr, QString(), dir.path());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setViewMode(QFileDialog::Detail);
        os::localizeFileDialog(dialog);
        dialog.show();
        auto* model = dialog.findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        QElapsedTimer waited;
        waited.start();
        while (!model->index(file).isValid() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Gives events still pending after the listing, such as layout requests, a turn before any
        // width is read.
        QCoreApplication::processEvents();
        auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(details, nullptr);
        // Column 1 is the size and column 3 the date of the last change.
        for (const int column : {1, 3}) {
            const QModelIndex cell = model->index(file).siblingAtColumn(column);
            ASSERT_TRUE(cell.isValid());
            QStyleOptionViewItem option;
            option.initFrom(details);
            // The width the delegate asks for to show the cell whole, which the header's section
            // must at least match.
            const int needs = details->itemDelegate()->sizeHint(option, cell).width();
            EXPECT_LE(needs, details->header()->sectionSize(column))
                << static_cast<const os::FileListDelegate*>(details->itemDelegate())->localText(cell).toStdString();
        }
        // The date stands in sight, not past the list's right edge.
        const QRect date = details->visualRect(model->index(file).siblingAtColumn(3));
        // visualRect is in the viewport's coordinates, so a column wide enough but beyond the
        // right edge still fails here.
        EXPECT_LE(date.right(), details->viewport()->width()) << "dialog " << dialog.width() << " px wide";
    }
    // The font belongs to the whole process; without this, later tests would run with 11 points.
    QApplication::setFont(before);
}
