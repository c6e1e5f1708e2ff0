#pragma once

// "Прием сотрудника": hires a new employee into the focused institution
// with the personal data, both addresses and a first post, through
// TESSERAN_EMPLOYEE_ACCEPT; after the hire the values and further objects of
// an imported employee card are stored on the new employee. The posts
// window opens the same dialog to add a post to an employee ("Принять на
// должность") or to change one ("Редактировать должность"), through
// TESSERAN_EMPLOYEE_VACANCY_ADD.
//
// The new employee's id is kept: after a failure storing the card's objects
// or values a later "Принять" hires nobody again and stores only what is
// still missing. Closed instead, the dialog keeps the hired employee, says
// so and reloads the branch, where the employee then shows.

#include "halvex/records/AddressBox.h"
#include "halvex/records/RecordDialog.h"

#include <QList>

#include <memory>

namespace velmor {

class NullableDateEdit;
class TEditAddressForm;
class TRecordListField;
struct TFormatSettings;

enum class TEmployeeAcceptMode
{
    Hire,
    AddPost,
    EditPost
};

// The boxes the check reads.
struct TEmployeeAcceptBoxes
{
    QString LastName, Name, MiddleName, BirthDate, Sex;
    QString Vacancy, IsBaseVac, AcceptCondition, AcceptDate, OrderDate, RateCount, OrderNumber,
        ContractTo, Grade;
};

// The checks that fail.
struct TEmployeeAcceptMarks
{
    bool LastName = false, Name = false, BirthDate = false, Sex = false;
    bool AcceptCondition = false, Vacancy = false, IsBaseVac = false, AcceptDate = false,
         OrderDate = false, RateCount = false, OrderNumber = false;
    // The optional contract end and grade hold a text that is no date or no
    // whole number: it could not be stored.
    bool ContractTo = false, Grade = false;
    bool Passed = false;
};

// The check of the hiring dialog over its records, every check on every
// call: the personal values only in the hire mode (age 14 to 90 full
// years), the rate with a comma read as a full stop and, in the hire and
// add-post modes, not above the post's AVAILABLERATECOUNT; the patronymic,
// contract end and grade go as Null when empty, and the contract end and
// grade fail when their text is no date or no whole number.
TEmployeeAcceptMarks CheckEmployeeAccept(const TEmployeeAcceptBoxes& boxes,
                                         TAssociativeArrayList& records, TEmployeeAcceptMode mode,
                                         const TFormatSettings& format,
                                         const std::function<QString(const QDate&)>& dateText);

// The rate field's text for a chosen post's free rates: the number below 1,
// else "1".
QString InitialRateText(double freeRates, const TFormatSettings& format);

class TEmployeeAcceptForm : public TRecordDialog, public ICreatedObjectWindow
{
    Q_OBJECT

public:
    // The records.
    enum
    {
        rLastName,
        rName,
        rMiddleName,
        rBirthDate,
        rSex,
        rVacancy,
        rRateCount,
        rIsBaseVac,
        rAcceptDate,
        rOrderDate,
        rOrderNumber,
        rContractTo,
        rAcceptCondition,
        rFactAddress,
        rRegAddress,
        rGrade,
        kRecords
    };

    static constexpr qint64 kEmployeeType = 14;
    // A card's employee record of the old form, never stored.
    static constexpr qint64 kCardRecordType = 15;

    static std::unique_ptr<TEmployeeAcceptForm> CreateForHire(QWidget* owner, TChildDM& dm);
    static std::unique_ptr<TEmployeeAcceptForm> CreateForAddPost(QWidget* owner, TChildDM& dm,
                                                                 const QVariant& schoolId,
                                                                 const QVariant& employeeId);
    static std::unique_ptr<TEmployeeAcceptForm> CreateForEditPost(QWidget* owner, TChildDM& dm,
                                                                  const QVariant& schoolId,
                                                                  const QVariant& employeeId,
                                                                  const QVariant& movementId);
    ~TEmployeeAcceptForm() override;

    TEmployeeAcceptMode Mode() const { return m_mode; }
    QVariant EmployeeID() const;
    // ICreatedObjectWindow: the employee a hire took on.
    QVariant CreatedObjectID() const override
    {
        return m_mode == TEmployeeAcceptMode::Hire ? EmployeeID() : VarNull();
    }

    // The card's further objects and the type of each, by index.
    TAssociativeArrayListList CardObjects;
    TAssociativeArray CardObjectTypes;

    bool Validate() override;
    // The hire: false without a message when the procedure gave no row,
    // or after a failed store (shown by the data module); a database error
    // of the procedure is raised.
    bool SaveHire();
    // The post's procedure, then the tree reloaded and the employee gone to
    // when its first column asks for it; errors are raised.
    void SavePost();
    void btnAcceptClick();
    void btnImportClick();
    void ImportCard(const QByteArray& bytes, const QString& fileName = {});
    void cbVacancyPropertiesInitPopup();
    void cbVacancyPropertiesCloseUp(bool chosen);
    void AddressEditClick(int record);
    void AddressCopyClick(int record);

    QLineEdit *edLastName = nullptr, *edName = nullptr, *edMiddleName = nullptr;
    NullableDateEdit* edDOB = nullptr;
    TRecordListField* cbSex = nullptr;
    TAddressBox *beFactAddress = nullptr, *beRegAddress = nullptr;
    TRecordListField *cbVacancy = nullptr, *cbIsBaseVac = nullptr, *cbAcceptCondition = nullptr;
    QLineEdit *edRateCount = nullptr, *edGrade = nullptr, *edOrderNumber = nullptr;
    NullableDateEdit *edContractTo = nullptr, *edAcceptData = nullptr, *edOrderData = nullptr;
    QPushButton* btnImport = nullptr;

    TLayoutItem *lciLastName = nullptr, *lciName = nullptr, *lciMiddleName = nullptr,
                *lciDOB = nullptr, *lciSex = nullptr, *lciFactAddress = nullptr,
                *lciRegAddress = nullptr, *lciVacancy = nullptr, *lciIsBaseVac = nullptr,
                *lciRateCount = nullptr, *lciGrade = nullptr, *lciAcceptCondition = nullptr,
                *lciContractTo = nullptr, *lciAcceptData = nullptr, *lciOrderNumber = nullptr,
                *lciOrderData = nullptr;

    TEditAddressForm* AddressEditor() const { return m_addressEditor; }

protected:
    void showEvent(QShowEvent* event) override;
    QString PartlySavedText() const override;

private:
    TEmployeeAcceptForm(QWidget* owner, TChildDM& dm, TEmployeeAcceptMode mode,
                        const QVariant& schoolId, const QVariant& employeeId,
                        const QVariant& movementId);
    void buildRecords();
    void buildLayout();
    // The post modes: the base-post default, the employee's posts offered.
    void setUpPostMode();
    void loadPost();
    void showListValue(int record, qint64 listvalId);
    bool storeFurtherRecords();
    // The post's values, as both procedures take them after the person.
    QList<std::pair<QString, QVariant>> postParams() const;

    TEmployeeAcceptMode m_mode;
    QVariant m_schoolId, m_employeeId, m_movementId;
    TEditAddressForm* m_addressEditor = nullptr;
    QList<TCreatedObject> m_cardObjects;
    bool m_furtherStored = false;
};

} // namespace velmor
