#include "PupilMovement.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/records/BrowserCalls.h"
#include "halvex/records/RecordDialog.h"
#include "halvex/records/RecordsRoutines.h"
#include "halvex/base/MessageBoxForm.h"
#include "halvex/base/VelmorSysUtils.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

namespace velmor {

namespace {

constexpr int kQuestionIcon = 1;
constexpr int kInformationIcon = 3;
constexpr int kOkButton = 0;
constexpr int kYesNoButtons = 2;

const QString kRevertCaption = QStringLiteral("Отмена последнего движения");

// The first row's column of a read in a transaction of its own; Null
// without a row.
QVariant readPupilValue(TChildDM& dm, const QString& sql, const QString& column, const QVariant& pupilId)
{
    TAssociativeArrayList rows;
    dm.ReadRows(sql, {{QStringLiteral("PUPIL_ID"), pupilId}}, rows, TDiscipline::WriteAfterCommit);
    return rows.GetCount() > 0 ? rows.GetItem(0)->GetValue(column) : QVariant(VarNull());
}

} // namespace

QDate ReadLastMovementDate(TChildDM& dm, const QVariant& pupilId)
{
    const QVariant date =
        readPupilValue(dm, QStringLiteral("SELECT ACTION_DATE FROM TESSERAN_MOVEMENT_MAXDATE(:PUPIL_ID)"),
                       QStringLiteral("ACTION_DATE"), pupilId);
    if (VarIsNullOrEmpty(date) || !date.toDate().isValid())
        return QDate(1900, 1, 1);
    return date.toDate();
}

bool ReadOutInFlag(TChildDM& dm, const QVariant& pupilId)
{
    const QVariant flag =
        readPupilValue(dm, QStringLiteral("SELECT IS_OUT_IN FROM TESSERAN_MOVEMENT_IS_OUT_IN(:PUPIL_ID)"),
                       QStringLiteral("IS_OUT_IN"), pupilId);
    return !VarIsNullOrEmpty(flag) && flag.toInt() == 1;
}

QString TransferTargetSql(const QVariant& reasonId, const QVariant& pupilId)
{
    const qint64 reason = VarToInt64Def(reasonId);
    QString sql;
    if (reason == 0)
        sql = QStringLiteral("SELECT * FROM TESSERAN_ENTERING_CLASS_LIST(%s) ORDER BY SORT_ORDER,OBJ_ID");
    else if (reason == kMovementNextLevel)
        sql = QStringLiteral("SELECT * FROM TESSERAN_EDUCATION_FLEVELS_LIST(%s)");
    else
        sql = QStringLiteral("SELECT * FROM TESSERAN_TRANSFER_STAGE_LIST(%s) ORDER BY SORT_ORDER,OBJ_ID");
    // The id is written as an integer, never as outside text.
    return FormatResource(sql, IdText(pupilId));
}

QString LeaveTypesSql(const QVariant& pupilId)
{
    return QStringLiteral("SELECT * FROM TESSERAN_EDUCATION_LEAVE_TYPES(") + IdText(pupilId)
        + QStringLiteral(",:LIST_ID,:USER_ID)");
}

void RevertPupilMovement(TChildDM& dm, QWidget* window, IBrowserCalls* calls)
{
    if (ShowMessageBox(window,
                       QStringLiteral("Отменить последнее движение обучающегося и возвратить его в учебный "
                                      "коллектив, на который ссылается предыдущая запись движения."),
                       kRevertCaption, kQuestionIcon, kYesNoButtons)
        != mrYes)
        return;

    qint64 x = 0;
    QVariant classId = VarNull();
    QString classCaption;
    fb::Transaction& tr = dm.Connector().trBase;
    try {
        if (tr.isActive())
            tr.rollback();
        fb::TransactionGuard guard(tr);
        auto q = dm.NewQuery(tr, QStringLiteral(
                                     "SELECT X, OBJ_ID, OBJ_CAPTION FROM TESSERAN_PUPIL_REVERT(:PARENT_ID,:OBJ_ID)"));
        q->setParam(QStringLiteral("PARENT_ID"), fb::Value::fromVariant(dm.FocusedParentID));
        q->setParam(QStringLiteral("OBJ_ID"), fb::Value::fromVariant(dm.FocusedObjID));
        q->execute();
        if (q->next()) {
            x = VarToInt64Def(q->field(QStringLiteral("X")).toVariant());
            // The class is only told; a value that cannot be read leaves it out.
            try {
                classId = q->field(QStringLiteral("OBJ_ID")).toVariant();
                classCaption = q->field(QStringLiteral("OBJ_CAPTION")).toString();
            } catch (const std::exception&) {
            }
        }
        q->close();
        guard.commit();
    } catch (...) {
        // The guard has rolled the work back; nothing stays open.
        ShowDialogError(window, std::current_exception());
        return;
    }

    if (x == 0) {
        ShowMessageBox(window,
                       QStringLiteral("Отмена последнего движения обучающегося невозможна. В предыдущей записи "
                                      "движения не хватает данных."),
                       kRevertCaption, kInformationIcon, kOkButton);
        return;
    }
    ShowMessageBox(window, QStringLiteral("Обучающийся возвращён в %1.").arg(classCaption), kRevertCaption,
                   kInformationIcon, kOkButton);
    std::unique_ptr<IBrowserCalls> own;
    if (!calls) {
        own = CreateBrowserCalls(dm);
        calls = own.get();
    }
    // The movement is done on the server; a tree that cannot follow is
    // brought up to date by the next refresh.
    try {
        ShowPupilMovedTo(*calls, dm.FocusedRecord, dm.FocusedParentID, classId);
    } catch (const std::exception&) {
    }
}

void ShowPupilMovedTo(IBrowserCalls& calls, const TAssociativeArray& pupilRecord, const QVariant& leftClassId,
                      const std::optional<QVariant>& newClassId)
{
    // Copies: the module's focused record and parent change with the removal.
    TAssociativeArray pupil;
    pupil.AddFrom(&pupilRecord);
    const QVariant pupilId = pupil.GetValue(QStringLiteral("OBJ_ID"));
    const QVariant leftClass = leftClassId;
    calls.RemoveNodeInChildren(pupil);
    // Both branches read again, their open branches kept open: the one he
    // left, and the one he joined, the class he went to or, after a
    // departure or a move that names no class, wherever the server put him
    // (the folder of those who left).
    calls.RefreshBranchInChildren(leftClass);
    const QVariant joined =
        newClassId && !VarIsNullOrEmpty(*newClassId) ? *newClassId : calls.ParentOf(pupilId);
    if (!VarIsNullOrEmpty(joined) && VarKeyText(joined) != VarKeyText(leftClass))
        calls.RefreshBranchInChildren(joined);
    if (newClassId) {
        if (calls.FocusObject(pupilId))
            return;
        // His new class may stand in a branch the window has not opened yet
        // (another class group, another stage): the way down to him is
        // opened as a jump to an object opens it.
        TAssociativeArray searched;
        searched.SetValue(QStringLiteral("OBJ_ID"), pupilId);
        calls.GoToObject(searched);
        if (calls.FocusObject(pupilId) || (!VarIsNullOrEmpty(joined) && calls.FocusObject(joined)))
            return;
    }
    calls.FocusObject(leftClass);
}

} // namespace velmor
