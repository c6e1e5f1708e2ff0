/*
 * Hires an employee, gives one a further post or edits a post already held, all in one dialog with
 * three modes. Each box has a record in Params: Validate passes the box texts to
 * CheckEmployeeAccept, which writes the parsed values into the records and returns what to mark.
 * Saving reads the records, not the boxes, so Validate must have passed first. A hire is saved in
 * stages, with m_employeeId showing whether the person already exists; the post modes use a single
 * transaction. An imported card fills the records first and then the boxes.
 */
#include "EmployeeAcceptFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/EditAddressFormUnit.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/RecordsRoutines.h"
#include "halvex/records/movement/CardImport.h"
#include "halvex/records/movement/PupilAcceptRules.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorSysUtils.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kListvalId = QStringLiteral("LISTVAL_ID");
const QString kAvailable = QStringLiteral("AVAILABLERATECOUNT");
const QString kRunSql = QStringLiteral("RUN_SQL");

// Two entries of list 129. Only the ids are fixed here; the captions are read through
// GetListValue.
constexpr qint64 kBasePost = 934;
constexpr qint64 kAdditionalPost = 935;
constexpr int kBaseListId = 129;

// Null gives an empty box text.
QString text(const TAssociativeArray& row)
{
    const QVariant val = row.GetValue(kVal);
    return VarIsNull(val) ? QString() : val.toString();
}

// The second argument is SQL text, not a value: a hire passes the word NULL, the post modes the
// employee's id.
QString vacancyListSql(const QVariant& first, const QString& second)
{
    return QStringLiteral("SELECT * FROM TESSERAN_VACANCY_LIST2(%1,%2)").arg(IdText(first), second);
}

} // namespace

// Checks and stores in one pass; a true mark means the box is wrong. Values that pass are written
// even when another box fails, and a required box that fails leaves its record as it was, so the
// records are fit to save only when Passed is true. Formats and the date text come in as
// arguments, so no form is needed.
TEmployeeAcceptMarks CheckEmployeeAccept(const TEmployeeAcceptBoxes& b,
                                         TAssociativeArrayList& records, TEmployeeAcceptMode mode,
                                         const TFormatSettings& format,
                                         const std::function<QString(const QDate&)>& dateText)
{
    using F = TEmployeeAcceptForm;
    TEmployeeAcceptMarks m;
    // Only VAL is touched. The LISTVAL_ID of a list record is set elsewhere and survives the
    // check.
    const auto set = [&records](int index, const QVariant& value) {
        records.GetItem(index)->SetValue(kVal, value);
    };
    const auto filled = [&set](int index, const QString& box) {
        if (box.isEmpty())
            return false;
        set(index, box);
        return true;
    };
    // A minAge of -1 turns the age check off. Both bounds are included: with 14 and 90, ages 14
    // and 90 pass while 13 and 91 fail.
    const auto date = [&set, &dateText](int index, const QString& box, int minAge = -1,
                                        int maxAge = -1) {
        const QDate d = NullableDateEdit::readStrictDate(box);
        if (!d.isValid())
            return false;
        if (minAge >= 0) {
            const int age = GetAgeInYears(d);
            if (age < minAge || age > maxAge)
                return false;
        }
        set(index, dateText(d));
        return true;
    };
    // The post modes hide the person's boxes, so checking them there would block the dialog with
    // marks nobody can see.
    if (mode == TEmployeeAcceptMode::Hire) {
        m.LastName = !filled(F::rLastName, b.LastName);
        m.Name = !filled(F::rName, b.Name);
        set(F::rMiddleName, b.MiddleName.isEmpty() ? VarNull() : QVariant(b.MiddleName));
        m.BirthDate = !date(F::rBirthDate, b.BirthDate, 14, 90);
        // For list boxes only the shown text is checked. Nothing is written, because their records
        // carry the chosen id.
        m.Sex = b.Sex.isEmpty();
    }
    m.AcceptCondition = b.AcceptCondition.isEmpty();
    m.Vacancy = b.Vacancy.isEmpty();
    m.IsBaseVac = b.IsBaseVac.isEmpty();
    m.AcceptDate = !date(F::rAcceptDate, b.AcceptDate);
    m.OrderDate = !date(F::rOrderDate, b.OrderDate);

    // Marked until proven right: the text must be a number and must also fit the vacancy.
    m.RateCount = true;
    double rate = 0;
    if (!b.RateCount.isEmpty() &&
        TextToFloat(QString(b.RateCount).replace(u',', u'.'), format, rate)) {
        // The limit sits in the vacancy's record, put there by the vacancy's CloseUp or by
        // loadPost. Without one it counts as 0.
        const QVariant available = records.GetItem(F::rVacancy)->GetValue(kAvailable);
        const double free = VarIsNullOrEmpty(available) ? 0 : available.toDouble();
        // With 0.5 free, a rate of 0.5 passes and 0.75 is marked. When a post is edited the limit
        // is not applied and a number that parses is accepted.
        if (mode == TEmployeeAcceptMode::EditPost || rate <= free) {
            m.RateCount = false;
            set(F::rRateCount, rate);
        }
    }
    m.OrderNumber = !filled(F::rOrderNumber, b.OrderNumber);
    // The contract end and the grade are optional. Empty stores Null without a mark; text that
    // can't be read also stores Null but is marked, so a typing error isn't silently dropped.
    const QDate contractTo = NullableDateEdit::readStrictDate(b.ContractTo);
    set(F::rContractTo, contractTo.isValid() ? QVariant(dateText(contractTo)) : VarNull());
    m.ContractTo = !contractTo.isValid() && !b.ContractTo.trimmed().isEmpty();
    bool gradeOk = false;
    // Whole numbers only: "12" is stored as 12, "12a" fails.
    const int grade = b.Grade.trimmed().toInt(&gradeOk);
    set(F::rGrade, gradeOk ? QVariant(grade) : VarNull());
    m.Grade = !gradeOk && !b.Grade.trimmed().isEmpty();

    // Each mark has to be listed here. One left out would show on the form but no longer stop the
    // save.
    m.Passed = !(m.LastName || m.Name || m.BirthDate || m.Sex || m.AcceptCondition || m.Vacancy ||
                 m.IsBaseVac || m.AcceptDate || m.OrderDate || m.RateCount || m.OrderNumber ||
                 m.ContractTo || m.Grade);
    return m;
}

