/*
 * Drives the folder prompt for the next archive part through its own widgets and checks the folder
 * that comes back. Three tests replace the modal loop with a script that types and clicks, while
 * queued answers stand in for message boxes and file dialogs. Those answers must be queued before
 * the form is asked, since the script runs inside that call. The last test goes through the real
 * modal loop and the global form pointer.
 */
#include "admin/data/NextPart.h"

#include "testsupport/ScriptedPrompts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using os::ModalResult;
using testsupport::ScriptedPrompts;

namespace {

// Runs the form through `script` in place of its modal loop.
class ScriptedRun
{
public:
    explicit ScriptedRun(std::function<void(TNextPartForm&)> script)
    {
        // The runner is set on the class, not on one form, and the script holds references to the
        // test's locals, so the destructor must unset it before they go.
        TNextPartForm::setModalRunner([script](TNextPartForm& form) {
            script(form);
            return form.result();
        });
    }
    ~ScriptedRun() { TNextPartForm::setModalRunner({}); }
};

} // namespace

TEST(NextPartForm, ShowsThePartAndChecksTheFolder)
{
    QTemporaryDir dir;
    TNextPartForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Сборка архива"));
    ScriptedPrompts prompts;
    // The typed path has no trailing slash but the expected message has one; an empty folder stays
    // empty instead of turning into "/".
    prompts.answerMessage(ModalResult::OK, QStringLiteral("Некорректный каталог: /no/such/folder/"));
    prompts.answerMessage(ModalResult::OK, QStringLiteral("Некорректный каталог: "));
    bool stayedOpen = false;
    ScriptedRun run([&](TNextPartForm& f) {
        EXPECT_EQ(f.lInfo->text(), QStringLiteral("Введите путь к части архива номер 3"));
        EXPECT_EQ(f.eFolder->text(), QStringLiteral("/start/"));
        f.eFolder->setText(QStringLiteral("/no/such/folder"));
        f.bOK->click();
        f.eFolder->clear();
        f.bOK->click();
        // Rejected is also a QDialog's initial result, so reading it before the valid folder is
        // entered shows that neither bad OK accepted the form.
        stayedOpen = f.result() == QDialog::Rejected;
        f.eFolder->setText(dir.path()); // no trailing separator typed
        f.bOK->click();
    });
    QString folder = QStringLiteral("/start/");
    ASSERT_TRUE(form.ask(3, folder));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(folder, dir.path() + QLatin1Char('/'));
    EXPECT_EQ(prompts.shown().first().message.type, os::MsgType::Error);
}

TEST(NextPartForm, CancelAsksFirst)
{
    TNextPartForm form;
    ScriptedPrompts prompts;
    prompts.answerMessage(ModalResult::No, QStringLiteral("Прервать сборку архива?"));
    prompts.answerMessage(ModalResult::Yes, QStringLiteral("Прервать сборку архива?"));
    // Counted through the signal because the result reads Rejected both before and after a cancel.
    int rejects = 0;
    QObject::connect(&form, &QDialog::rejected, [&] { ++rejects; });
    ScriptedRun run([&](TNextPartForm& f) {
        f.bCancel->click();
        EXPECT_EQ(rejects, 0) << "No keeps the dialog open";
        f.bCancel->click();
        EXPECT_EQ(rejects, 1);
    });
    QString folder = QStringLiteral("/start/");
    EXPECT_FALSE(form.ask(2, folder));
    // A cancelled prompt leaves the caller's folder as it was.
    EXPECT_EQ(folder, QStringLiteral("/start/"));
    EXPECT_EQ(prompts.messageTexts().size(), 2);
}

TEST(NextPartForm, BrowseTakesTheFolderOfThePickedFile)
{
    QTemporaryDir dir;
    TNextPartForm form;
    ScriptedPrompts prompts;
    // No such file is created: the picked path alone supplies the folder, here the temporary
    // directory plus a slash.
    prompts.answerOpenFile(dir.filePath(QStringLiteral("2008.a01")));
    prompts.answerOpenFile(QString()); // cancelled: the text stays
    ScriptedRun run([](TNextPartForm& f) {
        f.aBrowse->trigger();
        f.aBrowse->trigger();
        f.bOK->click();
    });
    QString folder = QStringLiteral("/start/");
    ASSERT_TRUE(form.ask(2, folder));
    EXPECT_EQ(folder, dir.path() + QLatin1Char('/'));
    ASSERT_EQ(prompts.shown().size(), 2);
    EXPECT_EQ(prompts.shown().first().kind, ScriptedPrompts::Kind::OpenFile);
    EXPECT_EQ(prompts.shown().first().message.caption, QStringLiteral("Выберите любой файл в нужной папке"));
}

// Without a runner the form runs its own modal loop.
TEST(NextPartForm, RealModalRunThroughTheProgramForm)
{
    QTemporaryDir dir;
    // Must be scheduled before the blocking call below; it fires once the modal loop processes
    // events.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TNextPartForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->eFolder->setText(dir.path());
        form->bOK->click();
    });
    QString folder = QStringLiteral("/start/");
    ASSERT_TRUE(AskNextPartFolder(2, folder));
    EXPECT_EQ(folder, dir.path() + QLatin1Char('/'));
    // The form outlives the call, and deleting it resets the global pointer.
    ASSERT_NE(NextPartForm, nullptr);
    delete NextPartForm;
    EXPECT_EQ(NextPartForm, nullptr);
}
