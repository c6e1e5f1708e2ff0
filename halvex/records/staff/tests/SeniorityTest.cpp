// The seniority editor and its period dialog on the school fixture: the
// overlap rule, what a reload reads and shows, every write with the editor's
// result, copy and paste, the types, and what failures leave behind.

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/datamodule/TesseranUtilsUnit.h"
#include "halvex/browser/tests/support/RecordingDialogs.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/staff/EmployeeSeniorityAddFormUnit.h"
#include "halvex/records/staff/EmployeeSeniorityFormUnit.h"
#include "halvex/records/tests/RecordsTestSupport.h"
#include "halvex/base/VelmorResources.h"
#include "testsupport/TextFit.h"

#include <QAction>
#include <QMenu>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

using namespace velmor;
using namespace testsupport::school;
using recordstest::RecordsOnFixture;

namespace {

// The seniority types of list 131.
constexpr qint64 kGeneral = 4294968419;  // "Общий стаж", NOT_DEL
// The type ids lie above 2^32, so they must travel as qint64 or qlonglong: cut to 32 bits,
// 4294968419 would become 1123. They also rise from general through teaching to district, the
// order in which Stored() sorts the types.
constexpr qint64 kTeaching = 4294968420; // "Педагогический стаж"
constexpr qint64 kDistrict = 4294971150; // "Стаж работы в районе", from another database
// The day each test of the fixture runs on. The expected lengths of continuing periods and the
// "not later than today" cases are worked out from it, so moving it means working those out again.
const QDate kToday(2025, 6, 16);

// A period row as the periods query gives it.
void add(TAssociativeArrayList& list, qint64 type, const char* from, const char* to)
{
    TAssociativeArray& p = *list.Add();
    p.SetValue(QStringLiteral("SENIORITY_TYPE"), qlonglong(type));
    p.SetValue(QStringLiteral("SENIORITY_FROM"), QString::fromLatin1(from));
    // A null end marks a continuing period. It is stored as a null variant and not as an empty
    // string, so that the row carries no end at all.
    p.SetValue(QStringLiteral("SENIORITY_TO"), to ? QVariant(QString::fromLatin1(to)) : VarNull());
}

QDate date(const char* text)
{
    // No text gives a default QDate, which is invalid. The overlap cases pass it as the end of a
    // period that continues.
    return text ? NullableDateEdit::readStrictDate(QString::fromLatin1(text)) : QDate();
}

} // namespace

