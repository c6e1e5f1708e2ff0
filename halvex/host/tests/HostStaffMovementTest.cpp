// Release from a post and dismissal from the browser on a copy of the demo
// school: the employee's bar opens both dialogs from the production factory,
// and OK refreshes the window as each button's row says.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/exchange/editors/ListPopupFormUnit.h"
#include "halvex/exchange/editors/NullableDateEdit.h"
#include "halvex/host/HostProgram.h"
#include "halvex/records/RecordListField.h"
#include "halvex/records/staff/EmployeeLeaveFormUnit.h"
#include "halvex/records/staff/EmployeeLeaveVacancyFormUnit.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "testsupport/SchoolSeed.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <functional>

using namespace testsupport::school;
using hosttest::HostOnDemoSchool;

namespace {

// Counts the logged calls of one procedure, in a transaction of its own for each call, so that a
// count taken before an action can be compared with one taken after it. COUNT(*) yields one row
// even when nothing matches, so the result of next() needs no check and an uncalled procedure
// gives 0.
qint64 CallCount(const QString& proc)
{
    fb::Transaction tr(velmor::VelmorDMConnector->dbBase);
    fb::TransactionGuard guard(tr);
    fb::Query q(tr, QStringLiteral("SELECT COUNT(*) FROM FX_CALL_LOG WHERE PROC = :PROC"));
    q.setParam(QStringLiteral("PROC"), fb::Value(proc));
    q.execute();
    q.next();
    const qint64 n = q.value(0).toInt64();
    // The query is closed before the commit ends the transaction it runs in.
    q.close();
    guard.commit();
    return n;
}

} // namespace

TEST_F(HostOnDemoSchool, TheEmployeesBarReleasesFromAPostAndDismisses)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    velmor::TObjectTreeNode* school = hosttest::childOf(w->Tree().Root(), kSchool);
    ASSERT_NE(school, nullptr);
    // Each level is expanded before a child is looked for in it: the school first, then its staff.
    w->ExpandNode(school);
    velmor::TObjectTreeNode* staff = hosttest::childOf(school, kStaff);
    ASSERT_NE(staff, nullptr);
    w->ExpandNode(staff);
    velmor::TObjectTreeNode* director = hosttest::childNamed(staff, QStringLiteral("Белова"));
    ASSERT_NE(director, nullptr);
    // The id is kept as a number, because after the dismissal the node itself can't be relied on
    // to look the employee up.
    const qint64 directorId = director->Record->GetValue(QStringLiteral("OBJ_ID")).toLongLong();
    w->FocusNode(director);
    QToolButton* release = hosttest::barButton(*w, QStringLiteral("Уволить с должности"));
    QToolButton* dismiss = hosttest::barButton(*w, QStringLiteral("Уволить сотрудника"));
    ASSERT_NE(release, nullptr);
    // The streamed lambda runs only when the assertion fails; it then lists the text and tooltip
    // of every custom button the bar did have.
    ASSERT_NE(dismiss, nullptr) << [&] {
        QStringList all;
        for (QToolButton* b : w->CustomButtons())
            all << b->text() + QLatin1Char('/') + b->toolTip();
        return all.join(QLatin1Char(';')).toStdString();
    }();

    // The release: the director's additional post; the tab is rebuilt.
    QString releaseClass;
    QStringList posts;
    // Registered before the click, which returns only when the dialog has closed. A dialog of
    // another class is closed at once, and the class name noted first makes the check below fail
    // with what really opened.
    hosttest::whenModal([&](QWidget* modal) {
        releaseClass = QString::fromLatin1(modal->metaObject()->className());
        auto* form = dynamic_cast<velmor::TEmployeeLeaveVacancyForm*>(modal);
        if (!form) {
            modal->close();
            return;
        }
        // The posts as the chooser's popup lists them; the last one picked.
        velmor::TRecordListField* chooser = form->cbEmployeeVacancies;
        chooser->DropDown();
        const QAbstractItemModel* model = chooser->ListPopup()->trListVal->model();
        for (int i = 0; i < model->rowCount(); ++i)
            posts << model->index(i, 0).data().toString();
        // The last row is index rowCount - 1: with the two posts expected below, index 1, the
        // teaching post, so the director's main post is not the one released.
        chooser->ListPopup()->ChooseNode(model->index(model->rowCount() - 1, 0));
        form->edLeaveDate->setText(QStringLiteral("31.08.2030"));
        form->edLeaveOrderNumber->setText(QStringLiteral("17-к"));
        form->edLeaveOrderDate->setText(QStringLiteral("20.08.2030"));
        form->cbLeaveBasement->Choose(qlonglong(kBasisOrder),
                                      QStringLiteral("Приказ руководителя"));
        // Runs the validation now instead of waiting for its timer, so that OK is clicked with its
        // state up to date.
        form->ValidationTimerTimer();
        form->btnOK->click();
    });
    // The window has already read tabs by now, so only a rise over this number shows that the
    // release rebuilt one; how many reads a rebuild takes is left open.
    const qint64 tabReadsBefore = CallCount(QStringLiteral("OBJECT_PARAMS_LIST"));
    release->click();
    EXPECT_EQ(releaseClass, QStringLiteral("velmor::TEmployeeLeaveVacancyForm"));
    EXPECT_EQ(posts, (QStringList{QStringLiteral("Директор"), QStringLiteral("Учитель истории")}));
    // An exact count works here because the log holds no earlier call of this procedure.
    EXPECT_EQ(CallCount(QStringLiteral("TESSERAN_EMPLOYEE_VACANCY_LEAVE")), 1);
    EXPECT_GT(CallCount(QStringLiteral("OBJECT_PARAMS_LIST")), tabReadsBefore);

    // The dismissal: the director leaves the staff's branch and the node at
    // the same place is focused again.
    const int place = director->Row();
    // No class name is noted this time: a wrong dialog is closed unanswered and shows up as a
    // missing call in the count below.
    hosttest::whenModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TEmployeeLeaveForm*>(modal);
        if (!form) {
            modal->close();
            return;
        }
        form->edLeaveDate->setDate(QDate::currentDate());
        form->edLeaveOrderNumber->setText(QStringLiteral("18-к"));
        form->edLeaveOrderDate->setDate(QDate::currentDate());
        form->cbLeaveBasement->Choose(qlonglong(kBasisOrder),
                                      QStringLiteral("Приказ руководителя"));
        form->ValidationTimerTimer();
        form->btnOK->click();
    });
    dismiss->click();
    EXPECT_EQ(CallCount(QStringLiteral("TESSERAN_EMPLOYEE_LEAVE")), 1);
    // The staff node is fetched again from the school, since the refresh may have replaced the one
    // held before.
    staff = hosttest::childOf(school, kStaff);
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ(hosttest::childOf(staff, directorId), nullptr);
    ASSERT_NE(w->FocusedNode(), nullptr);
    // The next employee moves up into the freed place, so the same index is expected. If the
    // director was last, say at place 4 with 4 children left, min gives 3, the new last child.
    EXPECT_EQ(w->FocusedNode(), staff->Child(std::min(place, staff->ChildCount() - 1)));
}
