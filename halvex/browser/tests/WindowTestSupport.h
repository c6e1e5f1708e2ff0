#pragma once

// An object browser window opened through the host's OpenTaskWindow on the
// school fixture, and small helpers to walk its tree. Tests of the window's
// tabs, commands and reports share it.

#include "HostTestSupport.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace browsertest {

struct WindowOnFixture : HostOnFixture
{
    velmor::TAssociativeArray task;

    // A task of the browser level on the school (the school's children form
    // the top level).
    explicit WindowOnFixture(int level = testsupport::school::kBrowserLevel,
                             const QVariant& root = qlonglong(testsupport::school::kSchool))
    {
        task.SetValue(QStringLiteral("TASK_CAPTION"), QStringLiteral("Школа"));
        task.SetValue(QStringLiteral("LEVEL_ID"), level);
        task.SetValue(QStringLiteral("ROOT_ID"), root);
    }

    velmor::TMainMDIForm& main() const { return host->MainWindow(); }
    // 0 tree, 1 list: the user's setting the next windows open with.
    void setNavigation(int mode) const { host->UserSettings().gpObjNavigationMtd->SetItemIndex(mode); }

    // A new window of the task through the host (none after an error box).
    velmor::TMDIChildForm* open(int mode = 0)
    {
        return dynamic_cast<velmor::TMDIChildForm*>(main().OpenTaskWindow(&task, mode));
    }
    // Closes an MDI window as the user does; its sub-window frees it.
    static void closeWindow(velmor::TMDIChildForm* w)
    {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
            sub->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            w->close();
        }
    }

    static qint64 objIdOf(const velmor::TObjectTreeNode* node)
    {
        return node && node->Record ? node->Record->GetValue(QStringLiteral("OBJ_ID")).toLongLong() : 0;
    }
    static velmor::TObjectTreeNode* childOf(const velmor::TObjectTreeNode* node, qint64 objId)
    {
        for (int i = 0; node && i < node->ChildCount(); ++i)
            if (objIdOf(node->Child(i)) == objId)
                return node->Child(i);
        return nullptr;
    }
    static QList<qint64> childIds(const velmor::TObjectTreeNode* node)
    {
        QList<qint64> ids;
        for (int i = 0; node && i < node->ChildCount(); ++i)
            ids.append(objIdOf(node->Child(i)));
        return ids;
    }
    // The OBJ_IDs OBJECTS_LIST gives under the object, in the tree's order
    // (the call is logged like the window's).
    QList<qint64> listed(qint64 root) const
    {
        QList<qint64> ids;
        for (const auto& row : school.rows(QStringLiteral("SELECT OBJ_ID FROM OBJECTS_LIST(:R, :L, 1) "
                                                          "ORDER BY TYPE_ORDER, SORT_ORDER, CAPTION, OBJ_ID"),
                                           {{"R", root}, {"L", task.GetValue(QStringLiteral("LEVEL_ID")).toInt()}}))
            ids.append(row[0].toInt64());
        return ids;
    }
    // The object's row of OBJECTS_LIST under the parent as a record (as the
    // data module's add, copy and link give it); empty when it is not listed.
    std::unique_ptr<velmor::TAssociativeArray> objectRow(const QVariant& parent, qint64 objId) const
    {
        auto record = std::make_unique<velmor::TAssociativeArray>();
        const auto rows = school.rows(QStringLiteral("SELECT * FROM OBJECTS_LIST(:R, :L, 1) WHERE OBJ_ID = :O"),
                                      {{"R", parent.isNull() ? fb::Value() : fb::Value(parent.toLongLong())},
                                       {"L", task.GetValue(QStringLiteral("LEVEL_ID")).toInt()},
                                       {"O", objId}});
        if (rows.isEmpty())
            return record;
        for (int i = 0; i < rows[0].size(); ++i)
            record->SetValue(rows[0].names().at(i), rows[0][i].toVariant());
        return record;
    }
};

} // namespace browsertest
