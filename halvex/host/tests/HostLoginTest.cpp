// The host's login on a copy of the demo school, through its window as a
// user meets it: the ini's user filling the login, wrong logins and
// passwords, the blocked, expired and must-change accounts, the delay after
// failures kept by login in the school database, what the login fills
// (CurrentUser, "Приложения", the connection log, the title), and the lock
// and "Смена пароля" on the account's own password as stored now.

#include "DemoSchool.h"
#include "HostOnDemoSchool.h"
#include "halvex/base/VelmorResources.h"
#include "halvex/base/VelmorSysUtils.h"
#include "halvex/browser/mainwindow/LockFormUnit.h"
#include "halvex/browser/mainwindow/MainUnit.h"
#include "halvex/browser/mainwindow/UserSettingsFormUnit.h"
#include "halvex/browser/objectwindow/ChildMDIUnit.h"
#include "halvex/browser/objectwindow/ReportBuilding.h"
#include "halvex/browser/services/FrameworkHost.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "halvex/host/HostAccounts.h"
#include "halvex/host/LoginForm.h"
#include "platform/fb/Database.h"
#include "platform/fb/Transaction.h"
#include "testsupport/ModalDriver.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>

#include <functional>

using hosttest::HostOnDemoSchool;

namespace {

struct Try
{
    QString login; // typed over the login filled in when not null
    QString password;
};

// What the login window shows before anything is typed, and what it says
// after each try; the window is cancelled when it is still open after the
// last one.
struct LoginSeen
{
    QString filledLogin;
    QStringList said;
    bool open = true;
};

class HostLogin : public HostOnDemoSchool
{
protected:
    // Answers the next login window with the tries; `during` acts on the
    // window before it is cancelled or after it went away.
    void answerLogin(const QList<Try>& tries, const std::function<void(halvexhost::THostLoginForm&)>& after = {})
    {
        onNextModal([this, tries, after](QWidget* modal) {
            auto* form = qobject_cast<halvexhost::THostLoginForm*>(modal);
            ASSERT_NE(form, nullptr);
            seen.filledLogin = form->edLogin->text();
            for (const Try& t : tries) {
                if (!t.login.isNull())
                    form->edLogin->setText(t.login);
                QTest::keyClicks(form->edPassword, t.password);
                QTest::keyClick(form->edPassword, Qt::Key_Return);
                seen.open = form->isVisible();
                if (!seen.open)
                    break;
                seen.said << form->lbMessage->text();
            }
            if (after)
                after(*form);
            if (form->isVisible())
                form->btnCancel->click();
        });
    }

    // The ini's [User] USER_ID set to another account.
    void iniUser(int userId)
    {
        QByteArray text = testsupport::fileBytes(ini);
        text.replace("USER_ID=10", "USER_ID=" + QByteArray::number(userId));
        testsupport::writeFile(ini, text);
    }

    fb::ConnectParams schoolBase() const
    {
        fb::ConnectParams p;
        p.databaseName = dir.filePath(QStringLiteral("BASE.FDB"));
        p.user = QStringLiteral("SYSDBA");
        return p;
    }

    fb::Row account(qint64 userId)
    {
        fb::Database db(schoolBase());
        db.connect();
        fb::Transaction tr(db);
        fb::TransactionGuard guard(tr);
        return tr.queryRow(QStringLiteral("SELECT PWD, MUST_CHANGE FROM FX_ACCOUNT WHERE USER_ID = ?"),
                           fb::Params::positional({userId}));
    }

    // The rows of a query on the school's database as it is stored now.
    QList<fb::Row> rows(const QString& sql, const fb::Params& params = {})
    {
        fb::Database db(schoolBase());
        db.connect();
        fb::Transaction tr(db);
        fb::TransactionGuard guard(tr);
        return tr.queryRows(sql, params);
    }

    // The failed tries in a row the database keeps for the login; 0 with
    // none.
    qint64 failures(const QString& login)
    {
        return rows(QStringLiteral("SELECT COALESCE(MAX(FAILURES), 0) FROM FX_LOGIN_FAILURE WHERE LOGIN_KEY = ?"),
                    fb::Params::positional({login.toUpper()}))
            .first()[0]
            .toInt64();
    }

