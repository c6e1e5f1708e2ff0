/*
 * Drives the two spreadsheet documents, TMSExcel and TOOExcel, from a blank or template-made
 * workbook through cell edits to SaveAs, Open, Show and PrintOut, then checks the files that end
 * up on disk. The fixture gives each test its own temporary folder and a shell object that records
 * what is handed over for opening, so a test typically makes a document, shows it and compares the
 * recorded target with the listing of the output folder. Failures are compared as message texts
 * through errorOf. Steps that need a real conversion are skipped where soffice is not found.
 */
#include "halvex/exchange/office/OfficeUtilsUnit.h"
#include "testsupport/CraftedFiles.h"
#include "testsupport/RecordingShell.h"
#include "testsupport/ScriptedPrompts.h"

#include "CompoundHeader.h"
#include "OfficeTestPrinters.h"
#include "PrivateTemp.h"
#include "platform/office/SpreadsheetFiles.h"
#include "platform/office/tests/TextPackages.h"
#include "platform/os/Exceptions.h"
#include "platform/zip/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace velmor;
using office::testpackages::partNamesOf;
using office::testpackages::partOf;
using officetest::compoundHeader;

namespace {

// The SaveAs test runs its steps once for each of these; its expectations may still differ by
// kind, as the one for Save after Open does.
const int kBoth[] = {okMSExcel, okOOCalc};

// Returns the bytes of a zip archive with a single part. The writer works on a path, so the
// archive goes through a file, which has to be read before the folder is removed at the end of the
// function. A file that cannot be opened gives an empty array.
QByteArray zipOf(const QString& name, const QByteArray& data)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("p.zip"));
    zipfile::Writer writer(path);
    writer.addData(name, data);
    writer.save();
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The production environment over a temporary output folder.
class OfficeFilesTest : public testing::Test
{
protected:
    // Any kind other than okMSExcel gives a TOOExcel. The empty template name makes a blank
    // workbook, so the returned document can take cells at once.
    std::unique_ptr<TCustomExcel> make(int kind, const QString& program = QStringLiteral("soffice"))
    {
        TOfficeSettings settings;
        settings.OutputFolder = dir.filePath(QStringLiteral("reports"));
        settings.OfficeProgram = program;
        std::unique_ptr<TCustomExcel> doc;
        if (kind == okMSExcel)
            doc = std::make_unique<TMSExcel>(settings);
        else
            doc = std::make_unique<TOOExcel>(settings);
        doc->NewFromTemplate(QString());
        return doc;
    }
    // Hidden files are listed too, so a leftover with a leading dot would make a comparison fail.
    // The names come sorted, not in the order of writing, and a folder that does not exist gives
    // an empty list.
    QStringList reports() const
    {
        return QDir(dir.filePath(QStringLiteral("reports")))
            .entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QString file(const QString& name) const { return dir.filePath(name); }

    // Declared before shell, so it is destroyed after it. The documents are locals of the tests
    // and are gone before the folder is removed.
    QTemporaryDir dir;
    // Keeps the opened targets in calls(), in the order of the calls. After setResult(false) it
    // answers like a desktop that could not open the file.
    testsupport::RecordingShell shell;
};

TEST_F(OfficeFilesTest, SaveAsFollowsTheExtensionAndOpenReadsTheFileBack)
{
    for (int kind : kBoth) {
        SCOPED_TRACE(kind);
        auto doc = make(kind);
        // Cells are addressed by column, then row: this text goes to A1 and the 12.5 below goes to
        // B1.
        doc->PutCellValue(1, 1, QStringLiteral("Список"));
        doc->PutCellValue(2, 1, 12.5);
        doc->SetBold(1, 1);
        doc->AddSheet(QStringLiteral("Итоги"));
        // One document is saved under both names, so the extension and not the class picks the
        // format. The second kind meets the files the first one left, so SaveAs also has to
        // replace an existing file.
        for (const QString& name : {QStringLiteral("a.xlsx"), QStringLiteral("a.ods")}) {
            SCOPED_TRACE(name.toStdString());
            doc->SaveAs(file(name));
            office::FileFormat format;
            ASSERT_TRUE(office::formatOfFileName(name, &format));
            // The file is in the format its name says.
            const auto back = office::readWorkbook(file(name), format);
            // The blank workbook starts with one sheet and AddSheet puts the new one after it,
            // hence two sheets here and the added name at number 2 below.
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
        // Only the opening quotation mark of the message is looked for; the next check makes sure
        // that the refusal left no file under that name.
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
    // The slash of the title became a dash, and the second Show found that name taken and added
    // (2). The numbered file is listed first because a blank sorts before a dot.
    EXPECT_EQ(reports(),
              (QStringList{"Ведомость 5-А (2).xlsx", "Ведомость 5-А.xlsx", "Документ.ods"}));
    ASSERT_EQ(shell.calls().size(), 3);
    const QString reportsDir = dir.filePath(QStringLiteral("reports"));
    EXPECT_EQ(shell.calls()[0].target, reportsDir + "/Ведомость 5-А.xlsx");
    EXPECT_EQ(shell.calls()[1].target, reportsDir + "/Ведомость 5-А (2).xlsx");
    EXPECT_EQ(shell.calls()[2].target, reportsDir + "/Документ.ods");
    // A shown document's file stays when the document goes.
    ms.reset();
    EXPECT_EQ(reports().size(), 3);
    // What was shown is the document.
    EXPECT_EQ(office::readXlsx(shell.calls()[0].target)->sheet(1).value(1, 1), QVariant(1.0));
}

// A shown document's file is named as its title reads: no quotes or
// colons, no doubled or outer blanks, a slash as a dash.
TEST_F(OfficeFilesTest, AShownFileIsNamedAsItsTitleReads)
{
    // In the third row the colon goes, 5/А becomes 5-А, and the tab and blank at the end are cut.
    // In the fourth the outer dots go along with the blanks. Nothing is left of the last title, so
    // the default name Документ is used.
    const struct
    {
        const char* title;
        const char* file;
    } cases[] = {
        {"\"Иванов\", поиск объектов \"Учащиеся\". [режим экспорта]", "Иванов, поиск объектов Учащиеся. [режим экспорта].ods"},
        {"[Учащиеся]  выберите параметр", "[Учащиеся] выберите параметр.ods"},
        {"Итоги: 5/А класс\t ", "Итоги 5-А класс.ods"},
        {" ..Отчёт.. ", "Отчёт.ods"},
        {"\"?*\"", "Документ.ods"},
    };
    // The five expected names all differ, so none gets a number added although the documents share
    // one output folder. back() is the target of the latest Show.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto doc = make(okOOCalc);
        doc->SetTitle(QString::fromUtf8(c.title));
        doc->Show();
        ASSERT_FALSE(shell.calls().isEmpty());
        EXPECT_EQ(QFileInfo(shell.calls().back().target).fileName(), QString::fromUtf8(c.file));
    }
}

TEST_F(OfficeFilesTest, ARefusedOpenNamesTheSavedFileAndAnUnshownDocumentWritesNothing)
{
    // Nothing opens the file: it is the user's all the same, and an
    // information box (no error) names it.
    shell.setResult(false);
    auto doc = make(okOOCalc);
    doc->SetTitle(QStringLiteral("Отчёт"));
    // The answer has to be scripted before Show, because the box comes up inside that call. The
    // expected text includes the full path of the saved file.
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK,
                          os::savedDocumentUnopenedText(dir.filePath(QStringLiteral("reports/Отчёт.ods"))));
    EXPECT_EQ(errorOf([&] { doc->Show(); }), QString());
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].message.type, os::MsgType::Information);
    // The desktop's refusal is not thrown, and the document counts as visible all the same.
    EXPECT_TRUE(doc->GetVisible());
    EXPECT_EQ(reports(), QStringList{"Отчёт.ods"});

    // Filled but not shown: destroying it must add nothing to the folder, which still holds just
    // the file from above.
    auto unshown = make(okMSExcel);
    unshown->PutCellValue(1, 1, 1);
    unshown.reset();
    EXPECT_EQ(reports(), QStringList{"Отчёт.ods"});
}

