// The demo school's custom buttons through the host: the class's bar admits
// a pupil, the pupil's bar transfers, lets the pupil leave, returns the pupil
// or cancels the last movement, each enabled by its tag.

#include "halvex/host/HostProgram.h"

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "testsupport/SchoolSeed.h"

#include <gtest/gtest.h>

#include <QToolButton>

#include <utility>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;

namespace {

// The buttons' captions (a narrow panel shows them on two lines or as
// hints) and whether each is enabled.
QList<std::pair<QString, bool>> Buttons(const velmor::TMDIChildForm& w)
{
    QList<std::pair<QString, bool>> buttons;
    for (const QToolButton* b : w.CustomButtons()) {
        const QString caption = b->text().isEmpty() ? b->toolTip() : b->text();
        buttons.append({QString(caption).replace(u'\n', u' '), b->isEnabled()});
    }
    return buttons;
}

} // namespace

TEST_F(HostOnDemoSchool, TheClassAndThePupilShowTheirBars)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    velmor::TObjectTreeNode* cls = hosttest::nodeOf(*w, hosttest::DemoPath(kClass5A));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->Text, QStringLiteral("5А"));

    w->FocusNode(cls);
    EXPECT_EQ(Buttons(*w), (QList<std::pair<QString, bool>>{{QStringLiteral("Принять ученика"), true},
                                                            {QStringLiteral("Учебная нагрузка"), true}}));
    EXPECT_FALSE(w->lciButtons->isHidden());

    // A pupil of a class in its class group: a transfer, a leave and a
    // cancel of the last movement, no return.
    w->ExpandNode(cls);
    velmor::TObjectTreeNode* pupil = hosttest::childOf(cls, kPupil1);
    ASSERT_NE(pupil, nullptr);
    w->FocusNode(pupil);
    EXPECT_EQ(Buttons(*w), (QList<std::pair<QString, bool>>{{QStringLiteral("Перевести"), true},
                                                            {QStringLiteral("Выбытие"), true},
                                                            {QStringLiteral("Вернуть"), false},
                                                            {QStringLiteral("Отменить последнее движение"), true}}));

    // The stage has no bar.
    w->FocusNode(hosttest::nodeOf(*w, {kSchool, kStage}));
    EXPECT_TRUE(w->CustomButtons().empty());
    EXPECT_TRUE(w->lciButtons->isHidden());
}