// Proposes at most one full rate: 0.25 free gives a quarter, 1 or 2.5 free gives "1".
QString InitialRateText(double freeRates, const TFormatSettings& format)
{
    return freeRates < 1 ? FloatToText(freeRates, format) : QStringLiteral("1");
}

// ---- TEmployeeAcceptForm ----

std::unique_ptr<TEmployeeAcceptForm> TEmployeeAcceptForm::CreateForHire(QWidget* owner,
                                                                        TChildDM& dm)
{
    // No ids are passed: a hire takes the school from the focused object and gets the employee's
    // id from the server.
    return std::unique_ptr<TEmployeeAcceptForm>(new TEmployeeAcceptForm(
        owner, dm, TEmployeeAcceptMode::Hire, VarNull(), VarNull(), VarNull()));
}

// The school comes from the caller here, not from the focus. The movement stays Null, and SavePost
// sends it that way.
std::unique_ptr<TEmployeeAcceptForm>
TEmployeeAcceptForm::CreateForAddPost(QWidget* owner, TChildDM& dm, const QVariant& schoolId,
                                      const QVariant& employeeId)
{
    return std::unique_ptr<TEmployeeAcceptForm>(new TEmployeeAcceptForm(
        owner, dm, TEmployeeAcceptMode::AddPost, schoolId, employeeId, VarNull()));
}

// The movement id picks the post that loadPost reads and is sent back by SavePost.
std::unique_ptr<TEmployeeAcceptForm>
TEmployeeAcceptForm::CreateForEditPost(QWidget* owner, TChildDM& dm, const QVariant& schoolId,
                                       const QVariant& employeeId, const QVariant& movementId)
{
    return std::unique_ptr<TEmployeeAcceptForm>(new TEmployeeAcceptForm(
        owner, dm, TEmployeeAcceptMode::EditPost, schoolId, employeeId, movementId));
}

// The order matters. The records must exist before the list fields that refer to them, and the
// address editor before the boxes bound to it. A hire ignores any employee id passed in, since
// SaveHire takes a filled m_employeeId to mean that the person is already stored.
TEmployeeAcceptForm::TEmployeeAcceptForm(QWidget* owner, TChildDM& dm, TEmployeeAcceptMode mode,
                                         const QVariant& schoolId, const QVariant& employeeId,
                                         const QVariant& movementId)
    : TRecordDialog(owner, dm, QStringLiteral("EmployeeAcceptForm")), m_mode(mode),
      m_schoolId(schoolId),
      m_employeeId(mode == TEmployeeAcceptMode::Hire ? VarNull() : employeeId),
      m_movementId(movementId)
{
    setWindowTitle(QStringLiteral("Прием сотрудника"));
    m_addressEditor = new TEditAddressForm(this);
    buildRecords();
    buildLayout();
    if (mode != TEmployeeAcceptMode::Hire)
        setUpPostMode();
    // Editing builds on the add-post set-up, then replaces its title and its preset post type with
    // those of the loaded post.
    if (mode == TEmployeeAcceptMode::EditPost) {
        setWindowTitle(QStringLiteral("Редактировать должность"));
        loadPost();
    }
}

TEmployeeAcceptForm::~TEmployeeAcceptForm() = default;

// Null until a hire has been committed; an empty value is reported as Null as well.
QVariant TEmployeeAcceptForm::EmployeeID() const
{
    return VarIsNullOrEmpty(m_employeeId) ? VarNull() : m_employeeId;
}

