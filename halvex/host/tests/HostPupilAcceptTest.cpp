// Pupil admission as a user reaches it from the browser on a copy of the
// demo school: the class's "Принять ученика" opens the production factory's
// dialog for the focused class, with the admission's group in every class (each
// stands in a class group); an admission into "5А" is the pupil's movement
// record, shows in the school's movement journal of its year and in the
// search by surname.

#include "HostOnDemoSchool.h"
#include "AdmissionSteps.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/host/HostProgram.h"
#include "halvex/lists/windows/Movement_JournalFormUnit.h"
#include "halvex/lists/windows/ObjectFilterFormUnitPupilByName.h"
#include "halvex/records/movement/PupilAcceptFormUnit.h"
#include "halvex/records/RecordListField.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/SchoolSeed.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QGroupBox>
#include <QLineEdit>
#include <QTableView>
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

TEST_F(HostOnDemoSchool, EveryClassOpensThePupilAdmissionWithItsGroup)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    for (const char* name : {"1А", "1Б", "5А", "5Б", "7А", "9В"}) {
        const QString cls = QString::fromUtf8(name);
        SCOPED_TRACE(name);
        velmor::TObjectTreeNode* node = hosttest::demoNode(*w, cls);
        ASSERT_NE(node, nullptr);
        w->FocusNode(node);
        const Opened opened = OpenAdmission(*w);
        EXPECT_EQ(opened.windowClass, QStringLiteral("velmor::TPupilAcceptForm"));
        EXPECT_EQ(opened.caption, QStringLiteral("Приём в ") + cls);
        EXPECT_TRUE(opened.admissionShown);
    }
}

TEST_F(HostOnDemoSchool, AnAdmissionInto5AIsHisMovementRecordAndShowsInTheJournalOfItsYear)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    velmor::TObjectTreeNode* grade5 = hosttest::demoNode(*w, QStringLiteral("5А"));
    ASSERT_NE(grade5, nullptr);
    w->FocusNode(grade5);
    int admitted = -1;
    // A month into the demo's school year, after its arrivals.
    const QDate admittedOn = hosttest::DemoSchoolYear().addDays(30);
    onNextModal([&](QWidget* modal) { admitted = hosttest::admitPetrov(modal, admittedOn); });
    QToolButton* accept = hosttest::barButton(*w, QStringLiteral("Принять ученика"));
    ASSERT_NE(accept, nullptr);
    accept->click();
    ASSERT_EQ(admitted, velmor::TPupilAcceptForm::mrOk);

    // His tab "Движение" holds the admission, of its day.
    velmor::TObjectTreeNode* petrov = hosttest::demoNode(*w, QStringLiteral("5А"), QStringLiteral("Петров"));
    ASSERT_NE(petrov, nullptr);
    w->FocusNode(petrov);
    EXPECT_EQ(hosttest::movementRows(*w),
              QStringList{QStringLiteral("Прибыл(а) ") + admittedOn.toString(QStringLiteral("dd.MM.yyyy"))});

    hosttest::focusObject(*w, {kSchool}, {});
    QToolButton* journal = hosttest::barButton(*w, QStringLiteral("Движение учащихся"));
    ASSERT_NE(journal, nullptr);
    QStringList pupils, dates;
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TMovement_JournalForm*>(modal);
        if (!form) {
            modal->close();
            return;
        }
        form->deDT_FROM->setDate(admittedOn);
        form->deDT_TO->setDate(hosttest::DemoSchoolYear().addYears(1).addDays(-1));
        form->btnRefresh->click();
        pupils = hosttest::column(*form->grInPupil->model(), 4);
        dates = hosttest::column(*form->grInPupil->model(), 0);
        form->btnClose->click();
    });
    journal->click();
    EXPECT_EQ(pupils, QStringList{QStringLiteral("Петров Иван")});
    EXPECT_TRUE(dates.value(0).startsWith(admittedOn.toString(QStringLiteral("dd.MM.yyyy"))))
        << dates.value(0).toStdString();

    // The search by surname finds him in his class.
    QToolButton* search = hosttest::barButton(*w, QStringLiteral("Поиск ученика по фамилии"));
    ASSERT_NE(search, nullptr);
    QStringList found;
    onNextModal([&](QWidget* modal) {
        auto* form = dynamic_cast<velmor::TObjectFilterFormPupilByName*>(modal);
        if (!form) {
            modal->close();
            return;
        }
        form->eSearch->setText(QStringLiteral("Петр"));
        form->btnSearch->click();
        const QAbstractItemModel& model = *form->grFilteredObjectsList->model();
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < model.columnCount(); ++c)
                row << model.index(r, c).data().toString();
            found << row.join(u'|');
        }
        form->btnClose->click();
    });
    search->click();
    ASSERT_EQ(found.size(), 1) << found.join(u';').toStdString();
    EXPECT_TRUE(found.at(0).contains(QStringLiteral("|Петров|")) && found.at(0).contains(QStringLiteral("|5А|")))
        << found.at(0).toStdString();
}
