// A saved document goes to the desktop's opener, xdg-open; here a script of
// the test's own stands in for it, recording what it was given and ending
// with the status the case asks for.
#include "platform/os/Shell.h"

#include "testsupport/EnvGuard.h"
#include "testsupport/ScriptedPrompts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Lets the opener's process end and go; the deadline only stops a hung run.
bool openerDone()
{
    const QDeadlineTimer deadline(60000);
    while (!qApp->findChildren<QProcess*>().isEmpty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return qApp->findChildren<QProcess*>().isEmpty();
}

// The opener of a case in the folder: it writes what it was given into the
// file `given` and ends with the status.
void writeOpener(const QTemporaryDir& bin, const QString& given, int status)
{
    QFile script(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n").arg(given).arg(status).toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

TEST(SavedDocument, TheTestsOpenerIsTheQuietStandIn)
{
    EXPECT_TRUE(QStandardPaths::findExecutable(QStringLiteral("xdg-open")).endsWith(u"/testsupport/desktop/xdg-open"))
        << QStandardPaths::findExecutable(QStringLiteral("xdg-open")).toStdString();
}

TEST(SavedDocument, AnOpenerThatFindsNoProgramGivesAnInformationBoxNamingTheFile)
{
    QTemporaryDir bin, documents;
    const QString document = documents.filePath(QStringLiteral("Отчёт за 5 «А».ods"));
    {
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString given = bin.filePath(QStringLiteral("given"));
    // xdg-open's statuses: 0 shown, 3 no program for the type, 4 the
    // program or the opener took it and failed, which is not said as no
    // program, nor is a viewer's own status of an abnormal end.
    for (const int status : {0, 3, 4, 139}) {
        ASSERT_NO_FATAL_FAILURE(writeOpener(bin, given, status));
        testsupport::EnvGuard path("PATH", bin.path().toUtf8() + ':' + qgetenv("PATH"));
        QFile::remove(given);

        testsupport::ScriptedPrompts prompts;
        if (status != 0)
            prompts.answerMessage(os::ModalResult::OK, status == 3 ? os::savedDocumentUnopenedText(document)
                                                                   : os::openerFailedText(document, status));
        os::openSavedDocument(document);
        ASSERT_TRUE(openerDone()) << status;
        QFile got(given);
        ASSERT_TRUE(got.open(QIODevice::ReadOnly)) << status;
        EXPECT_EQ(QString::fromUtf8(got.readAll()), document) << status;
        ASSERT_EQ(prompts.shown().size(), status == 0 ? 0 : 1) << status;
        if (status != 0) {
            EXPECT_EQ(prompts.shown()[0].message.type, status == 3 ? os::MsgType::Information : os::MsgType::Warning);
            EXPECT_TRUE(prompts.shown()[0].message.text.contains(document));
            EXPECT_EQ(prompts.shown()[0].message.text.contains(QStringLiteral("нет программы")), status == 3);
        }
    }
}

// A URL goes to the opener whole; its failure (no mail program) reaches the
// caller once the opener says so.
TEST(DesktopShell, AUrlNoProgramTakesIsReportedToTheCaller)
{
    QTemporaryDir bin;
    const QString given = bin.filePath(QStringLiteral("given"));
    const QString url = QStringLiteral("mailto:school12@example.ru");
    for (const int status : {0, 3}) {
        ASSERT_NO_FATAL_FAILURE(writeOpener(bin, given, status));
        testsupport::EnvGuard path("PATH", bin.path().toUtf8() + ':' + qgetenv("PATH"));
        QFile::remove(given);

        int unopened = 0;
        os::shell().openUrl(url, [&unopened] { ++unopened; });
        ASSERT_TRUE(openerDone()) << status;
        QFile got(given);
        ASSERT_TRUE(got.open(QIODevice::ReadOnly)) << status;
        EXPECT_EQ(QString::fromUtf8(got.readAll()), url) << status;
        EXPECT_EQ(unopened, status == 0 ? 0 : 1) << status;
    }
}

} // namespace
