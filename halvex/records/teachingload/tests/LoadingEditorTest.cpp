// The plan loading editor on the school fixture: the basic curriculum's
// stages, components and hours as the grid shows them, the edit refused for
// a stage without duration, what "Сохранить" stores and deletes (and what a
// failed save leaves), and the export of the whole plan.

#include "halvex/lists/grid/BandedHeaderView.h"
#include "halvex/records/teachingload/LoadingEditorFormUnit.h"
#include "halvex/records/tests/RecordsTestSupport.h"
#include "halvex/exchange/office/tests/support/ShownSpreadsheet.h"
#include "platform/office/Workbook.h"

#include <QFileInfo>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

using namespace velmor;
using namespace testsupport::school;
using recordstest::RecordsOnFixture;

namespace {

// These ids lie above 2^32 (4294967296), so 4294971201 cut to 32 bits would read 3905. That is why
// they are qint64 and the checks below read ids with toInt64().
constexpr qint64 kBasicCurriculum = 4294971201;
constexpr qint64 kMath5Value = 4294971121, kRussian5Value = 4294971122;
// Top rows of the grid's model. The plan total is a third top row beside the two components, so a
// loop over all top rows meets it too.
constexpr int kFederal = 0, kRegional = 1, kPlanTotal = 2;
// Column 0 holds the captions and each stage takes two columns, hours for the stage and hours a
// week. The fifth's hours are therefore at 1, the sixth's at 3, and the row's total at 5.
constexpr int kFifthHours = 1, kSixthHours = 3;

// Each test builds the form on the curriculum focused in SetUp, types into the grid's model and
// then reads three things: the row texts, the procedure calls the school fixture recorded, and the
// fixture's tables.
class LoadingEditor : public RecordsOnFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes before Focus. The forms are created from dm alone and get no
        // curriculum id, so the focus is what tells them which plan to open.
        RecordsOnFixture::SetUp();
        Focus(kSchool, kBasicCurriculum, QStringLiteral("Базисный учебный план 2024"));
    }

    // Joins a component's rows with bars, one string a row, so an empty cell shows as two bars
    // together. "Математика|170|5|||170" is 170 hours and 5 a week in the fifth, nothing in the
    // sixth, 170 in all.
    static QStringList rowTexts(const TLoadingEditorForm& form, int component)
    {
        QStringList out;
        const QModelIndex parent = form.Model->index(component, 0);
        for (int r = 0; r < form.Model->rowCount(parent); ++r) {
            QStringList cells;
            for (int c = 0; c < form.Model->columnCount(); ++c)
                cells << form.CellIndex(component, r, c).data().toString();
            out << cells.join(u'|');
        }
        return out;
    }
    // Types the hours into a cell as its editor hands them over.
    static void type(TLoadingEditorForm& form, int component, int subject, int column, const QVariant& hours)
    {
        // Goes straight to the model and does not pass through EditCell, which is where a stage
        // without duration is refused. A test can therefore put a value even into the sixth's
        // column.
        form.Model->setData(form.CellIndex(component, subject, column), hours, Qt::EditRole);
    }
    // Lists what was recorded for one procedure since the last clearCalls(). Without a clear in
    // between, the counts add up over several clicks.
    QList<testsupport::FixtureCall> calls(const char* proc) const
    {
        return f.school.calls(QString::fromLatin1(proc));
    }
};

} // namespace