TEST(SeniorityOverlap, EachPeriodStartsNoLaterThanTheOtherEnds)
{
    // The order of these three matters: the expected conflicts below are positions in this list,
    // so 0 is the closed general period, 1 the continuing one and 2 the teaching one.
    TAssociativeArrayList periods;
    add(periods, kGeneral, "01.09.2000", "31.08.2005");
    add(periods, kGeneral, "01.09.2010", nullptr);
    add(periods, kTeaching, "01.01.2003", "31.12.2004");
    struct Case
    {
        const char* what;
        qint64 type;
        const char* from;
        const char* to;
        // Position of the period being edited, which must not be held against itself; -1 when a
        // new period is checked.
        int except;
        // Position of the period expected to be in the way, or -1 when there is none.
        int conflict;
    };
    // Both ends count as days of the period, so sharing a single day is a conflict: 31.08.2005
    // hits period 0, 01.09.2005 hits nothing. A general period continuing from 01.01.1999 meets
    // both 0 and 1, and the first of them is reported. Leaving out period 0 lets it grow to
    // 31.12.2006, but at 01.09.2010 it still touches period 1.
    const Case cases[] = {
        {"starts on the other's last day", kGeneral, "31.08.2005", "31.12.2005", -1, 0},
        {"starts the next day", kGeneral, "01.09.2005", "31.12.2005", -1, -1},
        {"ends the day before the other starts", kGeneral, "01.01.2008", "31.08.2010", -1, -1},
        {"ends on the continuing one's first day", kGeneral, "01.01.2008", "01.09.2010", -1, 1},
        {"encloses", kGeneral, "01.01.1999", "31.12.2006", -1, 0},
        {"is enclosed", kGeneral, "01.01.2001", "31.12.2001", -1, 0},
        {"continues from before a closed one", kGeneral, "01.01.1999", nullptr, -1, 0},
        {"continues from after every period", kTeaching, "01.01.2005", nullptr, -1, -1},
        {"another type's period", kTeaching, "01.01.2001", "31.12.2001", -1, -1},
        {"the period being changed", kGeneral, "01.09.2000", "31.12.2006", 0, -1},
        {"the changed one meets the next", kGeneral, "01.09.2000", "01.09.2010", 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindOverlappingPeriod(periods, qlonglong(c.type), date(c.from), date(c.to), c.except), c.conflict)
            << c.what;
}

// Opens the real editor on the school database with one employee focused and a fixed today.
// AddPeriod() prepares rows, Open() builds the editor over them, Stored() and RowTexts() compare
// the database with the grid, and Result() closes the editor. Periods must be added before Open(),
// because the editor reads them as it opens.
class Seniority : public RecordsOnFixture
{
protected:
    void SetUp() override
    {
        // The base comes first: the database and data module that the rest of the fixture works
        // with belong to it.
        RecordsOnFixture::SetUp();
        SetTodayProvider([] { return kToday; });
        // The focused employee decides whose periods the editor reads and writes, and the name
        // ends up in the window title.
        Focus(kStaff, kWorker1, QStringLiteral("Соколова Елена Викторовна"));
    }

    qint64 AddPeriod(qint64 type, const char* from, const char* to, qint64 employee = kWorker1)
    {
        // Writes through a fixture procedure and not through the editor, so the dialog's checks do
        // not apply and even a period that ends before it starts can be set up. The result is the
        // id of the new record, which the tests later look for in the recorded calls.
        return f.school
            .value(QStringLiteral("SELECT OBJ_ID FROM FX_SENIORITY_PERIOD(:E, :T, :F, :TO)"),
                   {{QStringLiteral("E"), fb::Value(employee)},
                    {QStringLiteral("T"), fb::Value(type)},
                    {QStringLiteral("F"), fb::Value(QString::fromLatin1(from))},
                    {QStringLiteral("TO"), to ? fb::Value(QString::fromLatin1(to)) : fb::Value()}})
            .toInt64();
    }

    // The employee's live periods: type, start and end as text.
    QStringList Stored() const
    {
        QStringList out;
        // The second sort key is the start as text, day first, so periods do not come out by
        // calendar: 01.01.2006 stands before 01.09.2000. Expected lists have to follow that order.
        for (const fb::Row& r : f.school.rows(
                 QStringLiteral("SELECT SENIORITY_TYPE, SENIORITY_FROM, SENIORITY_TO FROM "
                                "TESSERAN_EMPLOYEE_SENIORITY_LST(:E, CURRENT_DATE) ORDER BY 1, 2"),
                 {{QStringLiteral("E"), fb::Value(kWorker1)}}))
            out << QStringLiteral("%1 %2-%3").arg(r[0].toInt64() == kGeneral ? QStringLiteral("general")
                                                  : r[0].toInt64() == kTeaching ? QStringLiteral("teaching")
                                                                                : QStringLiteral("other"),
                                                  r[1].toString(), r[2].isNull() ? QString() : r[2].toString());
        return out;
    }

    int TypeRow(const TEmployeeSeniorityForm& form, qint64 type) const
    {
        // The position in the loaded type list is used as the top-level row of the grid, which
        // holds as long as the model is built in the order of that list. A type that is not loaded
        // gives -1, which is how a test sees that it was deleted.
        for (int i = 0; i < form.FSeniorityTypes.GetCount(); ++i)
            if (form.FSeniorityTypes.GetItem(i)->GetValue(QStringLiteral("LISTVAL_ID")).toLongLong() == type)
                return i;
        return -1;
    }

    // The texts of a row of the grid (a type row, or a period under it).
    static QStringList RowTexts(const TEmployeeSeniorityForm& form, int typeRow, int periodRow = -1)
    {
        // An invalid parent addresses the type rows; with a period row given, the type's own index
        // becomes the parent and the period is looked up under it.
        QModelIndex parent;
        int row = typeRow;
        if (periodRow >= 0) {
            parent = form.Model->index(typeRow, 0);
            row = periodRow;
        }
        QStringList texts;
        // The three columns are the type name or the period's start, the period's end, and the
        // length.
        for (int c = 0; c < 3; ++c)
            texts << form.Model->index(row, c, parent).data().toString();
        return texts;
    }

    // The editor with its period dialog answered by the step.
    std::unique_ptr<TEmployeeSeniorityForm> Open(std::function<void(TEmployeeSeniorityAddForm&)> step = {})
    {
        auto form = TEmployeeSeniorityForm::CreateWithDM(nullptr, *dm);
        // The period dialog is real but is not run modally: the step fills it in and presses its
        // buttons, then its result is handed back. The step is copied into the function because it
        // is called long after Open() has returned.
        form->RunPeriodDialog = [step](TEmployeeSeniorityAddForm& dialog) {
            if (step)
                step(dialog);
            // Any result but OK counts as cancel, so a dialog the step leaves open after a refused
            // save, or an editor without a step, gives the editor nothing to reload for.
            return dialog.result() == TRecordDialog::mrOk ? TRecordDialog::mrOk : TRecordDialog::mrCancel;
        };
        return form;
    }

    // The editor's result as the client function sees it.
    static int Result(TEmployeeSeniorityForm& form)
    {
        // The result is settled by closing, so this comes last in a test. It is mrOk once
        // something was written and mrCancel when the editor was merely looked at.
        form.show();
        form.btnClose->click();
        return form.result();
    }
};

// A type's name as long as a list value can be wraps in its column and its
// row grows to show it whole, also when the column narrows.
TEST_F(Seniority, ALongTypeNameWrapsWholeInItsRow)
{
    // The phrase is 65 characters with its trailing space; four of them make 260, cut to the 255 a
    // list value can hold.
    const QString longest =
        QStringLiteral("Стаж работы в организациях по договору о совместной деятельности ").repeated(4).left(255).trimmed();
    // The name has to be changed before the editor opens, since the types are read then.
    f.school.exec(QStringLiteral("UPDATE LISTVALS SET VAL = ? WHERE LISTVAL_ID = ?"),
                  fb::Params::positional({fb::Value(longest), fb::Value(kTeaching)}));
    AddPeriod(kTeaching, "01.09.2000", "31.08.2005");
    auto form = Open();
    form->show();
    // Row heights are settled by the layout, so pending events are worked off before anything is
    // measured, and again after the column changes.
    QCoreApplication::processEvents();
    QTreeView& grid = *form->grSeniority;
    const QModelIndex type = form->Model->index(TypeRow(*form, kTeaching), 0);
    ASSERT_EQ(type.data().toString(), longest);
    textfit::Options cells;
    cells.checkTitle = false;
    EXPECT_TRUE(textfit::showsWhole(form.get(), cells));
    const int high = grid.visualRect(type).height();
    // More than two lines high proves that the name really wrapped and is not merely shown in a
    // wide column.
    EXPECT_GT(high, 2 * grid.fontMetrics().height());
    // The period under it keeps a line's height.
    EXPECT_LT(grid.visualRect(form->Model->index(0, 0, type)).height(), 2 * grid.fontMetrics().height());

    // A third less width needs more lines for the same text, so the row must end up higher than it
    // was before.
    grid.setColumnWidth(0, grid.columnWidth(0) * 2 / 3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(textfit::showsWhole(form.get(), cells));
    EXPECT_GT(grid.visualRect(type).height(), high);
}

TEST_F(Seniority, AReloadReadsTheTypesAndThePeriodsForTheChosenDate)
{
    AddPeriod(kGeneral, "01.09.2000", "31.08.2005");
    AddPeriod(kGeneral, "01.09.2010", nullptr);
    AddPeriod(kDistrict, "01.01.2020", "31.12.2019"); // an end before its start counts 0 days
    // Forgets the calls made while preparing the data, so that the counts below cover the opening
    // of the editor alone.
    f.school.clearCalls();
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Редактирование стажа - Соколова Елена Викторовна"));
    EXPECT_TRUE(form->grSeniority->isHeaderHidden());
    EXPECT_TRUE(form->lciAddSeniorityType->isHidden());
    EXPECT_TRUE(form->lciDelSeniorityType->isHidden());

    const auto lists = f.school.calls(QStringLiteral("LISTVALS_LIST"));
    // One read of the types and one of the periods is the whole cost of opening; a second call
    // would mean that something on the form triggers an extra reload.
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].arg(QStringLiteral("LIST_ID")).toInt64(), 131);
    EXPECT_EQ(lists[0].arg(QStringLiteral("LANG_CODE")).toString(),
              dm->Connector().Settings.GetValue(QStringLiteral("LANG")).toString());
    auto reads = f.school.calls(QStringLiteral("TESSERAN_EMPLOYEE_SENIORITY_LST"));
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(reads[0].arg(QStringLiteral("EMPLOYEE_ID")).toInt64(), kWorker1);
    EXPECT_EQ(reads[0].arg(QStringLiteral("CURRENT_DATE")).toString(), QStringLiteral("2025-06-16"));

    // The types in the list's order; the totals counted by the server.
    ASSERT_EQ(form->Model->rowCount(), 3);
    const int general = TypeRow(*form, kGeneral);
    const int teaching = TypeRow(*form, kTeaching);
    const int district = TypeRow(*form, kDistrict);
    EXPECT_EQ(general, 0);
    // 5 years; 14 years 9 months 16 days.
    EXPECT_EQ(RowTexts(*form, general),
              (QStringList{QStringLiteral("Общий стаж"), QString(), SeniorityToText(1800 + 5326)}));
    // Lengths are counted in years of 360 days and months of 30, with both ends included:
    // 01.09.2000 to 31.08.2005 is five full years, 5 * 360 = 1800.
    EXPECT_EQ(RowTexts(*form, general, 0),
              (QStringList{QStringLiteral("01.09.2000"), QStringLiteral("31.08.2005"), SeniorityToText(1800)}));
    // A continuing period is counted up to the chosen date, here today: 14 * 360 + 9 * 30 + 16 =
    // 5326. The 16 are the days from 1 to 16 June, today included.
    EXPECT_EQ(RowTexts(*form, general, 1),
              (QStringList{QStringLiteral("01.09.2010"), QString(), SeniorityToText(5326)}));
    EXPECT_TRUE(form->grSeniority->isExpanded(form->Model->index(general, 0)));
    // No periods, or none with a day: collapsed, no length.
    for (const int row : {teaching, district}) {
        // The two rows get here differently: teaching has no period at all, while the district
        // type has one whose length is 0.
        SCOPED_TRACE(row);
        EXPECT_FALSE(form->grSeniority->isExpanded(form->Model->index(row, 0)));
        EXPECT_TRUE(RowTexts(*form, row)[2].isEmpty());
    }
    EXPECT_EQ(form->Model->rowCount(form->Model->index(teaching, 0)), 0);

    // The periods' lengths are grey, the types' totals are not.
    const QModelIndex length = form->Model->index(0, TEmployeeSeniorityForm::colSeniority, form->Model->index(general, 0));
    // A valid colour is expected in the length column of a period row and nowhere else, so both
    // the column and the level of the row decide.
    EXPECT_TRUE(TEmployeeSeniorityForm::CellBackground(length).isValid());
    EXPECT_FALSE(TEmployeeSeniorityForm::CellBackground(length.siblingAtColumn(0)).isValid());
    EXPECT_FALSE(
        TEmployeeSeniorityForm::CellBackground(form->Model->index(general, TEmployeeSeniorityForm::colSeniority)).isValid());

    // Another date reads again with that date; the focus stays on the
    // remembered period, held within the rows there are.
    form->FocusRow(general, 1);
    f.school.clearCalls();
    // Setting the text is enough to reload; no button is pressed. That is why the calls are
    // cleared just before it.
    form->edCurrentDate->setText(QStringLiteral("01.09.2011"));
    reads = f.school.calls(QStringLiteral("TESSERAN_EMPLOYEE_SENIORITY_LST"));
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(reads[0].arg(QStringLiteral("CURRENT_DATE")).toString(), QStringLiteral("2011-09-01"));
    // From 01.09.2010 to 01.09.2011 with both days counted is one year and one day, 360 + 1 = 361.
    EXPECT_EQ(RowTexts(*form, general, 1)[2], SeniorityToText(361));
    EXPECT_EQ(form->FocusedTypeRow(), general);
    EXPECT_EQ(form->FocusedPeriodRow(), 1);
    EXPECT_TRUE(form->btnEdit->isEnabled());
    // A type row without a chosen period has nothing to edit or delete, so both buttons go off.
    form->FocusRow(teaching);
    EXPECT_FALSE(form->btnEdit->isEnabled());
    EXPECT_FALSE(form->btnDel->isEnabled());

    // A day the calendar has not is said at once, and the totals of the
    // date before go grey; a date again reads them anew.
    f.school.clearCalls();
    form->edCurrentDate->setText(QStringLiteral("29.02.2025"));
    // The refused date must not reach the server: the old totals stay in the grid, but disabled,
    // so they cannot be taken for those of the new date.
    EXPECT_TRUE(f.school.calls(QStringLiteral("TESSERAN_EMPLOYEE_SENIORITY_LST")).isEmpty());
    EXPECT_FALSE(form->lblDateRefusal->isHidden());
    EXPECT_EQ(form->lblDateRefusal->text(),
              QStringLiteral("\"29.02.2025\" не является датой для поля \"Рассчитать стаж на указанную дату\": такого "
                             "дня нет, в феврале 2025 года 28 дней. Введите дату в виде ДД.ММ.ГГГГ."));
    EXPECT_FALSE(form->grSeniority->isEnabled());
    form->edCurrentDate->setText(QStringLiteral("28.02.2025"));
    reads = f.school.calls(QStringLiteral("TESSERAN_EMPLOYEE_SENIORITY_LST"));
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(reads[0].arg(QStringLiteral("CURRENT_DATE")).toString(), QStringLiteral("2025-02-28"));
    EXPECT_TRUE(form->lblDateRefusal->isHidden());
    EXPECT_TRUE(form->grSeniority->isEnabled());
    // Reading for other dates changes nothing in the database, so the editor closes with cancel.
    EXPECT_EQ(Result(*form), TRecordDialog::mrCancel);
}

