// Pupil admission as a user reaches it from the browser on a copy of the
// demo school: the class's "Принять ученика" opens the production factory's
// dialog for the focused class, with the admission's group for a class in a
// class group and without it for a class under a stage.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/host/HostProgram.h"
#include "halvex/records/movement/PupilAcceptFormUnit.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/SchoolSeed.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QPushButton>
#include <QToolButton>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;

namespace {

struct Opened
{
    QString windowClass, caption;
    bool admissionShown = false;
};

// Presses "Принять ученика" on the focused class and closes the dialog unused.
Opened OpenAdmission(velmor::TMDIChildForm& w)
{
    Opened opened;
    QToolButton* accept = hosttest::barButton(w, QStringLiteral("Принять ученика"));
    EXPECT_NE(accept, nullptr);
    if (!accept)
        return opened;
    onNextModal([&opened](QWidget* modal) {
        opened.windowClass = QString::fromLatin1(modal->metaObject()->className());
        opened.caption = modal->windowTitle();
        if (auto* form = dynamic_cast<velmor::TPupilAcceptForm*>(modal)) {
            opened.admissionShown = !form->grAccept->isHidden();
            form->btnCancel->click();
        } else {
            modal->close();
        }
    });
    accept->click();
    return opened;
}

} // namespace

TEST_F(HostOnDemoSchool, TheClassesButtonOpensThePupilAdmission)
{
    ASSERT_NO_FATAL_FAILURE(startHost());

    hosttest::focusObject(*w, {kSchool, kStage, kClass5A}, {});
    const Opened staged = OpenAdmission(*w);
    EXPECT_EQ(staged.caption, QStringLiteral("Приём в 5А"));
    EXPECT_FALSE(staged.admissionShown);

    velmor::TObjectTreeNode* stage = hosttest::childOf(hosttest::childOf(w->Tree().Root(), kSchool), kStage);
    velmor::TObjectTreeNode* grade7 = hosttest::nodeAt(*w, stage, {QStringLiteral("7 классы"), QStringLiteral("7А")});
    ASSERT_NE(grade7, nullptr);
    w->FocusNode(grade7);
    const Opened grouped = OpenAdmission(*w);
    EXPECT_EQ(grouped.windowClass, QStringLiteral("velmor::TPupilAcceptForm"));
    EXPECT_EQ(grouped.caption, QStringLiteral("Приём в 7А"));
    EXPECT_TRUE(grouped.admissionShown);
}
