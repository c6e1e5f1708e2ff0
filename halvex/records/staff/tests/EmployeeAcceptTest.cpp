// Hiring and post assignment: the check as a table, then on the school
// fixture the hire with its 35 values, the card's objects and further
// values, a hire that gives no row, a failing card object and the retry
// that hires nobody twice, the base-post default, an edited post and the
// tree refresh it asks for, a raising post procedure, and a long post whole
// on the smallest screen.

#include "halvex/browser/tests/support/ShownColumns.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/staff/EmployeeAcceptFormUnit.h"
#include "halvex/records/tests/RecordsTestSupport.h"
#include "halvex/base/VelmorResources.h"
#include "testsupport/TextFit.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>

using namespace velmor;
using namespace testsupport::school;
using recordstest::RecordsOnFixture;

namespace {

using Form = TEmployeeAcceptForm;
using Mode = TEmployeeAcceptMode;

constexpr qint64 kMathVacancy = 4294971101;       // 2 rates, 1 taken
constexpr qint64 kOrganizerVacancy = 4294971104;  // 0.5 rates, all free
constexpr qint64 kHistoryVacancy = 4294971105;    // 3 rates, all free
constexpr qint64 kPermanentContract = 4294968413; // [38]

QString argText(const testsupport::FixtureCall& call, const QString& name)
{
    const fb::Value v = call.arg(name);
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// The records and the boxes of a hire that passes, on 15.12.2026.
struct Hire
{
    TAssociativeArrayList records;
    TEmployeeAcceptBoxes boxes;
    Mode mode = Mode::Hire;

    Hire()
    {
        for (int i = 0; i < Form::kRecords; ++i)
            records.Add();
        records.GetItem(Form::rVacancy)->SetValue(QStringLiteral("AVAILABLERATECOUNT"), 1.5);
        boxes.LastName = QStringLiteral("Орлова");
        boxes.Name = QStringLiteral("Вера");
        boxes.BirthDate = QStringLiteral("15.12.1990");
        boxes.Sex = QStringLiteral("Женский");
        boxes.Vacancy = QStringLiteral("Учитель истории");
        boxes.IsBaseVac = QStringLiteral("Основная");
        boxes.AcceptCondition = QStringLiteral("Бессрочный трудовой договор");
        boxes.AcceptDate = QStringLiteral("01.09.2026");
        boxes.OrderDate = QStringLiteral("28.08.2026");
        boxes.RateCount = QStringLiteral("1");
        boxes.OrderNumber = QStringLiteral("12-к");
    }
    TEmployeeAcceptMarks check()
    {
        return CheckEmployeeAccept(boxes, records, mode, TFormatSettings{}, [](const QDate& d) {
            return d.toString(QStringLiteral("dd.MM.yyyy"));
        });
    }
    QVariant val(int i) const { return records.GetItem(i)->GetValue(QStringLiteral("VAL")); }
};

} // namespace

TEST(EmployeeAcceptCheck, TheChecksAndWhatTheyWrite)
{
    SetTodayProvider([] { return QDate(2026, 12, 15); });
    struct Case
    {
        const char* what;
        std::function<void(Hire&)> change;
        bool passes;
    };
    const Case cases[] = {
        {"14 today", [](Hire& h) { h.boxes.BirthDate = QStringLiteral("15.12.2012"); }, true},
        {"13, 14 tomorrow", [](Hire& h) { h.boxes.BirthDate = QStringLiteral("16.12.2012"); },
         false},
        {"90 full years", [](Hire& h) { h.boxes.BirthDate = QStringLiteral("16.12.1935"); }, true},
        {"91", [](Hire& h) { h.boxes.BirthDate = QStringLiteral("15.12.1935"); }, false},
        {"rate equal to the free ones", [](Hire& h) { h.boxes.RateCount = QStringLiteral("1,5"); },
         true},
        {"rate above them", [](Hire& h) { h.boxes.RateCount = QStringLiteral("1.75"); }, false},
        {"rate above them, adding a post",
         [](Hire& h) {
             h.mode = Mode::AddPost;
             h.boxes.RateCount = QStringLiteral("1.75");
         },
         false},
        {"rate above them, editing a post",
         [](Hire& h) {
             h.mode = Mode::EditPost;
             h.boxes.RateCount = QStringLiteral("1.75");
         },
         true},
        {"no post chosen yet",
         [](Hire& h) {
             h.records.GetItem(Form::rVacancy)->SetValue(QStringLiteral("AVAILABLERATECOUNT"), 0);
         },
         false},
        {"rate no number", [](Hire& h) { h.boxes.RateCount = QStringLiteral("1..5"); }, false},
        {"no sex", [](Hire& h) { h.boxes.Sex.clear(); }, false},
        {"post modes ask nothing personal",
         [](Hire& h) {
             h.mode = Mode::AddPost;
             h.boxes.LastName.clear();
             h.boxes.BirthDate.clear();
             h.boxes.Sex.clear();
         },
         true},
        {"no order number", [](Hire& h) { h.boxes.OrderNumber.clear(); }, false},
        {"order date half typed", [](Hire& h) { h.boxes.OrderDate = QStringLiteral("28.08.20"); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hire h;
        c.change(h);
        EXPECT_EQ(h.check().Passed, c.passes);
    }

    // What goes into the records: "0,5" as 0.5, the optional values as Null
    // when empty; a contract end that is no date and a grade that is no
    // whole number fail, for they could not be stored.
    Hire h;
    h.boxes.RateCount = QStringLiteral("0,5");
    h.boxes.Grade = QStringLiteral("x");
    h.boxes.ContractTo = QStringLiteral("31.02.2027");
    TEmployeeAcceptMarks m = h.check();
    EXPECT_FALSE(m.Passed);
    EXPECT_TRUE(m.Grade);
    EXPECT_TRUE(m.ContractTo);
    h.boxes.Grade.clear();
    h.boxes.ContractTo.clear();
    m = h.check();
    EXPECT_TRUE(m.Passed);
    EXPECT_DOUBLE_EQ(h.val(Form::rRateCount).toDouble(), 0.5);
    EXPECT_TRUE(VarIsNull(h.val(Form::rGrade)));
    EXPECT_TRUE(VarIsNull(h.val(Form::rMiddleName)));
    EXPECT_TRUE(VarIsNull(h.val(Form::rContractTo)));
    EXPECT_EQ(h.val(Form::rBirthDate).toString(), QStringLiteral("15.12.1990"));
    h.boxes.Grade = QStringLiteral(" 7 ");
    h.boxes.MiddleName = QStringLiteral("Ивановна");
    h.boxes.ContractTo = QStringLiteral("31.08.2027");
    h.check();
    EXPECT_EQ(h.val(Form::rGrade).toInt(), 7);
    EXPECT_EQ(h.val(Form::rMiddleName).toString(), QStringLiteral("Ивановна"));
    EXPECT_EQ(h.val(Form::rContractTo).toString(), QStringLiteral("31.08.2027"));

    EXPECT_EQ(InitialRateText(0.5, TFormatSettings{}), QStringLiteral("0.5"));
    EXPECT_EQ(InitialRateText(2, TFormatSettings{}), QStringLiteral("1"));
    EXPECT_EQ(InitialRateText(1, TFormatSettings{}), QStringLiteral("1"));
    SetTodayProvider({});
}

class EmployeeAccept : public RecordsOnFixture
{
protected:
    void SetUp() override
    {
        RecordsOnFixture::SetUp();
        SetTodayProvider([] { return QDate(2026, 12, 15); });
        Focus(kSchool, kStaff, QStringLiteral("Сотрудники"));
    }

    std::unique_ptr<Form> Hiring()
    {
        auto form = Form::CreateForHire(nullptr, *dm);
        Record(*form);
        return form;
    }

    // Picks the post from the popup as a user does.
    static void ChoosePost(Form& form, qint64 vacancyId)
    {
        form.cbVacancy->DropDown();
        TListPopupForm* popup = form.cbVacancy->ListPopup();
        const QModelIndex node = popup->NodeOfKey(qlonglong(vacancyId));
        ASSERT_TRUE(node.isValid());
        popup->ChooseNode(node);
    }

    static void Fill(Form& form)
    {
        form.edLastName->setText(QStringLiteral("Орлова"));
        form.edName->setText(QStringLiteral("Вера"));
        form.edDOB->setText(QStringLiteral("15.12.1990"));
        form.cbSex->Choose(kFemale, QStringLiteral("Женский"));
        ChoosePost(form, kHistoryVacancy);
        form.cbAcceptCondition->Choose(kPermanentContract,
                                       QStringLiteral("Бессрочный трудовой договор"));
        form.edAcceptData->setText(QStringLiteral("01.09.2026"));
        form.edOrderData->setText(QStringLiteral("28.08.2026"));
        form.edOrderNumber->setText(QStringLiteral("12-к"));
    }

    // An employee card: the names, an address, a value the hire does not
    // take, an identity document, and the old employee record (type 15).
    static QByteArray Card(const QString& documentIssued)
    {
        return QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?><datapacket><object type_id=\"14\">"
                   "<param param_id=\"59\" val=\"Орлова\"/><param param_id=\"60\" val=\"Вера\"/>"
                   "<param param_id=\"241\" val=\"15.12.1990\"/>"
                   "<param param_id=\"255\" val=\"г Гатчина, ул Ленина, д 5\" reg=\"Ленинградская "
                   "обл\" "
                   "town=\"Гатчина г\" street=\"Ленина ул\" house=\"5\" liter=\"Б\" idx=\"188300\"/>"
                   "<param param_id=\"3100\" val=\"17\"/>"
                   "<object type_id=\"15\"><param param_id=\"1\" val=\"x\"/></object>"
                   "<object type_id=\"79\"><param param_id=\"442\" val=\"40 12\"/>"
                   "<param param_id=\"560\" val=\"%1\"/></object>"
                   "</object></datapacket>")
            .arg(documentIssued)
            .toUtf8();
    }

    QList<testsupport::FixtureCall> Calls(const char* proc) const
    {
        return f.school.calls(QString::fromLatin1(proc));
    }
};

TEST_F(EmployeeAccept, AHireSendsItsValuesThenStoresTheCardsObjectsAndValues)
{
    auto form = Hiring();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Прием сотрудника"));
    EXPECT_EQ(form->cbIsBaseVac->text(), QStringLiteral("Основная"));
    EXPECT_TRUE(form->lciLastName->HasMandatoryLook());
    form->ImportCard(Card(QStringLiteral("20.03.2020")));
    EXPECT_EQ(form->edLastName->text(), QStringLiteral("Орлова"));
    EXPECT_EQ(form->edDOB->text(), QStringLiteral("15.12.1990"));
    EXPECT_EQ(form->beFactAddress->Edit->text(), QStringLiteral("г Гатчина, ул Ленина, д 5"));
    ASSERT_EQ(form->CardObjects.GetCount(), 1); // the old employee record is left out

    f.school.clearCalls();
    Fill(*form);
    // The post's popup: its free rates beside it, gone again after the choice.
    const auto lists = Calls("TESSERAN_VACANCY_LIST2");
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].arg(QStringLiteral("SCHOOL_ID")).toInt64(), kStaff);
    EXPECT_TRUE(lists[0].arg(QStringLiteral("EMPLOYEE_ID")).isNull());
    EXPECT_FALSE(form->cbVacancy->ListPopup()->HeadersShown());
    EXPECT_EQ(form->edRateCount->text(), QStringLiteral("1"));
    // Opened again: the rates' and availability's captions and values show
    // whole beside the posts.
    form->cbVacancy->DropDown();
    ASSERT_TRUE(form->cbVacancy->ListPopup()->HeadersShown());
    const QTreeView& posts = *form->cbVacancy->ListPopup()->trListVal;
    browsertest::expectColumnsShowTheirTexts(posts, *posts.header());
    form->cbVacancy->ListPopup()->hide();
    form->edGrade->setText(QStringLiteral("9"));
    form->beRegAddress->CopyButton->click();
    ASSERT_TRUE(form->Validate());
    f.school.clearCalls();