TEST_F(Seniority, AddingChangingAndDeletingAPeriodReloadAndGiveOk)
{
    // The three blocks below build on each other: each opens a new editor on what the one before
    // left in the database, and this id follows the general period through its change and its
    // deletion.
    const qint64 closed = AddPeriod(kGeneral, "01.09.2000", "31.08.2005");
    testsupport::ScriptedPrompts prompts;

    // A new period of the focused type.
    {
        auto form = Open([](TEmployeeSeniorityAddForm& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Добавление записи стажа"));
            EXPECT_EQ(d.cbSeniorityType->text(), QStringLiteral("Педагогический стаж"));
            // The end stays empty, so the stored period is a continuing one, seen below as
            // "01.09.2006-" with nothing after the dash.
            d.edSeniorityFrom->setText(QStringLiteral("01.09.2006"));
            d.btnOkClick();
        });
        // The focused row has to be set before the click: it decides the type the dialog opens
        // with.
        form->FocusRow(TypeRow(*form, kTeaching));
        form->btnAdd->click();
        EXPECT_EQ(Stored(), (QStringList{QStringLiteral("general 01.09.2000-31.08.2005"),
                                         QStringLiteral("teaching 01.09.2006-")}));
        EXPECT_EQ(form->Model->rowCount(form->Model->index(TypeRow(*form, kTeaching), 0)), 1);
        EXPECT_EQ(Result(*form), TRecordDialog::mrOk);
    }

    // Clearing the stored end of a closed period: the period continues.
    {
        auto form = Open([](TEmployeeSeniorityAddForm& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Редактирование записи стажа"));
            EXPECT_EQ(d.edSeniorityTo->text(), QStringLiteral("31.08.2005"));
            // The type is shown in the dialog but its parameter holds no new value, so an
            // unchanged type is not written back.
            EXPECT_TRUE(VarIsNull(d.Param(TEmployeeSeniorityAddForm::kType).GetValue(QStringLiteral("VAL"))));
            d.edSeniorityTo->clear();
            d.btnOkClick();
        });
        form->FocusRow(TypeRow(*form, kGeneral), 0);
        f.school.clearCalls();
        form->btnEdit->click();
        const auto stores = f.school.calls(QStringLiteral("VAL_ADD"));
        QStringList stored;
        for (const auto& c : stores)
            stored << QStringLiteral("%1 del=%2").arg(c.arg(QStringLiteral("PARAM_ID")).toInt64())
                          .arg(c.arg(QStringLiteral("IS_DEL")).toInt64());
        // Clearing the end goes to the server as a removal, IS_DEL 1, and not as an empty value.
        // The type does not appear among the writes.
        EXPECT_EQ(stored, (QStringList{QStringLiteral("466 del=0"), QStringLiteral("467 del=1")}));
        EXPECT_EQ(stores[0].arg(QStringLiteral("OBJ_ID")).toInt64(), closed);
        // A change writes values to the existing record; a record created here would leave the
        // employee with a second period.
        EXPECT_TRUE(f.school.calls(QStringLiteral("OBJECT_ADD")).isEmpty());
        EXPECT_EQ(Stored(), (QStringList{QStringLiteral("general 01.09.2000-"), QStringLiteral("teaching 01.09.2006-")}));
        EXPECT_EQ(RowTexts(*form, TypeRow(*form, kGeneral), 0)[1], QString());
        EXPECT_EQ(Result(*form), TRecordDialog::mrOk);
    }

    // Deleting asks first; No deletes nothing, Yes the period.
    {
        auto form = Open();
        form->FocusRow(TypeRow(*form, kGeneral), 0);
        f.school.clearCalls();
        // The answer has to be queued before the click, because the question is asked and answered
        // within it.
        prompts.answerMessage(os::ModalResult::No, GetResourceText(QStringLiteral("RES#ISDELETESENIORITY")));
        form->btnDel->click();
        EXPECT_TRUE(f.school.calls(QStringLiteral("OBJECT_DEL")).isEmpty());
        // A refused deletion leaves the editor unchanged, so closing it at this point would not
        // report OK.
        EXPECT_FALSE(form->FChanged);
        prompts.answerMessage(os::ModalResult::Yes, GetResourceText(QStringLiteral("RES#ISDELETESENIORITY")));
        form->btnDel->click();
        const auto deletes = f.school.calls(QStringLiteral("OBJECT_DEL"));
        ASSERT_EQ(deletes.size(), 1);
        EXPECT_EQ(deletes[0].arg(QStringLiteral("OBJ_ID")).toInt64(), closed);
        EXPECT_EQ(deletes[0].arg(QStringLiteral("PARENT_ID")).toInt64(), kWorker1);
        EXPECT_EQ(prompts.shown().last().message.caption, GetResourceText(QStringLiteral("RES#21")));
        EXPECT_EQ(Stored(), QStringList{QStringLiteral("teaching 01.09.2006-")});
        EXPECT_EQ(form->Model->rowCount(form->Model->index(TypeRow(*form, kGeneral), 0)), 0);
        EXPECT_EQ(Result(*form), TRecordDialog::mrOk);
    }
}

