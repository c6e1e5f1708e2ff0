#pragma once

// The pupil admission dialog's rules apart from its window: the insurance
// number's check digits, what "Откуда прибыл(а):" shows and clears, the
// district row of a chosen institution, and the periodic check of the
// boxes against the parameter rows.

#include "halvex/base/VelmorUtils.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace velmor {

// The insurance number "DDD-DDD-DDD CC": the nine digits weighted 9 down to
// 1, the sum modulo 101 (100 counting as 0) equal to the two check digits.
// An incomplete text or a non-digit in those places fails; an empty box is
// not checked.
bool SnilsPasses(const QString& box);

// The list values of "Откуда прибыл(а):" the dialog tells apart.
namespace comingfrom {
constexpr qint64 kSpbSchool = 813;
constexpr qint64 kSpbOther = 814;
constexpr qint64 kOtherRegion = 815;
constexpr qint64 kAbroad = 816;
constexpr qint64 kLeningradRegion = 3144;
} // namespace comingfrom

// What a value of "Откуда прибыл(а):" shows of the previous institution,
// and which of its rows are emptied with the hidden boxes.
struct TComingFromRule
{
    bool ShortNameVisible = false; // and otherwise rows 10 and 13 emptied
    bool KindVisible = false;      // otherwise row 11 emptied
    bool LegalFormVisible = false; // otherwise row 9 emptied
    // The short-name box picks from the institutions (with the legal form
    // shown and dbBin connected); otherwise it takes free text.
    bool ShortNamePopup = false;
    // The kind must be chosen.
    bool KindMandatory = false;
};
TComingFromRule ComingFromRule(const QVariant& listvalId, bool binConnected);

// The pupil rows a value of "Откуда прибыл(а):" empties with its hidden
// boxes: the short name (row 10) and the district (row 13), the kind
// (row 11), the legal form (row 9); VAL empty, LISTVAL_ID Null.
void ApplyComingFromRule(TAssociativeArrayList& pupil, const TComingFromRule& rule);

// An institution chosen for the short-name box.
struct TChosenInstitution
{
    QString ShortName;
    QVariant NewTypeId; // the kind's list value
    QString NewTypeText;
    QVariant Opfr; // the legal form's list value
    QString OpfrText;
    qint64 DistrictId = 0;
};
// Its short name into row 10, kind into row 11, legal form into row 9 and
// district into row 13.
void ApplyInstitution(TAssociativeArrayList& pupil, const TChosenInstitution& institution);

// The text button of an address box: the box's row becomes a copy of the
// other address row and keeps its own PARAM_ID.
void CopyAddressRow(const TAssociativeArray& other, TAssociativeArray& own);
// An erase key in an address box: the row's VAL and LISTVAL_ID go, the
// address parts stay.
void EraseAddressValue(TAssociativeArray& own);

// The district row of an institution: a DISTRICTID below 0 is the list
// value 1025 - DISTRICTID of "Район СПб"; none otherwise.
std::optional<qint64> InstitutionDistrictValue(qint64 districtId);
QString InstitutionDistrictText();

// The boxes of the dialog as the periodic check reads them.
struct TPupilAcceptBoxes
{
    QString LastName, Name, Patronymic, BirthDate, Sex, Citizenship, Registration, ComingFrom, ComingFromKind,
        Motherland, Snils;
    bool KindVisible = false;
    bool AdmissionVisible = true;
    QString AcceptedFor, AcceptDate, OrderNumber, OrderDate;
    QString PassType, PassSeria, PassNum, PassDate1, PassDate2, PassOrg;
};

// The mandatory items that fail.
struct TPupilAcceptMarks
{
    bool LastName = false, Name = false, BirthDate = false, Sex = false, Citizenship = false,
         Registration = false, ComingFrom = false, ComingFromKind = false;
    bool AcceptedFor = false, AcceptDate = false, OrderNumber = false, OrderDate = false;
    // The identity document's optional dates hold a text that is no date,
    // and document values typed with no document type (which is stored
    // only with its type): neither could be stored.
    bool PassDate1 = false, PassDate2 = false, PassType = false;
    bool Passed = false; // "Принять" is enabled
};

// The periodic check: copies the boxes into the pupil, movement and
// identity rows (a mandatory box that is empty or does not parse leaves its
// row; the patronymic, place of birth, insurance number, series, number and
// issuer are always copied, and so are the document's optional dates, an
// empty box emptying its row) and marks what is missing or could not be
// stored. Dates are strict "dd.mm.yyyy"; the birth date must lie before
// today; dateText writes a date into VAL.
TPupilAcceptMarks CheckPupilAccept(const TPupilAcceptBoxes& boxes, TAssociativeArrayList& pupil,
                                   TAssociativeArrayList& movement, TAssociativeArrayList& identity,
                                   const QDate& today, const std::function<QString(const QDate&)>& dateText);

} // namespace velmor