TEST_F(OfficeFilesTest, ShowFromAWorkerThreadAsksTheDesktopInTheGuiThread)
{
    auto doc = make(okMSExcel);
    QString error;
    // The worker writes error and this thread reads it only after wait() has returned, so the
    // variable needs no lock.
    QThread* worker = QThread::create([&] { error = errorOf([&] { doc->Show(); }); });
    worker->start();
    QElapsedTimer timer;
    timer.start();
    // A call handed to the GUI thread runs only while this thread processes events. Waiting for
    // the worker at once would leave such a call undelivered and Show stuck behind it. The 30
    // seconds bound the loop if the worker does not finish.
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
    // Constructed directly, since make() would set the output folder to reports.
    TMSExcel doc(settings);
    doc.NewFromTemplate(QString());
    EXPECT_FALSE(errorOf([&] { doc.Show(); }).isEmpty());
    EXPECT_TRUE(shell.calls().isEmpty());
    // The whole temporary folder is listed, not only the output path, so a partly written file
    // dropped beside the blocker would be noticed as well.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"blocked"});
}

// The binary template made by scripts/office-fixtures from our own content.
const QString kTemplate = QStringLiteral(OFFICE_FIXTURES "/school-sheet.xlt");

// Both profiles convert the template at once (in worker threads), take
// some cells and are shown: the shown files keep the template's formats,
// merged title, print setup and picture.
TEST_F(OfficeFilesTest, ABinaryTemplateIsConvertedAndShownWithItsFormatsPrintSetupAndPicture)
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed here";
    auto ms = make(okMSExcel);
    auto oo = make(okOOCalc);
    QString errors[2];
    {
        // Each thread works on its own document and its own slot of errors, so the two share no
        // variable that is written. Both are joined before the slots are read.
        std::thread a([&] { errors[0] = errorOf([&] { ms->NewFromTemplate(kTemplate); }); });
        std::thread b([&] { errors[1] = errorOf([&] { oo->NewFromTemplate(kTemplate); }); });
        a.join();
        b.join();
    }
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
    ASSERT_TRUE(ms->HasDocument() && oo->HasDocument());
    for (TCustomExcel* doc : {ms.get(), oo.get()}) {
        doc->PutCellValue(1, 6, QStringLiteral("Петров Иван"));
        doc->PutCellValue(2, 6, 4.0);
        doc->SetTitle(QStringLiteral("Ведомость"));
        doc->Show();
        // An unnamed new document: Save needs a name.
        EXPECT_FALSE(errorOf([&] { doc->Save(); }).isEmpty());
    }
    EXPECT_EQ(reports(), (QStringList{"Ведомость.ods", "Ведомость.xlsx"}));
    ASSERT_EQ(shell.calls().size(), 2);
    for (const auto& call : shell.calls()) {
        const QString shown = call.target;
        SCOPED_TRACE(shown.toStdString());
        // The extension decides the reader and, further down, which package parts are inspected.
        const bool ods = shown.endsWith(u".ods");
        const auto book = office::readWorkbook(shown, ods ? office::FileFormat::Ods
                                                          : office::FileFormat::Xlsx);
        const office::Sheet& s = book->sheet(1);
        EXPECT_EQ(s.name(), "Ведомость");
        EXPECT_EQ(s.value(1, 1), QVariant(QStringLiteral("Успеваемость 5 «А»")));
        EXPECT_EQ(s.value(1, 6), QVariant(QStringLiteral("Петров Иван")));
        // The date cell has to come back as a QDate, not as a plain serial number.
        EXPECT_EQ(s.value(3, 3), QVariant(QDate(2024, 9, 2)));
        ASSERT_EQ(s.merges().size(), 1u);
        EXPECT_EQ(s.merges()[0], office::CellRange(1, 1, 4, 1));
        EXPECT_TRUE(book->cellFormat(s, 1, 1).bold);
        EXPECT_EQ(book->cellFormat(s, 2, 3).numberFormat, "0.00");
        // Picture and print setup are looked for in the raw package. ODF keeps page styles in
        // styles.xml and a sheet's drawings under table:shapes in content.xml; in an .xlsx the
        // orientation and the drawing reference sit in the sheet part, while the print area is a
        // defined name in workbook.xml.
        const QStringList parts = partNamesOf(shown);
        if (ods) {
            EXPECT_TRUE(parts.join(u' ').contains(u"Pictures/")) << parts.join(u' ').toStdString();
            EXPECT_TRUE(partOf(shown, QStringLiteral("styles.xml")).contains("Школа № 7: ведомость"));
            EXPECT_TRUE(partOf(shown, QStringLiteral("content.xml")).contains("table:shapes"));
        } else {
            EXPECT_TRUE(parts.join(u' ').contains(u"xl/media/")) << parts.join(u' ').toStdString();
            const QByteArray sheet = partOf(shown, QStringLiteral("xl/worksheets/sheet1.xml"));
            EXPECT_TRUE(sheet.contains("orientation=\"landscape\"")) << sheet.toStdString();
            EXPECT_TRUE(sheet.contains("<drawing "));
            EXPECT_TRUE(partOf(shown, QStringLiteral("xl/workbook.xml")).contains("_xlnm.Print_Area"));
        }
    }
}