TEST_F(Seniority, ThePeriodDialogChecksItsDatesAndRefusesAnOverlap)
{
    AddPeriod(kGeneral, "01.09.2000", "31.08.2005");
    AddPeriod(kGeneral, "01.09.2010", nullptr);
    // This editor serves as the source of the loaded periods. The dialogs below are created
    // directly and not through its buttons, so their saves do not make it reload.
    auto editor = Open();
    testsupport::ScriptedPrompts prompts;
    const QString notLater = QStringLiteral("Вводимая дата должна быть не позднее текущей.");
    const QString endFirst =
        QStringLiteral("Дата окончания периода записи стажа должна быть более позней чем дата начала.");
    const QString overlap = GetResourceText(QStringLiteral("RES#SENIORITYEXEPTIONPERIODOPEN"));

    auto form = TEmployeeSeniorityAddForm::CreateForAdd(nullptr, QString(), VarNull(), editor->FPeriods, *dm);
    Record(*form);
    // Opened without a type and without a start, the dialog cannot be saved, and both fields show
    // that they are required.
    EXPECT_FALSE(form->Validate());
    EXPECT_TRUE(form->lciSeniorityType->HasMandatoryLook());
    EXPECT_TRUE(form->lciSeniorityFrom->HasMandatoryLook());

    // A change to a complete date is checked at once; the text stays.
    prompts.answerMessage(os::ModalResult::OK, notLater);
    // One day after the fixed today, the smallest step that is refused.
    form->edSeniorityFrom->setText(QStringLiteral("17.06.2025"));
    EXPECT_EQ(form->edSeniorityFrom->text(), QStringLiteral("17.06.2025"));
    EXPECT_FALSE(form->Validate());
    EXPECT_TRUE(form->lciSeniorityFrom->HasMandatoryLook());
    form->edSeniorityFrom->setText(QStringLiteral("01.01.2006"));
    form->cbSeniorityType->Choose(qlonglong(kGeneral), QStringLiteral("Общий стаж"));
    // Type and start are enough; an empty end is a valid continuing period.
    ASSERT_TRUE(form->Validate());
    // An end before the start is named and invalid; so is a later end than
    // today, which could not be stored: OK says so again.
    prompts.answerMessage(os::ModalResult::OK, endFirst);
    // One day before the start of 01.01.2006.
    form->edSeniorityTo->setText(QStringLiteral("31.12.2005"));
    EXPECT_FALSE(form->Validate());
    EXPECT_TRUE(form->lciSeniorityTo->HasMandatoryLook());
    prompts.answerMessage(os::ModalResult::OK, notLater);
    form->edSeniorityTo->setText(QStringLiteral("01.07.2025"));
    EXPECT_FALSE(form->Validate());
    EXPECT_TRUE(form->lciSeniorityTo->HasMandatoryLook());
    // The refused date stays in the field for the user to correct, but its parameter remains null,
    // so it cannot be written.
    EXPECT_TRUE(VarIsNull(form->Param(TEmployeeSeniorityAddForm::kTo).GetValue(QStringLiteral("VAL"))));
    prompts.answerMessage(os::ModalResult::OK, notLater);
    form->btnOK->click();
    EXPECT_NE(form->result(), TRecordDialog::mrOk);
    // One message for each refused date typed in, three so far, and one more from OK.
    EXPECT_EQ(prompts.shown().size(), 4);
    // Typed and ended with Enter, which OK takes: said once, by OK.
    form->show();
    form->activateWindow();
    // Key events need the active window, otherwise the field would not hold the focus and Enter
    // would not reach OK.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->edSeniorityTo->setFocus();
    form->edSeniorityTo->selectAll();
    // Just the digits are typed, over the selected old date. The answer is queued after the typing
    // and before Enter, so the message belongs to Enter: typing alone must not raise one.
    QTest::keyClicks(form->edSeniorityTo, QStringLiteral("02072025"));
    prompts.answerMessage(os::ModalResult::OK, notLater);
    QTest::keyClick(form->edSeniorityTo, Qt::Key_Return);
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(prompts.shown().size(), 5);
    EXPECT_NE(form->result(), TRecordDialog::mrOk);
    form->edSeniorityTo->clear();
    EXPECT_TRUE(form->Validate());

    // Meeting the continuing period's first day, or enclosing a closed one:
    // refused, the dialog open with its input.
    f.school.clearCalls();
    for (const auto& [from, to] : {std::pair{"01.01.2006", "01.09.2010"}, std::pair{"01.01.1999", "31.12.2006"}}) {
        SCOPED_TRACE(from);
        // The start goes in before the end so that no pair in between is the wrong way round: in
        // the second round 01.01.1999 meets the old end 01.09.2010, and the overlap stays the one
        // message to answer.
        form->edSeniorityFrom->setText(QString::fromLatin1(from));
        form->edSeniorityTo->setText(QString::fromLatin1(to));
        prompts.answerMessage(os::ModalResult::OK, overlap);
        form->btnOkClick();
        EXPECT_NE(form->result(), TRecordDialog::mrOk);
        EXPECT_EQ(form->edSeniorityTo->text(), QString::fromLatin1(to));
    }
    // The overlap is found before anything is written, so no record has to be taken back.
    EXPECT_TRUE(f.school.calls(QStringLiteral("OBJECT_ADD")).isEmpty());

    // A value that fails after writing takes the whole save back, the
    // record included; the retry saves the period once.
    form->edSeniorityFrom->setText(QStringLiteral("01.01.2006"));
    // The new period fills the gap without touching either neighbour: it starts after 31.08.2005
    // and ends the day before 01.09.2010.
    form->edSeniorityTo->setText(QStringLiteral("31.08.2010"));
    const QString records = QStringLiteral("SELECT COUNT(*) FROM OBJECTS WHERE TYPE_ID = 85");
    const qint64 before = f.school.value(records).toInt64();
    // "late" lets the write happen and fails afterwards, which shows whether written data is
    // really rolled back. The 1 limits it to one call, so the retry below goes through.
    f.school.setBehaviour(QStringLiteral("VAL_ADD"), QStringLiteral("late"), QStringLiteral("Нет связи"), 1);
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Нет связи"));
    form->btnOkClick();
    EXPECT_NE(form->result(), TRecordDialog::mrOk);
    // The id of the rolled back record must be forgotten too, or the retry would write its values
    // to a record that no longer exists.
    EXPECT_TRUE(VarIsNull(form->NewObjectID()));
    EXPECT_EQ(f.school.value(records).toInt64(), before);
    EXPECT_EQ(Stored(), (QStringList{QStringLiteral("general 01.09.2000-31.08.2005"),
                                     QStringLiteral("general 01.09.2010-")}));
    f.school.clearCalls();
    form->btnOkClick();
    const QVariant created = form->NewObjectID();
    ASSERT_FALSE(VarIsNull(created));
    EXPECT_EQ(form->result(), TRecordDialog::mrOk);
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_ADD")).size(), 1);
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_ADD"))[0].arg(QStringLiteral("TYPE_ID")).toInt64(), 85);
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_ADD"))[0].arg(QStringLiteral("PARENT_ID")).toInt64(), kWorker1);
    EXPECT_EQ(Stored(), (QStringList{QStringLiteral("general 01.01.2006-31.08.2010"),
                                     QStringLiteral("general 01.09.2000-31.08.2005"),
                                     QStringLiteral("general 01.09.2010-")}));
    // Every value of the retry must belong to the new record and not to the one that was taken
    // back.
    for (const auto& c : f.school.calls(QStringLiteral("VAL_ADD")))
        EXPECT_EQ(c.arg(QStringLiteral("OBJ_ID")).toInt64(), created.toLongLong());

    // Clearing the end of the first period would make it run into the
    // continuing one: refused, and the stored end is not removed.
    auto change = TEmployeeSeniorityAddForm::CreateForEdit(nullptr, 0, editor->FPeriods, *dm);
    // Position 0 is still the period of 01.09.2000, taken from the list the editor read before the
    // save above. Without its end it would run on past 01.09.2010.
    change->edSeniorityTo->clear();
    prompts.answerMessage(os::ModalResult::OK, overlap);
    f.school.clearCalls();
    change->btnOkClick();
    EXPECT_NE(change->result(), TRecordDialog::mrOk);
    // The mark for removing the stored end must not outlive the refusal, or a later save would
    // carry it along.
    EXPECT_FALSE(change->Param(TEmployeeSeniorityAddForm::kTo).HasKey(QStringLiteral("DELETE_ME")));
    EXPECT_TRUE(f.school.calls(QStringLiteral("VAL_ADD")).isEmpty());
    EXPECT_TRUE(prompts.allAnswered());
}

