#pragma once

// What the value editors need around them in a test: the resource texts, a
// settings file of the test's own, the scripted boxes and dialogs, and
// parameter records.

#include "ScriptedPrompts.h"
#include "VelmorDMConnectorUnit.h"
#include "VelmorResources.h"
#include "WindowGeometryStore.h"

#include <QTemporaryDir>

#include <initializer_list>
#include <memory>
#include <utility>

namespace editortest {

struct EditorResources
{
    velmor::TVelmorDMConnector connector;
    QTemporaryDir dir;

    EditorResources()
    {
        connector.LoadResources();
        velmor::SetResourceListHook([this] { return &connector.StrRes.GetResourceList(); });
        velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
    }
    ~EditorResources()
    {
        velmor::SetGeometryFileName({});
        velmor::SetResourceListHook({});
    }
    EditorResources(const EditorResources&) = delete;
    EditorResources& operator=(const EditorResources&) = delete;

    QString iniPath() const { return dir.filePath(QStringLiteral("tesseran.ini")); }
};

inline std::unique_ptr<velmor::TAssociativeArray> Record(std::initializer_list<std::pair<const char*, QVariant>> keys)
{
    auto r = std::make_unique<velmor::TAssociativeArray>();
    for (const auto& [k, v] : keys)
        r->SetValue(QString::fromLatin1(k), v);
    return r;
}

} // namespace editortest
