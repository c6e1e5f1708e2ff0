#pragma once

// "Копирование деления на подгруппы по предмету": the current division of a
// class into subgroups copied by the server for another subject, chosen in
// a drop-down of the subjects the server offers for it.

#include "halvex/records/RecordDialog.h"

class QPlainTextEdit;

namespace velmor {

class PopupEdit;

class TSubgroupCopyForm : public TRecordDialog
{
    Q_OBJECT

public:
    TSubgroupCopyForm(QWidget* owner, TChildDM& dm);
    ~TSubgroupCopyForm() override;
    static std::unique_ptr<TSubgroupCopyForm> CreateWithDM(QWidget* owner, TChildDM& dm);

    // A copy needs the subject it is made for: OK stays off until one is
    // chosen.
    bool Validate() override;
    void btnOKClick();

    // The subject record: PARAM_TYPE 13, LISTVAL_ID the chosen subject, VAL
    // one blank, RUN_SQL once the drop-down was opened.
    TAssociativeArray& Subject() const { return Param(0); }

    QPlainTextEdit* mmHint = nullptr;
    TLayoutItem* lciSubject = nullptr;
    PopupEdit* cbSubject = nullptr;

private:
    void cbSubjectPropertiesInitPopup();
    void cbSubjectPropertiesCloseUp();
};

} // namespace velmor