// Creates one record per value of the dialog, before any control exists.
void TEmployeeAcceptForm::buildRecords()
{
    struct Keys
    {
        int paramId, paramType, listId;
    };
    // Rows are addressed by position through the r... indexes, so their order must match the enum.
    // storeFurtherRecords saves everything from rGrade on, so a row added behind the grade would
    // be stored there too.
    static constexpr Keys kKeys[kRecords] = {
        {59, 8, -1},  {60, 8, -1},   {61, 8, -1},   {241, 4, -1}, {239, 6, 30}, {69, 13, 0},
        {71, 2, -1},  {72, 6, 129},  {73, 4, -1},   {454, 4, -1}, {455, 8, -1}, {0, 4, -1},
        {587, 6, 38}, {255, 18, -1}, {262, 18, -1}, {588, 8, -1},
    };
    // Only a negative list id becomes an empty QVariant; 0 is passed on as a number.
    for (const Keys& k : kKeys)
        SetParamKeys(*Params.Add(), k.paramId, k.paramType,
                     k.listId >= 0 ? QVariant(k.listId) : QVariant());
    // The contract end has no parameter of its own.
    Param(rContractTo).DeleteKey(QStringLiteral("PARAM_ID"));
    // The vacancy list comes from its own SQL in RUN_SQL. Nothing is chosen yet and 0 rates are
    // available, so no positive rate passes in a hire or a new post before a vacancy is picked.
    TAssociativeArray& vacancy = Param(rVacancy);
    vacancy.SetValue(kListvalId, VarNull());
    vacancy.SetValue(kVal, QString());
    vacancy.SetValue(kRunSql, vacancyListSql(DM().FocusedObjID, QStringLiteral("NULL")));
    vacancy.SetValue(kAvailable, 0);
    // The box is not built yet, so only the record is filled; buildLayout copies the caption into
    // the box later.
    showListValue(rIsBaseVac, kBasePost);
    Param(rFactAddress)
        .SetValue(QStringLiteral("PARAM_CAPTION"), QStringLiteral("Адрес фактического проживания"));
    Param(rRegAddress)
        .SetValue(QStringLiteral("PARAM_CAPTION"), QStringLiteral("Адрес регистрации"));
}

// Sets id and caption together so the record stays consistent. The box is updated only for
// rIsBaseVac, and only once it exists.
void TEmployeeAcceptForm::showListValue(int record, qint64 listvalId)
{
    QString valLong, val;
    DM().GetListValue(kBaseListId, listvalId, valLong, val);
    Param(record).SetValue(kListvalId, listvalId);
    Param(record).SetValue(kVal, val);
    if (record == rIsBaseVac && cbIsBaseVac)
        cbIsBaseVac->setText(val);
}