    {
        testsupport::ScriptedPrompts prompts;
        form->btnAcceptClick();
        EXPECT_TRUE(prompts.shown().isEmpty())
            << prompts.messageTexts().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(form->result(), Form::mrOk);
    const auto hires = Calls("TESSERAN_EMPLOYEE_ACCEPT");
    ASSERT_EQ(hires.size(), 1);
    QStringList names;
    for (const auto& [name, value] : hires[0].args)
        names << name;
    EXPECT_EQ(names.size(), 35);
    EXPECT_EQ(
        names.mid(0, 16),
        (QStringList{"SCHOOL_ID", "LASTNAME", "NAME", "MIDDLENAME", "DOB", "SEX", "VACANCY_ID",
                     "RATECOUNT", "VACANCY_TYPE", "ACCEPTEDDATE", "ORDERDATE", "ORDERNUMBER",
                     "CONTRACTTO", "ACCEPTCONDITION", "GRADE", "FACT_REGION"}));
    const auto& hire = hires[0];
    EXPECT_EQ(hire.arg(QStringLiteral("SCHOOL_ID")).toInt64(), kStaff);
    EXPECT_EQ(argText(hire, QStringLiteral("MIDDLENAME")), QStringLiteral("<null>"));
    EXPECT_EQ(argText(hire, QStringLiteral("DOB")), QStringLiteral("1990-12-15"));
    EXPECT_EQ(hire.arg(QStringLiteral("SEX")).toInt64(), kFemale);
    EXPECT_EQ(hire.arg(QStringLiteral("VACANCY_ID")).toInt64(), kHistoryVacancy);
    EXPECT_EQ(hire.arg(QStringLiteral("VACANCY_TYPE")).toInt64(), 934);
    EXPECT_EQ(argText(hire, QStringLiteral("CONTRACTTO")), QStringLiteral("<null>"));
    EXPECT_EQ(hire.arg(QStringLiteral("GRADE")).toInt64(), 9);
    EXPECT_EQ(argText(hire, QStringLiteral("FACT_TOWN")), QStringLiteral("Гатчина г"));
    EXPECT_EQ(argText(hire, QStringLiteral("REG_POST_INDEX")), QStringLiteral("188300"));
    EXPECT_EQ(argText(hire, QStringLiteral("REG_FLAT")), QStringLiteral("<null>"));
    // The card's house letter goes with both addresses.
    EXPECT_EQ(argText(hire, QStringLiteral("FACT_LITER")), QStringLiteral("Б"));
    EXPECT_EQ(argText(hire, QStringLiteral("REG_LITER")), QStringLiteral("Б"));

    // The card's document and the further values on the new employee; no
    // new object for them.
    const qint64 employee = form->EmployeeID().toLongLong();
    const auto adds = Calls("OBJECT_ADD");
    ASSERT_EQ(adds.size(), 1);
    EXPECT_EQ(adds[0].arg(QStringLiteral("TYPE_ID")).toInt64(), 79);
    EXPECT_EQ(adds[0].arg(QStringLiteral("PARENT_ID")).toInt64(), employee);
    QList<qint64> onEmployee;
    for (const auto& call : Calls("VAL_ADD"))
        if (call.arg(QStringLiteral("OBJ_ID")).toInt64() == employee)
            onEmployee << call.arg(QStringLiteral("PARAM_ID")).toInt64();
    EXPECT_EQ(onEmployee, (QList<qint64>{588, 3100}));
    EXPECT_EQ(
        f.school
            .value(QStringLiteral("SELECT COUNT(*) FROM FX_POST_ASSIGNMENT WHERE EMPLOYEE_ID = :E"),
                   {{"E", fb::Value(employee)}})
            .toInt64(),
        1);
}

TEST_F(EmployeeAccept, AHireWithoutARowOrAFailingCardObjectKeepsTheDialogOpen)
{
    auto form = Hiring();
    form->ImportCard(Card(QStringLiteral("30.02.2020"))); // a date the database refuses
    Fill(*form);
    ASSERT_TRUE(form->Validate());

    f.school.setBehaviour(QStringLiteral("TESSERAN_EMPLOYEE_ACCEPT"), QStringLiteral("empty"), {},
                          1);
    {
        // The user learns that the employee was not saved.
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, GetResourceText(QStringLiteral("RES#SAVEOBJERROR")));
        form->btnAcceptClick();
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_EQ(prompts.shown().size(), 1);
    }
    EXPECT_NE(form->result(), Form::mrOk);
    EXPECT_TRUE(VarIsNull(form->EmployeeID()));
    EXPECT_TRUE(Calls("OBJECT_ADD").isEmpty());