TEST_F(Seniority, APastedPeriodIsCheckedAndStoredOnce)
{
    AddPeriod(kGeneral, "01.09.2000", "31.08.2005");
    AddPeriod(kTeaching, "01.09.2001", nullptr);
    auto form = Open();
    testsupport::ScriptedPrompts prompts;

    // Nothing copied: the paste item is off.
    form->CopyPastPopupMenuPopup();
    EXPECT_FALSE(form->PasteMenu()->isEnabled());
    form->FocusRow(TypeRow(*form, kGeneral), 0);
    form->CopyAction()->trigger();
    form->FocusRow(TypeRow(*form, kTeaching), 0);
    form->CopyAction()->trigger();
    // The paste menu is filled when the popup opens, so it is opened again after copying to show
    // the two periods.
    form->CopyPastPopupMenuPopup();
    EXPECT_TRUE(form->PasteMenu()->isEnabled());
    QStringList items;
    for (QAction* a : form->PasteMenu()->actions())
        items << a->text();
    // Copied periods are listed in the order they were copied, and a continuing one gets a text in
    // place of its end. The pastes below pick the first item, the closed general period.
    EXPECT_EQ(items, (QStringList{QStringLiteral("01.09.2000 - 31.08.2005"),
                                  QStringLiteral("01.09.2001 - ") +
                                      GetResourceText(QStringLiteral("RES#NOTCLOSEDSENIORITYRECORD"))}));

    // Into its own type it overlaps itself.
    form->FocusRow(TypeRow(*form, kGeneral));
    f.school.clearCalls();
    prompts.answerMessage(os::ModalResult::OK, GetResourceText(QStringLiteral("RES#SENIORITYEXEPTIONPERIODOPEN")));
    form->PasteMenu()->actions().at(0)->trigger();
    EXPECT_TRUE(f.school.calls(QStringLiteral("OBJECT_ADD")).isEmpty());
    EXPECT_FALSE(form->FChanged);

    // Into a free type: a value that fails takes its record away again, so
    // that the second paste leaves one period.
    form->FocusRow(TypeRow(*form, kDistrict));
    f.school.setBehaviour(QStringLiteral("VAL_ADD"), QStringLiteral("raise"), QStringLiteral("Нет связи"), 1);
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Нет связи"));
    form->PasteMenu()->actions().at(0)->trigger();
    // Unlike a save in the dialog, which is rolled back, a failed paste removes its record with a
    // delete of its own, and exactly one such call is expected.
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_DEL")).size(), 1);
    EXPECT_EQ(Stored(), (QStringList{QStringLiteral("general 01.09.2000-31.08.2005"),
                                     QStringLiteral("teaching 01.09.2001-")}));
    // The copied period survives the failed attempt, and the failure was set for a single call, so
    // the same menu item now succeeds.
    form->PasteMenu()->actions().at(0)->trigger();
    EXPECT_EQ(Stored(), (QStringList{QStringLiteral("general 01.09.2000-31.08.2005"),
                                     QStringLiteral("teaching 01.09.2001-"),
                                     QStringLiteral("other 01.09.2000-31.08.2005")}));
    EXPECT_EQ(form->Model->rowCount(form->Model->index(TypeRow(*form, kDistrict), 0)), 1);
    EXPECT_EQ(Result(*form), TRecordDialog::mrOk);
}