// Expected sums follow from the fixture's 34 weeks in the fifth: 170 / 34 = 5 and 204 / 34 = 6 a
// week, together 374 and 11.
TEST_F(LoadingEditor, ShowsEachComponentWithItsSubjectsSumsThePlanTotalAndTheLimits)
{
    auto form = TLoadingEditorForm::CreateWithDM(nullptr, *dm);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Редактирование нагрузки учебного плана"));
    ASSERT_EQ(form->Model->rowCount(), 3);
    EXPECT_EQ(form->Model->item(kFederal, 0)->text(), QStringLiteral("Федеральный компонент"));
    EXPECT_EQ(form->Model->item(kPlanTotal, 0)->text(), QStringLiteral("Итого по плану"));
    QStringList bands;
    // The bands must cover the model's columns exactly: 1 for the captions, 2 and 2 for the stages
    // and 1 for the total make the six columns that rowTexts joins.
    for (const TGridBand& band : form->Header->Bands().Bands)
        bands << band.Caption + u'/' + QString::number(band.ColumnCount);
    EXPECT_EQ(bands, (QStringList{QStringLiteral("/1"), QStringLiteral("5 класс/2"), QStringLiteral("6 класс/2"),
                                  QStringLiteral("Итого:/1")}));
    EXPECT_EQ(form->Model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("за этап"));
    EXPECT_EQ(form->Model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("за нед."));

    EXPECT_EQ(rowTexts(*form, kFederal), (QStringList{QStringLiteral("Математика|170|5|||170"),
                                                      QStringLiteral("Русский язык|204|6|0||204"),
                                                      QStringLiteral("Итого:|374|11|0|0|374")}));
    // A subject with no hours at all still opens with a total of 0, while its stage cells stay
    // empty.
    EXPECT_EQ(rowTexts(*form, kRegional),
              (QStringList{QStringLiteral("Информатика|34|1|||34"), QStringLiteral("Английский язык|||||0"),
                           QStringLiteral("Итого:|34|1|0|0|34")}));
    // The plan total adds the components, 374 + 34 = 408 and 11 + 1 = 12. The limit for the fifth
    // is 29 a week over 34 weeks, 986. The sixth has a weekly limit of 30 but no duration, so its
    // stage limit stays empty and the total limit is the fifth's alone.
    EXPECT_EQ(rowTexts(*form, kPlanTotal), (QStringList{QStringLiteral("Итого:|408|12|0|0|408"),
                                                        QStringLiteral("Предельная нагрузка:|986|29||30|986")}));
    EXPECT_TRUE(form->grLoading->isExpanded(form->Model->index(kPlanTotal, 0)));
    // Only the hours of a subject row can be edited.
    EXPECT_TRUE(form->CellIndex(kFederal, 0, kFifthHours).flags() & Qt::ItemIsEditable);
    // Three cells that must stay closed, each for its own reason: the weekly column is derived
    // from the hours, row 2 of the federal component is its sum row, and the plan total has no
    // subjects.
    EXPECT_FALSE(form->CellIndex(kFederal, 0, 2).flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(form->CellIndex(kFederal, 2, kFifthHours).flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(form->CellIndex(kPlanTotal, 0, kFifthHours).flags() & Qt::ItemIsEditable);

    // Nothing changed: "Сохранить" closes with OK and calls nothing.
    f.school.clearCalls();
    form->btnSave->click();
    EXPECT_EQ(form->result(), TRecordDialog::mrOk);
    EXPECT_TRUE(calls("TESSERAN_LOADING_VALS_ADD").isEmpty());
    EXPECT_TRUE(calls("OBJECT_DEL").isEmpty());
}

// EditCell decides whether a cell may be edited and raises the message itself. The recount is
// checked apart from it, by writing to the model.
TEST_F(LoadingEditor, AStageWithoutDurationRefusesTheEditAndAnEditRecountsTheSums)
{
    auto form = TLoadingEditorForm::CreateWithDM(nullptr, *dm);
    {
        // The scripted answer stands in for the user at the message box. The inner block ends it
        // before the next EditCell, which must succeed without a prompt.
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Для этапа не заполенена предельная нагрузка."));
        EXPECT_FALSE(form->EditCell(form->CellIndex(kFederal, 0, kSixthHours)));
    }
    EXPECT_TRUE(form->EditCell(form->CellIndex(kFederal, 0, kFifthHours)));

    // Russian's fifth cleared and mathematics at 0: the stage's sum goes
    // empty, its weekly sum and the component's total show 0.
    type(*form, kFederal, 1, kFifthHours, QVariant());
    // An empty value and a 0 are both tried because they show differently, as an empty cell and as
    // "0", though neither adds hours to the sums.
    type(*form, kFederal, 0, kFifthHours, 0);
    EXPECT_EQ(rowTexts(*form, kFederal), (QStringList{QStringLiteral("Математика|0||||"),
                                                      QStringLiteral("Русский язык|||0||"),
                                                      QStringLiteral("Итого:||0|0|0|0")}));
    // Only the regional 34 hours are left, 408 - 374, so here the stage's sum is a number and not
    // empty as in the federal component.
    EXPECT_EQ(rowTexts(*form, kPlanTotal)[0], QStringLiteral("Итого:|34|1|0|0|34"));
    EXPECT_TRUE(form->btnSave->isEnabled());
}

// One cell for each case of a save. The regional cell is typed first on purpose, to show that the
// order of the calls comes from the plan and not from the typing.
TEST_F(LoadingEditor, SaveStoresOnlyTheChangedCellsAndDeletesOnlyStoredOnes)
{
    auto form = TLoadingEditorForm::CreateWithDM(nullptr, *dm);
    type(*form, kRegional, 1, kFifthHours, 68); // never stored: created
    type(*form, kFederal, 1, kFifthHours, 0);   // stored: deleted
    type(*form, kFederal, 0, kFifthHours, 136); // stored: updated
    type(*form, kFederal, 0, kSixthHours, 0);   // never stored: nothing
    // Cleared after the typing, so the calls checked below are those of the click alone.
    f.school.clearCalls();
    form->btnSave->click();
    EXPECT_EQ(form->result(), TRecordDialog::mrOk);

    const auto adds = calls("TESSERAN_LOADING_VALS_ADD");
    ASSERT_EQ(adds.size(), 2);
    // An update passes the id of the stored value. The created cell below passes a Null id, so it
    // must name its subject, stage and component to be placed.
    EXPECT_EQ(adds[0].arg(QStringLiteral("OBJ_ID")).toInt64(), kMath5Value);
    EXPECT_EQ(adds[0].arg(QStringLiteral("VAL")).toInt64(), 136);
    EXPECT_EQ(adds[0].arg(QStringLiteral("SUBJECT_ID")).toInt64(), kMath);
    EXPECT_TRUE(adds[1].arg(QStringLiteral("OBJ_ID")).isNull());
    EXPECT_EQ(adds[1].arg(QStringLiteral("SUBJECT_ID")).toInt64(), kEnglish);
    EXPECT_EQ(adds[1].arg(QStringLiteral("STAGE_ID")).toInt64(), 4294971101);
    EXPECT_EQ(adds[1].arg(QStringLiteral("COMPONENT_ID")).toInt64(), 4294971112);
    EXPECT_EQ(adds[1].arg(QStringLiteral("VAL")).toInt64(), 68);
    const auto deletions = calls("OBJECT_DEL");
    ASSERT_EQ(deletions.size(), 1);
    EXPECT_EQ(deletions[0].arg(QStringLiteral("OBJ_ID")).toInt64(), kRussian5Value);
    // The deletion names the subject as the parent of the stored value, not the curriculum or the
    // component.
    EXPECT_EQ(deletions[0].arg(QStringLiteral("PARENT_ID")).toInt64(), kRussian);
    // Federal first, then regional: the order of components, subjects, stages.
    const auto all = f.school.calls();
    // Other procedures may be called during a save, so the order is compared over the storing and
    // deleting calls only.
    QStringList order;
    for (const auto& call : all)
        if (call.proc == QStringLiteral("TESSERAN_LOADING_VALS_ADD") || call.proc == QStringLiteral("OBJECT_DEL"))
            order << call.proc;
    EXPECT_EQ(order, (QStringList{QStringLiteral("TESSERAN_LOADING_VALS_ADD"), QStringLiteral("OBJECT_DEL"),
                                  QStringLiteral("TESSERAN_LOADING_VALS_ADD")}));

    // The last index of Plan.Cell counts stages, not grid columns: 0 is the fifth, whose hours are
    // in column 1. The created cell must have received its new id, since the query finds the
    // stored 68 by it.
    const TAssociativeArray& made = form->Plan.Cell(kRegional, 1, 0);
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT VAL FROM FX_PLAN_VALUE WHERE VALUE_ID = %1")
                                 .arg(made.GetValue(QStringLiteral("OBJ_ID")).toLongLong()))
                  .toInt64(),
              68);
    // A deleted cell must lose its id. Were the old one kept, the cell would still count as stored
    // and a later save would refer to an object that is gone.
    EXPECT_TRUE(VarIsNull(form->Plan.Cell(kFederal, 1, 0).GetValue(QStringLiteral("OBJ_ID"))));
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT COUNT(*) FROM OBJECTS WHERE OBJ_ID = %1").arg(kRussian5Value))
                  .toInt64(),
              0);
    // The save must leave no transaction open on the shared connector.
    EXPECT_FALSE(dm->Connector().trBase.isActive());
}