    // Hired, then the card's document fails on its date: one message.
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK);
        form->btnAcceptClick();
        EXPECT_EQ(prompts.shown().size(), 1);
    }
    EXPECT_NE(form->result(), Form::mrOk);
    EXPECT_FALSE(VarIsNull(form->EmployeeID()));
    EXPECT_EQ(Calls("TESSERAN_EMPLOYEE_ACCEPT").size(), 2);

    // The retry hires nobody again and finishes the document.
    form->CardObjects.GetList(0)->GetItem(1)->SetValue(QStringLiteral("VAL"),
                                                       QStringLiteral("20.03.2020"));
    f.school.clearCalls();
    form->btnAcceptClick();
    EXPECT_EQ(form->result(), Form::mrOk);
    EXPECT_TRUE(Calls("TESSERAN_EMPLOYEE_ACCEPT").isEmpty());
    EXPECT_TRUE(Calls("OBJECT_ADD").isEmpty());
}

TEST_F(EmployeeAccept, AddingAndEditingAPost)
{
    // Employee 1 holds a base post: an added one is additional.
    Focus(kStaff, kWorker1, QStringLiteral("Соколова Елена Викторовна"));
    auto add = Form::CreateForAddPost(nullptr, *dm, qlonglong(kStaff), qlonglong(kWorker1));
    Record(*add);
    EXPECT_EQ(add->windowTitle(), QStringLiteral("Принять на должность"));
    EXPECT_EQ(add->cbIsBaseVac->text(), QStringLiteral("Дополнительная"));
    EXPECT_EQ(add->Param(Form::rIsBaseVac).GetValue(QStringLiteral("LISTVAL_ID")).toLongLong(),
              935);
    EXPECT_TRUE(add->lciLastName->isHidden());
    EXPECT_TRUE(add->btnImport->isHidden());
    ChoosePost(*add, kOrganizerVacancy);
    EXPECT_EQ(add->edRateCount->text(), QStringLiteral("0.5"));
    add->cbAcceptCondition->Choose(kPermanentContract,
                                   QStringLiteral("Бессрочный трудовой договор"));
    add->edAcceptData->setText(QStringLiteral("01.09.2026"));
    add->edOrderData->setText(QStringLiteral("28.08.2026"));
    add->edOrderNumber->setText(QStringLiteral("13-к"));
    ASSERT_TRUE(add->Validate());
    add->btnAcceptClick();
    EXPECT_EQ(add->result(), Form::mrOk);
    const auto adds = Calls("TESSERAN_EMPLOYEE_VACANCY_ADD");
    ASSERT_EQ(adds.size(), 1);
    EXPECT_TRUE(adds[0].arg(QStringLiteral("MOVEMENT_ID")).isNull());
    EXPECT_EQ(adds[0].arg(QStringLiteral("EMPLOYEE_ID")).toInt64(), kWorker1);
    EXPECT_TRUE(calls->isEmpty()); // an added post asks for no refresh

    // The deputy's post: every field loaded, grade 12, contract end.
    auto edit = Form::CreateForEditPost(nullptr, *dm, qlonglong(kStaff), qlonglong(kWorker1),
                                        qlonglong(kWorker1DeputyPost));
    Record(*edit);
    EXPECT_EQ(edit->windowTitle(), QStringLiteral("Редактировать должность"));
    EXPECT_EQ(edit->cbVacancy->text(), QStringLiteral("Заместитель директора"));
    EXPECT_EQ(edit->edRateCount->text(), QStringLiteral("0.5"));
    EXPECT_EQ(edit->edGrade->text(), QStringLiteral("12"));
    EXPECT_EQ(edit->cbIsBaseVac->text(), QStringLiteral("Дополнительная"));
    EXPECT_EQ(edit->edAcceptData->text(), QStringLiteral("01.09.2022"));
    EXPECT_EQ(edit->edContractTo->text(), QStringLiteral("31.08.2027"));
    EXPECT_EQ(edit->edOrderNumber->text(), QStringLiteral("77-к"));
    // 0.5 held and 0.5 still free.
    EXPECT_DOUBLE_EQ(
        edit->Param(Form::rVacancy).GetValue(QStringLiteral("AVAILABLERATECOUNT")).toDouble(), 1.0);
    EXPECT_TRUE(edit->btnOK->isEnabled());
    // The math post: grade 0 is not shown.
    auto math = Form::CreateForEditPost(nullptr, *dm, qlonglong(kStaff), qlonglong(kWorker1),
                                        qlonglong(kWorker1MathPost));
    EXPECT_EQ(math->edGrade->text(), QString());
    EXPECT_EQ(math->edContractTo->text(), QString());

    // Made a base post: the procedure asks for the tree, the employee is gone to.
    edit->Param(Form::rIsBaseVac).SetValue(QStringLiteral("LISTVAL_ID"), 934);
    calls->clear();
    edit->btnAcceptClick();
    EXPECT_EQ(edit->result(), Form::mrOk);
    EXPECT_EQ(calls->value(0), QStringLiteral("ReloadTree()"));
    EXPECT_TRUE(calls->join(QLatin1Char(' ')).contains(QStringLiteral("FindNodeData")));

    // A raising procedure: shown once, the dialog stays open.
    auto failing = Form::CreateForEditPost(nullptr, *dm, qlonglong(kStaff), qlonglong(kWorker1),
                                           qlonglong(kWorker1MathPost));
    Record(*failing);
    f.school.setBehaviour(QStringLiteral("TESSERAN_EMPLOYEE_VACANCY_ADD"), QStringLiteral("raise"),
                          QStringLiteral("Ставка занята"), 1);
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Ставка занята"));
    failing->btnAcceptClick();
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_NE(failing->result(), Form::mrOk);
}

