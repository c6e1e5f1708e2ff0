#include "halvex/exchange/packetwindows/MassExportFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/browser/tests/support/RecordingDialogs.h"
#include "platform/os/IniFile.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

using namespace testsupport::school;
using velmor::TMassExportForm;

namespace {

class MassExportFormTest : public ::testing::Test
{
protected:
    browsertest::HostOnFixture h;
    testsupport::ScriptedPrompts prompts;
    velmor::TChildDM dm;
    QTemporaryDir iniDir;
    QTemporaryDir out;
    qint64 school3 = 0, school4 = 0;

    void SetUp() override
    {
        velmor::SetGeometryFileName(iniDir.filePath(QStringLiteral("tesseran.ini")));
        // Under the district body: its school, two more and an object of
        // another type.
        school3 = h.school.addObject(kDistrictBody, 2);
        h.school.setValue(school3, 2, QStringLiteral("Школа № 3"));
        school4 = h.school.addObject(kDistrictBody, 2);
        h.school.setValue(school4, 2, QStringLiteral("Школа № 4"));
        h.school.addObject(kDistrictBody, 119);
    }
    void TearDown() override { velmor::SetGeometryFileName({}); }

    void focus(qint64 objId, int typeId)
    {
        dm.FocusedObjID = objId;
        dm.CurrentTypeID = typeId;
    }

    static QList<qint64> rows(const TMassExportForm& f)
    {
        QList<qint64> ids;
        for (int r = 0; r < f.grExportObjects->rowCount(); ++r) {
            EXPECT_EQ(f.grExportObjects->item(r, 0)->checkState(), Qt::Checked);
            ids << f.grExportObjects->item(r, 2)->data(Qt::UserRole).toLongLong();
        }
        return ids;
    }
    static void tick(TMassExportForm& f, int row, bool on)
    {
        f.grExportObjects->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
};

// The district body lists its schools, the regional body its district
// bodies, any other object nothing; "Экспорт" needs a ticked row and a
// folder, at the timer's next tick.
TEST_F(MassExportFormTest, ListsTheSubordinatesAndEnablesExportWhenReady)
{
    focus(kRegionalBody, 112);
    EXPECT_EQ(rows(TMassExportForm(nullptr, dm)), QList<qint64>{kDistrictBody});
    focus(kSchool, 2);
    {
        TMassExportForm f(nullptr, dm);
        EXPECT_TRUE(rows(f).isEmpty());
        f.edDirectory->setText(out.path());
        f.ValidationTimerTimer();
        EXPECT_FALSE(f.btnOk->isEnabled());
    }

    focus(kDistrictBody, 111);
    TMassExportForm f(nullptr, dm);
    EXPECT_EQ(rows(f), (QList<qint64>{kSchool2, school3, school4}));
    EXPECT_EQ(f.grExportObjects->item(1, 1)->text(), QStringLiteral("Школа № 3"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Сформировать обновления"));
    EXPECT_FALSE(f.btnOk->isEnabled()); // no folder yet
    prompts.answerFolder(out.path());
    f.edDirectoryPropertiesButtonClick();
    EXPECT_EQ(f.edDirectory->text(), out.path());
    f.ValidationTimerTimer();
    EXPECT_TRUE(f.btnOk->isEnabled());
    for (int r = 0; r < 3; ++r)
        tick(f, r, false);
    f.ValidationTimerTimer();
    EXPECT_FALSE(f.btnOk->isEnabled());
    tick(f, 2, true);
    f.ValidationTimerTimer();
    EXPECT_TRUE(f.btnOk->isEnabled());
    // A cancelled folder dialog keeps the folder.
    prompts.answerFolder(QString());
    f.edDirectoryPropertiesButtonClick();
    EXPECT_EQ(f.edDirectory->text(), out.path());
}

// One export per ticked row with the update's arguments, the completion only
// for the last ticked row; the window closes with OK and its folder comes
// back in the next one.
TEST_F(MassExportFormTest, ExportsEachTickedRowAndKeepsTheFolder)
{
    browsertest::RecordingDialogs dialogs;
    focus(kDistrictBody, 111);
    {
        TMassExportForm f(nullptr, dm);
        f.edDirectory->setText(out.path());
        tick(f, 2, false); // the last row: the completion goes to the row before it
        f.show();
        f.btnOkClick();
        EXPECT_EQ(f.result(), QDialog::Accepted);
        EXPECT_FALSE(f.ValidationTimer->isActive());
    }
    const QString folder = out.path();
    EXPECT_EQ(dialogs.Log,
              (QStringList{QStringLiteral("ExportDataPacket Выгрузка данных: Школа № 2|%1|2|Школа № 2|1|0|%2|0")
                               .arg(kSchool2)
                               .arg(folder),
                           QStringLiteral("ExportDataPacket Выгрузка данных: Школа № 3|%1|2|Школа № 3|1|0|%2|1")
                               .arg(school3)
                               .arg(folder)}));
    EXPECT_EQ(os::IniFile(velmor::GeometryFileName()).readString(TMassExportForm::GeometrySection(),
                                                                 QStringLiteral("Directory")),
              folder);
    TMassExportForm again(nullptr, dm);
    EXPECT_EQ(again.edDirectory->text(), folder);
    EXPECT_TRUE(again.btnOk->isEnabled());
}

// Two captions that clean to one file name ("/" becomes a blank) would
// write one packet over the other: the later row's name gets its object id.
TEST_F(MassExportFormTest, CaptionsThatCleanAlikeGetPacketsOfTheirOwn)
{
    const qint64 twin = h.school.addObject(kDistrictBody, 2);
    h.school.setValue(twin, 2, QStringLiteral("школа/№ 3"));
    browsertest::RecordingDialogs dialogs;
    focus(kDistrictBody, 111);
    TMassExportForm f(nullptr, dm);
    f.edDirectory->setText(out.path());
    f.btnOkClick();
    QStringList names;
    for (const QString& call : dialogs.Log)
        names << call.section(u'|', 3, 3);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Школа № 2"), QStringLiteral("Школа № 3"), QStringLiteral("Школа № 4"),
                                  QStringLiteral("школа/№ 3 (%1)").arg(twin)}));
}

} // namespace