TEST_F(Seniority, TypesAreAddedAndOnlyNativeDeletableOnesDeleted)
{
    browsertest::RecordingDialogs dialogs;
    auto form = Open();
    testsupport::ScriptedPrompts prompts;

    // "NOT_DEL": refused with its message, nothing run.
    form->FocusRow(TypeRow(*form, kGeneral));
    // The button stays on for a protected type; the refusal comes from the click handler, with a
    // message that tells the user why.
    EXPECT_TRUE(form->btnDelSeniorityType->isEnabled());
    prompts.answerMessage(os::ModalResult::OK, GetResourceText(QStringLiteral("RES#CANNOTDELETESENIORITYTYPE")));
    form->btnDelSeniorityTypeClick();
    EXPECT_EQ(prompts.shown().last().message.caption, GetResourceText(QStringLiteral("RES#ERRORCAPTION")));
    // Another database's type: the button is off and nothing is asked.
    form->FocusRow(TypeRow(*form, kDistrict));
    EXPECT_FALSE(form->btnDelSeniorityType->isEnabled());
    // The handler is called directly because a click on a disabled button does nothing: it must
    // refuse by itself. No answer is queued, as no question is expected.
    form->btnDelSeniorityTypeClick();
    EXPECT_TRUE(f.school.calls(QStringLiteral("TESSERAN_EMPLOYEE_SENIORITY_DEL")).isEmpty());
    EXPECT_FALSE(form->FChanged);

    // A new type through the text editor.
    dialogs.ScriptResult(QStringLiteral("TEditListForm"), 1);
    // Stands in for the user's typing: the scripted editor writes this name and reports OK, and
    // the name must arrive as the CAPTION of the statement below.
    dialogs.EditorWrites(QStringLiteral("TEditListForm")).SetValue(QStringLiteral("VAL"), QStringLiteral("Стаж в должности"));
    form->btnAddSeniorityTypeClick();
    EXPECT_EQ(dialogs.LastHanded.GetValue(QStringLiteral("PARAM_CAPTION")).toString(),
              GetResourceText(QStringLiteral("RES#ADDSENIORITYTYPECAPTION")));
    EXPECT_EQ(dialogs.LastHanded.GetValue(QStringLiteral("PARAM_TYPE")).toInt(), 8);
    const auto adds = f.school.calls(QStringLiteral("TESSERAN_EMPLOYEE_SENIORITY_ADD"));
    ASSERT_EQ(adds.size(), 1);
    EXPECT_EQ(adds[0].arg(QStringLiteral("CAPTION")).toString(), QStringLiteral("Стаж в должности"));
    // The three types from before and the new one, which the reload puts last, in row 3.
    ASSERT_EQ(form->Model->rowCount(), 4);
    EXPECT_EQ(RowTexts(*form, 3)[0], QStringLiteral("Стаж в должности"));
    EXPECT_TRUE(form->FChanged);

    // A native type: asked by name, then deleted.
    form->FocusRow(TypeRow(*form, kTeaching));
    prompts.answerMessage(os::ModalResult::Yes,
                          QStringLiteral("Вы действительно хотите удалить объект \"Педагогический стаж\"?"));
    form->btnDelSeniorityTypeClick();
    const auto dels = f.school.calls(QStringLiteral("TESSERAN_EMPLOYEE_SENIORITY_DEL"));
    ASSERT_EQ(dels.size(), 1);
    EXPECT_EQ(dels[0].arg(QStringLiteral("SENIORITY_TYPE")).toInt64(), kTeaching);
    EXPECT_EQ(TypeRow(*form, kTeaching), -1);

    // A failing statement is shown once and nothing is read again.
    f.school.setBehaviour(QStringLiteral("TESSERAN_EMPLOYEE_SENIORITY_ADD"), QStringLiteral("raise"),
                          QStringLiteral("Такой вид стажа уже есть"), 1);
    f.school.clearCalls();
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Такой вид стажа уже есть"));
    form->btnAddSeniorityTypeClick();
    // The type list is read with each reload, so no call here means that the failed statement did
    // not cause one.
    EXPECT_TRUE(f.school.calls(QStringLiteral("LISTVALS_LIST")).isEmpty());
    // The last attempt failed, but the type added and the type deleted before it still make the
    // result OK.
    EXPECT_EQ(Result(*form), TRecordDialog::mrOk);
}

