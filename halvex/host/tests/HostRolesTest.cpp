// Staff at work within their roles on a copy of the demo school: the user
// administration's windows open for the administrator alone, a class
// teacher's work starts from her class and her tree holds no other, and an
// account marked read-only changes nothing. Every refusal is said in words.

#include "HostOnDemoSchool.h"
#include "HostWindowSteps.h"
#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ObjectCommands.h"
#include "halvex/browser/objectwindow/ObjectTreeModel.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/host/HostProgram.h"
#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>

using namespace testsupport::school;
using hosttest::barButton;
using hosttest::barCaptions;
using hosttest::childCaptions;
using hosttest::HostOnDemoSchool;

namespace {

const QString kRefusedUserWindow = QStringLiteral("открывает только администратор пользователей");

// One value of the copy as stored now.
QString storedValue(const fb::Database& same, const QString& sql)
{
    std::unique_ptr<fb::Database> db = same.cloneUnconnected();
    db->connect();
    fb::Transaction tr(*db);
    tr.start();
    const QString value = tr.queryValue(sql).toString();
    tr.commit();
    return value;
}

} // namespace

// The class teacher presses the user administration's buttons: on the
// director's and on her own employee, and on the school. Each says in words
// that the window is the administrator's, and none opens.
TEST_F(HostOnDemoSchool, AClassTeacherIsRefusedTheUserAdministrationInWords)
{
    ASSERT_NO_FATAL_FAILURE(startProgram(QStringLiteral("kravchenko")));
    w = dynamic_cast<velmor::TMDIChildForm*>(program->FirstWindow());
    ASSERT_NE(w, nullptr);
    struct Press
    {
        QString employee; // none: the school
        QString button;
        QString window;
    };
    const QList<Press> presses = {
        {QStringLiteral("Белова"), QStringLiteral("Учётная запись"), QStringLiteral("Администрирование пользователя")},
        {QStringLiteral("Кравченко"), QStringLiteral("Учётная запись"), QStringLiteral("Администрирование пользователя")},
        {QStringLiteral("Белова"), QStringLiteral("Доступ к журналам"), QStringLiteral("Установка прав доступа")},
        {{}, QStringLiteral("Внештатные пользователи"), QStringLiteral("Внештатные пользователи")},
        {{}, QStringLiteral("Информация о пользователях"), QStringLiteral("Информация о пользователях")},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE((press.employee + u' ' + press.button).toStdString());
        if (press.employee.isEmpty()) {
            hosttest::focusObject(*w, {kSchool}, {});
        } else {
            velmor::TObjectTreeNode* employee =
                hosttest::nodeAt(*w, hosttest::nodeOf(*w, {kSchool, kStaff}), {press.employee});
            ASSERT_NE(employee, nullptr);
            w->FocusNode(employee);
        }
        QToolButton* button = barButton(*w, press.button);
        ASSERT_NE(button, nullptr) << barCaptions(*w);
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, kRefusedUserWindow);
        button->click(); // an opened window would hold the click in its loop
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        ASSERT_EQ(prompts.shown().size(), 1);
        const QString text = prompts.shown()[0].message.text;
        EXPECT_TRUE(text.contains(u'«' + press.window + u'»')) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("«kravchenko»"))) << text.toStdString();
    }
    // Her account as it was: her role, her applications.
    EXPECT_EQ(storedValue(program->Host().Connector().dbBase,
                          QStringLiteral("SELECT LIST(LEVEL_ID) FROM (SELECT LEVEL_ID FROM FX_ACCOUNT_APP "
                                         "WHERE USER_ID = 11 ORDER BY LEVEL_ID)")),
              QStringLiteral("1,46,50"));
}

