#include "OfficeUtilsUnit.h"
#include "RecordingShell.h"

#include "Exceptions.h"
#include "OfficeTestPrinters.h"
#include "SpreadsheetFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace velmor;

namespace {

const int kBoth[] = {okMSExcel, okOOCalc};

// The production environment over a temporary output folder.
class OfficeFilesTest : public testing::Test
{
protected:
    std::unique_ptr<TCustomExcel> make(int kind)
    {
        TOfficeSettings settings;
        settings.OutputFolder = dir.filePath(QStringLiteral("reports"));
        std::unique_ptr<TCustomExcel> doc;
        if (kind == okMSExcel)
            doc = std::make_unique<TMSExcel>(settings);
        else
            doc = std::make_unique<TOOExcel>(settings);
        doc->NewFromTemplate(QString());
        return doc;
    }
    QStringList reports() const
    {
        return QDir(dir.filePath(QStringLiteral("reports")))
            .entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QString file(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    testsupport::RecordingShell shell;
};

TEST_F(OfficeFilesTest, SaveAsFollowsTheExtensionAndOpenReadsTheFileBack)
{
    for (int kind : kBoth) {
        SCOPED_TRACE(kind);
        auto doc = make(kind);
        doc->PutCellValue(1, 1, QStringLiteral("Список"));
        doc->PutCellValue(2, 1, 12.5);
        doc->SetBold(1, 1);
        doc->AddSheet(QStringLiteral("Итоги"));
        for (const QString& name : {QStringLiteral("a.xlsx"), QStringLiteral("a.ods")}) {
            SCOPED_TRACE(name.toStdString());
            doc->SaveAs(file(name));
            office::FileFormat format;
            ASSERT_TRUE(office::formatOfFileName(name, &format));
            // The file is in the format its name says.
            const auto back = office::readWorkbook(file(name), format);
            EXPECT_EQ(back->sheetCount(), 2);
            EXPECT_EQ(back->sheet(1).value(2, 1), QVariant(12.5));

            auto other = make(kind);
            other->Open(file(name));
            EXPECT_EQ(other->GetCellValue(1, 1).toString(), "Список");
            EXPECT_EQ(other->GetSheetNameByNumber(2), "Итоги");
            EXPECT_TRUE(other->Workbook()->cellFormat(other->Workbook()->sheet(1), 1, 1).bold);
            // Excel's new workbook from a file has no name; Calc rewrites the file.
            EXPECT_EQ(errorOf([&] { other->Save(); }).isEmpty(), kind == okOOCalc);
        }
        EXPECT_EQ(errorOf([&] { doc->SaveAs(file(QStringLiteral("a.txt"))); }),
                  "Не поддерживаемый формат документа: .txt");
        EXPECT_TRUE(errorOf([&] { doc->SaveAs(file(QStringLiteral("a.xls"))); }).contains(u"«"));
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("a.xls"))));
        // An .xls is read through libfreexl, which refuses this one.
        QFile xls(file(QStringLiteral("b.xls")));
        ASSERT_TRUE(xls.open(QIODevice::WriteOnly));
        xls.write("not a workbook");
        xls.close();
        EXPECT_TRUE(errorOf([&] { doc->Open(xls.fileName()); }).contains(u"b.xls»"));
    }
}

TEST_F(OfficeFilesTest, ShowWritesANewFileEachTimeAndHandsItToTheDesktop)
{
    auto ms = make(okMSExcel);
    ms->SetTitle(QStringLiteral("Ведомость 5/А"));
    ms->PutCellValue(1, 1, 1);
    ms->Show();
    EXPECT_TRUE(ms->GetVisible());
    ms->Show();
    auto oo = make(okOOCalc); // the default title
    oo->Show();
    EXPECT_EQ(reports(),
              (QStringList{"Ведомость 5_А (2).xlsx", "Ведомость 5_А.xlsx", "Документ.ods"}));
    ASSERT_EQ(shell.calls().size(), 3);
    const QString reportsDir = dir.filePath(QStringLiteral("reports"));
    EXPECT_EQ(shell.calls()[0].target, reportsDir + "/Ведомость 5_А.xlsx");
    EXPECT_EQ(shell.calls()[1].target, reportsDir + "/Ведомость 5_А (2).xlsx");
    EXPECT_EQ(shell.calls()[2].target, reportsDir + "/Документ.ods");
    // A shown document's file stays when the document goes.
    ms.reset();
    EXPECT_EQ(reports().size(), 3);
    // What was shown is the document.
    EXPECT_EQ(office::readXlsx(shell.calls()[0].target)->sheet(1).value(1, 1), QVariant(1.0));
}

TEST_F(OfficeFilesTest, ARefusedOpenNamesTheSavedFileAndAnUnshownDocumentWritesNothing)
{
    shell.setResult(false);
    auto doc = make(okOOCalc);
    doc->SetTitle(QStringLiteral("Отчёт"));
    const QString error = errorOf([&] { doc->Show(); });
    EXPECT_TRUE(
        error.contains(QDir::toNativeSeparators(dir.filePath(QStringLiteral("reports/Отчёт.ods")))))
        << error.toStdString();
    EXPECT_FALSE(doc->GetVisible());
    EXPECT_EQ(reports(), QStringList{"Отчёт.ods"});

    auto unshown = make(okMSExcel);
    unshown->PutCellValue(1, 1, 1);
    unshown.reset();
    EXPECT_EQ(reports(), QStringList{"Отчёт.ods"});
}

TEST_F(OfficeFilesTest, ShowFromAWorkerThreadAsksTheDesktopInTheGuiThread)
{
    auto doc = make(okMSExcel);
    QString error;
    QThread* worker = QThread::create([&] { error = errorOf([&] { doc->Show(); }); });
    worker->start();
    QElapsedTimer timer;
    timer.start();
    while (!worker->isFinished() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(worker->wait(1000));
    delete worker;
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(shell.calls().size(), 1);
    EXPECT_TRUE(shell.calls()[0].target.endsWith(u"/Документ.xlsx"));
    EXPECT_TRUE(doc->GetVisible());
}

TEST_F(OfficeFilesTest, AFailedShowLeavesNoFile)
{
    TOfficeSettings settings;
    // The output folder is a file: nothing can be made in it.
    QFile blocker(file(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settings.OutputFolder = file(QStringLiteral("blocked"));
    TMSExcel doc(settings);
    doc.NewFromTemplate(QString());
    EXPECT_FALSE(errorOf([&] { doc.Show(); }).isEmpty());
    EXPECT_TRUE(shell.calls().isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"blocked"});
}

} // namespace
