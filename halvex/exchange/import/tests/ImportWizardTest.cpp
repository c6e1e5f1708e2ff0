// The import wizard offscreen on the school fixture, under a loaded object
// (type 121) that takes pupils and employees: the host's buttons and
// hand-overs, the source page with spreadsheets and object XML files, the
// bounds and the column spin edit, and the object preview's ticks.

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/exchange/import/ExcelImportFormUnit.h"
#include "halvex/exchange/import/ExcelImportInitFormUnit.h"
#include "halvex/exchange/import/ImportPreview.h"
#include "halvex/exchange/import/ImportRules.h"
#include "halvex/exchange/import/cxExcelColumnSpinEdit.h"
#include "halvex/base/ProgressFormUnit.h"
#include "platform/office/SpreadsheetFiles.h"
#include "testsupport/CraftedFiles.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QTableView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <array>

#include <malloc.h>

using namespace velmor;
using namespace testsupport::school;

namespace {

const QString kFixtures = QStringLiteral(OFFICE_FIXTURES);

// Two pupils, the first with an identity document and a class (no rule
// places a class under a pupil: skipped).
const char* const kObjectsXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<datapacket version=\"2.5.1.120\" created_by=\"Иванова Мария Петровна\" packet_date=\"2026-12-01 10:00\" "
    "packet_type=\"export\" organization_full_name=\"Школа № 7\" organization_short_name=\"Школа 7\">"
    "<object type_id=\"10\" name=\"Учащийся\"><param name=\"Фамилия\" param_id=\"55\" val=\"Орлова\"/>"
    "<param name=\"Имя\" param_id=\"56\" val=\"Анна\"/>"
    "<object type_id=\"79\" name=\"Документ, удостоверяющий личность\"><param name=\"Серия\" param_id=\"442\" "
    "val=\"II-АБ\"/></object><object type_id=\"8\" name=\"Класс\"/></object>"
    "<object type_id=\"10\" name=\"Учащийся\"><param name=\"Фамилия\" param_id=\"55\" val=\"Седов\"/>"
    "<param name=\"Имя\" param_id=\"56\" val=\"Олег\"/></object>"
    "</datapacket>";

class ImportWizard : public ::testing::Test
{
protected:
    browsertest::HostOnFixture h;
    TAssociativeArray task;
    std::unique_ptr<TChildDM> dm;
    QTemporaryDir dir;

    void SetUp() override
    {
        h.school.exec(QStringLiteral("INSERT INTO FX_TYPE_RULE (LEVEL_ID, SEQ, PARENT_TYPE_ID, TYPE_ID, EDIT_TYPE, "
                                     "IS_ADD, TAB_ID) VALUES (1, 100, 121, 10, 1, 1, NULL)"));
        h.school.exec(QStringLiteral("INSERT INTO FX_TYPE_RULE (LEVEL_ID, SEQ, PARENT_TYPE_ID, TYPE_ID, EDIT_TYPE, "
                                     "IS_ADD, TAB_ID) VALUES (1, 101, 121, 14, 1, 1, NULL)"));
        // Pupils under pupils, so that a file can nest them deeply.
        h.school.exec(QStringLiteral("INSERT INTO FX_TYPE_RULE (LEVEL_ID, SEQ, PARENT_TYPE_ID, TYPE_ID, EDIT_TYPE, "
                                     "IS_ADD, TAB_ID) VALUES (1, 102, 10, 10, 1, 1, NULL)"));
        task.SetValue(QStringLiteral("TASK_CAPTION"), QStringLiteral("Учреждения"));
        task.SetValue(QStringLiteral("LEVEL_ID"), kBrowserLevel);
        dm = std::make_unique<TChildDM>(&h.host->Connector().CurrentUser, &task, qlonglong(kSchool));
        dm->CurrentTypeID = qlonglong(121);
    }

    // A pipe no one writes, or a link to /dev/zero, under the name.
    QString notAFile(const QString& name, bool pipe)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(pipe ? testsupport::makeFifo(path) : testsupport::makeZeroLink(path));
        return path;
    }
    QString file(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        testsupport::writeFile(path, content);
        return path;
    }
};