TEST_F(OfficeFilesTest, AMissingOfficeProgramOrACorruptTemplateGivesTheTemplateError)
{
    // Its left() is compared with an empty list twice below: neither a refused template nor a
    // failed conversion may leave files behind.
    PrivateTemp temp;
    // The made-up program name also proves the order of the checks. A template that gets as far as
    // the conversion fails with this name in the message, so any other text shows that the file
    // itself was refused earlier.
    auto doc = make(okMSExcel, QStringLiteral("no-such-office-program"));
    const QString native = QDir::toNativeSeparators(kTemplate);
    EXPECT_EQ(errorOf([&] { doc->NewFromTemplate(kTemplate); }),
              "Не удалось преобразовать шаблон «" + native +
                  "»: программа «no-such-office-program» не найдена (нужен LibreOffice).");
    // make() had given this document a blank workbook, and the failed call took it away. That is
    // why a new blank one is made before PrintOut further down.
    EXPECT_FALSE(doc->HasDocument());
    // A template that is no compound file, or one cut short, is refused
    // before any office program is looked for.
    const struct
    {
        const char* name;
        QString suffix;
        // The second row keeps 8 bytes of the header and adds 600 of filler, 608 in all: enough to
        // be recognised by its start, but with no usable header behind it.
        QByteArray bytes;
    } damaged[] = {
        {"a zip archive", "xlt", QByteArray("PK\x03\x04 не шаблон")},
        {"the signature, then no header", "xlt", compoundHeader().left(8) + QByteArray(600, 'x')},
        {"cut before its directory", "xlt", compoundHeader().append(QByteArray(512, '\0'))},
        {"no archive", "docx", QByteArray("not a zip")},
        {"an archive without its main part", "odt", zipOf("mimetype", "application/vnd.oasis.opendocument.text")},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.name);
        const QString bad = file(QStringLiteral("не шаблон.") + c.suffix);
        QFile out(bad);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        const QString expected = "Не удалось преобразовать шаблон «" + QDir::toNativeSeparators(bad) +
                                 "»: файл повреждён: это не документ формата ." + c.suffix + ".";
        // The spreadsheet document takes the .xlt rows; .docx and .odt need a text document, and
        // the class is picked so that the format is foreign to it.
        if (c.suffix == u"xlt") {
            EXPECT_EQ(errorOf([&] { doc->NewFromTemplate(bad); }), expected);
        } else {
            // A Word document for Writer, and the other way round, goes
            // through the office program.
            TOfficeSettings settings;
            settings.OfficeProgram = QStringLiteral("no-such-office-program");
            std::unique_ptr<TCustomTextDocument> text;
            if (c.suffix == u"docx")
                text = std::make_unique<TOOWord>(settings);
            else
                text = std::make_unique<TMSWord>(settings);
            EXPECT_EQ(errorOf([&] { text->NewFromTemplate(bad); }), expected);
        }
        QFile::remove(bad);
    }
    // A pipe no one writes and a link to a device without end, given as a
    // template: refused by what they are before any office program is
    // looked for.
    for (const bool pipe : {true, false}) {
        const QString bad = file(pipe ? QStringLiteral("канал.xlt") : QStringLiteral("ноль.dot"));
        // Reading either one to its end would never finish, so code that opened them first would
        // hang this test instead of failing it.
        ASSERT_TRUE(pipe ? testsupport::makeFifo(bad) : testsupport::makeZeroLink(bad));
        const QString native = QDir::toNativeSeparators(bad);
        // The path appears twice in the message: with native separators in the outer part and as
        // it was passed in the inner one.
        const QString expected = "Не удалось преобразовать шаблон «" + native + "»: Файл «" + bad +
                                 "» не похож на документ: это не файл, а " +
                                 (pipe ? QStringLiteral("именованный канал.") : QStringLiteral("устройство."));
        if (pipe) {
            EXPECT_EQ(errorOf([&] { doc->NewFromTemplate(bad); }), expected);
        } else {
            TOfficeSettings settings;
            settings.OfficeProgram = QStringLiteral("no-such-office-program");
            TOOWord text(settings);
            EXPECT_EQ(errorOf([&] { text.NewFromTemplate(bad); }), expected);
        }
        QFile::remove(bad);
    }
    // Printing needs a document, and this one has no title set, so the error below names it
    // Документ.
    doc->NewFromTemplate(QString());
    EXPECT_EQ(errorOf([&] { doc->PrintOut(); }),
              "Не удалось напечатать документ «Документ»: программа «no-such-office-program» не "
              "найдена (нужен LibreOffice).");
    EXPECT_EQ(temp.left(), QStringList());

    // Placed this late so that all the checks above run on machines without LibreOffice too; only
    // the corrupt file needs the real program.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed here";
    // A compound file's header, then nothing readable: LibreOffice loads
    // nothing and says so.
    const QString corrupt = file(QStringLiteral("испорчен.xlt"));
    QFile f(corrupt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The filler is 1024 bytes, twice what followed the header in the row cut before its
    // directory. This file therefore gets past the early check, and it is the office program that
    // fails on it.
    f.write(compoundHeader() + QByteArray(2 * 512, 'x'));
    f.close();
    auto oo = make(okOOCalc);
    const QString error = errorOf([&] { oo->NewFromTemplate(corrupt); });
    // Only the start and the end of the message are compared; the text between them is left open.
    EXPECT_TRUE(error.startsWith("Не удалось преобразовать шаблон «" +
                                 QDir::toNativeSeparators(corrupt) + "»: "))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral("не смогла открыть файл: он повреждён или это документ не того формата.")))
        << error.toStdString();
    EXPECT_EQ(temp.left(), QStringList());
}

} // namespace
