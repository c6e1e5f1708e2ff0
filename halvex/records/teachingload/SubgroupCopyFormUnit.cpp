/*
 * Lets the user pick a subject from a drop-down and runs one stored procedure that copies the
 * focused division for it. The choice lives in a parameter record, not in the edit: closing the
 * drop-down writes LISTVAL_ID, Validate tests it, and OK sends it with the focused object and the
 * user. The constructor has to add that record before anything else uses it, because Subject() is
 * simply Param(0).
 */
#include "SubgroupCopyFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/PopupEdit.h"
#include "halvex/records/RecordsRoutines.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/fb/Query.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kListvalId = QStringLiteral("LISTVAL_ID");
// The hint's ground: pale yellow.
constexpr QRgb kHintColor = 0xFFFFCC;

} // namespace

TSubgroupCopyForm::TSubgroupCopyForm(QWidget* owner, TChildDM& dm)
    : TRecordDialog(owner, dm, QStringLiteral("SubgroupCopyForm"))
{
    setWindowTitle(QStringLiteral("Копирование деления на подгруппы по предмету"));
    TAssociativeArray& subject = *Params.Add();
    subject.SetValue(QStringLiteral("PARAM_TYPE"), 13);
    // Null is the state "nothing chosen yet", the one value Validate refuses.
    subject.SetValue(kListvalId, VarNull());
    subject.SetValue(kVal, QStringLiteral(" "));

    mmHint = new QPlainTextEdit(this);
    mmHint->setObjectName(QStringLiteral("mmHint"));
    mmHint->setReadOnly(true);
    mmHint->setFrameShape(QFrame::NoFrame);
    mmHint->setPlainText(QStringLiteral("Функция осуществляет полное копирование выбранного \n"
                                        "деления учебного коллектива на подгруппы.\n"
                                        "Для копирования укажите новый предмет в выпадающем \n"
                                        "списке и нажмите кнопку \"ОК\". "));
    QPalette palette = mmHint->palette();
    // QColor built from a QRgb ignores the alpha byte, so the ground is opaque although the
    // constant carries none.
    palette.setColor(QPalette::Base, QColor(kHintColor));
    mmHint->setPalette(palette);
    // The three line breaks in the hint make four lines, plus 12 pixels for the margins: a line
    // spacing of 16 gives 76. A longer hint needs a larger factor.
    mmHint->setFixedHeight(mmHint->fontMetrics().lineSpacing() * 4 + 12);
    AddItem(QStringLiteral("lciHint"), QString(), mmHint);

    cbSubject = new PopupEdit(this);
    cbSubject->setObjectName(QStringLiteral("cbSubject"));
    cbSubject->setReadOnly(true);
    cbSubject->AttachPopup(ListPopup());
    lciSubject = AddItem(QStringLiteral("lciSubject"), QStringLiteral("Укажите предмет:"), cbSubject);
    RegisterControl(cbSubject);
    connect(cbSubject, &PopupEdit::initPopup, this, &TSubgroupCopyForm::cbSubjectPropertiesInitPopup);
    connect(cbSubject, &PopupEdit::closeUp, this, &TSubgroupCopyForm::cbSubjectPropertiesCloseUp);
    connect(this, &TRecordDialog::OkConfirmed, this, &TSubgroupCopyForm::btnOKClick);
    // Runs once the layout item and the record both exist; with LISTVAL_ID still null the dialog
    // opens with its check failed.
    Validate();
    RestorePosition();
}

TSubgroupCopyForm::~TSubgroupCopyForm()
{
    // The edit is still alive here: as a child widget it is deleted later, by the base destructor.
    cbSubject->DetachPopup();
}

std::unique_ptr<TSubgroupCopyForm> TSubgroupCopyForm::CreateWithDM(QWidget* owner, TChildDM& dm)
{
    return std::make_unique<TSubgroupCopyForm>(owner, dm);
}

void TSubgroupCopyForm::cbSubjectPropertiesInitPopup()
{
    TAssociativeArray& subject = Subject();
    // Built anew at each opening, so the list follows the object focused at that moment. The id
    // goes into the text itself because the record carries the query as a plain string.
    subject.SetValue(QStringLiteral("RUN_SQL"),
                     QStringLiteral("SELECT * FROM TESSERAN_SUBGROUP_SUBJECT_LIST(%1) ORDER BY SORT_ORDER,OBJ_ID")
                         .arg(IdText(DM().FocusedObjID)));
    ListPopup()->InitPopup(VarKeyText(subject.GetValue(kVal)), subject.GetValue(kListvalId), cbSubject, VarNull(),
                           &subject);
}

void TSubgroupCopyForm::cbSubjectPropertiesCloseUp()
{
    // Closing without a choice leaves the earlier subject and its text as they were.
    if (!ListPopup()->IsValueChosen())
        return;
    // The record keeps its blank text; the edit shows the subject.
    Subject().SetValue(kListvalId, ListPopup()->ValueID);
    cbSubject->setText(ListPopup()->ValueText);
    Validate();
}

bool TSubgroupCopyForm::Validate()
{
    return Check(lciSubject, !VarIsNull(Subject().GetValue(kListvalId)));
}

void TSubgroupCopyForm::btnOKClick()
{
    // The slot is public and checks again for itself, so a null subject does not reach the
    // procedure.
    if (!Validate())
        return;
    RunOk([this] {
        const QVariant subject = Subject().GetValue(kListvalId);
        // The inner function captures the subject by reference, so it has to run before this scope
        // is left.
        RunInDiscipline(DM().Connector().trBase, TDiscipline::WriteAfterCommit, [&] {
            auto q = DM().NewQuery(
                QStringLiteral("EXECUTE PROCEDURE TESSERAN_SUBGROUP_COPY(:GROUP_ID,:SUBJECT_ID,:USER_ID)"));
            q->prepare();
            // The names must match the placeholders in the statement, and all three are bound
            // before it executes.
            q->setParam(QStringLiteral("GROUP_ID"), fb::Value::fromVariant(DM().FocusedObjID));
            q->setParam(QStringLiteral("SUBJECT_ID"), fb::Value::fromVariant(subject));
            q->setParam(QStringLiteral("USER_ID"), fb::Value::fromVariant(DM().Connector().GetUserID()));
            q->execute();
        });
    });
}

} // namespace velmor