// Needs finished records, since the list fields and address boxes are bound to them as they are
// created.
void TEmployeeAcceptForm::buildLayout()
{
    const auto lineEdit = [this](const QString& name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        return edit;
    };
    // The field works on the record itself, and each list field is handed the dialog's
    // ListPopup(). That is why columns added for the vacancies are removed again on closing.
    const auto listField = [this](const QString& name, int record) {
        auto* field = new TRecordListField(Param(record), this, ListPopup());
        field->setObjectName(name);
        return field;
    };

    QHBoxLayout* row = AddRow();
    edLastName = lineEdit(QStringLiteral("edLastName"));
    lciLastName =
        AddItem(QStringLiteral("lciLastName"), QStringLiteral("Фамилия:"), edLastName, row);
    edName = lineEdit(QStringLiteral("edName"));
    lciName = AddItem(QStringLiteral("lciName"), QStringLiteral("Имя:"), edName, row);
    edMiddleName = lineEdit(QStringLiteral("edMiddleName"));
    lciMiddleName =
        AddItem(QStringLiteral("lciMiddleName"), QStringLiteral("Отчество:"), edMiddleName, row);
    for (QLineEdit* edit : {edLastName, edName, edMiddleName})
        SetPersonNameMask(*edit);
    edDOB = CreateDialogDateEdit(QStringLiteral("edDOB"), this);
    lciDOB = AddItem(QStringLiteral("lciDOB"), QStringLiteral("Дата рождения:"), edDOB, row);
    cbSex = listField(QStringLiteral("cbSex"), rSex);
    lciSex = AddItem(QStringLiteral("lciSex"), QStringLiteral("Пол:"), cbSex, row);

    beFactAddress =
        new TAddressBox(QStringLiteral("beFactAddress"), QStringLiteral("Как в регистрации"), this);
    lciFactAddress = AddItem(QStringLiteral("lciFactAddress"),
                             QStringLiteral("Адрес фактического проживания:"), beFactAddress);
    beRegAddress =
        new TAddressBox(QStringLiteral("beRegAddress"), QStringLiteral("Как фактический"), this);
    lciRegAddress = AddItem(QStringLiteral("lciRegAddress"), QStringLiteral("Адрес регистрации:"),
                            beRegAddress);
    // Each address box gets both its own record and the other's, which lets one address be copied
    // from the other.
    BindAddressBoxes(*beFactAddress, Param(rFactAddress), *beRegAddress, Param(rRegAddress),
                     *m_addressEditor);

    row = AddRow();
    cbVacancy = listField(QStringLiteral("cbVacancy"), rVacancy);
    lciVacancy =
        AddItem(QStringLiteral("lciVacancy"), QStringLiteral("На вакансию:"), cbVacancy, row);
    cbIsBaseVac = listField(QStringLiteral("cbIsBaseVac"), rIsBaseVac);
    lciIsBaseVac = AddItem(QStringLiteral("lciIsBaseVac"),
                           QStringLiteral("Основная / дополнительная:"), cbIsBaseVac, row);
    edRateCount = lineEdit(QStringLiteral("edRateCount"));
    lciRateCount = AddItem(QStringLiteral("lciRateCount"), QStringLiteral("Количество ставок:"),
                           edRateCount, row);
    edGrade = lineEdit(QStringLiteral("edGrade"));
    lciGrade = AddItem(QStringLiteral("lciGrade"), QStringLiteral("Разряд:"), edGrade, row);
    row = AddRow();
    cbAcceptCondition = listField(QStringLiteral("cbAcceptCondition"), rAcceptCondition);
    lciAcceptCondition = AddItem(QStringLiteral("lciAcceptCondition"),
                                 QStringLiteral("Условия приема:"), cbAcceptCondition, row);
    edContractTo = new NullableDateEdit(this);
    edContractTo->setObjectName(QStringLiteral("edContractTo"));
    lciContractTo =
        AddItem(QStringLiteral("lciContractTo"), QStringLiteral("Контракт до:"), edContractTo, row);
    row = AddRow();
    edAcceptData = CreateDialogDateEdit(QStringLiteral("edAcceptData"), this);
    lciAcceptData =
        AddItem(QStringLiteral("lciAcceptData"), QStringLiteral("Дата приема:"), edAcceptData, row);
    edOrderNumber = lineEdit(QStringLiteral("edOrderNumber"));
    lciOrderNumber =
        AddItem(QStringLiteral("lciOrderNumber"), QStringLiteral("№ приказа:"), edOrderNumber, row);
    edOrderData = CreateDialogDateEdit(QStringLiteral("edOrderData"), this);
    lciOrderData =
        AddItem(QStringLiteral("lciOrderData"), QStringLiteral("Дата приказа:"), edOrderData, row);

    // The same eleven boxes that CheckEmployeeAccept requires. Middle name, addresses, contract
    // end and grade may stay empty. A change to one list calls for the same change in the other.
    for (TLayoutItem* item :
         {lciLastName, lciName, lciDOB, lciSex, lciVacancy, lciIsBaseVac, lciRateCount,
          lciAcceptCondition, lciAcceptData, lciOrderNumber, lciOrderData})
        item->SetMandatoryLook(true);
    // Catches up with the post type that buildRecords set before this box existed.
    cbIsBaseVac->setText(text(Param(rIsBaseVac)));

    // The extra columns are put in before the vacancy list opens and taken out after it closes.
    connect(cbVacancy, &TRecordListField::InitPopup, this,
            &TEmployeeAcceptForm::cbVacancyPropertiesInitPopup);
    connect(cbVacancy, &TRecordListField::CloseUp, this,
            &TEmployeeAcceptForm::cbVacancyPropertiesCloseUp);

    // "Импорт" at the bottom left, "Принять" and "Отмена" at the right.
    btnOK->setText(QStringLiteral("Принять"));
    btnImport = AddImportButton(*this);
    connect(this, &TRecordDialog::OkConfirmed, this, &TEmployeeAcceptForm::btnAcceptClick);
    connect(btnImport, &QPushButton::clicked, this, &TEmployeeAcceptForm::btnImportClick);

    // The list type is spelled out because the pointers are of different classes and no common
    // type would be deduced from them.
    for (QWidget* control : std::initializer_list<QWidget*>{
             edLastName, edName, edMiddleName, edDOB, cbSex, cbVacancy, edRateCount, cbIsBaseVac,
             edAcceptData, edOrderData, edOrderNumber, edContractTo, cbAcceptCondition,
             beFactAddress->Edit, beRegAddress->Edit, edGrade})
        RegisterControl(control);
}

// Turns the hire dialog into one for a known employee: preset post type, the employee's own
// vacancy list, and no personal boxes.
void TEmployeeAcceptForm::setUpPostMode()
{
    // An employee who holds a base post is offered an additional one.
    TAssociativeArrayList rows;
    DM().ReadRows(QStringLiteral("SELECT * FROM TESSERAN_EMPLOYEE_HASBASEVAC(:EMPLOYEE_ID)"),
                  {{QStringLiteral("EMPLOYEE_ID"), m_employeeId}}, rows,
                  TDiscipline::ReadAndCommit);
    // Without a row, or with an empty value or anything but 1, the base post set by buildRecords
    // stays.
    if (rows.GetCount() > 0 &&
        !VarIsNullOrEmpty(rows.GetItem(0)->GetValue(QStringLiteral("HASBASEVACANCY"))) &&
        rows.GetItem(0)->GetValue(QStringLiteral("HASBASEVACANCY")).toInt() == 1)
        showListValue(rIsBaseVac, kAdditionalPost);
    // Replaces the query set by buildRecords, which used the focused object and no employee.
    Param(rVacancy).SetValue(kRunSql, vacancyListSql(m_schoolId, IdText(m_employeeId)));
    // CheckEmployeeAccept skips the required ones among these outside a hire, so hiding them
    // leaves no invisible error.
    for (TLayoutItem* item :
         {lciLastName, lciName, lciMiddleName, lciDOB, lciSex, lciFactAddress, lciRegAddress})
        item->setVisible(false);
    btnImport->setVisible(false);
    setWindowTitle(QStringLiteral("Принять на должность"));
}