// A page that records what it is handed; page 2 hands its own details on.
class RecordingPage : public TExcelImportChildForm
{
public:
    RecordingPage(QWidget* host, TChildDM* dm, int number)
        : TExcelImportChildForm(host, dm)
        , number(number)
        , details(QVariant(), dm, 1, nullptr)
    {
    }
    void LeaveStep() override
    {
        ++left;
        if (number == 2)
            Host().PassMatchDetails(details);
    }
    void TakeMatchDetails(const TMatchFieldsDetails& d) override
    {
        ++matchTaken;
        lastMode = d.ImportMode;
    }
    int number;
    TMatchFieldsDetails details;
    int left = 0;
    int matchTaken = 0;
    int lastMode = -1;
};

TEST_F(ImportWizard, ButtonsFollowThePagesAndPageTwoHandsOnAgain)
{
    std::array<RecordingPage*, 3> pages{};
    TExcelImportForm form(nullptr, *dm, [&pages](int n, TExcelImportForm& host, TChildDM& module) {
        auto page = std::make_unique<RecordingPage>(&host, &module, n);
        pages[size_t(n - 1)] = page.get();
        return page;
    });
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Импорт данных"));
    form.show();
    EXPECT_FALSE(form.btnPrev->isEnabled());
    EXPECT_FALSE(form.btnNext->isEnabled());
    EXPECT_FALSE(form.btnImport->isVisible());
    pages[0]->SetReady(true);
    EXPECT_TRUE(form.btnNext->isEnabled());

    form.btnNext->click();
    EXPECT_EQ(form.PageNumber(), 2);
    EXPECT_EQ(pages[0]->left, 1);
    EXPECT_TRUE(form.btnPrev->isEnabled());
    EXPECT_FALSE(form.btnNext->isEnabled());
    pages[1]->SetReady(true);
    pages[1]->details.ImportMode = 2;
    form.btnNext->click();
    EXPECT_EQ(form.PageNumber(), 3);
    EXPECT_FALSE(form.btnNext->isVisible());
    EXPECT_TRUE(form.btnImport->isVisible());
    EXPECT_FALSE(form.btnImport->isEnabled());
    EXPECT_EQ(pages[2]->matchTaken, 1);

    form.btnPrev->click();
    EXPECT_EQ(form.PageNumber(), 2);
    EXPECT_TRUE(form.btnNext->isVisible());
    pages[1]->details.ImportMode = 1;
    form.btnNext->click();
    EXPECT_EQ(pages[2]->matchTaken, 2);
    EXPECT_EQ(pages[2]->lastMode, 1);

    // A page outside a wizard host cannot reach its progress.
    QWidget plain;
    TExcelImportChildForm stray(&plain, dm.get());
    try {
        stray.StepProgress(1);
        ADD_FAILURE() << "no error";
    } catch (const os::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Форма создана неправильно."));
    }
}

TEST_F(ImportWizard, SpreadsheetsShowTheirSheetsRangesAndValues)
{
    struct Case
    {
        const char* file;
        bool typedValues; // .xls and .xlsx: numbers; .ods: the texts shown
    };
    for (const Case& c : {Case{"school-sheet.xlsx", true}, Case{"school-sheet.ods", false},
                          Case{"school-sheet.xls", true}}) {
        SCOPED_TRACE(c.file);
        TExcelImportForm form(nullptr, *dm);
        form.show();
        auto* page = dynamic_cast<TExcelImportInitForm*>(form.Page(1));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->cbObjectTypes->count(), 2);
        EXPECT_EQ(page->cbObjectTypes->itemText(0), QStringLiteral("Учащийся"));
        EXPECT_TRUE(page->bedFileName->isEnabled());
        page->LoadFile(kFixtures + u'/' + QString::fromLatin1(c.file));
        ASSERT_TRUE(page->Ready());
        EXPECT_TRUE(form.btnNext->isEnabled());
        EXPECT_FALSE(form.Progress()->isVisible());
        EXPECT_TRUE(form.isEnabled());
        ASSERT_EQ(page->SheetCount(), 2);
        EXPECT_EQ(page->cbExcelSheets->itemText(0), QStringLiteral("Ведомость"));
        EXPECT_EQ(page->cbExcelSheets->itemText(1), QStringLiteral("Итоги"));
        const TExcelSheetDetails& s1 = *page->Sheet(0);
        EXPECT_EQ((std::array{s1.FoundFirstCol, s1.FoundLastCol, s1.FoundFirstRow, s1.FoundLastRow}),
                  (std::array{1, 5, 1, 5}));
        const TExcelSheetDetails& s2 = *page->Sheet(1);
        EXPECT_EQ((std::array{s2.FoundFirstCol, s2.FoundLastCol, s2.FoundFirstRow, s2.FoundLastRow}),
                  (std::array{1, 2, 1, 1}));
        EXPECT_EQ(s1.Cell(2, 0).toString(), QStringLiteral("Иванов Пётр"));
        const QVariant mark = s1.Cell(2, 1);
        if (c.typedValues) {
            EXPECT_EQ(mark.typeId(), QMetaType::Double);
            EXPECT_DOUBLE_EQ(mark.toDouble(), 4.5);
        } else {
            EXPECT_EQ(mark.typeId(), QMetaType::QString);
            EXPECT_TRUE(mark.toString().startsWith(QStringLiteral("4"))) << mark.toString().toStdString();
        }
        EXPECT_EQ(page->edFirstCol->text(), QStringLiteral("A"));
        EXPECT_EQ(page->edLastCol->text(), QStringLiteral("E"));
        EXPECT_TRUE(page->edFirstRow->isEnabled());
        EXPECT_EQ(s1.TYPE_ID.toLongLong(), 10);
    }
}

