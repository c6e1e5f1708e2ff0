/*
 * Runs a verifier's SQL statement for one object and shows the errors found. SetVerifier or the
 * constructor stores the statement and makes its checks, SetObjectID sets the object, and
 * RunVerifier binds both as parameters, reads the rows into m_results and lists them. The settings
 * dialog edits m_checks in place, so the next run picks up the new ticks. From a row, btnGoToClick
 * closes the window and sends the owner window to the object.
 */
#include "VerifyFormUnit.h"

#include "Setting_VerifyFormUnit.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectWindow.h"
#include "halvex/lists/grid/RecordListModel.h"
#include "halvex/base/VelmorVariants.h"
#include "platform/fb/Query.h"

#include <QPushButton>

namespace velmor {

namespace {

const QString kSqlText = QStringLiteral("SQLTXT");
const QString kListErr = QStringLiteral("ListErr");
const QString kCountErr = QStringLiteral("CountErr");
const QString kErrId = QStringLiteral("Err_ID");
const QString kFlgErr = QStringLiteral("FLGERR");
const QString kErrName = QStringLiteral("Err_Name");

// Zero does not count as blank here; btnGoToClick tests for it separately.
bool blank(const QVariant& v)
{
    return VarIsNullOrEmpty(v) || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

} // namespace

QString TVerifyForm::GeometrySection()
{
    return QStringLiteral("VerifyForm");
}

TVerifyForm::TVerifyForm(QWidget* owner, const TAssociativeArray& verifier, TChildDM* dm)
    : TVerifierWindow(owner, GeometrySection(),
                      new TRecordListModel({{QStringLiteral("Название приложения"), QStringLiteral("NAME_TASK")},
                                            {QStringLiteral("Параметр"), QStringLiteral("PARAMS_NAME")},
                                            {QStringLiteral("Ошибка"), QStringLiteral("ERROR")},
                                            {QStringLiteral("OBJECT_ID"), QStringLiteral("OBJECT_ID")},
                                            {QStringLiteral("LINK_ID"), QStringLiteral("LINK_ID")}})),
      m_dm(dm)
{
    setObjectName(QStringLiteral("VerifyForm"));
    setWindowTitle(QStringLiteral("Верификатор"));
    // The three values are copied, so the caller's record is not needed afterwards. They must be
    // stored before makeChecks, which reads CountErr from m_verifier.
    m_verifier.SetValue(kSqlText, verifier.GetValue(kSqlText).toString());
    m_verifier.SetValue(kListErr, verifier.GetValue(kListErr).toString());
    m_verifier.SetValue(kCountErr, verifier.GetValue(kCountErr).toInt());
    restoreSavedGeometry();
    makeChecks();
    showRows();
}

TVerifyForm::~TVerifyForm() = default;

std::unique_ptr<TVerifyForm>
TVerifyForm::CreateForVerifier(QWidget* owner, const TAssociativeArray& verifier, TChildDM* dm)
{
    return std::make_unique<TVerifyForm>(owner, verifier, dm);
}

// A CountErr of 3 gives checks with Err_ID 0, 1 and 2, all with FLGERR 1. With 0 no check is made
// and the settings button is hidden, as there would be nothing to tick.
void TVerifyForm::makeChecks()
{
    m_checks.Clear();
    const int count = m_verifier.GetValue(kCountErr).toInt();
    for (int i = 0; i < count; ++i) {
        TAssociativeArray* check = m_checks.Add();
        check->SetValue(kErrId, i);
        check->SetValue(kFlgErr, 1);
        check->SetValue(kErrName, QString());
    }
    btnSettings->setVisible(m_checks.GetCount() > 0);
}

void TVerifyForm::SetVerifier(const TAssociativeArray& verifier)
{
    const QString sql = verifier.GetValue(kSqlText).toString();
    // Compared before the new text is stored, or the two would always be equal. SQLTXT alone
    // decides whether the verifier is another one.
    const bool another = sql != m_verifier.GetValue(kSqlText).toString();
    m_verifier.SetValue(kSqlText, sql);
    m_verifier.SetValue(kListErr, verifier.GetValue(kListErr).toString());
    m_verifier.SetValue(kCountErr, verifier.GetValue(kCountErr).toInt());
    if (!another)
        return;
    makeChecks();
    m_results.Clear();
    showRows();
}

void TVerifyForm::RunVerifier()
{
    // Without a data module there is nothing to query, and the rows shown stay.
    if (!m_dm)
        return;
    ReadRecords(*this, *m_dm, m_verifier.GetValue(kSqlText).toString(), [this](fb::Query& q) {
        const QStringList names = q.paramNames();
        // A statement need not use every parameter, so only the names it contains are set.
        if (names.contains(QStringLiteral("OBJ_ID")))
            q.setParam(QStringLiteral("OBJ_ID"), fb::Value::fromVariant(m_objId));
        for (int i = 0; i < m_checks.GetCount(); ++i) {
            const TAssociativeArray& check = *m_checks.GetItem(i);
            // The parameter's name is FLGERR followed by the check's id: check 2 is bound as
            // FLGERR2, with 1 when ticked and 0 when not. The ids made by makeChecks must
            // therefore match the numbers in the statement.
            const QString name = kFlgErr + QString::number(check.GetValue(kErrId).toLongLong());
            if (names.contains(name))
                q.setParam(name, fb::Value::fromVariant(check.GetValue(kFlgErr)));
        }
    }, m_results);
    showRows();
}

void TVerifyForm::btnRefreshClick()
{
    // Runs first: if the statement fails, the error leaves this handler and the object window is
    // not refreshed.
    RunVerifier();
    // Fixes made meanwhile show in the object window too.
    if (m_dm && m_dm->OwnerForm) {
        m_dm->OwnerForm->UpdateFocusedSummary();
        m_dm->OwnerForm->RefreshCurrentTab();
    }
}

void TVerifyForm::btnSettingsClick()
{
    std::unique_ptr<TSetting_VerifyForm> settings =
        TSetting_VerifyForm::CreateForChecks(nullptr, m_checks, m_dm);
    // On OK the ticks are already in m_checks, so the statement can run at once. After a cancel
    // neither the checks nor the rows have changed.
    if (settings->ShowModal() == TSetting_VerifyForm::mrOk)
        RunVerifier();
}

void TVerifyForm::btnGoToClick()
{
    const TAssociativeArray* row = focusedRow();
    if (!row)
        return;
    const QVariant objectId = row->GetValue(QStringLiteral("OBJECT_ID"));
    // A row that names no object, by a Null, an empty text or 0, leaves the window open. A text
    // that is no number converts to 0 and stops here too.
    if (blank(objectId) || objectId.toLongLong() == 0)
        return;
    // The verifier closes before the owner window moves to the object.
    done(mrOk);
    if (!m_dm)
        return;
    TAssociativeArray target;
    target.SetValue(QStringLiteral("TAB_ID"), 13);
    target.SetValue(QStringLiteral("PARENT_ID"), objectId);
    target.SetValue(QStringLiteral("PARENT_LINK_ID"), row->GetValue(QStringLiteral("LINK_ID")));
    // GoToObject belongs to TMDIChildForm; with no owner form, or one of another class, the
    // verifier has just closed.
    if (auto* window = dynamic_cast<TMDIChildForm*>(m_dm->OwnerForm))
        window->GoToObject(target);
}

std::unique_ptr<QObject> CreateVerifyWindow(TChildDM& dm)
{
    return std::make_unique<TVerifyForm>(nullptr, TAssociativeArray(), &dm);
}

void SetVerifyWindowVerifier(QObject& window, const TAssociativeArray& verifier)
{
    // A window of another class is passed over without an error.
    if (auto* form = dynamic_cast<TVerifyForm*>(&window))
        form->SetVerifier(verifier);
}

} // namespace velmor