// Mathematics comes first in the saving order, so its deletion is done before the update of
// Russian raises. The save stops half way, with one cell stored and one still pending.
TEST_F(LoadingEditor, AFailedSaveKeepsTheWindowOpenAndARetryRepeatsNothingStored)
{
    auto form = TLoadingEditorForm::CreateWithDM(nullptr, *dm);
    type(*form, kFederal, 0, kFifthHours, 0);
    type(*form, kFederal, 1, kFifthHours, 100);
    f.school.clearCalls();
    // The behaviour is not reset before the second click, which succeeds, so the refusal holds for
    // the first call only.
    f.school.setBehaviour(QStringLiteral("TESSERAN_LOADING_VALS_ADD"), QStringLiteral("raise"),
                          QStringLiteral("Учебный план утверждён"), 1);
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Учебный план утверждён"));
        form->btnSave->click();
    }
    EXPECT_NE(form->result(), TRecordDialog::mrOk);
    EXPECT_EQ(calls("OBJECT_DEL").size(), 1);
    // The table keeps the old 204 while the grid keeps the typed 100, so the user's entry is not
    // lost. Its weekly figure is rounded: 100 / 34 is about 2.94 and shows as 3.
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT VAL FROM FX_PLAN_VALUE WHERE VALUE_ID = %1").arg(kRussian5Value))
                  .toInt64(),
              204);
    EXPECT_EQ(rowTexts(*form, kFederal)[1], QStringLiteral("Русский язык|100|3|0||100"));
    EXPECT_FALSE(dm->Connector().trBase.isActive());

    form->btnSave->click();
    EXPECT_EQ(form->result(), TRecordDialog::mrOk);
    // The calls were not cleared between the clicks, so these counts cover both. One deletion in
    // all means the retry did not repeat it, and two adds are the refused one and its repetition.
    EXPECT_EQ(calls("OBJECT_DEL").size(), 1);
    EXPECT_EQ(calls("TESSERAN_LOADING_VALS_ADD").size(), 2);
    EXPECT_EQ(f.school.value(QStringLiteral("SELECT VAL FROM FX_PLAN_VALUE WHERE VALUE_ID = %1").arg(kRussian5Value))
                  .toInt64(),
              100);
}