// What the page says beside the bounds, before anything is imported: a
// sheet longer than the rows the wizard reads, and the cells whose formula
// the file keeps no result for; a number and a date read as page 2 writes
// them.
TEST_F(ImportWizard, ALongSheetAndFormulasWithoutResultsAreSaidWhereTheBoundsAreSet)
{
    office::Workbook book;
    office::Sheet& s = book.sheet(book.insertSheet(1, QStringLiteral("Класс")));
    s.setValue(1, 1, QStringLiteral("Фамилия"));
    s.setValue(2, 1, QStringLiteral("Средний балл"));
    s.setValue(3, 1, QStringLiteral("Дата"));
    for (int r = 2; r <= 65536; ++r)
        s.setValue(1, r, QStringLiteral("Ученик %1").arg(r));
    s.setValue(2, 2, 4.25);
    s.setValue(3, 2, QDate(2012, 3, 14));
    s.setFormula(2, 3, QStringLiteral("=AVERAGE(D3:F3)"), QVariant());
    const QString path = dir.filePath(QStringLiteral("класс.xlsx"));
    office::writeXlsx(book, path);

    TExcelImportForm form(nullptr, *dm);
    form.show();
    auto* page = dynamic_cast<TExcelImportInitForm*>(form.Page(1));
    page->LoadFile(path);
    ASSERT_TRUE(page->Ready());
    EXPECT_EQ(page->edLastRow->value(), kImportMaxRows);
    EXPECT_TRUE(page->lbSheetNotes->isVisible());
    EXPECT_EQ(page->lbSheetNotes->text(),
              QStringLiteral("В листе «Класс» %1 строк, а загрузить можно не больше %2: строки с %3 по %1 не будут "
                             "загружены. Разделите лист на части не длиннее %2 строк.\n"
                             "В листе «Класс» формулы, для которых файл не хранит результата (ячейки B3): эти ячейки "
                             "будут загружены пустыми. Откройте файл в редакторе таблиц и сохраните его, чтобы "
                             "результаты были вычислены.")
                  .arg(QLocale().toString(65536), QLocale().toString(40000), QLocale().toString(40001)));
    const QAbstractItemModel* preview = page->grImportDataPreview->model();
    EXPECT_EQ(preview->index(1, 2).data().toString(), QStringLiteral("4.25"));
    EXPECT_EQ(preview->index(1, 3).data().toString(), QStringLiteral("14.03.2012"));

    // A sheet within the rows, its formulas with their results: nothing said.
    page->LoadFile(kFixtures + QStringLiteral("/school-sheet.xls"));
    EXPECT_FALSE(page->lbSheetNotes->isVisible());
}

// The file dialog starts in the exchange folder, where files to import come.
TEST_F(ImportWizard, TheFileDialogStartsInTheExchangeFolder)
{
    h.host->Connector().ExchangeFolder = kFixtures;
    TExcelImportForm form(nullptr, *dm);
    auto* page = dynamic_cast<TExcelImportInitForm*>(form.Page(1));
    ASSERT_NE(page, nullptr);
    testsupport::ScriptedPrompts prompts;
    prompts.answerOpenFile(QString());
    page->bedFileNamePropertiesButtonClick();
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown()[0].message.text, kFixtures);
}

