/*
 * Asks for a schedule template and a description, has the data module copy the schedule, and keeps
 * the two ids the copy hands back. The base class holds the template parameter, the two input
 * fields and the OK handling, while the derived form supplies the query, the texts, the validation
 * and the copy call. A derived constructor has to build both fields before it first validates,
 * because the check dereferences their pointers.
 */
#include "ScheduleCopyFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/RecordsRoutines.h"
#include "halvex/base/VelmorResources.h"
#include "platform/os/Exceptions.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace velmor {

namespace {

const QString kVal = QStringLiteral("VAL");
const QString kListvalId = QStringLiteral("LISTVAL_ID");
// The copy dialogs re-check a little faster than the other dialogs.
constexpr int kCopyValidationInterval = 330;

} // namespace

// ---- TScheduleCopyDialog ----

TScheduleCopyDialog::TScheduleCopyDialog(QWidget* owner, TChildDM& dm, const QString& formName,
                                         int templateParamId, const QString& runSql)
    : TRecordDialog(owner, dm, formName), m_copyId(VarNull()), m_linkId(VarNull())
{
    ValidationTimer->setInterval(kCopyValidationInterval);
    TAssociativeArray& templ = *Params.Add();
    SetParamKeys(templ, templateParamId, 13);
    templ.SetValue(QStringLiteral("LIST_ID"), VarNull());
    templ.SetValue(kListvalId, VarNull());
    templ.SetValue(kVal, VarNull());
    // The focused object's id is put in once, here, so a later change of focus does not alter the
    // query. With id text 7, "(%s,59)" becomes "(7,59)". The copy of runSql is needed because
    // replace() edits its string in place.
    templ.SetValue(QStringLiteral("RUN_SQL"), QString(runSql).replace(QStringLiteral("%s"), IdText(dm.FocusedObjID)));
    connect(this, &TRecordDialog::OkConfirmed, this, &TScheduleCopyDialog::btnOkClick);
}

void TScheduleCopyDialog::BuildTemplateBox()
{
    // The field is given the same parameter record that GetTemplateID reads the id from.
    cbScheduler = new TRecordListField(Param(kTemplate), this, ListPopup());
    cbScheduler->setObjectName(QStringLiteral("cbScheduler"));
    lciScheduler = AddItem(QStringLiteral("lciScheduler"), QStringLiteral("Расписание (шаблон):"), cbScheduler);
    RegisterControl(cbScheduler);
}

void TScheduleCopyDialog::BuildDescription(const QString& caption)
{
    edDescription = new QLineEdit(this);
    edDescription->setObjectName(QStringLiteral("edDescription"));
    lciDescription = AddItem(QStringLiteral("lciDescription"), caption, edDescription);
    RegisterControl(edDescription);
}

QVariant TScheduleCopyDialog::GetTemplateID() const
{
    return Param(kTemplate).GetValue(kListvalId);
}

QString TScheduleCopyDialog::GetDescription() const
{
    return edDescription->text();
}

bool TScheduleCopyDialog::CheckTemplateAndDescription()
{
    bool valid = Check(lciScheduler, !cbScheduler->text().isEmpty());
    // Checked in its own statement rather than joined with &&, so the description is checked even
    // when the template is missing. The text is not trimmed: a single space passes.
    if (!Check(lciDescription, !edDescription->text().isEmpty()))
        valid = false;
    return valid;
}

void TScheduleCopyDialog::btnOkClick()
{
    if (!Validate())
        return;
    RunOk([this] {
        QVariant copyId, linkId;
        if (!RunCopy(copyId, linkId))
            throw os::Exception(GetResourceText(QStringLiteral("RES#SAVEOBJERROR")));
        // Reached only when RunCopy returned true; after a failure the throw skips both
        // assignments and the members keep their earlier values.
        m_copyId = copyId;
        m_linkId = linkId;
    });
}

// ---- TScheduleCopyForm ----

TScheduleCopyForm::TScheduleCopyForm(QWidget* owner, TChildDM& dm)
    : TScheduleCopyDialog(owner, dm, QStringLiteral("ScheduleCopyForm"), 401,
                          QStringLiteral("SELECT * FROM TESSERAN_TYPE_LEVEL(%s,59) ORDER BY OBJ_CAPTION"))
{
    setWindowTitle(QStringLiteral("Сделать копию шаблона расписания"));
    TAssociativeArray& name = *Params.Add();
    SetParamKeys(name, 402, 8);
    name.SetValue(kVal, VarNull());

    BuildTemplateBox();
    BuildDescription(QStringLiteral("Название нового шаблона расписания:"));
    btnOK->setText(QStringLiteral("Скопировать"));

    // Without a remembered place the dialog is centred on its owner.
    RestorePosition();
    // Must stay after both Build calls, as it uses the controls they create.
    Validate();
}

TScheduleCopyForm::~TScheduleCopyForm() = default;

bool TScheduleCopyForm::Validate()
{
    return CheckTemplateAndDescription();
}

bool TScheduleCopyForm::RunCopy(QVariant& copyId, QVariant& linkId)
{
    // A false result becomes an exception in btnOkClick.
    return DM().CopySchedule(GetTemplateID(), GetDescription(), copyId, linkId);
}

} // namespace velmor
