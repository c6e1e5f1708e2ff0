/*
 * Tests how windows keep their place, size, column widths and modes in an ini file and get them
 * back. A set of keys says which values a window takes part with, and the window's name picks the
 * section, so saving and restoring must use the same two. The fixture points the store at a file
 * in a temporary folder, and the tests either save through SaveWindowGeometry or write the keys by
 * hand to build incomplete or impossible places. The last test covers the choice of the file
 * itself.
 */
#include "halvex/browser/mainwindow/WindowGeometryStore.h"

#include "platform/os/IniFile.h"
#include "testsupport/EnvGuard.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QShowEvent>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// The file name is set for the whole process, so SetUp points it into this test's own folder and
// TearDown takes that back before the folder is removed with the fixture.
class GeometryStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SetGeometryFileName(file());
    }
    void TearDown() override { SetGeometryFileName({}); }
    QString file() const { return m_dir.filePath(QStringLiteral("tesseran.ini")); }

    QTemporaryDir m_dir;
};

// The default key set with position, Width and Height; the argument adds the maximized state.
TGeometryKeys sized(bool maximized = false)
{
    TGeometryKeys keys;
    keys.maximized = maximized;
    return keys;
}

} // namespace

TEST_F(GeometryStoreTest, SavesTheWindowsKeysAndRestoresThem)
{
    EXPECT_FALSE(QFile::exists(file())); // created on the first write
    QWidget w;
    w.setGeometry(40, 50, 300, 200);
    TGeometryKeys keys = sized();
    keys.editorMode = true;
    keys.directory = true;
    // The widths are paired with these column numbers by position: 120 belongs to column 1 and 80
    // to column 3, so 80 is looked for under "ColumnWidth[3]".
    keys.columns = {1, 3};
    SaveWindowGeometry(w, QStringLiteral("FilterForm"), keys, {true, QStringLiteral("/tmp/out"), {120, 80}});

    const os::IniFile ini(file());
    EXPECT_EQ(ini.readString("FilterForm", "X"), "40");
    EXPECT_EQ(ini.readString("FilterForm", "Height"), "200");
    EXPECT_EQ(ini.readString("FilterForm", "IsEditorMode"), "1");
    EXPECT_EQ(ini.readString("FilterForm", "ColumnWidth[3]"), "80");
    EXPECT_EQ(ini.readString("FilterForm", "Directory"), "/tmp/out");

    QWidget other;
    other.setGeometry(0, 0, 10, 10);
    bool modeApplied = false;
    // The extras passed in are what the window would use without stored values. The file's 120 and
    // 80 must win over the 5 and 5 given here.
    const TWindowExtras got = RestoreWindowGeometry(
        other, QStringLiteral("FilterForm"), keys, {false, {}, {5, 5}}, [&](const TWindowExtras& e) {
            modeApplied = e.editorMode;
            EXPECT_EQ(other.pos(), QPoint(0, 0)); // modes come before the place
        });
    EXPECT_TRUE(modeApplied);
    EXPECT_EQ(other.pos(), QPoint(40, 50));
    EXPECT_EQ(other.size(), QSize(300, 200));
    EXPECT_EQ(got.directory, "/tmp/out");
    EXPECT_EQ(got.columnWidths, (QList<int>{120, 80}));
}

TEST_F(GeometryStoreTest, PlaceIsRestoredOnlyWhenEveryKeyOfTheSetIsThere)
{
    // X, Y and Height are written but Width is missing, so the full set is incomplete and not even
    // the position may be taken from it.
    os::IniFile(file()).writeInteger("SearchDataForm", "X", 10);
    os::IniFile(file()).writeInteger("SearchDataForm", "Y", 20);
    os::IniFile(file()).writeInteger("SearchDataForm", "Height", 99);

    QWidget w;
    w.setGeometry(1, 2, 300, 200);
    RestoreWindowGeometry(w, QStringLiteral("SearchDataForm"), sized());
    EXPECT_EQ(w.geometry(), QRect(1, 2, 300, 200));

    // For a set that asks for no size the same section is complete, so the window moves to 10, 20
    // and keeps its 300 by 200.
    TGeometryKeys positionOnly;
    positionOnly.size = TGeometryKeys::Size::None;
    RestoreWindowGeometry(w, QStringLiteral("SearchDataForm"), positionOnly);
    EXPECT_EQ(w.geometry(), QRect(10, 20, 300, 200));

    TGeometryKeys wh;
    wh.size = TGeometryKeys::Size::WH; // W and H are other keys than Width and Height
    // W alone, without H, again leaves the set incomplete: the size stays at 300 by 200, and
    // neither the 150 nor the stored Height of 99 is used.
    os::IniFile(file()).writeInteger("SearchDataForm", "W", 150);
    RestoreWindowGeometry(w, QStringLiteral("SearchDataForm"), wh);
    EXPECT_EQ(w.size(), QSize(300, 200));
}

