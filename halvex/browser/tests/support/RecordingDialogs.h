#pragma once

// A FrameworkDialogs for tests: while it lives it is the installed factory.
// It records every creation with its arguments, makes plain windows that
// report their destruction, and answers a window's modal run from a script.

#include "FrameworkDialogs.h"

#include <QMap>
#include <QStringList>

#include <memory>

namespace browsertest {

class RecordedWindow : public QObject
{
    Q_OBJECT

public:
    RecordedWindow(const QString& kind, std::shared_ptr<QStringList> destroyedLog, int result);
    ~RecordedWindow() override;

    QString Kind;
    QVariant FilterId;
    QString Path;
    QVariant TypeId;
    velmor::TAssociativeArray Verifier; // the last record handed over
    int VerifierCalls = 0;
    // The scripted modal result of the window's kind (0 without one).
    int exec() const { return m_result; }

private:
    std::shared_ptr<QStringList> m_destroyed;
    int m_result;
};

class RecordingDialogs : public velmor::FrameworkDialogs
{
public:
    RecordingDialogs();
    ~RecordingDialogs() override;

    // Kinds created, in order.
    QStringList Created;
    // Kinds whose windows were freed, in order.
    const QStringList& Destroyed() const { return *m_destroyed; }
    void ScriptResult(const QString& kind, int result) { m_results[kind] = result; }

    std::unique_ptr<QObject> CreateFilteredListForm(velmor::TChildDM& dm) override;
    std::unique_ptr<QObject> CreateByNameSearchForm(velmor::TChildDM& dm) override;
    std::unique_ptr<QObject> CreateMovementJournalForm(velmor::TChildDM& dm) override;
    std::unique_ptr<QObject> CreateMovementVerifyForm(velmor::TChildDM& dm) override;
    std::unique_ptr<QObject> CreateVerifyForm(velmor::TChildDM& dm) override;
    void SetVerifier(QObject& verifyForm, const velmor::TAssociativeArray& verifier) override;
    std::unique_ptr<QObject> CreateFilterForm(velmor::TChildDM& dm, const QVariant& filterId,
                                              const QString& path) override;
    std::unique_ptr<QObject> CreateFilterFieldsForm(velmor::TChildDM& dm, const QVariant& typeId) override;
    std::unique_ptr<QObject> CreateSearchFieldsForm(velmor::TChildDM& dm) override;
    std::unique_ptr<QObject> CreateSearchDataForm(velmor::TChildDM& dm) override;

private:
    std::unique_ptr<RecordedWindow> make(const QString& kind);

    std::shared_ptr<QStringList> m_destroyed = std::make_shared<QStringList>();
    QMap<QString, int> m_results;
};

} // namespace browsertest
