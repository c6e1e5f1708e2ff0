// The window and the password window on the offscreen platform.
#include "SyncTestSupport.h"
#include "halvex/sync/MainUnt.h"
#include "halvex/sync/PwdUnit.h"

#include "testsupport/EnvGuard.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using synctest::SyncSetup;
using testsupport::ScriptedPrompts;

namespace {

QString savedLog(const QString& folder)
{
    QFile f(QDir(folder).filePath(QStringLiteral("HALVEX_LOG.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<none>");
    return QString::fromUtf8(f.readAll());
}

} // namespace

TEST(MainForm, StartState)
{
    TMainForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Синхронизация данных Tesseran 3 -> Quillon"));
    EXPECT_EQ(form.bStart->text(), QStringLiteral("Старт"));
    EXPECT_TRUE(form.bStart->isDefault());
    EXPECT_TRUE(form.bStart->isEnabled());
    EXPECT_FALSE(form.bFinish->isEnabled());
    EXPECT_TRUE(form.memoLog->isReadOnly());
    EXPECT_EQ(form.memoLog->actions(), QList<QAction*>{form.N1});
    EXPECT_EQ(form.N1->text(), QStringLiteral("Очистить"));
}

// A run whose connection failed: no base.ini and the file dialog cancelled.
class FailedRun : public ::testing::Test
{
protected:
    // base.ini has to go and the empty file answer has to be queued before the click, since the
    // click runs the whole attempt. The window is shown so that the tests can see it close.
    FailedRun()
    {
        s.removeBaseIni();
        p.answerOpenFile(QString());
        form.show();
        form.bStartClick();
    }

    // Declared first, so the folders and settings variables are in place before the window is
    // built and stay until it is gone.
    SyncSetup s;
    ScriptedPrompts p;
    TMainForm form;
};

// The run ends and enables "Готово" for a log with the error; "Старт"
// stays disabled, a click on it asks nothing.
TEST_F(FailedRun, StillSavesTheLog)
{
    const QStringList log = form.memoLog->toPlainText().split(QLatin1Char('\n'));
    // mid(1) leaves out the opening line, which carries the start time and differs from run to
    // run.
    EXPECT_EQ(log.mid(1), (QStringList{QString(), QStringLiteral("Подключение к базе ... "),
                                       QStringLiteral("Ошибка подключения к базе данных \"Tesseran 3\""),
                                       QStringLiteral("Синхронизация прервана"), QString()}));
    EXPECT_FALSE(form.Busy);
    EXPECT_FALSE(form.bStart->isEnabled());
    EXPECT_TRUE(form.bFinish->isEnabled());
    QTest::mouseClick(form.bStart, Qt::LeftButton);
    // The one prompt counted is the file dialog answered in the fixture's constructor.
    EXPECT_EQ(p.shown().size(), 1);

    QTest::mouseClick(form.bFinish, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    // The file holds one newline more than the window's text: the log ends with an empty line, so
    // two newlines follow its last words.
    EXPECT_EQ(savedLog(s.startDir()), log.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

TEST_F(FailedRun, FinishAfterClearingWritesNoFile)
{
    form.N1->trigger();
    EXPECT_TRUE(form.memoLog->toPlainText().isEmpty());
    form.bFinishClick();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(savedLog(s.startDir()), QStringLiteral("<none>"));
}

TEST(PwdForm, MaskedPrefilledAndKeepsAnApostrophe)
{
    testsupport::EnvGuard secret("KESTROVA_SYSDBA_PASSWORD", "site-secret");
    TPwdForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Ввод пароля"));
    EXPECT_EQ(form.ePassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.ePassword->text(), QStringLiteral("site-secret"));
    EXPECT_TRUE(form.bOk->isDefault());
    EXPECT_EQ(form.bOk->text(), QStringLiteral("Ввод"));

    // Through the prompts, as the connector asks.
    TPwdPrompts prompts(form);
    // Queued before password() is called, because that call returns once the window is answered;
    // the timer fires inside it.
    QTimer::singleShot(0, &form, [&] {
        form.ePassword->clear();
        QTest::keyClicks(form.ePassword, QStringLiteral("it's"));
        form.bOk->click();
    });
    QString value = QStringLiteral("start");
    ASSERT_TRUE(prompts.password({}, {}, value));
    EXPECT_EQ(value, QStringLiteral("it's"));

    QTimer::singleShot(0, &form, [&] {
        // The same window serves again, so this also shows that the field takes the value passed
        // in, not the "it's" typed before.
        EXPECT_EQ(form.ePassword->text(), QStringLiteral("kept"));
        form.bCancel->click();
    });
    value = QStringLiteral("kept");
    EXPECT_FALSE(prompts.password({}, {}, value));
    EXPECT_EQ(value, QStringLiteral("kept"));
}
