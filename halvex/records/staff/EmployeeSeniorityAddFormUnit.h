#pragma once

// The period dialog of the seniority editor: the type, the first and the
// last day of one period of service ("Добавление записи стажа" or
// "Редактирование записи стажа"). A period may not share a day with another
// period of the same type; saving creates the record (type 85 under the
// employee) when it is new and stores the values that changed, in one
// transaction: a failed save leaves no record or value behind and keeps the
// dialog open for a retry.

#include "halvex/records/RecordDialog.h"

#include <QDate>

namespace velmor {

class NullableDateEdit;
class TRecordListField;

// A date of a period row: a date value, or its text in the short date format.
QDate SeniorityDate(const QVariant& value);

// The first period of the list (SENIORITY_TYPE, SENIORITY_FROM, SENIORITY_TO)
// of the type that shares a day with the period from `from` to `to` (a null
// `to`: the period continues), the period at exceptIndex left out; -1 when
// none does. Two periods overlap when each starts no later than the other
// ends; the last day belongs to the period.
int FindOverlappingPeriod(const TAssociativeArrayList& periods, const QVariant& type, const QDate& from,
                          const QDate& to, int exceptIndex);

class TEmployeeSeniorityAddForm : public TRecordDialog
{
    Q_OBJECT

public:
    // The records' order.
    enum { kType, kFrom, kTo };

    TEmployeeSeniorityAddForm(QWidget* owner, const TAssociativeArrayList& periods, TChildDM& dm);
    ~TEmployeeSeniorityAddForm() override;

    // A new period, the type preset when both its caption and id are given.
    static std::unique_ptr<TEmployeeSeniorityAddForm> CreateForAdd(QWidget* owner, const QString& typeCaption,
                                                                   const QVariant& typeId,
                                                                   const TAssociativeArrayList& periods, TChildDM& dm);
    // The period at the index of the list.
    static std::unique_ptr<TEmployeeSeniorityAddForm> CreateForEdit(QWidget* owner, int periodIndex,
                                                                    const TAssociativeArrayList& periods, TChildDM& dm);
    // The dialog keeps the window's list of periods by reference, so a list
    // that would be gone before the dialog is refused.
    TEmployeeSeniorityAddForm(QWidget*, TAssociativeArrayList&&, TChildDM&) = delete;
    static std::unique_ptr<TEmployeeSeniorityAddForm> CreateForAdd(QWidget*, const QString&, const QVariant&,
                                                                   TAssociativeArrayList&&, TChildDM&) = delete;
    static std::unique_ptr<TEmployeeSeniorityAddForm> CreateForEdit(QWidget*, int, TAssociativeArrayList&&,
                                                                    TChildDM&) = delete;

    bool Validate() override;
    void btnOkClick();
    int EditIndex() const { return m_editIndex; }
    // The new period's object once it was saved (Null before).
    QVariant NewObjectID() const { return m_newId; }

    TLayoutItem* lciSeniorityType = nullptr;
    TLayoutItem* lciSeniorityFrom = nullptr;
    TLayoutItem* lciSeniorityTo = nullptr;
    TRecordListField* cbSeniorityType = nullptr;
    NullableDateEdit* edSeniorityFrom = nullptr;
    NullableDateEdit* edSeniorityTo = nullptr;

private:
    void edSeniorityFromPropertiesEditValueChanged();
    void edSeniorityToPropertiesEditValueChanged();
    void showError(const QString& text);
    // The overlap check and the stored end's removal; false (its message
    // shown) on a conflict.
    bool CheckOverlap();
    // True once saved; a failure is shown and nothing of it stays.
    bool Save();

    const TAssociativeArrayList& m_periods;
    int m_editIndex = -1;
    QVariant m_newId;
};

} // namespace velmor
