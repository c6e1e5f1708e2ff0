#pragma once

// A framework host on a fresh school fixture, with the registry in a
// temporary folder.

#include "halvex/browser/services/FrameworkHost.h"
#include "halvex/browser/objectwindow/ObjectWindow.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "platform/os/Registry.h"
#include "testsupport/SchoolFixture.h"

#include <QTemporaryDir>

#include <memory>

namespace browsertest {

inline velmor::TFrameworkHostParams hostParams(const testsupport::SchoolFixture& school,
                                               velmor::TAssociativeArray& user, velmor::TAssociativeArray& settings)
{
    if (!user.HasKey(QStringLiteral("USER_ID")))
        user.SetValue(QStringLiteral("USER_ID"), testsupport::school::kAdminUser);
    // The language of the fixture's list values, type captions and reports.
    if (!settings.HasKey(QStringLiteral("LANG")))
        settings.SetValue(QStringLiteral("LANG"), QStringLiteral("ru"));
    velmor::TFrameworkHostParams p;
    p.base = school.baseParams();
    p.bin = school.binParams();
    p.blob = school.blobParams();
    p.currentUser = &user;
    p.settings = &settings;
    p.dataFolder = school.dir();
    return p;
}

// The registry of the test in its own file.
class RegistryScope
{
public:
    RegistryScope() { os::Registry::setDefaultStoreFile(m_dir.filePath(QStringLiteral("registry.json"))); }
    ~RegistryScope() { os::Registry::setDefaultStoreFile({}); }
    RegistryScope(const RegistryScope&) = delete;
    RegistryScope& operator=(const RegistryScope&) = delete;

private:
    QTemporaryDir m_dir;
};

// The windows' places and states in a file of the test's own, so that what
// one test leaves (a maximized object window) does not reach the next.
class GeometryFileScope
{
public:
    GeometryFileScope() { velmor::SetGeometryFileName(m_dir.filePath(QStringLiteral("tesseran.ini"))); }
    ~GeometryFileScope() { velmor::SetGeometryFileName({}); }
    GeometryFileScope(const GeometryFileScope&) = delete;
    GeometryFileScope& operator=(const GeometryFileScope&) = delete;
    QString file() const { return m_dir.filePath(QStringLiteral("tesseran.ini")); }

private:
    QTemporaryDir m_dir;
};

// An object window that does nothing; tests override what they look at.
struct IdleObjectWindow : velmor::IObjectWindow
{
    QWidget* Form() override { return nullptr; }
    velmor::ITaskDataModule* DataModule() const override { return nullptr; }
    std::optional<QList<velmor::TTreeNodeInfo>> FocusedNodePath() const override { return std::nullopt; }
    void RefreshBranch(const QVariant&) override {}
    void RemoveObjectNode(const velmor::TAssociativeArray&) override {}
    void InsertObjectNode(const velmor::TAssociativeArray&, const velmor::TAssociativeArray&) override {}
    void UpdateFocusedSummary() override {}
    void RefreshCurrentTab() override {}
    void SetToolbarsVisible(bool) override {}
    void SetBarButtonSize(int) override {}
    void SetTabsLook(int) override {}
};

struct HostOnFixture
{
    RegistryScope registry;
    GeometryFileScope geometry;
    testsupport::SchoolFixture school;
    velmor::TAssociativeArray user;
    velmor::TAssociativeArray settings;
    std::unique_ptr<velmor::FrameworkHost> host;

    HostOnFixture() { host = std::make_unique<velmor::FrameworkHost>(hostParams(school, user, settings)); }
};

} // namespace browsertest
