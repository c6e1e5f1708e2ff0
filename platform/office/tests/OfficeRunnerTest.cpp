// The office program's runner over small scripts standing in for it: the
// arguments it passes, the profile folder of each call, and each way a
// call fails.
#include "platform/office/OfficeRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace office;

namespace {

class OfficeRunnerTest : public testing::Test
{
protected:
    // A stand-in program: a shell script with the body given.
    QString program(const QByteArray& body)
    {
        // The counter gives each script its own file, office-1, office-2 and so on, because one
        // test may make several in the same folder.
        const QString path = dir.filePath(QStringLiteral("office-%1").arg(++m_programs));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body + "\n");
        // The script must be closed before it runs: Linux refuses to execute a file that is still
        // open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Gives the message of the RunnerError that convert throws, or an empty string when the
    // conversion succeeds, so an unexpected success fails the caller's comparison too. Other
    // exceptions pass through and fail the test.
    QString errorOf(const OfficeRunner& runner, const QString& source)
    {
        try {
            runner.convert(source, QStringLiteral("xlsx"), out.path());
        } catch (const RunnerError& e) {
            return e.message();
        }
        return {};
    }

    QTemporaryDir dir;
    QTemporaryDir out;

private:
    int m_programs = 0;
};

TEST_F(OfficeRunnerTest, ArgumentsGoAsAListWithAProfileOfTheCallsOwn)
{
    // The program writes each argument on a line, notes whether its profile
    // folder exists, and makes the converted file.
    const QString log = dir.filePath(QStringLiteral("args"));
    // The script takes the arguments by position: $1 is the profile setting, $8 the output folder
    // and $9 the source. Any change in the runner's argument order must be followed here.
    // ${name%.*} cuts the last suffix, so a source x.xlt gives x.xlsx.
    const QString prog = program(
        "for a in \"$@\"; do echo \"$a\" >> '" + log.toUtf8() +
        "'; done\n"
        "profile=$(echo \"$1\" | sed 's|^-env:UserInstallation=file://||')\n"
        "[ -d \"$profile\" ] && echo profile-exists >> '" + log.toUtf8() +
        "'\n"
        "out=$8; src=$9; name=$(basename \"$src\"); touch \"$out/${name%.*}.xlsx\"");
    // The leading hyphen, the spaces and both kinds of quotes would break a command line joined
    // into one string. The source itself is never created, as the script uses only its name.
    const QString source = dir.filePath(QStringLiteral("-шаблон 'a' \"b\".xlt"));
    const OfficeRunner runner(prog);
    for (int call = 0; call < 2; ++call)
        EXPECT_EQ(runner.convert(source, QStringLiteral("xlsx"), out.path()),
                  QDir(out.path()).filePath(QStringLiteral("-шаблон 'a' \"b\".xlsx")));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Each call logs nine arguments and the profile-exists line, so two calls give 20 lines. A
    // missing profile folder would leave fewer.
    ASSERT_EQ(lines.size(), 20);
    for (int call = 0; call < 2; ++call) {
        const QStringList args = lines.mid(call * 10, 10);
        EXPECT_TRUE(args[0].startsWith(u"-env:UserInstallation=file:///"));
        EXPECT_EQ(args.mid(1, 9),
                  (QStringList{"--headless", "--norestore", "--nologo", "--convert-to", "xlsx",
                               "--outdir", out.path(), source, "profile-exists"}));
        // The profile folder went with the call.
        EXPECT_FALSE(QDir(QUrl(args[0].section(u'=', 1)).toLocalFile()).exists());
    }
    EXPECT_NE(lines[0], lines[10]);
}

TEST_F(OfficeRunnerTest, EachFailureSaysWhy)
{
    const QString source = dir.filePath(QStringLiteral("t.xlt"));
    const struct
    {
        QByteArray body;
        // The limit is part of the last case's message: 300 ms is shown as 0,3 с. The other
        // scripts end at once and get ample time.
        int timeoutMs;
        const char* expected;
    } cases[] = {
        {"echo 'Warning: failed to launch javaldx'; echo 'broken template' >&2; exit 3", 10000,
         "завершилась с ошибкой (код 3): broken template"},
        {"echo 'Error: source file could not be loaded'", 10000,
         "не смогла открыть файл: он повреждён или это документ не того формата."},
        {"echo 'Error: something new'", 10000, "сообщила об ошибке (Error: something new)."},
        {"exit 0", 10000, "не создала файл xlsx."},
        {"sleep 30", 300, "не закончила работу за 0,3 с."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const QString error = errorOf(OfficeRunner(program(c.body), c.timeoutMs), source);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.expected))) << error.toStdString();
        // The first script prints the javaldx warning on its standard output; the message must
        // carry the real cause and not this noise.
        EXPECT_FALSE(error.contains(u"javaldx"));
    }
    EXPECT_EQ(errorOf(OfficeRunner(QStringLiteral("no-such-office-program")), source),
              "программа «no-such-office-program» не найдена (нужен LibreOffice).");
    // No failed call above may leave a file behind in the output folder.
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

} // namespace