// Fills record and box side by side: the ids live only in the records, while Validate reads the
// box texts and writes them back.
void TEmployeeAcceptForm::loadPost()
{
    TAssociativeArrayList rows;
    DM().ReadRows(QStringLiteral("SELECT * FROM TESSERAN_EMPLOYEE_VACANCY_GET(:MOVEMENT_ID)"),
                  {{QStringLiteral("MOVEMENT_ID"), m_movementId}}, rows,
                  TDiscipline::ReadAndCommit);
    // The dialog then stays as an empty post form with the presets of setUpPostMode.
    if (rows.GetCount() == 0)
        return;
    const TAssociativeArray& post = *rows.GetItem(0);
    const auto column = [&post](const char* name) {
        return post.GetValue(QString::fromLatin1(name));
    };
    const auto shown = [](const QVariant& v) { return VarIsNull(v) ? QString() : v.toString(); };
    const TVelmorDMConnector& connector = DM().Connector();

    Param(rVacancy).SetValue(kListvalId, column("VACANCY_ID"));
    Param(rVacancy).SetValue(kVal, column("VACANCY_CAPTION"));
    cbVacancy->setText(shown(column("VACANCY_CAPTION")));
    const QVariant rate = column("RATECOUNT");
    Param(rRateCount).SetValue(kVal, rate);
    edRateCount->setText(VarIsNullOrEmpty(rate)
                             ? QString()
                             : FloatToText(rate.toDouble(), connector.FormatSettings));
    // A grade of 0 or below leaves the box empty, and the Validate at the end then turns the
    // record's value into Null.
    const QVariant grade = column("GRADE");
    Param(rGrade).SetValue(kVal, grade);
    if (!VarIsNullOrEmpty(grade) && grade.toLongLong() > 0)
        edGrade->setText(grade.toString());
    Param(rIsBaseVac).SetValue(kListvalId, column("VACANCY_TYPE"));
    Param(rIsBaseVac).SetValue(kVal, column("VACANCY_TYPE_CAPTION"));
    cbIsBaseVac->setText(shown(column("VACANCY_TYPE_CAPTION")));
    Param(rAcceptCondition).SetValue(kListvalId, column("ACCEPTCONDITION"));
    Param(rAcceptCondition).SetValue(kVal, column("ACCEPTCONDITION_CAPTION"));
    cbAcceptCondition->setText(shown(column("ACCEPTCONDITION_CAPTION")));
    // Pairs each column with its record and its box. An empty date still overwrites the record but
    // leaves the box alone.
    const std::pair<const char*, std::pair<int, NullableDateEdit*>> dates[] = {
        {"ACCEPTEDDATE", {rAcceptDate, edAcceptData}},
        {"ORDERDATE", {rOrderDate, edOrderData}},
        {"CONTRACTTO", {rContractTo, edContractTo}},
    };
    for (const auto& [name, target] : dates) {
        const QVariant value = column(name);
        Param(target.first).SetValue(kVal, value);
        if (!VarIsNullOrEmpty(value))
            target.second->setDate(value.toDate());
    }
    Param(rOrderNumber).SetValue(kVal, column("ORDERNUMBER"));
    edOrderNumber->setText(shown(column("ORDERNUMBER")));
    // The rate this post already holds counts as available again: 0.5 held plus 0.25 free gives
    // 0.75.
    const QVariant freeRates = column("FREERATECOUNT");
    Param(rVacancy).SetValue(kAvailable,
                             (VarIsNullOrEmpty(rate) ? 0.0 : rate.toDouble()) +
                                 (VarIsNullOrEmpty(freeRates) ? 0.0 : freeRates.toDouble()));
    // Has to come last: it reads all the boxes, rewrites the records from them and sets the marks
    // for the loaded post.
    Validate();
}

// Spontaneous show events come from the window system, for example when a minimised window
// returns. Restoring then would undo a move made by the user.
void TEmployeeAcceptForm::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        RestorePosition();
    TRecordDialog::showEvent(event);
}

// Any record other than rFactAddress is taken as the registration address.
void TEmployeeAcceptForm::AddressEditClick(int record)
{
    (record == rFactAddress ? beFactAddress : beRegAddress)->EditAddress();
}

void TEmployeeAcceptForm::AddressCopyClick(int record)
{
    (record == rFactAddress ? beFactAddress : beRegAddress)->CopyOtherAddress();
}