TEST_F(EmployeeAccept, AHireThatFailsAfterItsRowIsRolledBackAndAHalfDoneOneClosedShowsTheEmployee)
{
    auto form = Hiring();
    form->ImportCard(Card(QStringLiteral("30.02.2020"))); // a date the database refuses
    Fill(*form);
    ASSERT_TRUE(form->Validate());
    const QString employees = QStringLiteral("SELECT COUNT(*) FROM OBJECTS WHERE TYPE_ID = 14");
    const qint64 before = f.school.value(employees).toInt64();

    // The procedure writes the employee and the post, returns its row and
    // then fails: shown once, nothing of it stays, nobody counted as hired.
    f.school.setBehaviour(QStringLiteral("TESSERAN_EMPLOYEE_ACCEPT"), QStringLiteral("late"),
                          QStringLiteral("Ставка занята"), 1);
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Ставка занята"));
        form->btnAcceptClick();
    }
    EXPECT_NE(form->result(), Form::mrOk);
    EXPECT_TRUE(VarIsNull(form->EmployeeID()));
    EXPECT_EQ(f.school.value(employees).toInt64(), before);
    EXPECT_TRUE(Calls("OBJECT_ADD").isEmpty());

    // Hired, then the card's document fails; closing keeps the employee,
    // says so and reloads the branch, where the employee then shows.
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK);
        form->btnAcceptClick();
    }
    ASSERT_FALSE(VarIsNull(form->EmployeeID()));
    calls->clear();
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, QStringLiteral("Сотрудник «Орлова Вера» создан, но сохранён "
                                                                  "не полностью"));
        form->btnCancel->click();
        EXPECT_TRUE(prompts.allAnswered());
    }
    EXPECT_NE(form->result(), Form::mrOk);
    EXPECT_EQ(*calls, QStringList{QStringLiteral("RefreshBranch(Null)")});
    EXPECT_EQ(f.school.value(employees).toInt64(), before + 1);

    // A dialog that created nothing closes without a word.
    auto untouched = Hiring();
    calls->clear();
    untouched->btnCancel->click();
    EXPECT_TRUE(calls->isEmpty());
}

