// The object list exports started from the host on a copy of the demo
// school: the pupils of 5А into an object XML file and a spreadsheet.

#include "HostOnDemoSchool.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/mainwindow/StatusBarPanels.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/objectexport/ObjectListExportUnit.h"
#include "halvex/exchange/office/tests/support/RecordingOffice.h"
#include "halvex/host/HostProgram.h"
#include "halvex/base/RecordRows.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/office/Sheet.h"
#include "platform/office/Workbook.h"
#include "testsupport/SchoolSeed.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <pugixml.hpp>

using hosttest::HostOnDemoSchool;
using namespace testsupport::school;

// Runs both list exports over one set of pupils read from the database, lets their threads finish,
// then checks the XML file and the recorded workbook against that set. The records, the parameters
// and the empty linked list are shared by both exports, so the two results must agree on the
// number of pupils and on the first one.
TEST_F(HostOnDemoSchool, ThePupilsOf5AGoIntoAnObjectXmlFileAndASpreadsheet)
{
    // The class teacher's account: the file names her as its creator.
    ASSERT_NO_FATAL_FAILURE(startProgram(QStringLiteral("kravchenko")));
    // Stands in for the office program and has to exist before the spreadsheet export starts,
    // since the finished document is read back from it at the end.
    velmor::TRecordingOfficeEnvironment office;
    velmor::TVelmorDMConnector& c = *velmor::VelmorDMConnector;

    // The pupils of 5А as the export dialog hands them over.
    velmor::TAssociativeArrayList objects, params, linked;
    {
        fb::TransactionGuard guard(c.trBase);
        // The order by LINK_ID matters: the checks below expect the first record to be Иванов in
        // both outputs.
        fb::Query q(c.trBase, QStringLiteral("SELECT L.OBJ_ID, O.TYPE_ID, L.PARENT_ID, 8 AS PARENT_TYPE_ID "
                                             "FROM LINKS L JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID "
                                             "WHERE L.PARENT_ID = :P AND O.TYPE_ID = 10 AND L.DATE_DEL IS NULL "
                                             "ORDER BY L.LINK_ID"));
        q.setParam(QStringLiteral("P"), fb::Value(kClass5A));
        q.execute();
        velmor::RowsToRecords(q, objects);
        // The rows are already copied into objects, so the query and its transaction can end
        // before the exports begin.
        q.close();
        guard.commit();
    }
    // Without this an empty class would pass the pupil count below as 0 == 0.
    ASSERT_GE(objects.GetCount(), 3);
    for (const auto& [id, caption] : {std::pair{55, "Фамилия"}, std::pair{56, "Имя"}}) {
        velmor::TAssociativeArray* r = params.Add();
        r->SetValue(QStringLiteral("PARAM_ID"), id);
        r->SetValue(QStringLiteral("PARAM_CAPTION"), QString::fromUtf8(caption));
    }

    const QString path = dir.filePath(QStringLiteral("pupils.xml"));
    velmor::StartObjectXmlExport(c.dbBase, path, linked, params, objects, kBrowserLevel, QStringLiteral("Ученик"),
                                 c.dbBlob);
    // Started without waiting for the XML export; the loop below waits for both.
    velmor::StartObjectSpreadsheetExport(c.dbBase, true, linked, params, objects, kBrowserLevel,
                                         QStringLiteral("Ученики 5А"));
    // Two minutes at most, so a hung export fails the assertion after the loop instead of blocking
    // the run.
    QDeadlineTimer deadline(120000);
    // The wait has to pump events, in slices of up to 20 ms, rather than sleep: work the threads
    // queue to this one would otherwise never run.
    while (!program->Host().MainData().RunningThreads.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(program->Host().MainData().RunningThreads.isEmpty());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(bytes.constData(), size_t(bytes.size())));
    // A missing node or attribute reads as an empty string in pugixml, so a wrong root fails the
    // comparisons and does not crash.
    const pugi::xml_node root = doc.child("datapacket");
    EXPECT_STREQ(root.attribute("packet_type").value(), "export");
    EXPECT_STREQ(root.attribute("created_by").value(), "Кравченко Наталья Юрьевна");
    int pupils = 0;
    for (pugi::xml_node o : root.children("object")) {
        EXPECT_STREQ(o.attribute("type_id").value(), "10");
        ++pupils;
    }
    EXPECT_EQ(pupils, objects.GetCount());
    EXPECT_STREQ(root.child("object").find_child_by_attribute("param", "param_id", "55").attribute("val").value(),
                 "Иванов");

    const auto document = office.LastDocument();
    ASSERT_TRUE(document && document->Workbook);
    const office::Sheet& s = document->Workbook->sheet(1);
    EXPECT_EQ(s.value(2, 1).toString(), QStringLiteral("Ученики 5А"));
    EXPECT_EQ(s.value(3, 2).toString(), QStringLiteral("Фамилия"));
    EXPECT_EQ(s.value(3, 3).toString(), QStringLiteral("Иванов"));
    // The first pupil is at second index 3, so the last of N is at 2 + N: with 3 pupils, index 5
    // holds the number 3.
    EXPECT_EQ(s.value(1, 2 + objects.GetCount()), QVariant(objects.GetCount()));
}