// COLUMN1 carries the rates that cbVacancyPropertiesCloseUp reads back, so the two methods must
// agree on its name.
void TEmployeeAcceptForm::cbVacancyPropertiesInitPopup()
{
    cbVacancy->SetExtraColumns(GetResourceText(QStringLiteral("RES#EMPLOYEEACCEPTVAC")),
                               {GetResourceText(QStringLiteral("RES#EMPLOYEEACCEPTRATE")),
                                GetResourceText(QStringLiteral("RES#VACANCYAVAILABILITY"))},
                               {QStringLiteral("COLUMN1"), QStringLiteral("COLUMN2")}, {30, 60});
}

// Closing without a choice leaves the rate and the limit as they were, but the columns go in
// either case.
void TEmployeeAcceptForm::cbVacancyPropertiesCloseUp(bool chosen)
{
    if (chosen) {
        // Must be read before ClearExtraColumns below removes the column.
        const QVariant column = cbVacancy->ListPopup()->GetColumnValue(QStringLiteral("COLUMN1"));
        double free = 0;
        // An empty or unreadable column counts as no free rate.
        if (!VarIsNullOrEmpty(column) && !TextToFloat(column.toString().replace(u',', u'.'),
                                                      DM().Connector().FormatSettings, free))
            free = 0;
        // Sets the limit CheckEmployeeAccept compares with. The proposed rate stays within it: 2
        // free proposes 1, 0.5 free proposes 0.5.
        Param(rVacancy).SetValue(kAvailable, free);
        edRateCount->setText(InitialRateText(free, DM().Connector().FormatSettings));
    }
    cbVacancy->ClearExtraColumns();
}

// Does more than check: it rewrites the records from the boxes, so it has to run after the last
// change and before a save.
bool TEmployeeAcceptForm::Validate()
{
    TEmployeeAcceptBoxes b;
    b.LastName = edLastName->text();
    b.Name = edName->text();
    b.MiddleName = edMiddleName->text();
    b.BirthDate = edDOB->text();
    b.Sex = cbSex->text();
    b.Vacancy = cbVacancy->text();
    b.IsBaseVac = cbIsBaseVac->text();
    b.AcceptCondition = cbAcceptCondition->text();
    b.AcceptDate = edAcceptData->text();
    b.OrderDate = edOrderData->text();
    b.RateCount = edRateCount->text();
    b.OrderNumber = edOrderNumber->text();
    b.ContractTo = edContractTo->text();
    b.Grade = edGrade->text();
    const TVelmorDMConnector& connector = DM().Connector();
    // The connector turns dates into the text stored in the records.
    const TEmployeeAcceptMarks m =
        CheckEmployeeAccept(b, Params, m_mode, connector.FormatSettings,
                            [&connector](const QDate& d) { return connector.DateToText(d); });
    if (m_mode == TEmployeeAcceptMode::Hire) {
        Check(lciLastName, !m.LastName);
        Check(lciName, !m.Name);
        const QDate birth = DialogDate(*edDOB);
        // The 0 for a missing date is never judged, since the message below asks for a valid date
        // first.
        const int age = birth.isValid() ? GetAgeInYears(birth) : 0;
        // The message appears only for a real date outside the range, such as one that makes the
        // person 13. An empty or unreadable date is just marked.
        Check(lciDOB, !m.BirthDate,
              birth.isValid() && (age < 14 || age > 90)
                  ? QStringLiteral(
                        "В поле \"Дата рождения\" дата %1: принять можно сотрудника от 14 до 90 "
                        "полных лет. Проверьте дату рождения.")
                        .arg(birth.toString(QStringLiteral("dd.MM.yyyy")))
                  : QString());
        Check(lciSex, !m.Sex);
    }
    Check(lciAcceptCondition, !m.AcceptCondition);
    Check(lciVacancy, !m.Vacancy);
    Check(lciIsBaseVac, !m.IsBaseVac);
    Check(lciAcceptData, !m.AcceptDate);
    Check(lciOrderData, !m.OrderDate);
    Check(lciRateCount, !m.RateCount);
    Check(lciOrderNumber, !m.OrderNumber);
    Check(lciContractTo, !m.ContractTo);
    Check(lciGrade, !m.Grade,
          QStringLiteral(
              "В поле \"Разряд\" не целое число. Введите разряд числом или очистите поле."));
    return m.Passed;
}

