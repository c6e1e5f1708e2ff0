/*
 * Drives the real cipher window through its buttons and slots, with dialogs answered by replies
 * queued beforehand. A test writes a settings file into a temporary directory, builds the form on
 * that file and then checks fields, enabled states, shown messages and saved bytes. Enciphered
 * texts are checked by deciphering them again, because the random start character makes the exact
 * text unpredictable. Most checks need no server; the last test starts Firebird and walks one
 * password through successive changes, so its steps depend on their order.
 */
#include "admin/mizzel/MizzelMainForm.h"

#include "cipher/tests/CipherTestSupport.h"
#include "cipher/Crypt.h"
#include "cipher/IniCrypt.h"
#include "platform/fb/Database.h"
#include "platform/fb/Error.h"
#include "platform/fb/Services.h"
#include "platform/os/Application.h"
#include "platform/os/Exceptions.h"
#include "platform/os/IniFile.h"
#include "testsupport/FirebirdServer.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/TextFit.h"

#include <QCoreApplication>
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using os::ModalResult;
using testsupport::ScriptedPrompts;

namespace {

// GoogleTest builds a new fixture for each test, so ini files and queued replies do not carry over
// from one test to the next.
class MizzelForm : public ::testing::Test
{
protected:
    // Writes the bytes exactly as given, so a test controls the line ends itself. A second call
    // with the same name replaces the earlier content. The file is closed when the function
    // returns, so a form can read it at once. A failed open marks the test as failed but does not
    // stop it.
    QString writeIni(const QByteArray& content, const QString& name = QStringLiteral("Orrery.ini"))
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QTemporaryDir m_dir;
    // Replies must be queued before the click or call that opens the dialog. Where one action
    // opens two dialogs, they are queued in the order of appearance: the file choice first, then
    // the message.
    ScriptedPrompts m_prompts;
};

// A password of the longest length Mizzel sets none of whose enciphered forms
// can stand in an ini file; empty when none of the candidates is such.
QString passwordWithoutIniForm()
{
    // Letters and digits take one byte each in UTF-8, so the count of characters below is also the
    // count of bytes, and the password cannot be turned down for a character the cipher does not
    // know.
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // A fixed seed gives the same candidate on every run, so the search is repeatable; the upper
    // bound makes it end even if no candidate fits.
    for (quint32 seed = 1; seed <= 20000; ++seed) {
        QRandomGenerator random(seed);
        QString text;
        for (int i = 0; i < fb::MaxToolPasswordBytes; ++i)
            text += letters.at(random.bounded(letters.size()));
        bool keepable = false;
        // One usable start character is enough to make a password keepable, so a candidate
        // qualifies only after the whole range of start characters has failed. The loop stops at
        // the first success.
        for (int start = CryptStartFirst; start <= CryptStartLast && !keepable; ++start)
            keepable = IsIniSafe(SimpleEncryptTextFrom(static_cast<char>(start), text, CryptProgramKey(),
                                                       QString::fromLatin1(CryptHeaderTag)));
        if (!keepable)
            return text;
    }
    return {};
}

} // namespace

TEST_F(MizzelForm, ServerComesFromTheSettings)
{
    struct Case
    {
        QByteArray dbName;
        QString shown;
        QString host;
    };
    // The text before the first colon names the server, with its port if given, but a single drive
    // letter as in C:\db\x.fdb does not. Without a server name the window shows <local>, while the
    // service is given localhost.
    const Case cases[] = {
        {"srv:C:\\db\\x.fdb", QStringLiteral("srv"), QStringLiteral("srv")},
        {"srv/3051:/data/x.fdb", QStringLiteral("srv/3051"), QStringLiteral("srv/3051")},
        {"C:\\db\\x.fdb", QStringLiteral("<local>"), QStringLiteral("localhost")},
        {"/var/db/x.fdb", QStringLiteral("<local>"), QStringLiteral("localhost")},
        {"", QStringLiteral("<local>"), QStringLiteral("localhost")},
    };
    for (const Case& c : cases) {
        // Each pass overwrites the same Orrery.ini, so the form has to be built anew to read the
        // next DBName.
        TTMizzelMainForm form(nullptr, writeIni("[Common]\r\nDBName=" + c.dbName + "\r\n"));
        EXPECT_EQ(form.eSrvName->text(), c.shown) << c.dbName.constData();
        EXPECT_EQ(form.serviceParams().host, c.host) << c.dbName.constData();
    }
}

