/*
 * Lets the user run a set of switchable checks over pupils' movement records and go from a finding
 * to the pupil. The constructor fills the list of checks, which RunVerifier turns into the
 * parameters of one query; its rows go to the grid through showRows. The settings dialog works on
 * the same list, and accepting it runs the refresh again. Refreshing and going to a pupil also act
 * on the object browser, through the calls object held in m_browser.
 */
#include "Movement_VerifyFormUnit.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/lists/ShownStep.h"
#include "halvex/lists/grid/RecordListModel.h"
#include "halvex/lists/search/Setting_VerifyFormUnit.h"
#include "halvex/records/BrowserCalls.h"
#include "halvex/base/VelmorSysUtils.h"
#include "platform/fb/Query.h"

namespace velmor {

namespace {

const QString kErrId = QStringLiteral("Err_ID");
// Serves twice: as the key of a check's switch in its record and as the start of the query's
// parameter names, so the two cannot be changed apart.
const QString kFlgErr = QStringLiteral("FLGERR");
const QString kErrName = QStringLiteral("Err_Name");
const QString kSchoolarId = QStringLiteral("SCHOOLAR_ID");

// Positions in the column list the constructor gives the model; a column moved there has to move
// here too.
enum : int
{
    kColLocation,
    kColPupil,
    kColError,
    kColSchoolarId,
    kColLinkId
};

// The position decides the id: the first name belongs to Err_ID 1, which is bound as FLGERR1.
// Inserting or reordering names would label the procedure's switches wrongly. The array is sized
// by kCheckCount, so too many names do not compile, while a missing one leaves a null pointer.
const char* const kCheckNames[TMovement_VerifyForm::kCheckCount] = {
    "Пустое поле «Принят(а) из»",
    "Пустое поле «Выбыл(а) в»",
    "Не заполнено поле «Тип движения»",
    "Не заполнено поле «Дата приёма, перевода, выбытия»",
    "Не заполнено поле «Принят на этап обучения»",
    "Не заполнено поле «Принят в учебный коллектив следующего типа»",
    "Не заполнено поле «Наименование учебного коллектива на момент выполнения движения»",
    "Нет записи о прибытии",
    "Запись о прибытии не первая по дате",
    "Нет записи о выбытии",
    "Запись о выбытии не последняя по дате",
    "Две записи движения оформлены одним числом",
    "Учебный коллектив не соответствует текущему",
    "Соответствие типа движения «Окончил(а)» и «Выбыл(а)» для папок \"Выпуск\" и \"Выбывшие\"",
    "Неправильный этап или класс",
    "Тип движения должен быть «Окончил(а)», а не «Выбыл(а)»",
    "Тип движения должен быть «Принят(а) для начала обучения», а не «Принят(а) для продолжения обучения»",
};

// The place of a finding is centred.
class TMovementVerifyModel : public TRecordListModel
{
public:
    using TRecordListModel::TRecordListModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::TextAlignmentRole && index.column() == kColLocation)
            return int(Qt::AlignCenter);
        return TRecordListModel::data(index, role);
    }
};

} // namespace

QString TMovement_VerifyForm::GeometrySection()
{
    return QStringLiteral("Movement_VerifyForm");
}

QString TMovement_VerifyForm::CheckName(int errId)
{
    // Ids start at 1 and the array at 0, so 17 reads the last entry, index 16; an id outside the
    // range gives an empty name.
    return errId >= 1 && errId <= kCheckCount ? QString::fromUtf8(kCheckNames[errId - 1]) : QString();
}

TMovement_VerifyForm::TMovement_VerifyForm(QWidget* owner, TChildDM& dm)
    : TVerifierWindow(owner, GeometrySection(),
                      new TMovementVerifyModel({{QStringLiteral("Находится в"), QStringLiteral("LOCATION")},
                                                {QStringLiteral("Фамилия Имя"), QStringLiteral("PUPIL")},
                                                {QStringLiteral("Ошибка"), QStringLiteral("ERROR")},
                                                {kSchoolarId, kSchoolarId},
                                                {QStringLiteral("LINK_ID"), QStringLiteral("LINK_ID")}})),
      m_dm(dm), m_browser(CreateBrowserCalls(dm))
{
    setObjectName(QStringLiteral("Movement_VerifyForm"));
    setWindowTitle(QStringLiteral("Движение обучающихся"));
    // The settings form is a global that may not exist; the window then keeps its default look.
    if (UserSettingsForm) {
        UserSettingsForm->ApplySkin(this);
        UserSettingsForm->ApplyCellHints(this);
    }
    restoreSavedGeometry();
    // Runs once per window, so switches the user changes later survive each new run of the
    // verifier.
    for (int id = 1; id <= kCheckCount; ++id) {
        TAssociativeArray* check = m_checks.Add();
        check->SetValue(kErrId, id);
        check->SetValue(kFlgErr, 1);
        check->SetValue(kErrName, CheckName(id));
    }
    showRows();
}