// Three stages: the hire in its own transaction, then the card's objects, then the remaining
// values. If a later stage fails the person stays hired, and the next attempt goes on from there.
bool TEmployeeAcceptForm::SaveHire()
{
    // A filled id means an earlier attempt committed the hire. Running the procedure again would
    // hire the same person twice.
    if (VarIsNullOrEmpty(m_employeeId)) {
        // An address record may lack some parts; a missing key is sent as Null.
        const auto part = [this](int record, const char* key) {
            const TAssociativeArray& r = Param(record);
            const QString name = QString::fromLatin1(key);
            return r.HasKey(name) ? r.GetValue(name) : VarNull();
        };
        const auto val = [this](int record) { return Param(record).GetValue(kVal); };
        // The SQL is built from this list, and the procedure takes its arguments by position. So
        // the order here is the procedure's order, though the values are bound by name.
        QList<std::pair<QString, QVariant>> params = {
            {QStringLiteral("SCHOOL_ID"), DM().FocusedObjID},
            {QStringLiteral("LASTNAME"), val(rLastName)},
            {QStringLiteral("NAME"), val(rName)},
            {QStringLiteral("MIDDLENAME"), val(rMiddleName)},
            {QStringLiteral("DOB"), val(rBirthDate)},
            {QStringLiteral("SEX"), Param(rSex).GetValue(kListvalId)},
        };
        // The nine post values stand between the person and the addresses, making 6 + 9 + 20 = 35
        // arguments in all.
        params.append(postParams());
        // Each name is both the key in the address record and, behind its prefix, the parameter:
        // STREET becomes FACT_STREET and REG_STREET.
        static const char* const kParts[] = {"REGION", "DISTRICT",  "TOWN",  "SETTLEMENT",
                                             "STREET", "HOUSE",     "LITER", "CORP",
                                             "FLAT",   "POST_INDEX"};
        for (const auto& [prefix, record] :
             {std::pair{"FACT_", int(rFactAddress)}, {"REG_", int(rRegAddress)}})
            for (const char* p : kParts)
                params.append(
                    {QString::fromLatin1(prefix) + QString::fromLatin1(p), part(record, p)});
        QStringList names;
        for (const auto& [name, value] : params)
            names << QLatin1Char(':') + name;
        const QString sql = QStringLiteral("SELECT EMPLOYEE_ID FROM TESSERAN_EMPLOYEE_ACCEPT(") +
                            names.join(QStringLiteral(",\n")) + QLatin1Char(')');

        // Leaving by an exception before the commit undoes the hire.
        fb::Transaction tr(DM().Connector().dbBase);
        fb::TransactionGuard guard(tr);
        fb::Query q(tr, sql);
        for (const auto& [name, value] : params)
            q.setParam(name, fb::Value::fromVariant(value));
        q.execute();
        // No row: nobody was hired; the guard rolls back.
        if (!q.next())
            throw os::Exception(GetResourceText(QStringLiteral("RES#SAVEOBJERROR")));
        // Taken now, because the loop below moves off this row.
        const QVariant employee = q.field(QStringLiteral("EMPLOYEE_ID")).toVariant();
        // The procedure ends after its row: a failure there rolls the hire
        // back (through the guard) instead of committing it half-done.
        while (q.next()) {
        }
        q.close();
        // A row without an id is treated like no row, and as the commit has not happened the hire
        // is rolled back.
        if (VarIsNullOrEmpty(employee))
            throw os::Exception(GetResourceText(QStringLiteral("RES#SAVEOBJERROR")));
        guard.commit();
        // Set only after the commit, so a failed hire leaves it empty and can be tried again in
        // full.
        m_employeeId = employee;
    }
    // Further values are stored only if the card's objects were. False here means the person
    // exists but the card is incomplete.
    return StoreCardObjects(DM(), kEmployeeType, m_employeeId, CardObjects, CardObjectTypes,
                            m_cardObjects) &&
           storeFurtherRecords();
}

// Once all values are stored, a repeated save skips them.
bool TEmployeeAcceptForm::storeFurtherRecords()
{
    // The grade and every value of the card the hire does not take.
    if (m_furtherStored)
        return true;
    // One failure does not stop the loop, so as much as possible is stored. The next attempt goes
    // through all the values again, including those already saved.
    bool all = true;
    // Starts at the grade and runs past the dialog's own records to whatever an import has
    // appended.
    for (int i = rGrade; i < Params.GetCount(); ++i) {
        TAssociativeArray& record = Param(i);
        const QVariant val = record.GetValue(kVal);
        if (VarIsNull(val) || val.toString().trimmed().isEmpty())
            continue;
        // The id was not known when the records were built; it exists only since the hire.
        record.SetValue(QStringLiteral("OBJ_ID"), m_employeeId);
        if (!DM().SaveParamValue(record))
            all = false;
    }
    m_furtherStored = all;
    return all;
}

// Shared by both procedures. Lists send the chosen LISTVAL_ID, the other boxes their VAL. SaveHire
// also takes its argument order from here, so reordering changes that call.
QList<std::pair<QString, QVariant>> TEmployeeAcceptForm::postParams() const
{
    const auto val = [this](int record) { return Param(record).GetValue(kVal); };
    const auto id = [this](int record) { return Param(record).GetValue(kListvalId); };
    return {
        {QStringLiteral("VACANCY_ID"), id(rVacancy)},
        {QStringLiteral("RATECOUNT"), val(rRateCount)},
        {QStringLiteral("VACANCY_TYPE"), id(rIsBaseVac)},
        {QStringLiteral("ACCEPTEDDATE"), val(rAcceptDate)},
        {QStringLiteral("ORDERDATE"), val(rOrderDate)},
        {QStringLiteral("ORDERNUMBER"), val(rOrderNumber)},
        {QStringLiteral("CONTRACTTO"), val(rContractTo)},
        {QStringLiteral("ACCEPTCONDITION"), id(rAcceptCondition)},
        {QStringLiteral("GRADE"), val(rGrade)},
    };
}