    // Answers the next lock prompt with the passwords until it closes; what
    // it said after each; it is let go (as opened) when still there after
    // the last.
    QStringList unlockWith(const QStringList& passwords)
    {
        QStringList said;
        onNextModal([&said, passwords](QWidget* modal) {
            auto* lock = qobject_cast<velmor::TLockForm*>(modal);
            ASSERT_NE(lock, nullptr);
            for (const QString& password : passwords) {
                if (!lock->btUnlock->isEnabled())
                    EXPECT_TRUE(QTest::qWaitFor([&] { return lock->btUnlock->isEnabled(); }, 40000));
                lock->edPassword->setText(password);
                lock->btUnlock->click();
                if (!lock->isVisible())
                    return;
                said << lock->lbError->text();
            }
            lock->accept();
        });
        program->MainWindow().miLockProgram->trigger();
        return said;
    }

    QList<fb::Row> connections(qint64 userId)
    {
        return rows(QStringLiteral("SELECT DATE_EXIT, PC_NAME, TASK_CAPTION FROM FX_CONNECTION WHERE USER_ID = ? AND "
                                   "ID >= 100"),
                    fb::Params::positional({userId}));
    }

    void execute(const QString& sql)
    {
        fb::Database db(schoolBase());
        db.connect();
        fb::Transaction tr(db);
        fb::TransactionGuard guard(tr);
        tr.execute(sql);
        guard.commit();
    }

    QStringList menu() const
    {
        QStringList items;
        for (const QAction* a : program->TaskActions())
            items << a->text();
        return items;
    }

    QString user(const char* key) const
    {
        return velmor::VelmorDMConnector->CurrentUser.GetValue(QString::fromLatin1(key)).toString();
    }

    LoginSeen seen;
};

const QString wrong = QStringLiteral("Неверное имя пользователя или пароль.");

} // namespace

TEST(HostLoginRules, TheWaitGrowsAfterTheThirdFailureUpToHalfAMinute)
{
    const QList<std::pair<int, int>> waits = {{0, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 4}, {7, 16}, {8, 30}, {40, 30}};
    for (const auto& [failures, seconds] : waits)
        EXPECT_EQ(halvexhost::LoginDelaySeconds(failures), seconds) << failures;
    // What is left of the wait of the last failure some seconds later.
    EXPECT_EQ((halvexhost::TLoginFailures{8, 10}.WaitLeft()), 20);
    EXPECT_EQ((halvexhost::TLoginFailures{4, 5}.WaitLeft()), 0);
    EXPECT_EQ((halvexhost::TLoginFailures{2, 0}.WaitLeft()), 0);
    EXPECT_EQ(halvexhost::ShortFio(QStringLiteral("Белова Ольга Николаевна")), QStringLiteral("О. Н. Белова"));
    EXPECT_EQ(halvexhost::ShortFio(QStringLiteral("Администратор Системы -")), QStringLiteral("С. Администратор"));
}

TEST_F(HostLogin, TheDirectorGoesInWithHerOwnPasswordOnly)
{
    // Another login or another password: one sentence, naming neither.
    answerLogin({{{}, QStringLiteral("654321")}, {QStringLiteral("belov"), QStringLiteral("123456")},
                 {QStringLiteral("BELOVA"), QStringLiteral("123456")}});
    program = halvexhost::StartHost(arguments());
    ASSERT_TRUE(program);
    EXPECT_EQ(seen.filledLogin, QStringLiteral("belova"));
    EXPECT_EQ(seen.said, (QStringList{wrong, wrong}));

    // What the account fills: the user of packets, reports and the
    // procedures, the tasks of her applications, the connection log.
    EXPECT_EQ(velmor::VelmorDMConnector->GetUserID(), QVariant(qlonglong(10)));
    EXPECT_EQ(user("USER_FIO"), QStringLiteral("Белова Ольга Николаевна"));
    EXPECT_EQ(user("FUSER_FIO"), QStringLiteral("О. Н. Белова"));
    EXPECT_EQ(menu(), (QStringList{QStringLiteral("Образовательное учреждение"), QStringLiteral("Критерии конкурса")}));
    EXPECT_TRUE(program->MainWindow().windowTitle().endsWith(QStringLiteral(" — Белова Ольга Николаевна")))
        << program->MainWindow().windowTitle().toStdString();
    // Going in starts her count again.
    EXPECT_EQ(failures(QStringLiteral("belova")), 0);
    QList<fb::Row> log = connections(10);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0][0].isNull());
    EXPECT_EQ(log[0][1].toString(), QSysInfo::machineHostName().left(100));
    program.reset();
    log = connections(10);
    ASSERT_EQ(log.size(), 1);
    EXPECT_FALSE(log[0][0].isNull());
}