// On the smallest screen at a large font a long post shows whole: the row of
// the post goes on over another line rather than cut it; a post longer than
// the screen, filled before its editor is shown, opens it no wider than the
// screen with the name whole in the field's tip.
TEST_F(EmployeeAccept, ALongPostShowsWholeWithinTheScreenOrInItsTip)
{
    const textfit::DesktopFont font(11);
    textfit::Options options;
    options.openPopups = false;
    options.checkTitle = false;
    options.lineEditChars = 0;
    const QString teacher = QStringLiteral("Педагог дополнительного образования");
    auto hire = Hiring();
    hire->show();
    QCoreApplication::processEvents();
    hire->cbVacancy->Choose(qlonglong(kOrganizerVacancy), teacher);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ASSERT_LE(hire->screen()->availableGeometry().width(), 800) << "the test needs the smallest screen";
    EXPECT_TRUE(textfit::whole(textfit::findCutTexts(hire.get(), options) + textfit::findOffScreen(hire.get())));
    hire->hide();

    Focus(kSchool, kStaff, QStringLiteral("Сотрудники"));
    auto edit = Form::CreateForEditPost(nullptr, *dm, qlonglong(kStaff), qlonglong(kWorker1),
                                        qlonglong(kWorker1DeputyPost));
    const QString longest = QString(teacher + u' ').repeated(8).left(255);
    edit->cbVacancy->Choose(qlonglong(kOrganizerVacancy), longest);
    edit->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(textfit::whole(textfit::findOffScreen(edit.get())));
    EXPECT_LE(edit->frameGeometry().width(), edit->screen()->availableGeometry().width());
    EXPECT_EQ(edit->cbVacancy->toolTip(), longest);
    EXPECT_TRUE(textfit::whole(textfit::findCutTexts(edit.get(), options)));
    edit->hide();
}
