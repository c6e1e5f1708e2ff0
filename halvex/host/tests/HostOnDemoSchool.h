#pragma once

// A copy of the demo school in a folder of the test's own, with an ini of
// two tasks: the school opened at start, the criteria level in the menu.
// Tests start the host on it past the login, as the director, with
// startHost() or startProgram(), or through its login window with
// arguments().

#include "DemoSchool.h"
#include "HostAsUser.h"
#include "HostWindowSteps.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectsInGridWidget.h"
#include "halvex/browser/mainwindow/WindowGeometryStore.h"
#include "halvex/browser/tests/HostTestSupport.h"
#include "halvex/host/HostProgram.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace hosttest {

// The node of the demo's class of that name, the tree opened down to it as
// the set-up placed it (a stage, the class group of its year), or of its
// pupil whose caption starts with the surname when one is given; none when
// it is not there.
inline velmor::TObjectTreeNode* demoNode(velmor::TMDIChildForm& w, const QString& className,
                                         const QString& surname = {})
{
    const QList<qint64> path = DemoClassPath(className);
    if (path.isEmpty())
        return nullptr;
    velmor::TObjectTreeNode* node = nodeOf(w, path);
    return node && !surname.isEmpty() ? nodeAt(w, node, {surname}) : node;
}

// The focused pupil's tab "Движение": each movement record as its kind and
// date, sorted.
inline QStringList movementRows(velmor::TMDIChildForm& w)
{
    QStringList rows;
    int tab = -1;
    for (int i = 0; i < w.ObjectTabControl->count(); ++i)
        if (w.ObjectTabControl->tabText(i) == QStringLiteral("Движение"))
            tab = i;
    EXPECT_GE(tab, 0);
    if (tab < 0)
        return rows;
    w.ObjectTabControl->setCurrentIndex(tab);
    for (const velmor::TObjectsInGridWidget* grid : w.findChildren<velmor::TObjectsInGridWidget*>()) {
        if (!grid->isVisible())
            continue;
        const QAbstractItemModel& model = *grid->Model();
        int kind = -1, date = -1;
        for (int c = 0; c < model.columnCount(); ++c) {
            const QString header = model.headerData(c, Qt::Horizontal).toString();
            if (header == QStringLiteral("Тип движения"))
                kind = c;
            else if (header == QStringLiteral("Дата движения"))
                date = c;
        }
        for (int r = 0; kind >= 0 && date >= 0 && r < model.rowCount(); ++r)
            rows << model.index(r, kind).data().toString() + u' ' + model.index(r, date).data().toString();
    }
    rows.sort();
    return rows;
}

class HostOnDemoSchool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The windows' places go to the test's folder unless it names another.
        velmor::SetGeometryFileName(dir.filePath(QStringLiteral("tesseran.ini")));
        const QDir demo(DemoSchoolTemplate());
        for (const char* name : {"BASE.FDB", "BLOB.FDB"})
            ASSERT_TRUE(QFile::copy(demo.filePath(QString::fromLatin1(name)), dir.filePath(QString::fromLatin1(name))));
        ini = dir.filePath(QStringLiteral("HalvexHost.ini"));
        testsupport::writeFile(ini, "[Databases]\n"
                       "Base=" + dir.filePath(QStringLiteral("BASE.FDB")).toUtf8() + "\n"
                       "Blob=" + dir.filePath(QStringLiteral("BLOB.FDB")).toUtf8() + "\n"
                       "[User]\nUSER_ID=10\nUSER_FIO=Белова Ольга Николаевна\n"
                       "[Settings]\nLANG=ru\nLOG_ID=0\n"
                       "[Host]\nDataFolder=" + dir.filePath(QStringLiteral("data")).toUtf8() + "\n"
                       "[Task1]\nTASK_CAPTION=Образовательное учреждение\nLEVEL_ID=1\nOpen=1\n"
                       "[Task2]\nTASK_CAPTION=Критерии конкурса\nLEVEL_ID=7\n");
    }

    // The host goes first, and with it the windows that store their places;
    // a test may have sent those to a file of its own folder.
    void TearDown() override
    {
        program.reset();
        velmor::SetGeometryFileName({});
    }

    QStringList arguments() const { return {QStringLiteral("HalvexHost"), QStringLiteral("/ini=") + ini}; }

    // The host started on the copy as the account of the login.
    void startProgram(const QString& login = QStringLiteral("belova"))
    {
        program = StartHostAs(arguments(), login);
        ASSERT_TRUE(program);
    }

    // The host started on the copy with `w` its first window; call it under
    // ASSERT_NO_FATAL_FAILURE.
    void startHost()
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        w = dynamic_cast<velmor::TMDIChildForm*>(program->FirstWindow());
        ASSERT_NE(w, nullptr);
    }

    browsertest::RegistryScope registry;
    QTemporaryDir dir;
    QString ini;
    std::unique_ptr<halvexhost::THostProgram> program;
    velmor::TMDIChildForm* w = nullptr;
};

} // namespace hosttest