// Her pupils' files open on 1А, the class her account is given, though the
// ini names 5А; the school's tree shows no class but hers, and the whole
// staff. The director's tree shows every class.
TEST_F(HostOnDemoSchool, AClassTeachersWorkStartsFromHerClassWhateverTheIniSays)
{
    testsupport::writeFile(ini, testsupport::fileBytes(ini)
                                    + "[Task3]\nTASK_CAPTION=Личные дела обучающихся\nLEVEL_ID=50\nROOT_ID="
                                    + QByteArray::number(kClass5A) + "\nOpen=1\n");
    const QList<qint64> class1A = hosttest::DemoClassPath(QStringLiteral("1А"));
    const QList<qint64> class5A = hosttest::DemoClassPath(QStringLiteral("5А"));
    ASSERT_FALSE(class1A.isEmpty());
    ASSERT_FALSE(class5A.isEmpty());

    ASSERT_NO_FATAL_FAILURE(startProgram(QStringLiteral("kravchenko")));
    velmor::TMDIChildForm* files = nullptr;
    for (QMdiSubWindow* sub : program->MainWindow().MdiArea()->subWindowList())
        if (auto* form = dynamic_cast<velmor::TMDIChildForm*>(sub->widget());
            form && form->Module()->LevelID.toLongLong() == 50)
            files = form;
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->Module()->RootID.toLongLong(), class1A.last());
    QStringList pupils;
    for (int i = 0; i < files->Tree().Root()->ChildCount(); ++i)
        if (const velmor::TAssociativeArray* record = files->Tree().Root()->Child(i)->Record)
            pupils << record->GetValue(QStringLiteral("CAPTION")).toString();
    EXPECT_TRUE(pupils.contains(QStringLiteral("Абрамов Кирилл"))) << pupils.join(u'|').toStdString();
    EXPECT_FALSE(pupils.join(u'|').contains(QStringLiteral("Морозов"))) << pupils.join(u'|').toStdString();

    w = dynamic_cast<velmor::TMDIChildForm*>(program->FirstWindow());
    ASSERT_NE(w, nullptr);
    // The path is the school, a stage, a group of classes, the class.
    EXPECT_EQ(childCaptions(*w, hosttest::nodeOf(*w, class1A.mid(0, class1A.size() - 1))),
              QStringList{QStringLiteral("1А")});
    EXPECT_EQ(childCaptions(*w, hosttest::nodeOf(*w, class5A.mid(0, class5A.size() - 2))), QStringList());
    // The staff stays whole: a teacher who also stands in another class too.
    const QStringList staff = childCaptions(*w, hosttest::nodeOf(*w, {kSchool, kStaff}));
    EXPECT_TRUE(staff.contains(QStringLiteral("Зуева Лариса")) && staff.contains(QStringLiteral("Белова Ольга")))
        << staff.join(u'|').toStdString();

    program.reset();
    ASSERT_NO_FATAL_FAILURE(startHost());
    const QStringList classes5 = childCaptions(*w, hosttest::nodeOf(*w, class5A.mid(0, class5A.size() - 1)));
    EXPECT_TRUE(classes5.contains(QStringLiteral("5А")) && classes5.contains(QStringLiteral("5Б")))
        << classes5.join(u'|').toStdString();
}