TEST_F(HostLogin, AnotherUserOfTheIniIsAskedHisOwnPasswordAndSeesHisOwnTasks)
{
    iniUser(11);
    answerLogin({{{}, QStringLiteral("123456")}, {{}, QStringLiteral("klass1a")}});
    program = halvexhost::StartHost(arguments());
    ASSERT_TRUE(program);
    EXPECT_EQ(seen.filledLogin, QStringLiteral("kravchenko"));
    EXPECT_EQ(seen.said, QStringList{wrong});
    EXPECT_EQ(velmor::VelmorDMConnector->GetUserID(), QVariant(qlonglong(11)));
    EXPECT_EQ(user("USER_FIO"), QStringLiteral("Кравченко Наталья Юрьевна"));
    EXPECT_EQ(menu(), QStringList{QStringLiteral("Образовательное учреждение")});

    // A report of her window names her and binds her id.
    auto* window = dynamic_cast<velmor::TMDIChildForm*>(program->FirstWindow());
    ASSERT_NE(window, nullptr);
    velmor::TAssociativeArray report;
    const auto params = velmor::ReportParams(*window->Module(), report, QDateTime::currentDateTime());
    EXPECT_EQ(params->GetValue(QStringLiteral("CURRENT_USERNAME")).toString(), QStringLiteral("Н. Ю. Кравченко"));
    EXPECT_EQ(params->GetValue(QStringLiteral("USER_ID")).toLongLong(), 11);
}

TEST_F(HostLogin, BlockedAndExpiredAccountsAreRefusedWithTheReasonOnlyToTheirOwnPassword)
{
    answerLogin({{QStringLiteral("zueva"), QStringLiteral("wrong1")},
                 {QStringLiteral("zueva"), QStringLiteral("zueva123")},
                 {QStringLiteral("tikhonov"), QStringLiteral("wrong1")},
                 {QStringLiteral("tikhonov"), QStringLiteral("tikhonov1")}});
    EXPECT_FALSE(halvexhost::StartHost(arguments()));
    const QString expired = hosttest::DemoSchoolMadeOn().addDays(-1).toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(seen.said,
              (QStringList{wrong, QStringLiteral("Учётная запись «zueva» заблокирована. Обратитесь к администратору."),
                           wrong,
                           QStringLiteral("Срок действия пароля учётной записи «tikhonov» истёк %1. Обратитесь к "
                                          "администратору.")
                               .arg(expired)}));
    EXPECT_EQ(velmor::VelmorDMConnector, nullptr);
    EXPECT_TRUE(connections(12).isEmpty());
    EXPECT_TRUE(connections(13).isEmpty());
}

TEST_F(HostLogin, AMustChangeAccountStoresANewPasswordByTheRulesAndGoesIn)
{
    testsupport::ScriptedPrompts prompts;
    const auto text = [](const char* key) { return velmor::GetResourceText(QString::fromLatin1(key)); };
    QStringList boxes;
    onNextModal([&](QWidget* modal) {
        auto* form = qobject_cast<halvexhost::THostLoginForm*>(modal);
        ASSERT_NE(form, nullptr);
        form->edLogin->setText(QStringLiteral("sokolova"));
        form->edPassword->setText(QStringLiteral("123456"));
        onNextModal([&](QWidget* next) {
            auto* change = qobject_cast<halvexhost::TNewPasswordForm*>(next);
            ASSERT_NE(change, nullptr);
            const auto typeIn = [&](const char* fresh, const char* repeated, const QString& says) {
                change->edNewPassword->setText(QString::fromUtf8(fresh));
                change->edNewPassword2->setText(QString::fromUtf8(repeated));
                if (!says.isEmpty())
                    prompts.answerMessage(os::ModalResult::OK, says);
                change->btnOk->click();
            };
            typeIn("abc", "abc", text("RES#PASSWORDTOOSHORT"));
            typeIn("берёза7", "берёза8", text("RES#PASSWORDDIFFENT"));
            typeIn("123456", "123456", QStringLiteral("Новый пароль должен отличаться от прежнего."));
            typeIn("берёза7", "берёза7", {});
        });
        form->btnOk->click();
    });
    program = halvexhost::StartHost(arguments());
    ASSERT_TRUE(program);
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(velmor::VelmorDMConnector->GetUserID(), QVariant(qlonglong(2)));
    EXPECT_EQ(user("USER_FIO"), QStringLiteral("Соколова Елена Викторовна"));
    const fb::Row stored = account(2);
    EXPECT_EQ(stored[0].toString(), velmor::GetMD5Hex(QStringLiteral("берёза7")));
    EXPECT_EQ(stored[1].toInt64(), 0);
}

