#pragma once

// What the windows of the lists library need around them in a test: the
// resource texts and a settings file of the test's own.

#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/base/VelmorResources.h"

#include <QTemporaryDir>

namespace liststest {

struct Resources
{
    velmor::TVelmorDMConnector connector;
    QTemporaryDir dir;

    Resources()
    {
        connector.LoadResources();
        velmor::SetResourceListHook([this] { return &connector.StrRes.GetResourceList(); });
        velmor::SetGeometryFileName(iniPath());
    }
    ~Resources()
    {
        velmor::SetGeometryFileName({});
        velmor::SetResourceListHook({});
    }
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    QString iniPath() const { return dir.filePath(QStringLiteral("tesseran.ini")); }
};

} // namespace liststest