TEST_F(MizzelForm, StartState)
{
    TTMizzelMainForm form(nullptr, writeIni("[Common]\r\nDBName=srv:C:\\db\\x.fdb\r\n"));
    EXPECT_EQ(os::applicationTitle(), QStringLiteral("Шифрование"));
    EXPECT_TRUE(form.windowTitle().startsWith(QStringLiteral("Шифрование - ")));
    // The cursor starts in the text to encipher, on its page.
    EXPECT_EQ(form.pc1->currentWidget(), form.TabSheet2);
    // The form is never shown in this test, so no widget has the real keyboard focus;
    // focusWidget() tells which child will get it once the window is activated.
    EXPECT_EQ(form.focusWidget(), form.eNormal);
    EXPECT_TRUE(form.Button1->isDefault());

    // The default button follows the page: coming here must hand it from Button1 to bConnect, or
    // Enter would act on the page out of sight.
    form.pc1->setCurrentWidget(form.TabSheet1);
    EXPECT_EQ(form.eUser->text(), QStringLiteral("SYSDBA"));
    EXPECT_TRUE(form.eSrvName->isReadOnly());
    EXPECT_TRUE(form.eOldPassword->isEnabled());
    EXPECT_TRUE(form.bConnect->isDefault());
    // Everything about the new password stays locked until a connection has proved the old one.
    for (QWidget* w : {static_cast<QWidget*>(form.eNewPassword), static_cast<QWidget*>(form.eConfirm),
                       static_cast<QWidget*>(form.bChangePassword),
                       static_cast<QWidget*>(form.eCryptedPassword)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(form.aSave->isEnabled());
    EXPECT_FALSE(form.Button2->isEnabled());
    EXPECT_FALSE(form.Button1->isDefault());
}

// Both pages at the window's opening size fit the screen and show their
// texts whole: the walk runs on a 1024x768 and an 800x600 screen
// ("<screen>:MizzelWindowsWalk.…"), each with the desktop font at 9 and at
// 11 points.
class MizzelWindowsWalk : public MizzelForm
{
};

TEST_F(MizzelWindowsWalk, BothPagesFitTheScreenAndShowTheirTextsWhole)
{
    for (const int points : textfit::kDesktopFontPoints) {
        SCOPED_TRACE(testing::Message() << textfit::screenName().toStdString() << ", font " << points << " pt");
        // Set before the form is built, so that the form takes its sizes from this font, and kept
        // in scope until the form is gone.
        const textfit::DesktopFont font(points);
        TTMizzelMainForm form(nullptr, writeIni("[Common]\r\nDBName=srv:C:\\db\\x.fdb\r\n"));
        form.show();
        for (QWidget* page : {form.TabSheet2, form.TabSheet1}) {
            form.pc1->setCurrentWidget(page);
            // Lets the pending show and layout events run; measured earlier, the page could still
            // have its old geometry.
            QCoreApplication::processEvents();
            EXPECT_TRUE(textfit::whole(textfit::walkWindow(&form)));
        }
    }
}

TEST_F(MizzelForm, EnciphersTheString)
{
    TTMizzelMainForm form(nullptr, writeIni("[Common]\r\n"));
    // The text itself holds "=" and double quotes, the characters that may not appear in the
    // result, along with Cyrillic letters.
    form.eNormal->setText(QStringLiteral("Пароль = \"x\""));
    form.Button1->click();
    const QString first = form.eCrypt->text();
    EXPECT_TRUE(first.startsWith(QStringLiteral("<|-")));
    EXPECT_FALSE(first.contains(u'=') || first.contains(u'"')) << first.toStdString();
    EXPECT_EQ(decipher(first), form.eNormal->text());
    EXPECT_TRUE(form.aSave->isEnabled());
    EXPECT_TRUE(form.Button2->isEnabled());

    // A new random start character each time (1 in 94 to repeat; try a few).
    bool differs = false;
    // Taking 1 in 94 for a repeat, five in a row come to about 1 in 7 billion, so a failure here
    // means the start character does not vary.
    for (int i = 0; i < 5 && !differs; ++i) {
        form.Button1->click();
        differs = form.eCrypt->text() != first;
    }
    EXPECT_TRUE(differs);
}

TEST_F(MizzelForm, RefusesTextOutsideWindows1251)
{
    TTMizzelMainForm form(nullptr, writeIni("[Common]\r\n"));
    // Both letters belong to Windows-1251, so this must succeed. It also leaves an enciphered text
    // in the field for the refusal below to clear.
    form.eNormal->setText(QStringLiteral("ёЁ"));
    form.Button1->click();
    ASSERT_FALSE(form.eCrypt->text().isEmpty());

    form.eNormal->setText(QStringLiteral("😀Ωé漢 ёЁ"));
    // Of the several unsuitable characters the message is expected to quote the first. The emoji
    // takes two UTF-16 units in a QString, so it must be quoted as a pair and not cut in half.
    m_prompts.answerMessage(ModalResult::OK, QStringLiteral("«😀»"));
    // Called directly and not through click(), because Qt does not support exceptions passing
    // through its signal delivery. The other checks for EAbort do the same.
    EXPECT_THROW(form.Button1Click(), os::EAbort);
    EXPECT_EQ(m_prompts.shown().last().message.type, os::MsgType::Error);
    EXPECT_TRUE(form.eCrypt->text().isEmpty()) << "the earlier string's text is gone";
    EXPECT_FALSE(form.aSave->isEnabled());
}

TEST_F(MizzelForm, SavesIntoAnExistingIniFileOnly)
{
    // The form reads its settings from one file and saves into another, so the bytes of the target
    // change only by saving.
    const QString settings = writeIni("[Common]\r\n");
    const QString target =
        writeIni("; installer\r\n[Common]\r\nDBName=srv:C:\\db\\x.fdb\r\nUser=SYSDBA\r\n", QStringLiteral("target.ini"));
    TTMizzelMainForm form(nullptr, settings);
    form.eNormal->setText(QStringLiteral("secret"));
    form.Button1->click();
    const QString value = form.eCrypt->text();

    // Cancelled dialog: nothing is written, nothing is said.
    m_prompts.answerSaveFile(QString());
    form.Button2->click();
    EXPECT_EQ(readAll(target), "; installer\r\n[Common]\r\nDBName=srv:C:\\db\\x.fdb\r\nUser=SYSDBA\r\n");

    // A file that does not exist is not created.
    const QString missing = m_dir.filePath(QStringLiteral("new.ini"));
    m_prompts.answerSaveFile(missing).answerMessage(ModalResult::OK, QStringLiteral("не найден"));
    form.Button2->click();
    EXPECT_FALSE(QFile::exists(missing));

    m_prompts.answerSaveFile(target).answerMessage(ModalResult::OK,
                                                   QStringLiteral("Сохранено в файле \"%1\".").arg(target));
    form.Button2->click();
    // The comparison is byte for byte: the comment line, the order of the keys and the CRLF line
    // ends must survive, and the new key goes to the end of [Common] with its value in double
    // quotes.
    EXPECT_EQ(readAll(target), "; installer\r\n[Common]\r\nDBName=srv:C:\\db\\x.fdb\r\nUser=SYSDBA\r\n"
                               "CryptedPassword=\"" + value.toLatin1() + "\"\r\n");
    // Reads the value back through IniFile, to show that the added quotes do not become part of
    // the password.
    EXPECT_EQ(decipher(os::IniFile(target).readString(QStringLiteral("Common"),
                                                       QStringLiteral("CryptedPassword"))),
              QStringLiteral("secret"));
    EXPECT_EQ(m_prompts.shown().last().message.type, os::MsgType::Information);

    // A file that cannot be written: the program says so in Russian and
    // claims nothing was saved.
    const QString unwritable = QStringLiteral("/proc/version");
    // The file exists, so it gets past the check that stopped new.ini, and the kernel refuses to
    // change it even for root. Its text differs between machines, hence the copy taken for
    // comparison.
    const QByteArray before = readAll(unwritable);
    m_prompts.answerSaveFile(unwritable).answerMessage(
        ModalResult::OK, QStringLiteral("Не удалось записать файл \"%1\": ").arg(unwritable));
    form.Button2->click();
    // A reply left over would mean that an expected dialog never appeared.
    EXPECT_TRUE(m_prompts.allAnswered());
    EXPECT_EQ(m_prompts.shown().last().message.type, os::MsgType::Error);
    EXPECT_EQ(readAll(unwritable), before);
}

TEST_F(MizzelForm, WarningsBeforeTheServerIsAsked)
{
    TTMizzelMainForm form(nullptr, writeIni("[Common]\r\nDBName=srv:C:\\db\\x.fdb\r\n"));

    m_prompts.answerMessage(ModalResult::OK, QStringLiteral("Не указан пароль."));
    EXPECT_THROW(form.bConnectClick(), os::EAbort);
    EXPECT_FALSE(form.bChangePassword->isEnabled());

    // Opens the second step without a login, so that its checks can be reached with no server
    // running.
    form.EnablePasswordChange(true);
    m_prompts.answerMessage(ModalResult::OK, QStringLiteral("Пароль не может быть пустым."));
    EXPECT_THROW(form.bChangePasswordClick(), os::EAbort);

    form.eNewPassword->setText(QStringLiteral("new"));
    // Differs from the new password only in the case of one letter, so the comparison must be
    // case-sensitive.
    form.eConfirm->setText(QStringLiteral("New"));
    m_prompts.answerMessage(ModalResult::OK, QStringLiteral("Пароль подтвержден неправильно."));
    EXPECT_THROW(form.bChangePasswordClick(), os::EAbort);

    for (const auto& shown : m_prompts.shown())
        EXPECT_EQ(shown.message.type, os::MsgType::Warning);
    EXPECT_TRUE(form.eCryptedPassword->text().isEmpty());
}

TEST_F(MizzelForm, ChecksAndChangesThePasswordOnTheServer)
{
    testsupport::FirebirdServer server(QStringLiteral("oldpass"));
    ASSERT_NO_THROW(server.start());
    // Only the server part of DBName matters to the form; x.fdb itself is never created.
    const QString ini = writeIni("[Common]\r\nDBName=" + server.databaseName(m_dir.filePath("x.fdb")).toUtf8() + "\r\n");
    TTMizzelMainForm form(nullptr, ini);
    EXPECT_EQ(form.eSrvName->text(), server.host());

    // A wrong password: the error with the reason the engine gave, in
    // Russian, and no other cause asserted beside it; nothing enabled.
    form.eOldPassword->setText(QStringLiteral("wrong"));
    m_prompts.answerMessage(ModalResult::OK, QStringLiteral("Ошибка при подключении.\r\r"));
    EXPECT_THROW(form.bConnectClick(), os::EAbort);
    EXPECT_EQ(m_prompts.shown().last().message.type, os::MsgType::Error);
    // The queued reply names only the start of the message; the full text with the reason is
    // compared here.
    EXPECT_EQ(m_prompts.shown().last().message.text,
              QStringLiteral("Ошибка при подключении.\r\rНеизвестное имя пользователя и/или пароль."));
    EXPECT_FALSE(form.bChangePassword->isEnabled());
    EXPECT_TRUE(form.bConnect->isEnabled());

    // The window opens on the other page, and the default button checked below depends on which
    // page is in front.
    form.pc1->setCurrentWidget(form.TabSheet1);
    form.eOldPassword->setText(QStringLiteral("oldpass"));
    m_prompts.answerMessage(ModalResult::OK, QStringLiteral("Успешное подключение."));
    form.bConnect->click();
    EXPECT_TRUE(form.bChangePassword->isEnabled());
    EXPECT_TRUE(form.bChangePassword->isDefault());
    EXPECT_FALSE(form.bConnect->isEnabled());
    EXPECT_FALSE(form.eOldPassword->isEnabled());

    form.eNewPassword->setText(QStringLiteral("newpass"));
    form.eConfirm->setText(QStringLiteral("newpass"));
    m_prompts.answerMessage(ModalResult::OK, QStringLiteral("Пароль изменен успешно."));
    form.bChangePassword->click();
    EXPECT_EQ(form.eOldPassword->text(), QStringLiteral("newpass"));
    EXPECT_TRUE(form.eCryptedPassword->isEnabled());
    EXPECT_EQ(decipher(form.eCryptedPassword->text()), QStringLiteral("newpass"));

    // New connections, separate from the form's own, show that the server really took the change:
    // the new password gets in and the old one no longer does.
    EXPECT_NO_THROW(fb::Services({server.host(), QStringLiteral("SYSDBA"), QStringLiteral("newpass")}).attach());
    EXPECT_THROW(fb::Services({server.host(), QStringLiteral("SYSDBA"), QStringLiteral("oldpass")}).attach(),
                 fb::Error);

    // A refused change leaves the password the server takes, in both fields.
    const struct
    {
        // Length limits count UTF-8 bytes, not characters. The letter ж takes two, so 64 of them
        // make 128 bytes and exceed 127, while 63 would make 126.
        QString password;
        QString said;
        os::MsgType type;
        const char* why;
    } refused[] = {
        {QStringLiteral("é😀x"), QStringLiteral("«é» (U+00E9)"), os::MsgType::Warning,
         "a password the cipher cannot keep: the server is not asked"},
        // Firebird 3 answers success to this change but does not apply it.
        {QStringLiteral("?ab"), QStringLiteral("Сервер не принимает новый пароль."), os::MsgType::Error,
         "only a connection with the new password proves a change"},
        // 200 characters, 400 bytes: the server would keep them all, a login
        // carries 255.
        {QString(200, QChar(u'ж')), QStringLiteral("Пароль слишком длинный"), os::MsgType::Warning,
         "a password no login could carry: the server is not asked"},
        // 128 bytes log in from the programs, but isql-fb -p cuts them at 127.
        {QString(64, QChar(u'ж')), QStringLiteral("не более 127 байт"), os::MsgType::Warning,
         "a password the server's tools cannot pass on whole: the server is not asked"},
    };
    // Each row must leave "newpass" in force on the server and in both fields, so every row starts
    // from the same state.
    for (const auto& c : refused) {
        form.eNewPassword->setText(c.password);
        form.eConfirm->setText(c.password);
        m_prompts.answerMessage(ModalResult::OK, c.said);
        EXPECT_THROW(form.bChangePasswordClick(), os::EAbort) << c.why;
        EXPECT_EQ(m_prompts.shown().last().message.type, c.type) << c.why;
        EXPECT_EQ(form.eOldPassword->text(), QStringLiteral("newpass")) << c.why;
        EXPECT_EQ(decipher(form.eCryptedPassword->text()), QStringLiteral("newpass")) << c.why;
        EXPECT_NO_THROW(fb::Services({server.host(), QStringLiteral("SYSDBA"), QStringLiteral("newpass")}).attach())
            << c.why;
    }

    // Applied but without an ini form: the new password is kept, and no
    // enciphered form of the old one stays to be saved.
    const QString unkeepable = passwordWithoutIniForm();
    // With an empty password the steps below would only meet the empty-password warning, so the
    // test stops here.
    ASSERT_FALSE(unkeepable.isEmpty());
    form.eNewPassword->setText(unkeepable);
    form.eConfirm->setText(unkeepable);
    m_prompts.answerMessage(ModalResult::OK, QStringLiteral("Пароль изменен успешно, но сохранить его в ini-файле "
                                                            "нельзя.\r\r") + IniCryptFailedText);
    form.bChangePassword->click();
    EXPECT_EQ(m_prompts.shown().last().message.type, os::MsgType::Warning);
    EXPECT_EQ(form.eOldPassword->text(), unkeepable);
    EXPECT_TRUE(form.eCryptedPassword->text().isEmpty());
    EXPECT_FALSE(form.eCryptedPassword->isEnabled());
    EXPECT_NO_THROW(fb::Services({server.host(), QStringLiteral("SYSDBA"), unkeepable}).attach());
    // The longest password Mizzel sets logs in from the server's SQL tool too.
    ASSERT_EQ(unkeepable.toUtf8().size(), fb::MaxToolPasswordBytes);
    const QString database = m_dir.filePath(QStringLiteral("tools.fdb"));
    // The password the server was started with stopped working at the first change, so the current
    // one is put in its place.
    fb::ConnectParams asChanged = server.params(database);
    asChanged.password = unkeepable;
    fb::Database::create(asChanged);
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                           QStringLiteral("-p"), unkeepable, server.databaseName(database)});
    // The server joins the two halves, so the whole phrase appears in the output only if the query
    // ran, and not if the statement is merely echoed or quoted in an error.
    isql.write("SELECT 'LOGGED' || ' IN' FROM RDB$DATABASE;\n");
    // The end of input makes isql quit; without it the wait below would run to its limit of 60
    // seconds.
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(60000));
    EXPECT_TRUE(isql.readAllStandardOutput().contains("LOGGED IN")) << isql.readAllStandardError().toStdString();

    // The server gone: the change fails with its own text.
    server.stop();
    // This password passes the checks made beforehand, being filled in, confirmed and short, so
    // the failure has to come from the missing server.
    form.eNewPassword->setText(QStringLiteral("third"));
    form.eConfirm->setText(QStringLiteral("third"));
    m_prompts.answerMessage(ModalResult::OK, QStringLiteral("Ошибка при изменении пароля.\r\r"));
    EXPECT_THROW(form.bChangePasswordClick(), os::EAbort);
    EXPECT_EQ(form.eOldPassword->text(), unkeepable);
}