TMovement_VerifyForm::~TMovement_VerifyForm() = default;

std::unique_ptr<TMovement_VerifyForm> TMovement_VerifyForm::CreateWithDM(QWidget* owner, TChildDM& dm)
{
    return std::make_unique<TMovement_VerifyForm>(owner, dm);
}

// The previous calls object is destroyed here. The refresh and go-to handlers use the new one
// without a null test, so it must not be null.
void TMovement_VerifyForm::SetBrowserCalls(std::unique_ptr<IBrowserCalls> calls)
{
    m_browser = std::move(calls);
}

void TMovement_VerifyForm::RunVerifier()
{
    QString sql = QStringLiteral("select * from VERIFY_MOVEMENT(:OBJ_ID");
    // Builds ":OBJ_ID, :FLGERR1, :FLGERR2" and so on up to ":FLGERR17", in the order of the
    // procedure's arguments.
    for (int id = 1; id <= kCheckCount; ++id)
        sql += QStringLiteral(", :FLGERR") + QString::number(id);
    // Sorts by the third and fourth columns the procedure returns, so a change in its output order
    // changes the sorting.
    sql += QStringLiteral(") ORDER BY 3, 4");

    ReadRecords(*this, m_dm, sql, [this](fb::Query& q) {
        q.setParam(QStringLiteral("OBJ_ID"), fb::Value::fromVariant(m_objId));
        for (int i = 0; i < m_checks.GetCount(); ++i) {
            const TAssociativeArray& check = *m_checks.GetItem(i);
            // The parameter name comes from the check's own Err_ID and not from its place in the
            // list. Any switch value other than 1 is sent as 0, and each parameter in the text
            // gets a value even when its check is off.
            q.setParam(kFlgErr + QString::number(check.GetValue(kErrId).toLongLong()),
                       fb::Value(qint64(check.GetValue(kFlgErr).toInt() == 1 ? 1 : 0)));
        }
    }, m_results);
    showRows();
}

void TMovement_VerifyForm::btnRefreshClick()
{
    // After a failed run, already shown to the user, the object browser is not refreshed.
    if (!RunShowingFailure([this] { RunVerifier(); }))
        return;
    // Fixes made meanwhile show in the object window too.
    m_browser->UpdateFocusedSummary();
    m_browser->RefreshCurrentTab();
}

void TMovement_VerifyForm::btnSettingsClick()
{
    std::unique_ptr<TSetting_VerifyForm> settings = TSetting_VerifyForm::CreateForChecks(nullptr, m_checks, &m_dm);
    if (settings->ShowModal() == TSetting_VerifyForm::mrOk) {
        // The dialog is destroyed before the query runs, so it does not stay around during the
        // reading or an error message.
        settings.reset();
        btnRefreshClick();
    }
}

void TMovement_VerifyForm::btnGoToClick()
{
    const TAssociativeArray* row = focusedRow();
    if (!row)
        return;
    // The row's values are copied before done() closes the window, so the jump does not depend on
    // the focused row afterwards.
    TAssociativeArray target;
    target.SetValue(QStringLiteral("TAB_ID"), 13);
    target.SetValue(QStringLiteral("PARENT_ID"), row->GetValue(kSchoolarId));
    target.SetValue(QStringLiteral("PARENT_LINK_ID"), row->GetValue(QStringLiteral("LINK_ID")));
    done(mrOk);
    // A finding with no pupil id, read as 0, closes the window without a jump.
    if (VarToInt64Def(target.GetValue(QStringLiteral("PARENT_ID"))) != 0)
        m_browser->GoToObject(target);
}

} // namespace velmor