TEST_F(ImportWizard, TypesBelongToTheirSheetAndBoundsStayInTheirLimits)
{
    TExcelImportForm form(nullptr, *dm);
    form.show();
    auto* page = dynamic_cast<TExcelImportInitForm*>(form.Page(1));
    ASSERT_NE(page, nullptr);
    page->LoadFile(kFixtures + QStringLiteral("/school-sheet.xlsx"));
    ASSERT_EQ(page->SheetCount(), 2);

    // A type chosen while sheet 2 is shown is sheet 2's only.
    page->cbExcelSheets->setCurrentIndex(1);
    page->cbObjectTypes->setCurrentIndex(1);
    EXPECT_EQ(page->Sheet(1)->TYPE_ID.toLongLong(), 14);
    EXPECT_EQ(page->Sheet(0)->TYPE_ID.toLongLong(), 10);
    page->cbExcelSheets->setCurrentIndex(0);
    EXPECT_EQ(page->cbObjectTypes->currentIndex(), 0);

    // Narrowing a pair limits its other editor, greys what is left out and
    // offers the reset.
    TSheetPreviewModel& preview = *page->Sheet(0)->View;
    EXPECT_FALSE(page->btnReset->isEnabled());
    page->edFirstCol->setValue(2);
    EXPECT_EQ(page->edLastCol->minimum(), 2);
    page->edLastRow->setValue(4);
    EXPECT_EQ(page->edFirstRow->maximum(), 4);
    EXPECT_TRUE(page->btnReset->isEnabled());
    EXPECT_TRUE(preview.ColumnGreyed(1));  // column A
    EXPECT_FALSE(preview.ColumnGreyed(2)); // column B
    EXPECT_FALSE(preview.flags(preview.index(0, 1)) & Qt::ItemIsSelectable);
    EXPECT_TRUE(preview.flags(preview.index(0, 2)) & Qt::ItemIsSelectable);
    EXPECT_FALSE(preview.flags(preview.index(4, 2)) & Qt::ItemIsSelectable); // row 5
    EXPECT_TRUE(preview.data(preview.index(0, 1), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(preview.data(preview.index(0, 2), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(preview.flags(preview.index(0, 0)) & Qt::ItemIsSelectable); // the row numbers

    // The bounds are the sheet's: kept over a change of sheet, then reset.
    page->cbExcelSheets->setCurrentIndex(1);
    EXPECT_EQ(page->Sheet(0)->FirstCol, 2);
    EXPECT_EQ(page->Sheet(0)->LastRow, 4);
    page->cbExcelSheets->setCurrentIndex(0);
    EXPECT_EQ(page->edFirstCol->value(), 2);
    page->btnReset->click();
    EXPECT_EQ(page->edFirstCol->value(), 1);
    EXPECT_EQ(page->edLastRow->value(), 5);
    EXPECT_EQ(page->edFirstCol->maximum(), 5);
    EXPECT_FALSE(page->btnReset->isEnabled());
    EXPECT_FALSE(preview.ColumnGreyed(1));

    // Going on hands the current sheet's bounds and names check to page 2.
    page->chkFirstRowFieldName->setChecked(true);
    form.btnNext->click();
    EXPECT_TRUE(page->Sheet(0)->FirstRowNames);
}

TEST_F(ImportWizard, TheColumnEditShowsAndTakesLettersOnly)
{
    TcxExcelColumnSpinEdit edit;
    edit.setRange(1, 300);
    edit.setValue(256);
    EXPECT_EQ(edit.text(), QStringLiteral("IV"));
    edit.setValue(257);
    EXPECT_EQ(edit.text(), QString());
    edit.setValue(28);
    EXPECT_EQ(edit.text(), QStringLiteral("AB"));
    QAbstractSpinBox& box = edit;
    int pos = 0;
    for (const auto& [text, state] : std::vector<std::pair<QString, QValidator::State>>{
             {"12", QValidator::Invalid}, {"A1", QValidator::Invalid}, {"ab", QValidator::Acceptable},
             {"IV", QValidator::Intermediate}, // 256: beyond the letters taken
             {"", QValidator::Intermediate}}) {
        QString t = text;
        EXPECT_EQ(box.validate(t, pos), state) << text.toStdString();
    }
}

TEST_F(ImportWizard, FilesOfEveryKindAndTheirErrors)
{
    QByteArray deep = "<?xml version=\"1.0\"?><datapacket packet_type=\"export\">";
    for (int i = 0; i < 40; ++i)
        deep += "<object type_id=\"10\" name=\"Учащийся\">";
    for (int i = 0; i < 40; ++i)
        deep += "</object>";
    deep += "</datapacket>";
    struct Case
    {
        const char* name;
        QString path;
        bool question;   // the box "Начать импорт данных?" is answered Yes
        QString message; // the error box's text (empty: none)
        bool ready;
        int objects;
    };
    const std::vector<Case> cases = {
        {"objects", file("objects.xml", kObjectsXml), true, {}, true, 3},
        {"refused at the top",
         file("refused.xml", "<datapacket packet_type=\"export\"><object type_id=\"8\" name=\"Класс\"/></datapacket>"),
         false, QStringLiteral("Нельзя к текущему объекту добавить объект типа \"Класс\""), false, 0},
        {"no objects",
         file("none.xml", "<datapacket packet_type=\"export\"><other/></datapacket>"), false,
         QStringLiteral("В файле «none.xml» нет объектов для импорта."), false, 0},
        {"an exported empty list",
         file("empty.xml", "<?xml version=\"1.0\"?><datapacket version=\"2.5.1.120\" packet_type=\"export\"/>"),
         false, QStringLiteral("В файле «empty.xml» нет объектов для импорта."), false, 0},
        {"not an object file", file("filter.xml", "<filterdata packet_type=\"user_filter\"><a/></filterdata>"), false,
         QStringLiteral("Файл «filter.xml» не является выгрузкой объектов"), false, 0},
        {"another packet", file("packet.xml", "<datapacket packet_type=\"update\"><object type_id=\"10\"/></datapacket>"),
         false, QStringLiteral("Файл «packet.xml» не является выгрузкой объектов"), false, 0},
        {"no type id", file("noid.xml", "<datapacket packet_type=\"export\"><object name=\"Учащийся\"/></datapacket>"),
         false, QStringLiteral("У объекта «Учащийся» в файле нет числового кода типа"), false, 0},
        {"too deep", file("deep.xml", deep), false, QStringLiteral("глубже 32 уровней"), false, 0},
        {"unparsable", file("broken.xml", "<datapacket packet_type=\"export\"><object></datapacket>"), false,
         QStringLiteral("broken.xml"), false, 0},
        {"damaged spreadsheet", file("damaged.xlsx", "PK\x03\x04 not a workbook"), false, QStringLiteral("damaged.xlsx"),
         false, 0},
        {"a text of values", file("class.csv", "Фамилия;Имя\nОрлова;Анна\n"), false,
         QStringLiteral("не является электронной таблицей. Мастер загружает электронные таблицы .xls, .xlsx и .ods и "
                        "файлы объектов .xml"),
         false, 0},
        // A pipe no one writes and a link to a device without end, refused
        // at once by what they are.
        {"a pipe as a sheet", notAFile("pipe.xlsx", true), false,
         QStringLiteral("не похож на электронную таблицу: это не файл, а именованный канал."), false, 0},
        {"a device as a sheet", notAFile("zero.xlsx", false), false,
         QStringLiteral("не похож на электронную таблицу: это не файл, а устройство."), false, 0},
        {"a device as an old sheet", notAFile("zero.xls", false), false,
         QStringLiteral("не похож на книгу Excel 97–2003: это не файл, а устройство."), false, 0},
        {"a pipe as objects", notAFile("pipe.xml", true), false,
         QStringLiteral("не похож на выгрузку объектов: это не файл, а именованный канал."), false, 0},
        {"a device as objects", notAFile("zero.xml", false), false,
         QStringLiteral("не похож на выгрузку объектов: это не файл, а устройство."), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScriptedPrompts prompts;
        if (c.question)
            prompts.answerMessage(os::ModalResult::Yes, QStringLiteral("Начать импорт данных?"));
        if (!c.message.isEmpty())
            prompts.answerMessage(os::ModalResult::OK, c.message);
        TExcelImportForm form(nullptr, *dm);
        form.show();
        auto* page = dynamic_cast<TExcelImportInitForm*>(form.Page(1));
        page->LoadFile(c.path);
        EXPECT_EQ(page->Ready(), c.ready);
        EXPECT_EQ(page->XMLDetails().Objects.GetTotalCount(), c.objects);
        EXPECT_FALSE(form.Progress()->isVisible());
        EXPECT_TRUE(form.isEnabled());
        EXPECT_TRUE(prompts.allAnswered());
        if (c.question) {
            const QString text = prompts.messageTexts().value(0);
            EXPECT_TRUE(text.startsWith(QStringLiteral("Отправитель: Школа № 7\nДата выгрузки: 2026-12-01 10:00\n"
                                                       "Файл создал: Иванова Мария Петровна\n\n         ")))
                << text.toStdString();
        }
    }

    // Answered "Нет": nothing of the file is kept.
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::No, QStringLiteral("Начать импорт данных?"));
        TExcelImportForm form(nullptr, *dm);
        form.show();
        auto* page = dynamic_cast<TExcelImportInitForm*>(form.Page(1));
        page->LoadFile(dir.filePath(QStringLiteral("objects.xml")));
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_FALSE(page->Ready());
        EXPECT_EQ(page->XMLDetails().Objects.Count(), 0);
    }

    // A file above the size limit is refused before it is read.
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("больше"));
    TExcelImportForm form(nullptr, *dm);
    auto* page = dynamic_cast<TExcelImportInitForm*>(form.Page(1));
    page->MaxFileSize = 100;
    page->LoadFile(dir.filePath(QStringLiteral("objects.xml")));
    EXPECT_EQ(page->XMLDetails().Objects.Count(), 0);
}

// The heap's bytes in use by the main thread's allocations (the engine's
// threads keep arenas of their own).
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// A large file answered "Нет", and one taken and then left with the
// wizard closed: every byte read from it is handed back. While its preview
// is shown, the objects and their rows take a few times the file (an item
// per cell took a dozen), also when every object holds another one, as in
// the suite's own export (a detail view made memory of its own even empty,
// and a row kept a copy of every value of its object). The heap counts the
// tree view's reserved rows whole, and these pupils are short.
TEST_F(ImportWizard, ALargeFileLeavesNothingBehindWhenRefusedOrClosed)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><datapacket packet_type=\"export\" created_by=\"x\">";
    for (int i = 0; i < 20000; ++i)
        xml += QStringLiteral("<object type_id=\"10\" name=\"Учащийся\"><param name=\"Фамилия\" param_id=\"55\" "
                              "val=\"Ученик %1\"/><param name=\"Имя\" param_id=\"56\" val=\"Имя %2\"/>"
                              "<param name=\"Пол\" param_id=\"88\" val=\"Мужской\" list_id=\"30\"/>"
                              "<object type_id=\"79\" name=\"Документ, удостоверяющий личность\">"
                              "<param name=\"Серия\" param_id=\"442\" val=\"II-АБ\"/>"
                              "<param name=\"Номер\" param_id=\"559\" val=\"%3\"/></object></object>")
                   .arg(i)
                   .arg(i % 97)
                   .arg(100000 + i)
                   .toUtf8();
    xml += "</datapacket>";
    const QString large = file(QStringLiteral("large.xml"), xml);
    const QString small = file(QStringLiteral("objects.xml"), kObjectsXml);
    const auto open = [&](const QString& path, os::ModalResult answer) {
        const qint64 before = heapInUse();
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(answer, QStringLiteral("Начать импорт данных?"));
        TExcelImportForm form(nullptr, *dm);
        form.show();
        auto* page = dynamic_cast<TExcelImportInitForm*>(form.Page(1));
        page->LoadFile(path);
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_EQ(page->Ready(), answer == os::ModalResult::Yes);
        if (answer == os::ModalResult::No)
            EXPECT_EQ(page->XMLDetails().Objects.Count(), 0);
        else
            EXPECT_EQ(page->XMLDetails().Objects.Count(), path == large ? 20000 : 2);
        QCoreApplication::processEvents();
        return heapInUse() - before;
    };
    // What a first wizard sets up once is no part of the file.
    for (const os::ModalResult answer : {os::ModalResult::No, os::ModalResult::Yes})
        open(small, answer);

    const qint64 limit = xml.size() / 10;
    for (const os::ModalResult answer : {os::ModalResult::No, os::ModalResult::Yes}) {
        SCOPED_TRACE(answer == os::ModalResult::No ? "answered Нет" : "closed after Да");
        const qint64 before = heapInUse();
        const qint64 shown = open(large, answer);
        const qint64 kept = heapInUse() - before;
        EXPECT_LT(shown, 5 * xml.size()) << shown << " bytes for a file of " << xml.size();
        EXPECT_LT(kept, limit) << kept << " bytes kept of a file of " << xml.size();
    }
}

TEST_F(ImportWizard, ThePreviewNestsThreeLevelsAndItsTicksAreTheLoadMarks)
{
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::Yes);
    TExcelImportForm form(nullptr, *dm);
    form.show();
    auto* page = dynamic_cast<TExcelImportInitForm*>(form.Page(1));
    page->LoadFile(file("objects.xml", kObjectsXml));
    ASSERT_TRUE(page->Ready());
    const QAbstractItemModel& m = *page->trXmlPreview->Model();
    const auto text = [&m](const QModelIndex& i) { return m.data(i).toString(); };

    // Types, then pupils (a header row first), their types, their documents.
    ASSERT_EQ(m.rowCount(), 1);
    const QModelIndex pupils = m.index(0, 0);
    EXPECT_EQ(text(pupils), QStringLiteral("Учащийся"));
    ASSERT_EQ(m.rowCount(pupils), 3);
    EXPECT_EQ(text(m.index(0, 0, pupils)), QStringLiteral("#"));
    EXPECT_EQ(text(m.index(0, 1, pupils)), QStringLiteral("Грузить"));
    EXPECT_EQ(text(m.index(0, 2, pupils)), QStringLiteral("Фамилия"));
    EXPECT_TRUE(m.data(m.index(0, 2, pupils), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(m.flags(m.index(0, 2, pupils)) & Qt::ItemIsSelectable);
    EXPECT_EQ(text(m.index(1, 0, pupils)), QStringLiteral("1"));
    EXPECT_EQ(text(m.index(2, 0, pupils)), QStringLiteral("2"));
    EXPECT_EQ(text(m.index(2, 2, pupils)), QStringLiteral("Седов"));
    EXPECT_EQ(m.data(m.index(1, 1, pupils), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(m.flags(m.index(1, 1, pupils)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(m.flags(m.index(1, 2, pupils)) & Qt::ItemIsUserCheckable);
    const QModelIndex firstPupil = m.index(1, 0, pupils);
    ASSERT_EQ(m.rowCount(firstPupil), 2); // header, one type row
    EXPECT_EQ(m.rowCount(m.index(1, 2, pupils)), 0); // only the first column holds the nested rows
    const QModelIndex docs = m.index(1, 0, firstPupil);
    EXPECT_EQ(text(docs), QStringLiteral("Документ, удостоверяющий личность"));
    EXPECT_EQ(m.parent(docs), firstPupil);
    EXPECT_EQ(m.parent(firstPupil), pupils);
    ASSERT_EQ(m.rowCount(docs), 2);
    EXPECT_EQ(text(m.index(1, 2, docs)), QStringLiteral("II-АБ"));
    EXPECT_TRUE(page->trXmlPreview->isExpanded(pupils));
    EXPECT_TRUE(page->trXmlPreview->isExpanded(firstPupil));

    // The columns that only nested rows use have no number for a caption.
    for (int c = 1; c < m.columnCount(); ++c)
        EXPECT_EQ(m.headerData(c, Qt::Horizontal).toString(), QString()) << c;
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Тип объекта"));

    // Clearing the first pupil's tick clears its Load when the page is left.
    page->trXmlPreview->Model()->setData(m.index(1, 1, pupils), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(m.data(m.index(1, 1, pupils), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    form.btnNext->click();
    const TXMLImportObjectTreeList& objects = page->XMLDetails().Objects;
    EXPECT_FALSE(objects.GetTree(0)->Load);
    EXPECT_TRUE(objects.GetTree(1)->Load);
    EXPECT_TRUE(objects.GetTree(0)->Children.GetTree(0)->Load);
}

// The preview's rows keep their values past the first block of a view, when
// a longer row widens the rows before it, and when details are made out of
// the order of their rows or made again with another level.
TEST(ImportPreviewTree, RowsAndDetailsKeepTheirValues)
{
    TImportPreviewTree tree;
    IImportGridLevel& root = tree.RootLevel();
    for (const char* caption : {"#", "Фамилия", "Имя"})
        root.AddColumn({QString::fromUtf8(caption), 80, true, true, false});
    IImportGridLevel* first = root.AddLevel();
    first->AddColumn({QStringLiteral("Тип объекта"), 80, true, true, false});
    IImportGridLevel* second = root.AddLevel();
    second->AddColumn({QStringLiteral("Серия"), 80, true, true, false});
    IImportGridView& top = tree.TopView();
    for (int r = 0; r < 500; ++r)
        top.AppendRow({r, QStringLiteral("Ученик %1").arg(r)});
    top.AppendRow({500, QStringLiteral("Ученик 500"), QStringLiteral("Имя"), QStringLiteral("лишнее")});
    ASSERT_EQ(top.RowCount(), 501);
    for (const int r : {0, 1, 255, 256, 499}) {
        EXPECT_EQ(top.Value(r, 0).toInt(), r);
        EXPECT_EQ(top.Value(r, 1).toString(), QStringLiteral("Ученик %1").arg(r));
        EXPECT_TRUE(top.Value(r, 3).isNull());
    }
    EXPECT_EQ(top.Value(500, 3).toString(), QStringLiteral("лишнее"));

    const QAbstractItemModel& m = *tree.Model();
    IImportGridView* late = top.Detail(400);
    IImportGridView* early = top.Detail(7);
    ASSERT_TRUE(late && early);
    late->AppendRow({QStringLiteral("Документ")});
    early->AppendRow({QStringLiteral("Класс")});
    EXPECT_EQ(top.Detail(400), late);
    EXPECT_EQ(m.data(m.index(1, 0, m.index(400, 0))).toString(), QStringLiteral("Документ"));
    EXPECT_EQ(m.data(m.index(1, 0, m.index(7, 0))).toString(), QStringLiteral("Класс"));
    // Another level in place of the first: the rows it had go.
    IImportGridView* again = top.Detail(7, second);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->RowCount(), 0);
    again->AppendRow({QStringLiteral("II-АБ")});
    EXPECT_EQ(m.rowCount(m.index(7, 0)), 2);
    EXPECT_EQ(m.data(m.index(1, 0, m.index(7, 0))).toString(), QStringLiteral("II-АБ"));
    EXPECT_EQ(top.Details(400), std::vector<IImportGridView*>{late});
    EXPECT_TRUE(top.Details(8).empty());
}

// An object's row shows its number, its tick and its parameters' values,
// also when objects of one level have more parameters than another; a tick
// is kept, and so are the values when a plain row joins the view.
TEST(ImportPreviewTree, ObjectRowsShowTheirObjectsValues)
{
    TXMLImportObjectTreeList objects;
    const auto object = [&objects](const QStringList& values) {
        TXMLImportObjectTree* tree = objects.AddTree(10, QStringLiteral("Учащийся"));
        for (const QString& value : values) {
            TXMLImportParam param;
            param.ParamId = 55 + tree->Params.size();
            param.Val = value;
            tree->Params.push_back(param);
        }
        return tree;
    };
    TXMLImportObjectTree* first = object({QStringLiteral("Иванов"), QStringLiteral("Иван")});
    TXMLImportObjectTree* second = object({QStringLiteral("Петров"), QStringLiteral("Пётр"), QStringLiteral("5")});

    TImportPreviewTree tree;
    IImportGridLevel& root = tree.RootLevel();
    root.AddColumn({QString(), 80, false, true, false});
    root.AddColumn({QStringLiteral("#"), 20, true, true, false});
    root.AddColumn({QStringLiteral("Грузить"), 50, true, false, true});
    for (const char* caption : {"Фамилия", "Имя"})
        root.AddColumn({QString::fromUtf8(caption), 80, true, true, false});
    IImportGridView& view = tree.TopView();
    ASSERT_EQ(view.AppendObjectRow(*first, 1), 0);
    ASSERT_EQ(view.AppendObjectRow(*second, 2), 1);

    EXPECT_EQ(view.Value(1, 0).value<TXMLImportObjectTree*>(), second);
    EXPECT_EQ(view.Value(1, 1).toString(), QStringLiteral("2"));
    EXPECT_TRUE(view.Value(0, 2).toBool());
    EXPECT_EQ(view.Value(0, 4).toString(), QStringLiteral("Иван"));
    EXPECT_EQ(view.Value(1, 5).toString(), QStringLiteral("5"));
    EXPECT_TRUE(view.Value(0, 5).isNull());
    EXPECT_FALSE(view.Value(0, 6).isValid());

    QAbstractItemModel& m = *tree.Model();
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), QStringLiteral("1"));
    EXPECT_EQ(m.data(m.index(1, 2)).toString(), QStringLiteral("Петров"));
    EXPECT_EQ(m.data(m.index(0, 1), Qt::CheckStateRole).toInt(), Qt::Checked);
    ASSERT_TRUE(m.setData(m.index(0, 1), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(view.Value(0, 2).toBool());

    view.AppendRow({QVariant(), 3, true, QStringLiteral("Сидоров")});
    EXPECT_EQ(view.Value(0, 3).toString(), QStringLiteral("Иванов"));
    EXPECT_FALSE(view.Value(0, 2).toBool());
    EXPECT_EQ(view.Value(1, 5).toString(), QStringLiteral("5"));
    EXPECT_EQ(view.Value(2, 3).toString(), QStringLiteral("Сидоров"));
    EXPECT_TRUE(view.Value(2, 4).isNull());
}

} // namespace