// Adds and edits through the same procedure; a Null MOVEMENT_ID is what sets a new post apart.
void TEmployeeAcceptForm::SavePost()
{
    // Kept outside the block so that the transaction is finished before the tree is read again.
    bool refresh = false;
    {
        fb::Transaction tr(DM().Connector().dbBase);
        fb::TransactionGuard guard(tr);
        fb::Query q(
            tr,
            QStringLiteral(
                "SELECT * FROM TESSERAN_EMPLOYEE_VACANCY_ADD(:MOVEMENT_ID,:SCHOOL_ID,:EMPLOYEE_ID,"
                ":VACANCY_ID,:RATECOUNT,:VACANCY_TYPE,:ACCEPTEDDATE,:ORDERDATE,:ORDERNUMBER,"
                ":CONTRACTTO,:ACCEPTCONDITION,:GRADE)"));
        QList<std::pair<QString, QVariant>> params = {
            {QStringLiteral("MOVEMENT_ID"), m_movementId},
            {QStringLiteral("SCHOOL_ID"), m_schoolId},
            {QStringLiteral("EMPLOYEE_ID"), m_employeeId},
        };
        params.append(postParams());
        for (const auto& [name, value] : params)
            q.setParam(name, fb::Value::fromVariant(value));
        q.execute();
        // Only a 1 in the first column asks for a reload. No row, a Null or another value still
        // commits but leaves the tree alone.
        if (q.next() && !q.field(0).isNull())
            refresh = q.field(0).toInt64() == 1;
        q.close();
        guard.commit();
    }
    if (!refresh)
        return;
    Browser().ReloadTree();
    // Looked up after the reload, as the tree has been read anew. If the object is no longer
    // there, the selection is not moved.
    if (TAssociativeArray* node = Browser().FindNodeData(DM().FocusedObjID))
        Browser().GoToObject(*node);
}

// Checks once more even though OK was confirmed, because this call puts the current box texts into
// the records that are saved.
void TEmployeeAcceptForm::btnAcceptClick()
{
    if (!Validate())
        return;
    RunOk([this] {
        if (m_mode == TEmployeeAcceptMode::Hire) {
            // False comes only from the stages after the hire; a refused hire throws instead.
            if (!SaveHire())
                os::Abort();
        } else {
            SavePost();
        }
    });
}

// Empty unless a hire has been committed while the dialog is still open, the one case where part
// of the data is already stored.
QString TEmployeeAcceptForm::PartlySavedText() const
{
    if (m_mode != TEmployeeAcceptMode::Hire || VarIsNullOrEmpty(m_employeeId))
        return {};
    return PartlySavedPersonText(QStringLiteral("Сотрудник"), {edLastName, edName, edMiddleName});
}

void TEmployeeAcceptForm::btnImportClick()
{
    ImportCardFile(
        this, QStringLiteral("Файл содержащий импорт учетной записи сотрудника в формате XML|*.xml"),
        [this](const QByteArray& bytes, const QString& path) { ImportCard(bytes, path); });
}

// Loads a card into the records first and then shows them. The boxes must follow, because the next
// Validate copies their text back and stale boxes would overwrite the imported values.
void TEmployeeAcceptForm::ImportCard(const QByteArray& bytes, const QString& fileName)
{
    const std::optional<TObjectCard> card =
        ReadObjectCard(bytes, kEmployeeType, kCardRecordType, fileName);
    // Nothing has been changed yet, so a file that gives no card leaves the dialog as it was.
    if (!card)
        return;
    // Comes before the merge, so an exception here leaves the records untouched.
    CheckCardPictures(DM(), *card);
    // Also fills CardObjects and CardObjectTypes, which SaveHire passes on after the hire.
    MergeCard(DM(), *card, Params, CardObjects, CardObjectTypes);
    // A card without values may still have brought objects; the boxes then keep what was typed.
    if (card->Params->GetCount() == 0)
        return;
    edLastName->setText(text(Param(rLastName)));
    edName->setText(text(Param(rName)));
    edMiddleName->setText(text(Param(rMiddleName)));
    // Read in the connector's short date format. A date that can't be read clears the box, so
    // Validate asks for it instead of keeping the previous person's.
    const QDate birth = NullableDateEdit::readDate(text(Param(rBirthDate)),
                                                   DM().Connector().FormatSettings.ShortDateFormat);
    if (birth.isValid())
        edDOB->setDate(birth);
    else
        edDOB->clear();
    // Only the person's boxes are refreshed; vacancy, rate, dates and order stay as entered.
    cbSex->setText(text(Param(rSex)));
    beFactAddress->Edit->setText(text(Param(rFactAddress)));
    beRegAddress->Edit->setText(text(Param(rRegAddress)));
}

} // namespace velmor
