// The export for the regional portal from the school's bar, on a copy of the
// demo school: the production factory's routine writes a file that parses.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/host/HostProgram.h"
#include "testsupport/SchoolSeed.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QToolButton>

#include <pugixml.hpp>

using hosttest::HostOnDemoSchool;
using namespace testsupport::school;

// The school's portal button is pressed and the file it writes is parsed to check a few values
// from the demo data. The answer to the save dialog is queued before the click, and the file is
// read straight after it, without waiting for threads.
TEST_F(HostOnDemoSchool, TheSchoolsPortalButtonWritesTheInstitutionsFile)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    hosttest::focusObject(*w, {kSchool}, {});
    QToolButton* button = nullptr;
    // A button without text is known by its tooltip, and line breaks in a caption count as spaces,
    // so a caption wrapped over several lines still matches. If several buttons fit, the last one
    // is taken.
    for (QToolButton* b : w->CustomButtons())
        if (QString(b->text().isEmpty() ? b->toolTip() : b->text()).replace(u'\n', u' ')
            == QStringLiteral("Выгрузка на региональный портал"))
            button = b;
    ASSERT_NE(button, nullptr);

    testsupport::ScriptedPrompts prompts;
    const QString path = dir.filePath(QStringLiteral("portal.xml"));
    prompts.answerSaveFile(path);
    button->click();
    EXPECT_TRUE(prompts.allAnswered());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(bytes.constData(), size_t(bytes.size())));
    // pugixml returns an empty node for a missing child, so a wrong structure makes the checks
    // below fail on empty strings instead of crashing.
    const pugi::xml_node school = doc.child("package").child("institutions").child("institution");
    // 4294967301 is 2^32 + 5: an id cut to 32 bits on its way to the file would come out as 5.
    EXPECT_STREQ(school.attribute("uid").value(), "4294967301");
    EXPECT_STREQ(school.child("required").child("address").child("address").child("city").text().get(),
                 "Екатеринбург");
    // Only the first additional field is looked at, so this also depends on the order in which the
    // fields are written.
    EXPECT_STREQ(school.child("additional").child("field").attribute("name").value(), "Электронная почта");
}