TEST_F(HostLogin, AfterThreeFailuresTheNextTryWaits)
{
    bool waited = false;
    QString during;
    answerLogin({{{}, QStringLiteral("a1")}, {{}, QStringLiteral("a2")}, {{}, QStringLiteral("a3")}},
                [&](halvexhost::THostLoginForm& form) {
                    during = form.lbMessage->text();
                    waited = !form.btnOk->isEnabled();
                    // Enter while waiting tries nothing.
                    QTest::keyClicks(form.edPassword, QStringLiteral("123456"));
                    QTest::keyClick(form.edPassword, Qt::Key_Return);
                    EXPECT_TRUE(form.isVisible());
                    EXPECT_TRUE(QTest::qWaitFor([&] { return form.btnOk->isEnabled(); }, 5000));
                    EXPECT_EQ(form.lbMessage->text(), wrong);
                    form.btnOk->click();
                });
    program = halvexhost::StartHost(arguments());
    ASSERT_TRUE(program);
    EXPECT_TRUE(waited);
    EXPECT_EQ(during, wrong + QStringLiteral("\nСледующая попытка — через 1 с."));
}

TEST_F(HostLogin, TheCountIsKeptByLoginInTheDatabaseAndOnlyGoingInClearsIt)
{
    // Whatever it is, a login counts one more failure for a wrong try; a
    // refusal in words keeps the count; a login longer than any account's is
    // wrong like any other, in one sentence, counted with the account it
    // would be cut to.
    const QString tooLong = QStringLiteral("belova") + QString(95, u'я');
    struct Case
    {
        QString login, password, says;
        qint64 before, after;
    };
    const QString blocked = QStringLiteral("Учётная запись «zueva» заблокирована. Обратитесь к администратору.");
    const QList<Case> cases = {
        {QStringLiteral("zueva"), QStringLiteral("wrong1"), wrong, 0, 1},
        {QStringLiteral("ZUEVA"), QStringLiteral("zueva123"), blocked, 1, 1},
        {QStringLiteral("tikhonov"), QStringLiteral("tikhonov1"), {}, 2, 2},
        {QStringLiteral("nobody"), QStringLiteral("x"), wrong, 0, 1},
        {tooLong, QStringLiteral("123456"), wrong, 0, 1},
    };
    for (const Case& c : cases) {
        execute(QStringLiteral("DELETE FROM FX_LOGIN_FAILURE"));
        if (c.before > 0)
            execute(QStringLiteral("INSERT INTO FX_LOGIN_FAILURE (LOGIN_KEY, FAILURES, LAST_FAILURE) VALUES "
                                   "('%1', %2, DATEADD(-1 HOUR TO CURRENT_TIMESTAMP))")
                        .arg(c.login.toUpper().left(100))
                        .arg(c.before));
        seen = {};
        answerLogin({{c.login, c.password}});
        EXPECT_FALSE(halvexhost::StartHost(arguments()));
        ASSERT_EQ(seen.said.size(), 1) << c.login.toStdString();
        if (!c.says.isEmpty())
            EXPECT_EQ(seen.said[0], c.says) << c.login.toStdString();
        EXPECT_EQ(failures(c.login.left(100)), c.after) << c.login.toStdString();
    }
    EXPECT_EQ(tooLong.size(), 101);

    // The count of another run of the program (or another computer) holds:
    // the first try of this window waits, its password unseen.
    execute(QStringLiteral("INSERT INTO FX_LOGIN_FAILURE (LOGIN_KEY, FAILURES, LAST_FAILURE) VALUES "
                           "('BELOVA', 8, CURRENT_TIMESTAMP)"));
    seen = {};
    bool waits = false;
    answerLogin({{{}, QStringLiteral("123456")}},
                [&](halvexhost::THostLoginForm& form) { waits = !form.btnOk->isEnabled(); });
    EXPECT_FALSE(halvexhost::StartHost(arguments()));
    ASSERT_EQ(seen.said.size(), 1);
    EXPECT_TRUE(seen.said[0].startsWith(QStringLiteral("Следующая попытка — через "))) << seen.said[0].toStdString();
    EXPECT_TRUE(waits);
    EXPECT_EQ(failures(QStringLiteral("belova")), 8);
}