TEST_F(GeometryStoreTest, MaximizedWindowGetsItsPlaceFirst)
{
    QWidget saved;
    saved.setWindowState(Qt::WindowMaximized);
    SaveWindowGeometry(saved, QStringLiteral("PupilAcceptForm"), sized(true));
    os::IniFile ini(file());
    EXPECT_EQ(ini.readString("PupilAcceptForm", "Maximized"), "1");
    // The normal place is written by hand, so the check below does not depend on what saving a
    // maximized window stores for it.
    ini.writeInteger("PupilAcceptForm", "X", 30);
    ini.writeInteger("PupilAcceptForm", "Y", 40);
    ini.writeInteger("PupilAcceptForm", "Width", 320);
    ini.writeInteger("PupilAcceptForm", "Height", 240);

    QWidget w;
    w.setGeometry(0, 0, 100, 100);
    RestoreWindowGeometry(w, QStringLiteral("PupilAcceptForm"), sized(true));
    EXPECT_TRUE(w.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(w.geometry(), QRect(30, 40, 320, 240)); // the normal place behind the state
}

TEST_F(GeometryStoreTest, TwoWindowsOfOneClassShareTheSectionAndTheLastClosedWins)
{
    QWidget first, second;
    first.setGeometry(10, 10, 200, 100);
    second.setGeometry(70, 80, 210, 110);
    // The window saved last decides: "first" overwrites the place of "second" in the shared
    // section, while the other section keeps 70, 80 untouched.
    SaveWindowGeometry(second, QStringLiteral("FilterForm"), sized());
    SaveWindowGeometry(first, QStringLiteral("FilterForm"), sized());
    SaveWindowGeometry(second, QStringLiteral("SearchDataForm"), sized());

    QWidget w;
    RestoreWindowGeometry(w, QStringLiteral("FilterForm"), sized());
    EXPECT_EQ(w.geometry(), QRect(10, 10, 200, 100));
    RestoreWindowGeometry(w, QStringLiteral("SearchDataForm"), sized());
    EXPECT_EQ(w.geometry(), QRect(70, 80, 210, 110));
}

// A window that saves from its own move and resize handlers must not write
// the restore back while it happens.
TEST_F(GeometryStoreTest, NothingIsWrittenWhileRestoring)
{
    // Saves under a section of its own, "W2", so that a write made during the restore can be told
    // from the values being read from "W". The counter shows whether the handlers ran at all.
    class SelfSaving : public QWidget
    {
    public:
        int saves = 0;

    protected:
        void moveEvent(QMoveEvent*) override { save(); }
        void resizeEvent(QResizeEvent*) override { save(); }

    private:
        void save()
        {
            ++saves;
            SaveWindowGeometry(*this, QStringLiteral("W2"), sized());
        }
    };

    os::IniFile(file()).writeInteger("W", "X", 5);
    os::IniFile(file()).writeInteger("W", "Y", 6);
    os::IniFile(file()).writeInteger("W", "Width", 150);
    os::IniFile(file()).writeInteger("W", "Height", 160);
    SelfSaving w;
    w.show();
    QCoreApplication::processEvents();
    // Showing the window sends it move and resize events of its own, which may already have saved.
    // The section and the counter are cleared so that what follows speaks of the restore alone.
    os::IniFile(file()).eraseSection("W2");
    w.saves = 0;
    RestoreWindowGeometry(w, QStringLiteral("W"), sized());
    // Without this the last check could pass merely because no handler ran: the handlers did call
    // the save, and the save was held back.
    EXPECT_GT(w.saves, 0);
    EXPECT_FALSE(IsRestoringGeometry(w));
    EXPECT_FALSE(os::IniFile(file()).sectionExists("W2"));
}

// A window that keeps only its place reopens where it was, however often
// it opens: restored before it shows (the value editors) or as it shows (the
// movement dialogs), saved as it closes.
TEST_F(GeometryStoreTest, AWindowKeepingItsPlaceReopensWhereItWas)
{
    class Dialog : public QDialog
    {
    public:
        // Plays both kinds of window: with false the place is restored here, before showing, and
        // with true it waits for the show event.
        explicit Dialog(bool restoreAsShown) : m_asShown(restoreAsShown)
        {
            resize(260, 120);
            if (!m_asShown)
                RestoreWindowGeometry(*this, QStringLiteral("PupilTransferForm"), TGeometryKeys::PositionOnly());
        }
        // reject() ends up here too, so this one place covers every result code. It saves before
        // the base class hides the dialog.
        void done(int r) override
        {
            SaveWindowGeometry(*this, QStringLiteral("PupilTransferForm"), TGeometryKeys::PositionOnly());
            QDialog::done(r);
        }

    protected:
        void showEvent(QShowEvent* e) override
        {
            // A spontaneous show comes from the window system, as when a minimized window returns,
            // and must not move the dialog. Restoring comes before QDialog::showEvent because that
            // centres a dialog which has not been moved yet.
            if (m_asShown && !e->spontaneous())
                RestoreWindowGeometry(*this, QStringLiteral("PupilTransferForm"), TGeometryKeys::PositionOnly());
            QDialog::showEvent(e);
        }

    private:
        bool m_asShown;
    };

    for (const bool asShown : {false, true}) {
        os::IniFile(file()).writeInteger("PupilTransferForm", "X", 200);
        os::IniFile(file()).writeInteger("PupilTransferForm", "Y", 150);
        // Five rounds, because mixing up the corner of the frame with that of its contents would
        // shift the window a little at each opening, and the shift would add up.
        for (int opening = 0; opening < 5; ++opening) {
            Dialog d(asShown);
            d.show();
            QCoreApplication::processEvents();
            EXPECT_EQ(d.geometry().topLeft(), QPoint(200, 150)) << asShown << " opening " << opening;
            d.reject();
            const os::IniFile ini(file());
            EXPECT_EQ(ini.readInteger("PupilTransferForm", "X", -1), 200) << asShown << " opening " << opening;
            EXPECT_EQ(ini.readInteger("PupilTransferForm", "Y", -1), 150) << asShown << " opening " << opening;
        }
    }
}

// A place stored on a larger screen, or on a monitor that is gone, opens on
// this screen's available area, and a stored size larger than it is bounded
// to it; a window of a content-given size is moved whole onto it.
TEST_F(GeometryStoreTest, APlaceStoredOffTheScreenOpensOnIt)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    TGeometryKeys widthOnly;
    widthOnly.size = TGeometryKeys::Size::Width;
    // QRect::right() is the last column inside the rectangle, hence the 299 for a width of 300: on
    // an area from 0 to 799 the window goes to x 500 and covers 500 to 799. In the width-only row
    // the stored height of 999 is ignored and the window's own 120 stays, and the place-only row
    // likewise keeps 260 by 120.
    const struct
    {
        const char* what;
        TGeometryKeys keys;
        QRect stored;
        QRect expected;
    } cases[] = {
        {"right of and below the screen", sized(), QRect(area.right() + 900, area.bottom() + 700, 300, 200),
         QRect(area.right() - 299, area.bottom() - 199, 300, 200)},
        {"left of and above the screen", sized(), QRect(area.left() - 2000, area.top() - 1500, 300, 200),
         QRect(area.topLeft(), QSize(300, 200))},
        {"larger than the screen", sized(), QRect(area.left() + 40, area.top() + 30, area.width() + 600,
                                                  area.height() + 400),
         area},
        {"only the width kept", widthOnly, QRect(area.left() + 40, area.top() + 30, area.width() * 3, 999),
         QRect(area.left(), area.top() + 30, area.width(), 120)},
        {"a place alone", TGeometryKeys::PositionOnly(), QRect(area.right() + 1, area.top() + 10, 1, 1),
         QRect(area.right() - 259, area.top() + 10, 260, 120)},
    };
    for (const auto& c : cases) {
        os::IniFile ini(file());
        // All four keys are written anew for each case, whether its key set reads them or not, so
        // nothing of the previous case is left over.
        ini.eraseSection("Away");
        ini.writeInteger("Away", "X", c.stored.x());
        ini.writeInteger("Away", "Y", c.stored.y());
        ini.writeInteger("Away", "Width", c.stored.width());
        ini.writeInteger("Away", "Height", c.stored.height());
        QWidget w;
        // Starts from a place well inside the screen and a size of its own, which the cases that
        // do not restore a width or height must preserve.
        w.setGeometry(area.left() + 5, area.top() + 5, 260, 120);
        RestoreWindowGeometry(w, QStringLiteral("Away"), c.keys);
        EXPECT_EQ(w.geometry(), c.expected) << c.what;
        EXPECT_TRUE(area.contains(w.geometry())) << c.what;
    }
}

TEST(GeometryFileTest, UnwritableProgramFolderSendsTheFileToTheUserConfigurationFolder)
{
    QTemporaryDir config, program;
    // Points the user's configuration folder at a temporary one, so the test neither reads nor
    // creates anything in the real one.
    testsupport::EnvGuard xdg("XDG_CONFIG_HOME", config.path().toUtf8());
    EXPECT_EQ(GeometryFileNameIn(program.path()), QDir(program.path()).filePath("tesseran.ini"));

    const QString userFile = QDir(config.path()).filePath("kestrova/tesseran.ini");
    // Permissions do not stop root, so the unwritable folders are ones that
    // take no file at all.
    EXPECT_EQ(GeometryFileNameIn(program.filePath("gone")), userFile);
    EXPECT_EQ(GeometryFileNameIn(QStringLiteral("/proc")), userFile);
    // Choosing the user's file also creates its folder, so that the first write finds it there.
    EXPECT_TRUE(QDir(config.path() + "/kestrova").exists());
}
