#pragma once

// A recording double of the browser calls: every call is written down as
// "Name(argument)"; finding answers from a map the test fills.

#include "halvex/records/BrowserCalls.h"

#include <QMap>
#include <QStringList>

#include <memory>

namespace recordstest {

class RecordingBrowserCalls : public velmor::IBrowserCalls
{
public:
    // The log outlives the double, which the dialog owns.
    explicit RecordingBrowserCalls(std::shared_ptr<QStringList> log) : m_log(std::move(log)) {}

    void RefreshBranch(const QVariant& objId) override { add("RefreshBranch", text(objId)); }
    void RefreshParentBranch(bool refocus) override
    {
        add("RefreshParentBranch", refocus ? QStringLiteral("true") : QStringLiteral("false"));
    }
    void RefreshCurrentTab() override { add("RefreshCurrentTab"); }
    void ReloadTree() override { add("ReloadTree"); }
    void UpdateFocusedSummary() override { add("UpdateFocusedSummary"); }
    bool FindNode(const QVariant& objId) override
    {
        add("FindNode", text(objId));
        return nodes.contains(objId.toLongLong());
    }
    velmor::TAssociativeArray* FindNodeData(const QVariant& objId) override
    {
        add("FindNodeData", text(objId));
        return nodes.value(objId.toLongLong());
    }
    // The keys the record has, "KEY=value" in the order TAB_ID, PARENT_ID,
    // PARENT_LINK_ID, OBJ_ID, LINK_ID.
    void GoToObject(const velmor::TAssociativeArray& record) override
    {
        QStringList parts;
        for (const char* key : {"TAB_ID", "PARENT_ID", "PARENT_LINK_ID", "OBJ_ID", "LINK_ID"})
            if (record.HasKey(QString::fromLatin1(key)))
                parts.append(QString::fromLatin1(key) + QLatin1Char('=')
                             + text(record.GetValue(QString::fromLatin1(key))));
        add("GoToObject", parts.join(QLatin1Char(' ')));
    }
    bool FocusObject(const QVariant& objId) override
    {
        add("FocusObject", text(objId));
        return nodes.contains(objId.toLongLong());
    }
    QVariant FirstRootObjId() override
    {
        add("FirstRootObjId");
        return firstRoot;
    }
    QVariant ParentOf(const QVariant& objId) override
    {
        add("ParentOf", text(objId));
        return parents.value(objId.toLongLong());
    }
    void RemoveNodeInChildren(const velmor::TAssociativeArray& record) override
    {
        add("RemoveNodeInChildren", text(record.GetValue(QStringLiteral("OBJ_ID"))));
    }
    void RefreshBranchInChildren(const QVariant& objId) override
    {
        add("RefreshBranchInChildren", text(objId));
    }

    // The tree's nodes by object id (the records are the test's).
    QMap<qint64, velmor::TAssociativeArray*> nodes;
    QVariant firstRoot;
    // Where the server puts each object (none: Null).
    QMap<qint64, QVariant> parents;

private:
    static QString text(const QVariant& v)
    {
        return v.isNull() ? QStringLiteral("Null") : v.toString();
    }
    void add(const char* name, const QString& argument = {})
    {
        m_log->append(QString::fromLatin1(name) + QLatin1Char('(') + argument + QLatin1Char(')'));
    }

    std::shared_ptr<QStringList> m_log;
};

} // namespace recordstest
