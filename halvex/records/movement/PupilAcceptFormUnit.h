#pragma once

// "Приём в <класс>": admits a new pupil into the class or group focused in
// the object browser. The dialog collects the personal data, the two
// addresses, where the pupil comes from, the identity document, the
// insurance number and the admission details, and on "Принять" creates the
// pupil with its values, the further objects of an imported pupil card, the
// movement record and the identity document, all in one transaction: a
// failure anywhere, even of a call after its row, takes the whole admission
// back and keeps the dialog open with its input, so that a later "Принять"
// admits the pupil once and a close leaves no pupil behind.

#include "ObjectCardReader.h"
#include "halvex/records/AddressBox.h"
#include "halvex/records/RecordDialog.h"

#include <QList>

#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmor {

class NullableDateEdit;
class PopupEdit;
class TEditAddressForm;
class TOUListPopupForm;
class TRecordListField;

class TPupilAcceptForm : public TRecordDialog, public ICreatedObjectWindow
{
    Q_OBJECT

public:
    // The pupil rows.
    enum
    {
        pLastName,
        pName,
        pPatronymic,
        pBirthDate,
        pSex,
        pCitizenship,
        pFactAddress,
        pRegAddress,
        pComingFrom,
        pComingFromOUType,
        pComingFromOUName,
        pComingFromOU,
        pRegistration,
        pDistrict,
        pLang,
        pForma,
        pMotherland,
        pSnils,
        pPupilRows
    };
    // The movement record's rows.
    enum
    {
        mReason,
        mAcceptDate,
        mOrderNumber,
        mOrderDate,
        mClassKind,
        mClassCaption,
        mClassLink,
        mClassProfile,
        mMovementRows
    };
    // The identity document's rows.
    enum
    {
        iType,
        iSeria,
        iNumber,
        iIssued,
        iEnds,
        iIssuer,
        iIdentityRows
    };

    static constexpr qint64 kPupilType = 10;
    static constexpr qint64 kMovementType = 76;
    static constexpr qint64 kIdentityType = 79;
    // A stage: the classes under it admit without date, order or movement record.
    static constexpr qint64 kStageType = 77;

    // CreateWithDM.
    TPupilAcceptForm(QWidget* owner, TChildDM& dm);
    ~TPupilAcceptForm() override;

    // The pupil rows are the dialog's Params.
    TAssociativeArrayList& Pupil() { return Params; }
    TAssociativeArrayList Movement;
    TAssociativeArrayList Identity;
    // The further objects of imported cards and the type of each, by index.
    TAssociativeArrayListList CardObjects;
    TAssociativeArray CardObjectTypes;

    bool Validate() override;
    bool AdmissionVisible() const { return m_admissionVisible; }

    // The handlers (tests call them directly).
    void cbComingFromPropertiesChange();
    void cbComingFromOUNamePropertiesInitPopup();
    void cbComingFromOUNamePropertiesCloseUp();
    void AddressEditClick(int row);
    void AddressCopyClick(int row);
    void btnAcceptClick();
    void btnImportClick();
    // The card file's bytes into the rows and boxes, in place of the pupil
    // values and further objects of any card before; a card of another
    // kind changes nothing. A text that is no XML raises the XML error,
    // naming the file.
    void ImportCard(const QByteArray& bytes, const QString& fileName = {});

    // The pupil "Принять" admitted (Null: none yet).
    QVariant PupilID() const;
    // ICreatedObjectWindow: the pupil admitted.
    QVariant CreatedObjectID() const override { return PupilID(); }

    QLabel* lblHeader = nullptr;
    QLineEdit *edLastName = nullptr, *edName = nullptr, *edFirstName = nullptr;
    NullableDateEdit* edDOB = nullptr;
    TRecordListField *cbSex = nullptr, *cbCitizenship = nullptr, *cbRegistration = nullptr, *cbLang = nullptr,
                     *cbForma = nullptr;
    QLineEdit* edMotherland = nullptr;
    TAddressBox *beFactAddress = nullptr, *beRegAddress = nullptr;
    TRecordListField* cbPassType = nullptr;
    QLineEdit *edPassSeria = nullptr, *edPassNum = nullptr, *edPassOrg = nullptr;
    NullableDateEdit *edPassDate1 = nullptr, *edPassDate2 = nullptr;
    QLineEdit* edStraxNum = nullptr;
    TRecordListField* cbComingFrom = nullptr;
    PopupEdit* cbComingFromOUName = nullptr;
    TRecordListField *cbComingFromOU = nullptr, *cbComingFromOUType = nullptr;
    QGroupBox* grAccept = nullptr;
    TRecordListField* cbAcceptedFor = nullptr;
    NullableDateEdit *edAcceptData = nullptr, *edOrderData = nullptr;
    QLineEdit* edOrderNumber = nullptr;
    QPushButton* btnImport = nullptr;

    TLayoutItem *lciLastName = nullptr, *lciName = nullptr, *lciFirstName = nullptr,
                *lciDOB = nullptr, *lciSex = nullptr, *lciCitizenship = nullptr,
                *lciRegistration = nullptr, *lciLang = nullptr, *lciForma = nullptr,
                *lciMotherland = nullptr, *lciFactAddress = nullptr, *lciRegAddress = nullptr,
                *lciComingFrom = nullptr, *lciComingFromOUName = nullptr,
                *lciComingFromOU = nullptr, *lciComingFromOUType = nullptr,
                *lciAcceptedFor = nullptr, *lciAcceptData = nullptr, *lciOrderNumber = nullptr,
                *lciOrderData = nullptr, *lciPassType = nullptr, *lciPassDate1 = nullptr,
                *lciPassDate2 = nullptr;

    TOUListPopupForm* OUPopup() const { return m_ouPopup; }
    TEditAddressForm* AddressEditor() const { return m_addressEditor; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void buildRows();
    // The pupil rows as a new dialog has them, with their presets.
    void resetPupilRows();
    // The message naming the first stored date the database cannot take.
    std::optional<QString> unreadableDate();
    // A list row: keys, and a preset value with its text from the list.
    void presetListValue(TAssociativeArray& row, qint64 listvalId);
    TRecordListField* listField(const QString& name, TAssociativeArray& row, bool keys);
    void showImportedRows();
    void setShortNamePopup(bool on);
    QString comboText(int row) const;

    bool m_admissionVisible = true;
    bool m_shortNamePopup = false;
    TOUListPopupForm* m_ouPopup = nullptr;
    TEditAddressForm* m_addressEditor = nullptr;
    QVariant m_pupilId;
};

} // namespace velmor
