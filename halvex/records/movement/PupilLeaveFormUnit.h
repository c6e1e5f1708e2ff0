#pragma once

// "Выбытие обучающегося, воспитанника": the departure of the pupil that is
// current in the object browser, with the kind of movement, the date, the
// order and where the pupil goes (which boxes show follows the destination
// and the kind), through TESSERAN_EDUCATION_LEAVE. After a departure every
// browser window drops the pupil's node.

#include "halvex/records/RecordDialog.h"

#include <QDate>

namespace velmor {

class NullableDateEdit;
class PopupEdit;
class TOUListPopupForm;
class TRecordListField;

class TPupilLeaveForm : public TRecordDialog
{
    Q_OBJECT

public:
    // The movement records' order (Params).
    enum
    {
        kMoveType,
        kLeaveDate,
        kOrderNumber,
        kOrderDate
    };
    // The destination records' order (Destination).
    enum
    {
        kLeaveFor,
        kHaveDocument,
        kLeaveTo,
        kLeaveToOUType,
        kLeaveToOUName,
        kLeaveToDistrict,
        kLeaveToClass
    };

    // CreateWithDM: the last movement date and the out-in flag are read here
    // (their errors leave the constructor).
    TPupilLeaveForm(QWidget* owner, TChildDM& dm);
    ~TPupilLeaveForm() override;
    static std::unique_ptr<TPupilLeaveForm> CreateWithDM(QWidget* owner, TChildDM& dm);

    TAssociativeArrayList Destination;
    TAssociativeArray& Dest(int index) const { return *Destination.GetItem(index); }
    QDate LastMovementDate() const { return m_lastDate; }
    bool IsOutIn() const { return m_outIn; }

    bool Validate() override;
    // After a choice of "Выбыл(а) в:" (its record holds the choice).
    void LeaveForChanged();
    // After a choice of the kind of movement (its record holds the choice).
    void MoveTypeChanged();
    // After an institution was picked in the short-name box.
    void InstitutionChosen(const QString& shortName, const QVariant& kindId, const QString& kindText,
                           const QVariant& ownershipId, const QString& ownershipText,
                           const QVariant& districtId);
    void Leave();
    void btnOkClick();

    TLayoutItem* lciLeaveDate = nullptr;
    TLayoutItem* lciOrderNumber = nullptr;
    TLayoutItem* lciOrderDate = nullptr;
    TLayoutItem* lciMoveType = nullptr;
    TLayoutItem* lciLeaveFor = nullptr;
    TLayoutItem* lciLeaveToOUName = nullptr;
    TLayoutItem* lciLeaveToOU = nullptr;
    TLayoutItem* lciComingFromOUType = nullptr;
    TLayoutItem* lciLeaveToClassType = nullptr;
    TLayoutItem* lciHaveDocument = nullptr;
    NullableDateEdit* edLeaveDate = nullptr;
    QLineEdit* edOrderNumber = nullptr;
    NullableDateEdit* edOrderDate = nullptr;
    TRecordListField* cbMoveType = nullptr;
    TRecordListField* cbLeaveFor = nullptr;
    PopupEdit* cbLeaveToOUName = nullptr;
    TRecordListField* cbLeaveToOU = nullptr;
    TRecordListField* cbComingFromOUType = nullptr;
    TRecordListField* cbLeaveToClassType = nullptr;
    TRecordListField* cbHaveDocument = nullptr;
    TOUListPopupForm* OUPopup = nullptr;

    // The short-name box offers the institutions (else it takes free text).
    bool InstitutionPopupEnabled() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setInstitutionPopup(bool on);
    static void clearRecord(TAssociativeArray& record);
    void ouInitPopup();
    void ouCloseUp();

    QDate m_lastDate;
    bool m_outIn = false;
    bool m_binConnected = false;
};

} // namespace velmor