TEST_F(Seniority, APeriodDialogClosedAfterAFailedSaveLeavesNoEmptyPeriod)
{
    testsupport::ScriptedPrompts prompts;
    const QString records = QStringLiteral("SELECT COUNT(*) FROM OBJECTS WHERE TYPE_ID = 85");
    const qint64 before = f.school.value(records).toInt64();
    QVariant created;
    // The step works on the test's own variables by reference: it runs inside btnAddClick() below,
    // while they are all still alive, and brings the dialog's id out before the dialog is gone.
    auto editor = Open([&](TEmployeeSeniorityAddForm& dialog) {
        dialog.edSeniorityFrom->setText(QStringLiteral("01.01.2006"));
        dialog.edSeniorityTo->setText(QStringLiteral("31.08.2010"));
        // The record is written, then its first value fails after its row.
        f.school.setBehaviour(QStringLiteral("VAL_ADD"), QStringLiteral("late"), QStringLiteral("Нет связи"), 1);
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Нет связи"));
        dialog.btnOkClick();
        // Taken between the failed save and Cancel, so it shows what the failure itself left
        // behind.
        created = dialog.NewObjectID();
        dialog.btnCancel->click();
    });
    editor->FocusRow(TypeRow(*editor, kGeneral));
    f.school.clearCalls();
    editor->btnAddClick();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_TRUE(VarIsNull(created));
    EXPECT_EQ(f.school.calls(QStringLiteral("OBJECT_ADD")).size(), 1);
    EXPECT_TRUE(f.school.calls(QStringLiteral("OBJECT_DEL")).isEmpty()) << "nothing was left to remove";
    EXPECT_EQ(f.school.value(records).toInt64(), before);
    EXPECT_TRUE(Stored().isEmpty());
    EXPECT_FALSE(editor->FChanged);
}

