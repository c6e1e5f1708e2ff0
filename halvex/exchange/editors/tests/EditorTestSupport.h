#pragma once

// What the value editors need around them in a test: the resource texts, a
// settings file of the test's own, the scripted boxes and dialogs, and
// parameter records.

#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/base/VelmorResources.h"
#include "platform/fb/Transaction.h"
#include "testsupport/SchoolFixture.h"
#include "testsupport/ScriptedPrompts.h"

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

inline std::unique_ptr<velmor::TAssociativeArray>
Record(std::initializer_list<std::pair<const char*, QVariant>> keys)
{
    auto r = std::make_unique<velmor::TAssociativeArray>();
    for (const auto& [k, v] : keys)
        r->SetValue(QString::fromLatin1(k), v);
    return r;
}

// The attachment id of a connection.
inline qint64 AttachmentOf(fb::Database& db)
{
    fb::Transaction tr(db);
    tr.start();
    const qint64 id =
        tr.queryValue(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toInt64();
    tr.commit();
    return id;
}

// The records that attachment has read one by one so far, seen from the
// fixture's own attachment: a popup that keeps its rows reads none.
inline qint64 AttachmentSeqReads(const testsupport::SchoolFixture& school, qint64 attachment)
{
    return school
        .value(QStringLiteral("SELECT R.MON$RECORD_SEQ_READS FROM MON$ATTACHMENTS A "
                              "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = A.MON$STAT_ID "
                              "WHERE A.MON$ATTACHMENT_ID = ?"),
               fb::Params::positional({fb::Value(attachment)}))
        .toInt64();
}

} // namespace editortest
