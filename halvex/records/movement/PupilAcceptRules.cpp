/*
 * Holds the decisions behind the admission dialog without touching any widget: callers pass in box
 * texts and parameter rows, and results come back as flags or changed rows. ComingFromRule turns a
 * list value into a rule, and ApplyComingFromRule then empties the rows that rule hides.
 * ApplyInstitution fills the same previous-institution rows from a chosen institution.
 * CheckPupilAccept copies box texts into the rows and reports which items block acceptance; the
 * result of SnilsPasses is not part of that. Rows are addressed by fixed index, so the indexes
 * here must match the order in which the caller builds its lists.
 */
#include "PupilAcceptRules.h"

#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/base/VelmorVariants.h"

namespace velmor {

// For example, "112-233-445 95" gives 9+8+14+12+15+12+12+8+5 = 95; 95 modulo 101 is 95, which
// equals the last two digits, so it passes.
bool SnilsPasses(const QString& text)
{
    if (text.isEmpty())
        return true;
    // Guards the at() calls below, which reach index 13. The separators at indexes 3, 7 and 11 are
    // not looked at.
    if (text.size() < 14)
        return false;
    // Positions 1-3, 5-7 and 9-11 (counted from 1), weighted 9 down to 1.
    static constexpr int kDigits[] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    int sum = 0;
    int weight = 9;
    for (const int at : kDigits) {
        // isDigit() also accepts digits of other scripts; the upper bound keeps only '0' to '9',
        // which subtracting '0' relies on.
        if (!text.at(at).isDigit() || text.at(at).unicode() > '9')
            return false;
        sum += (text.at(at).unicode() - '0') * weight--;
    }
    for (const int at : {12, 13})
        if (!text.at(at).isDigit() || text.at(at).unicode() > '9')
            return false;
    int check = sum % 101;
    // A remainder of 100 would not fit in two check digits.
    if (check == 100)
        check = 0;
    return check == (text.at(12).unicode() - '0') * 10 + (text.at(13).unicode() - '0');
}

TComingFromRule ComingFromRule(const QVariant& listvalId, bool binConnected)
{
    using namespace comingfrom;
    // An unset value becomes 0, which equals none of the constants, so every flag of the rule
    // stays false.
    const qint64 x = VarIsNullOrEmpty(listvalId) ? 0 : listvalId.toLongLong();
    TComingFromRule rule;
    rule.ShortNameVisible = x == kSpbSchool || x == kSpbOther || x == kOtherRegion || x == kAbroad ||
                            x == kLeningradRegion;
    rule.KindVisible = rule.LegalFormVisible = x == kSpbSchool || x == kSpbOther || x == kLeningradRegion;
    rule.ShortNamePopup = rule.LegalFormVisible && binConnected;
    // The range 813 to 816 also covers kOtherRegion and kAbroad, but KindVisible is false for
    // those, so the kind is mandatory for kSpbSchool and kSpbOther only. kLeningradRegion (3144)
    // shows the kind and leaves it optional.
    rule.KindMandatory = rule.KindVisible && x >= kSpbSchool && x <= kAbroad;
    return rule;
}

std::optional<qint64> InstitutionDistrictValue(qint64 districtId)
{
    // A DISTRICTID of -5 gives 1025 + 5 = 1030; 0, the default of TChosenInstitution, gives no
    // district.
    if (districtId < 0)
        return 1025 - districtId;
    return std::nullopt;
}

QString InstitutionDistrictText()
{
    return QStringLiteral("Район СПб");
}

namespace {

// Writes text and list value together so the two cannot disagree; an index without a row is
// skipped.
void setRow(TAssociativeArrayList& rows, int index, const QString& val, const QVariant& listvalId)
{
    if (TAssociativeArray* row = rows.GetItem(index)) {
        row->SetValue(QStringLiteral("VAL"), val);
        row->SetValue(QStringLiteral("LISTVAL_ID"), listvalId);
    }
}

} // namespace

void ApplyComingFromRule(TAssociativeArrayList& pupil, const TComingFromRule& rule)
{
    // Row 10 is free text, so only its VAL is emptied, while the district in row 13 loses its list
    // value too. Rows of visible boxes are left as they are.
    if (!rule.ShortNameVisible) {
        if (TAssociativeArray* row = pupil.GetItem(10))
            row->SetValue(QStringLiteral("VAL"), QString());
        setRow(pupil, 13, QString(), VarNull());
    }
    if (!rule.KindVisible)
        setRow(pupil, 11, QString(), VarNull());
    if (!rule.LegalFormVisible)
        setRow(pupil, 9, QString(), VarNull());
}

void ApplyInstitution(TAssociativeArrayList& pupil, const TChosenInstitution& i)
{
    if (TAssociativeArray* row = pupil.GetItem(10))
        row->SetValue(QStringLiteral("VAL"), i.ShortName);
    setRow(pupil, 11, i.NewTypeText, i.NewTypeId);
    setRow(pupil, 9, i.OpfrText, i.Opfr);
    // Row 13 is written in both cases, so the district of a previously chosen institution does not
    // remain.
    if (const std::optional<qint64> district = InstitutionDistrictValue(i.DistrictId))
        setRow(pupil, 13, InstitutionDistrictText(), *district);
    else
        setRow(pupil, 13, QString(), VarNull());
}

void CopyAddressRow(const TAssociativeArray& other, TAssociativeArray& own)
{
    // Read before AddFrom, because the copy brings in the PARAM_ID of the other row.
    const QVariant paramId = own.GetValue(QStringLiteral("PARAM_ID"));
    own.AddFrom(&other);
    own.SetValue(QStringLiteral("PARAM_ID"), paramId);
}

void EraseAddressValue(TAssociativeArray& own)
{
    own.SetValue(QStringLiteral("VAL"), QString());
    own.SetValue(QStringLiteral("LISTVAL_ID"), VarNull());
}

namespace {

void setVal(TAssociativeArrayList& rows, int index, const QString& value)
{
    if (TAssociativeArray* row = rows.GetItem(index))
        row->SetValue(QStringLiteral("VAL"), value);
}

// A date box: true when it holds a date (that then goes into the row).
bool takeDate(const QString& box, TAssociativeArrayList& rows, int index,
              const std::function<QString(const QDate&)>& dateText, const QDate& before = {})
{
    // The default for before is an invalid date, which means no upper limit. With a limit the date
    // must be strictly earlier, so a birth date equal to today fails and its row keeps its old
    // VAL.
    const QDate date = NullableDateEdit::readStrictDate(box);
    if (!date.isValid() || (before.isValid() && date >= before))
        return false;
    setVal(rows, index, dateText(date));
    return true;
}

} // namespace

// Each item is handled on its own with no early return, so one pass marks all failures, and good
// values are stored even when others fail.
TPupilAcceptMarks CheckPupilAccept(const TPupilAcceptBoxes& b, TAssociativeArrayList& pupil,
                                   TAssociativeArrayList& movement, TAssociativeArrayList& identity,
                                   const QDate& today, const std::function<QString(const QDate&)>& dateText)
{
    TPupilAcceptMarks m;
    const auto text = [](TAssociativeArrayList& rows, int index, const QString& box) {
        if (box.isEmpty())
            return false;
        setVal(rows, index, box);
        return true;
    };
    m.LastName = !text(pupil, 0, b.LastName);
    m.Name = !text(pupil, 1, b.Name);
    setVal(pupil, 2, b.Patronymic);
    setVal(pupil, 16, b.Motherland);
    setVal(pupil, 17, b.Snils);
    m.BirthDate = !takeDate(b.BirthDate, pupil, 3, dateText, today);
    // The list boxes are only tested for text; their rows are not written here.
    m.Sex = b.Sex.isEmpty();
    m.Citizenship = b.Citizenship.isEmpty();
    m.Registration = b.Registration.isEmpty();
    m.ComingFrom = b.ComingFrom.isEmpty();
    // The box gives only text, so the list value comes from row 8; a missing row counts as 0 and
    // makes no kind mandatory.
    const TAssociativeArray* from = pupil.GetItem(8);
    const QVariant fromId = from ? from->GetValue(QStringLiteral("LISTVAL_ID")) : QVariant();
    const qint64 x = VarIsNullOrEmpty(fromId) ? 0 : fromId.toLongLong();
    m.ComingFromKind = b.KindVisible && x >= comingfrom::kSpbSchool && x <= comingfrom::kAbroad &&
                       b.ComingFromKind.isEmpty();
    // With the admission part hidden its four marks stay false, so they do not block Passed, and
    // the movement rows are not touched.
    if (b.AdmissionVisible) {
        m.AcceptedFor = b.AcceptedFor.isEmpty();
        m.AcceptDate = !takeDate(b.AcceptDate, movement, 1, dateText);
        m.OrderDate = !takeDate(b.OrderDate, movement, 3, dateText);
        m.OrderNumber = !text(movement, 2, b.OrderNumber);
    }
    setVal(identity, 1, b.PassSeria);
    setVal(identity, 2, b.PassNum);
    setVal(identity, 5, b.PassOrg);
    // An optional date: an empty box empties its row, a text that is no
    // date fails (it would be lost).
    const auto optionalDate = [&](const QString& box, int index) {
        if (box.trimmed().isEmpty()) {
            setVal(identity, index, QString());
            return true;
        }
        return takeDate(box, identity, index, dateText);
    };
    m.PassDate1 = !optionalDate(b.PassDate1, 3);
    m.PassDate2 = !optionalDate(b.PassDate2, 4);
    // One non-blank value among the five is enough to require a document type; with all five blank
    // the document may be left out entirely.
    const bool documentTyped = !(b.PassSeria.trimmed().isEmpty() && b.PassNum.trimmed().isEmpty() &&
                                 b.PassDate1.trimmed().isEmpty() &&
                                 b.PassDate2.trimmed().isEmpty() && b.PassOrg.trimmed().isEmpty());
    m.PassType = documentTyped && b.PassType.isEmpty();
    // Computed last, since it combines all the marks set above; a new mark must be added here to
    // block acceptance.
    m.Passed = !(m.LastName || m.Name || m.BirthDate || m.Sex || m.Citizenship || m.Registration ||
                 m.ComingFrom || m.ComingFromKind || m.AcceptedFor || m.AcceptDate ||
                 m.OrderNumber || m.OrderDate || m.PassDate1 || m.PassDate2 || m.PassType);
    return m;
}

} // namespace velmor
