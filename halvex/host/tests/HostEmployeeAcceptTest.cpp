// Hiring and the posts window as a user reaches them from the browser on a
// copy of the demo school: the staff's "Принять сотрудника" opens the
// hiring dialog, a teacher's "Должности" the posts window with that
// teacher's posts, both from the production factory.

#include "ChildDMUnit.h"
#include "ChildMDIUnit.h"
#include "EmployeeAcceptFormUnit.h"
#include "EmployeeVacanciesFormUnit.h"
#include "HostOnDemoSchool.h"
#include "HostProgram.h"
#include "HostWindowSteps.h"
#include "ObjectTreeModel.h"
#include "SchoolSeed.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;

TEST_F(HostOnDemoSchool, TheStaffHiresAndATeacherShowsThePosts)
{
    std::unique_ptr<halvexhost::THostProgram> program = halvexhost::StartHost(arguments());
    ASSERT_TRUE(program);
    auto* w = dynamic_cast<velmor::TMDIChildForm*>(program->FirstWindow());
    ASSERT_NE(w, nullptr);

    hosttest::focusObject(*w, {kSchool, kStaff}, {});
    QToolButton* hire = hosttest::barButton(*w, QStringLiteral("Принять сотрудника"));
    ASSERT_NE(hire, nullptr);
    QString hiringClass, hiringCaption;
    hosttest::whenModal([&](QWidget* modal) {
        hiringClass = QString::fromLatin1(modal->metaObject()->className());
        hiringCaption = modal->windowTitle();
        if (auto* form = dynamic_cast<velmor::TEmployeeAcceptForm*>(modal))
            form->btnCancel->click();
        else
            modal->close();
    });
    hire->click();
    EXPECT_EQ(hiringClass, QStringLiteral("velmor::TEmployeeAcceptForm"));
    EXPECT_EQ(hiringCaption, QStringLiteral("Прием сотрудника"));

    // The director, who holds two posts.
    velmor::TObjectTreeNode* staff = w->FocusedNode();
    ASSERT_NE(staff, nullptr);
    w->ExpandNode(staff);
    velmor::TObjectTreeNode* director = nullptr;
    for (int i = 0; i < staff->ChildCount() && !director; ++i)
        if (staff->Child(i)->Text.startsWith(QStringLiteral("Белова")))
            director = staff->Child(i);
    ASSERT_NE(director, nullptr);
    w->FocusNode(director);
    QToolButton* posts = hosttest::barButton(*w, QStringLiteral("Должности"));
    ASSERT_NE(posts, nullptr);
    QString postsClass, postsCaption;
    QStringList listed;
    hosttest::whenModal([&](QWidget* modal) {
        postsClass = QString::fromLatin1(modal->metaObject()->className());
        postsCaption = modal->windowTitle();
        if (auto* window = dynamic_cast<velmor::TEmployeeVacanciesForm*>(modal)) {
            for (int r = 0; r < window->Model->rowCount(); ++r)
                listed << window->Model->index(r, 0).data().toString();
            window->btnClose->click();
        } else {
            modal->close();
        }
    });
    posts->click();
    EXPECT_EQ(postsClass, QStringLiteral("velmor::TEmployeeVacanciesForm"));
    EXPECT_TRUE(postsCaption.startsWith(QStringLiteral("Список должностей - Белова")))
        << postsCaption.toStdString();
    EXPECT_EQ(listed, (QStringList{"Директор", "Учитель истории"}));
}