// Checked from two sides: the texts are read back from the file shown to the user, the formatting
// from the calls traced on the office document.
TEST_F(LoadingEditor, TheExportWritesABlockAComponentWithItsBandsCaptionsAndRows)
{
    // Set up before the export so that it catches the spreadsheet the form shows.
    exchangetest::ShownSpreadsheets shown(f.host->Connector());
    auto form = TLoadingEditorForm::CreateWithDM(nullptr, *dm);
    // Model column 3 is sheet column 4, as the sheet counts from 1. The size expected for it
    // below, 54, differs from the 57 of column 2.
    form->grLoading->setColumnWidth(3, 40);
    form->btnExportClick();
    std::shared_ptr<TOfficeDocumentTrace> doc = shown.office.LastDocument();
    ASSERT_TRUE(doc);
    // The file opened for the user holds the plan and is named after it.
    ASSERT_EQ(shown.ShownCount(), 1);
    EXPECT_EQ(QFileInfo(shown.LastFile()).fileName().section(u'.', 0, 0), QStringLiteral("Сводный учебный план"));
    const std::unique_ptr<office::Workbook> book = shown.Last();
    ASSERT_TRUE(book);
    const office::Sheet& sheet = book->sheet(1);
    // Takes the column first, then the row.
    const auto at = [&sheet](int col, int row) { return sheet.value(col, row).toString(); };
    EXPECT_EQ(at(4, 1), QStringLiteral("Сводный учебный план"));
    // A block is its caption, the bands, the column captions, its rows and an empty row. With
    // three rows that makes 7, so the blocks start at rows 3, 10 and 17.
    EXPECT_EQ(at(1, 3), QStringLiteral("Федеральный компонент"));
    EXPECT_EQ(at(2, 4), QStringLiteral("5 класс"));
    EXPECT_EQ(at(4, 4), QStringLiteral("6 класс"));
    EXPECT_EQ(at(6, 4), QStringLiteral("Итого:"));
    EXPECT_EQ(at(1, 5), QStringLiteral("Предмет "));
    EXPECT_EQ(at(2, 5), QStringLiteral("за этап"));
    EXPECT_EQ(at(5, 5), QStringLiteral("за нед."));
    EXPECT_EQ(at(1, 6), QStringLiteral("Математика"));
    EXPECT_EQ(at(2, 7), QStringLiteral("204"));
    EXPECT_EQ(at(6, 8), QStringLiteral("374"));
    // The next block after the detail rows and an empty one; the plan total
    // has no subject caption.
    EXPECT_EQ(at(1, 10), QStringLiteral("Региональный компонент"));
    EXPECT_EQ(at(1, 13), QStringLiteral("Информатика"));
    EXPECT_EQ(at(1, 17), QStringLiteral("Итого по плану"));
    // Row 19 holds the column captions of the block that starts at 17, and row 21 is its second
    // detail row, the limit.
    EXPECT_EQ(at(1, 19), QString());
    EXPECT_EQ(at(1, 21), QStringLiteral("Предельная нагрузка:"));
    EXPECT_EQ(at(2, 21), QStringLiteral("986"));

    const QStringList texts = doc->CallTexts();
    const QString all = texts.join(u'\n');
    // MergeCells and SetRangeBorder take two corners, column before row: (2, 4, 3, 4) is the
    // fifth's band over its two columns. Row 11 is the same band in the second block, which shows
    // that the formatting moves with the block.
    for (const char* expected :
         {"SetFontSize(4, 1, 16)", "SetBold(1, 3)", "MergeCells(2, 4, 3, 4)", "SetRangeBorder(2, 4, 3, 4, 35)",
          "SetCellBorder(2, 5, 35)", "SetBold(2, 5)", "SetCellBorder(6, 8, 35)", "SetSize(1, 5, 0, 221)",
          "SetSize(2, 5, 0, 57)", "SetSize(4, 5, 0, 54)", "MergeCells(2, 11, 3, 11)"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(expected))) << expected << '\n' << all.toStdString();
}