// The inspector's account is read-only in the school: editing a pupil's
// surname and adding or deleting an object are refused in words, the
// windows that change data do not open, and nothing is stored.
TEST_F(HostOnDemoSchool, AReadOnlyAccountIsRefusedAChangeInWordsAndNothingIsStored)
{
    ASSERT_NO_FATAL_FAILURE(startProgram(QStringLiteral("orlova")));
    w = dynamic_cast<velmor::TMDIChildForm*>(program->FirstWindow());
    ASSERT_NE(w, nullptr);
    velmor::TChildDM& dm = *w->Module();
    ASSERT_TRUE(dm.IsReadOnly());
    const fb::Database& base = program->Host().Connector().dbBase;
    const QString surnameSql =
        QStringLiteral("SELECT VAL FROM VALS WHERE PARAM_ID = 55 AND OBJ_ID = %1 AND IS_DEL = 0").arg(kPupil1);
    const QString before = storedValue(base, surnameSql);
    const QString refusal = QStringLiteral("разрешён только просмотр");

    hosttest::focusObject(*w, hosttest::DemoPath(kPupil1), QStringLiteral("Основные сведения"));
    ASSERT_GE(hosttest::focusParam(*w, QStringLiteral("Фамилия")), 0);
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, refusal);
        w->EditParam(0); // an editor opened would hold the call in its loop
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        ASSERT_EQ(prompts.shown().size(), 1);
        EXPECT_TRUE(prompts.shown()[0].message.text.contains(QStringLiteral("«Образовательное учреждение»")));
    }
    // The pupil's delete: refused before the question is asked.
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, refusal);
        EXPECT_FALSE(velmor::AskAndDeleteObject(w, dm, qlonglong(kPupil1), qlonglong(kClass5A), false,
                                                QStringLiteral("Удалить?"), QStringLiteral("Удаление"),
                                                [](const QList<velmor::TChildDM::TObjectAccount>&) {
                                                    ADD_FAILURE() << "deleted";
                                                    return true;
                                                }));
        EXPECT_EQ(prompts.shown().size(), 1);
    }
    // What the paste, the import and the record dialogs call.
    {
        velmor::TAssociativeArray value;
        value.SetValue(QStringLiteral("PARAM_ID"), 55);
        value.SetValue(QStringLiteral("PARAM_TYPE"), 8);
        value.SetValue(QStringLiteral("OBJ_ID"), qlonglong(kPupil1));
        value.SetValue(QStringLiteral("VAL"), QStringLiteral("Взломова"));
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, refusal);
        EXPECT_FALSE(dm.SaveParamValue(value));
        EXPECT_EQ(prompts.shown().size(), 1);
        velmor::TAssociativeArray parent, type;
        parent.SetValue(QStringLiteral("OBJ_ID"), qlonglong(kSchool));
        type.SetValue(QStringLiteral("TYPE_ID"), 10);
        EXPECT_THROW(dm.AddObject(&parent, type), os::Exception);
        EXPECT_THROW(dm.DeleteObject(qlonglong(kPupil1), qlonglong(kClass5A), true), os::Exception);
    }
    for (const velmor::TModalDialog kind : {velmor::TModalDialog::PupilLeave, velmor::TModalDialog::EmployeeAccept,
                                            velmor::TModalDialog::ScheduleEditor}) {
        try {
            velmor::GetFrameworkDialogs().CreateModalDialog(kind, nullptr, &dm);
            ADD_FAILURE() << "opened " << velmor::ModalDialogClass(kind).toStdString();
        } catch (const os::Exception& e) {
            EXPECT_TRUE(e.message().contains(refusal)) << e.message().toStdString();
        }
    }
    EXPECT_EQ(storedValue(base, surnameSql), before);
    EXPECT_EQ(storedValue(base, QStringLiteral("SELECT COUNT(*) FROM LINKS WHERE OBJ_ID = %1 AND DATE_DEL IS NULL")
                                    .arg(kPupil1)),
              QStringLiteral("1"));
}

// The account's window writes READ_ONLY 0 on every save: a mark the
// school's administration set stays, and the application stays granted as
// the window ticks it.
TEST_F(HostOnDemoSchool, SavingAnAccountKeepsItsReadOnlyMark)
{
    ASSERT_NO_FATAL_FAILURE(startHost());
    fb::Database& base = program->Host().Connector().dbBase;
    {
        fb::Transaction tr(base);
        fb::TransactionGuard guard(tr);
        // The save's steps as the window runs them: the applications cleared,
        // then the ticked ones granted with READ_ONLY 0.
        tr.execute(QStringLiteral("EXECUTE PROCEDURE USERADM_APP_CLEAR(14)"));
        tr.execute(QStringLiteral("EXECUTE PROCEDURE USERADM_APP_ADD(1, 14, NULL, 0)"));
        guard.commit();
    }
    EXPECT_EQ(storedValue(base, QStringLiteral("SELECT LIST(LEVEL_ID || ':' || READ_ONLY) FROM (SELECT LEVEL_ID, "
                                               "READ_ONLY FROM USERADM_APP_GET(14) WHERE IS_CHECKED = 1)")),
              QStringLiteral("1:1"));
    const std::optional<halvexhost::THostAccount> account = halvexhost::TAccountStore(base).Find(QStringLiteral("orlova"));
    ASSERT_TRUE(account);
    EXPECT_EQ(account->Applications, QList<qint64>{1});
    EXPECT_EQ(account->ReadOnly, QList<qint64>{1});
}