TEST_F(Seniority, ATypeWrittenBeforeItsProcedureFailsIsRolledBackAndAFailedCheckShownOnce)
{
    testsupport::ScriptedPrompts prompts;
    browsertest::RecordingDialogs dialogs;
    auto form = Open();
    const QString types = QStringLiteral("SELECT COUNT(*) FROM LISTVALS WHERE LIST_ID = 131");
    const qint64 before = f.school.value(types).toInt64();
    // The procedure inserts the type and then fails, so the count of list values tells whether the
    // insert was undone.
    f.school.setBehaviour(QStringLiteral("TESSERAN_EMPLOYEE_SENIORITY_ADD"), QStringLiteral("late"),
                          QStringLiteral("Такой вид стажа уже есть"), 1);
    dialogs.ScriptResult(QStringLiteral("TEditListForm"), 1);
    dialogs.EditorWrites(QStringLiteral("TEditListForm")).SetValue(QStringLiteral("VAL"), QStringLiteral("Стаж в должности"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Такой вид стажа уже есть"));
    form->btnAddSeniorityTypeClick();
    EXPECT_EQ(f.school.value(types).toInt64(), before);
    EXPECT_FALSE(form->FChanged);

    // The check whether a type is the database's own fails: shown the first
    // time, the delete button off, and not shown again on the next row.
    f.school.setBehaviour(QStringLiteral("IS_NATIVE_ID"), QStringLiteral("raise"), QStringLiteral("Нет доступа"));
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Нет доступа"));
    form->FocusRow(TypeRow(*form, kTeaching));
    EXPECT_FALSE(form->btnDelSeniorityType->isEnabled());
    // The button must go off here too: hiding the repeated message must not let the failed check
    // pass as a yes.
    form->FocusRow(TypeRow(*form, kDistrict));
    EXPECT_FALSE(form->btnDelSeniorityType->isEnabled());
    EXPECT_EQ(prompts.messageTexts().filter(QStringLiteral("Нет доступа")).size(), 1);
    // The failure has no call limit and would otherwise stay in force, so it is taken off by hand.
    f.school.clearBehaviours();
}
