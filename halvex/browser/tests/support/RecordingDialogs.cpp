#include "RecordingDialogs.h"

namespace browsertest {

RecordedWindow::RecordedWindow(const QString& kind, std::shared_ptr<QStringList> destroyedLog, int result)
    : Kind(kind)
    , m_destroyed(std::move(destroyedLog))
    , m_result(result)
{
}

RecordedWindow::~RecordedWindow()
{
    m_destroyed->append(Kind);
}

RecordingDialogs::RecordingDialogs()
{
    velmor::SetFrameworkDialogs(this);
}

RecordingDialogs::~RecordingDialogs()
{
    velmor::SetFrameworkDialogs(nullptr);
}

std::unique_ptr<RecordedWindow> RecordingDialogs::make(const QString& kind)
{
    Created.append(kind);
    return std::make_unique<RecordedWindow>(kind, m_destroyed, m_results.value(kind));
}

std::unique_ptr<QObject> RecordingDialogs::CreateFilteredListForm(velmor::TChildDM&)
{
    return make(QStringLiteral("TObjectFilterForm"));
}

std::unique_ptr<QObject> RecordingDialogs::CreateByNameSearchForm(velmor::TChildDM&)
{
    return make(QStringLiteral("TObjectFilterFormPupilByName"));
}

std::unique_ptr<QObject> RecordingDialogs::CreateMovementJournalForm(velmor::TChildDM&)
{
    return make(QStringLiteral("TMovement_JournalForm"));
}

std::unique_ptr<QObject> RecordingDialogs::CreateMovementVerifyForm(velmor::TChildDM&)
{
    return make(QStringLiteral("TMovement_VerifyForm"));
}

std::unique_ptr<QObject> RecordingDialogs::CreateVerifyForm(velmor::TChildDM&)
{
    return make(QStringLiteral("TVerifyForm"));
}

void RecordingDialogs::SetVerifier(QObject& verifyForm, const velmor::TAssociativeArray& verifier)
{
    auto& w = static_cast<RecordedWindow&>(verifyForm);
    w.Verifier.Assign(&verifier);
    ++w.VerifierCalls;
}

std::unique_ptr<QObject> RecordingDialogs::CreateFilterForm(velmor::TChildDM&, const QVariant& filterId,
                                                            const QString& path)
{
    auto w = make(QStringLiteral("TFilterForm"));
    w->FilterId = filterId;
    w->Path = path;
    return w;
}

std::unique_ptr<QObject> RecordingDialogs::CreateFilterFieldsForm(velmor::TChildDM&, const QVariant& typeId)
{
    auto w = make(QStringLiteral("TFilterFieldsForm"));
    w->TypeId = typeId;
    return w;
}

std::unique_ptr<QObject> RecordingDialogs::CreateSearchFieldsForm(velmor::TChildDM&)
{
    return make(QStringLiteral("TSearchFieldsForm"));
}

std::unique_ptr<QObject> RecordingDialogs::CreateSearchDataForm(velmor::TChildDM&)
{
    return make(QStringLiteral("TSearchDataForm"));
}

} // namespace browsertest