// A program killed never writes its connection's end: once its attachment
// is gone, "Информация о пользователях" no longer lists it, and the next
// program's start ends its row.
TEST_F(HostLogin, AConnectionWhoseAttachmentIsGoneIsNoLongerConnected)
{
    qint64 killed = 0;
    {
        fb::Database db(schoolBase());
        db.connect();
        killed = halvexhost::TAccountStore(db).LogStart(11, QStringLiteral("КАБИНЕТ-5"), QStringLiteral("Школа"));
    }
    const auto connectedLogins = [this] {
        QStringList logins;
        for (const fb::Row& row : rows(QStringLiteral("SELECT USER_NAME FROM USERADM_ACTIVITES_LIST('ru')")))
            logins << row[0].toString();
        return logins;
    };
    EXPECT_FALSE(connectedLogins().contains(QStringLiteral("kravchenko")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    // The demo's director at another computer, and this program.
    EXPECT_EQ(connectedLogins(), (QStringList{QStringLiteral("belova"), QStringLiteral("belova")}));
    bool ended = false;
    for (const fb::Row& row : connections(11))
        ended = ended || !row[0].isNull();
    EXPECT_TRUE(ended) << killed;
}

TEST_F(HostLogin, AnAccountWithoutTheProgramsApplicationsIsToldSoAndTheProgramEnds)
{
    testsupport::ScriptedPrompts prompts;
    prompts.answerMessage(os::ModalResult::OK,
                          QStringLiteral("Учётной записи «admin» не назначено ни одно из приложений этой программы."));
    answerLogin({{QStringLiteral("admin"), QStringLiteral("admin")}});
    EXPECT_NE(halvexhost::RunHost(arguments()), 0);
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(velmor::VelmorDMConnector, nullptr);

    // Given the school, the non-staff account goes in as itself.
    execute(QStringLiteral("INSERT INTO FX_ACCOUNT_APP (USER_ID, LEVEL_ID, READ_ONLY) VALUES (1, 1, 0)"));
    answerLogin({{QStringLiteral("admin"), QStringLiteral("admin")}});
    program = halvexhost::StartHost(arguments());
    ASSERT_TRUE(program);
    EXPECT_EQ(user("USER_FIO"), QStringLiteral("Администратор Системы -"));
    EXPECT_EQ(menu(), QStringList{QStringLiteral("Образовательное учреждение")});
}

TEST_F(HostLogin, TheLockAndThePasswordPageTakeTheAccountsPassword)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    velmor::TMainMDIForm& w = program->MainWindow();
    QStringList said;
    onNextModal([&](QWidget* modal) {
        auto* lock = qobject_cast<velmor::TLockForm*>(modal);
        ASSERT_NE(lock, nullptr);
        // The database's own password opens nothing.
        lock->edPassword->setText(velmor::VelmorDMConnector->dbBase.params().password);
        lock->btUnlock->click();
        said << lock->lbError->text();
        lock->edPassword->setText(QStringLiteral("123456"));
        lock->btUnlock->click();
    });
    w.miLockProgram->trigger();
    EXPECT_EQ(said, QStringList{QStringLiteral("Неверный пароль.")});
    EXPECT_FALSE(w.Locked());

    velmor::TUserSettingsForm& settings = program->Host().UserSettings();
    const auto typeIn = [&](const char* old, const char* fresh) {
        settings.edOldPassword->setText(QString::fromUtf8(old));
        settings.edNewPassword->setText(QString::fromUtf8(fresh));
        settings.edNewPassword2->setText(QString::fromUtf8(fresh));
    };
    testsupport::ScriptedPrompts prompts;
    typeIn("masterkey", "лесная7");
    prompts.answerMessage(os::ModalResult::OK, velmor::GetResourceText(QStringLiteral("RES#PASSWORDNOTCHANGED")));
    EXPECT_FALSE(settings.ApplyDialog(10));
    typeIn("123456", "лесная7");
    prompts.answerMessage(os::ModalResult::OK, velmor::GetResourceText(QStringLiteral("RES#PASSWORDCHANGED")));
    EXPECT_TRUE(settings.ApplyDialog(10));
    EXPECT_TRUE(prompts.allAnswered());
    EXPECT_EQ(account(10)[0].toString(), velmor::GetMD5Hex(QStringLiteral("лесная7")));
    // The connections keep the database's password; the lock takes the new one.
    EXPECT_EQ(velmor::VelmorDMConnector->dbBase.params().password, program->Ini().Base.password);
    onNextModal([&](QWidget* modal) {
        auto* lock = qobject_cast<velmor::TLockForm*>(modal);
        ASSERT_NE(lock, nullptr);
        lock->edPassword->setText(QStringLiteral("лесная7"));
        lock->btUnlock->click();
    });
    w.miLockProgram->trigger();
    EXPECT_FALSE(w.Locked());
}

TEST_F(HostLogin, TheLockTakesTheAccountAsStoredNowAndWaitsAsTheLoginDoes)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    // The administrator set another password: the old one opens nothing.
    execute(QStringLiteral("UPDATE FX_ACCOUNT SET PWD = '%1' WHERE USER_ID = 10")
                .arg(velmor::GetMD5Hex(QStringLiteral("лесная7"))));
    const QString refused = QStringLiteral("Неверный пароль.");
    EXPECT_EQ(unlockWith({QStringLiteral("123456"), QStringLiteral("лесная7")}), QStringList{refused});
    EXPECT_FALSE(program->MainWindow().Locked());
    EXPECT_EQ(failures(QStringLiteral("belova")), 0);

    // Failures at the lock wait from the third as at the login, and count
    // where the login counts.
    QStringList said = unlockWith({QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")});
    EXPECT_EQ(said, (QStringList{refused, refused, refused + QStringLiteral("\nСледующая попытка — через 1 с.")}));
    EXPECT_EQ(failures(QStringLiteral("belova")), 3);
    // The wait outlives the prompt: the next lock's first try waits too,
    // unless its second is over; the right password then opens.
    said = unlockWith({QStringLiteral("лесная7"), QStringLiteral("лесная7")});
    EXPECT_TRUE(said.isEmpty() || said == QStringList{QStringLiteral("Следующая попытка — через 1 с.")}) << said.join(u'|').toStdString();
    EXPECT_FALSE(program->MainWindow().Locked());
    EXPECT_EQ(failures(QStringLiteral("belova")), 0);

    // Without the database nothing is checked, and nothing opens.
    fb::Database& base = velmor::VelmorDMConnector->dbBase;
    base.disconnect();
    said.clear();
    onNextModal([&](QWidget* modal) {
        auto* lock = qobject_cast<velmor::TLockForm*>(modal);
        ASSERT_NE(lock, nullptr);
        lock->edPassword->setText(QStringLiteral("лесная7"));
        lock->btUnlock->click();
        said << lock->lbError->text();
        EXPECT_TRUE(lock->isVisible());
        base.connect();
        lock->edPassword->setText(QStringLiteral("лесная7"));
        lock->btUnlock->click();
        EXPECT_FALSE(lock->isVisible());
        if (lock->isVisible())
            lock->accept();
    });
    program->MainWindow().miLockProgram->trigger();
    EXPECT_EQ(said, QStringList{QStringLiteral("Пароль не проверен: нет связи с базой данных. Программа остаётся "
                                               "заблокированной.")});
    EXPECT_FALSE(program->MainWindow().Locked());
}

TEST_F(HostLogin, ABlockedDeletedOrExpiredAccountEndsItsSessionAtTheLockSayingWhy)
{
    struct Case
    {
        const char* change;
        QString says;
    };
    const QList<Case> cases = {
        {"IS_BLOCKED = 1", QStringLiteral("Учётная запись «belova» заблокирована. Обратитесь к администратору.")},
        {"DATE_DEL = CURRENT_DATE", QStringLiteral("Учётная запись «belova» удалена. Обратитесь к администратору.")},
        {"EXP_DATE = DATEADD(-1 DAY TO CURRENT_DATE)", QStringLiteral("Срок действия пароля учётной записи «belova» истёк")},
    };
    for (const Case& c : cases) {
        execute(QStringLiteral("UPDATE FX_ACCOUNT SET IS_BLOCKED = 0, DATE_DEL = NULL, EXP_DATE = NULL WHERE USER_ID = 10"));
        ASSERT_NO_FATAL_FAILURE(startProgram());
        execute(QStringLiteral("UPDATE FX_ACCOUNT SET %1 WHERE USER_ID = 10").arg(QString::fromLatin1(c.change)));
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(os::ModalResult::OK, c.says);
        EXPECT_EQ(unlockWith({QStringLiteral("123456")}), QStringList{});
        EXPECT_TRUE(prompts.allAnswered()) << c.change;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !program->MainWindow().isVisible(); })) << c.change;
        program.reset();
    }
}
