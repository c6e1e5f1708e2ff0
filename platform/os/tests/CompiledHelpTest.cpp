// The compiled help file of the fixture was made by a help compiler
// (fixtures/make-help-fixture); the desktop's browser is replaced by a URL
// handler that records what it was asked to open.
#include "platform/os/CompiledHelp.h"

#include "platform/os/Exceptions.h"
#include "platform/os/Shell.h"
#include "testsupport/EnvGuard.h"
#include "testsupport/ScriptedPrompts.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <utime.h>

using os::CompiledHelp;

namespace {

// HELP_FIXTURE has to come from the build as a string literal, since QStringLiteral works on
// literals alone.
const QString kFixture = QStringLiteral(HELP_FIXTURE);

// A page that cannot be opened yields a marker text with its URL, so the callers' contains()
// checks fail in the ordinary way.
QByteArray contentOf(const QUrl& url)
{
    QFile file(url.toLocalFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot open ") + url.toString().toUtf8() + '>';
}

// Gives a test its own program folder and its own cache, so nothing unpacked by one test is found
// by the next.
class HelpFiles : public ::testing::Test
{
protected:
    // A copy of the fixture in a program folder of its own.
    QString helpFile()
    {
        const QString path = m_programDir.filePath(QStringLiteral("Lumbrel.chm"));
        // The copy is made on the first call; later calls in the same test return the same file
        // with its time untouched, which matters where a changed time means unpacking again.
        if (!QFileInfo::exists(path)) {
            EXPECT_TRUE(QFile::copy(kFixture, path));
        }
        return path;
    }
    QString cache() const { return m_cache.path(); }

    QTemporaryDir m_programDir;
    QTemporaryDir m_cache;
};

// Records the URLs QDesktopServices is asked to open instead of starting a browser.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // The handler serves the whole process. Qt finds the slot by the name "open" through the
    // meta-object, which is why the class needs Q_OBJECT and the .moc include at the end.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Hands the scheme back, so that tests run later do not reach this recorder.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

TEST_F(HelpFiles, TopicsOpenTheirPagesAndAnythingElseTheStartPage)
{
    CompiledHelp help(helpFile(), cache());
    EXPECT_TRUE(contentOf(help.topicUrl(QStringLiteral("RunTest.htm"))).contains("run test topic"));
    EXPECT_TRUE(contentOf(help.topicUrl(QStringLiteral("sub/Page.htm"))).contains("page in a folder"));
    // Written on a system that ignores case.
    EXPECT_TRUE(contentOf(help.topicUrl(QStringLiteral("SUB\\page.HTM"))).contains("page in a folder"));

    // The part after # has to come back as the URL's fragment and not be looked up as part of the
    // file name.
    const QUrl anchored = help.topicUrl(QStringLiteral("RunTest.htm#part"));
    EXPECT_EQ(anchored.fragment(), QStringLiteral("part"));
    EXPECT_TRUE(contentOf(anchored.adjusted(QUrl::RemoveFragment)).contains("run test topic"));

    // The paths with .. try to leave the unpacked folder: sub/../../x.htm goes one level down and
    // two up, which ends beside it.
    for (const QString& topic : {QString(), QStringLiteral("missing.htm"), QStringLiteral("../../../etc/passwd"),
                                 QStringLiteral("sub/../../x.htm"), QStringLiteral(".source")}) {
        const QUrl url = help.topicUrl(topic);
        EXPECT_TRUE(contentOf(url).contains("start page")) << topic.toStdString() << " -> " << url.toString().toStdString();
        // The slash at the end keeps a neighbour whose name merely begins like the folder's from
        // passing.
        EXPECT_TRUE(url.toLocalFile().startsWith(help.folder() + u'/')) << url.toString().toStdString();
    }
    EXPECT_TRUE(help.folder().startsWith(cache() + u'/'));
}

TEST_F(HelpFiles, UnpackedOnceAndAgainWhenTheFileChanges)
{
    const QString file = helpFile();
    CompiledHelp help(file, cache());
    const QString page = help.topicUrl(QStringLiteral("RunTest.htm")).toLocalFile();
    // A mark in the unpacked copy shows whether it was unpacked again.
    QFile mark(help.folder() + QStringLiteral("/mark"));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.close();

    // A second object on the same file and cache stands for a later start of the program; it must
    // give the same page path and leave the mark alone.
    CompiledHelp again(file, cache());
    EXPECT_EQ(again.topicUrl(QStringLiteral("RunTest.htm")).toLocalFile(), page);
    EXPECT_TRUE(QFileInfo::exists(mark.fileName())) << "the same file is not unpacked again";

    // The bytes stay as they were and just the times change. They move into the past, so a check
    // that looked for a newer file would miss it.
    const utimbuf older{1'000'000'000, 1'000'000'000};
    ASSERT_EQ(utime(QFile::encodeName(file).constData(), &older), 0);
    EXPECT_TRUE(contentOf(CompiledHelp(file, cache()).topicUrl(QString())).contains("start page"));
    // The mark was never part of the help file, so its absence shows that the old folder was
    // cleared and not merely written over.
    EXPECT_FALSE(QFileInfo::exists(mark.fileName())) << "a changed file is unpacked again";
}

TEST_F(HelpFiles, MissingOrDamagedFilesGiveAClearMessage)
{
    const QString missing = m_programDir.filePath(QStringLiteral("missing.chm"));
    try {
        // Construction and lookup share one statement inside the try, so the error may come from
        // either.
        CompiledHelp(missing, cache()).topicUrl(QString());
        ADD_FAILURE() << "no error for a missing file";
    } catch (const os::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Файл справки \"%1\" не найден.").arg(missing));
    }

    const QString damaged = m_programDir.filePath(QStringLiteral("damaged.chm"));
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // ITSF is the signature compiled help files begin with. A look at the first four bytes would
    // accept this file, so the damage has to be noticed further in.
    file.write("ITSF this is no help file");
    file.close();
    try {
        CompiledHelp(damaged, cache()).topicUrl(QString());
        ADD_FAILURE() << "no error for a damaged file";
    } catch (const os::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Файл справки \"%1\" не удалось прочитать.").arg(damaged));
    }
}

TEST_F(HelpFiles, TheDesktopShellOpensTheTopicInTheBrowser)
{
    UrlRecorder browser;
    testsupport::ScriptedPrompts prompts;
    // Set before the shell is made, so that the shell's unpacked pages land in the test's own
    // cache folder.
    testsupport::EnvGuard cacheHome("XDG_CACHE_HOME", QFile::encodeName(cache()));

    os::DesktopShell shell;
    EXPECT_TRUE(shell.showHelp(helpFile(), QStringLiteral("RunTest.htm")));
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(browser.opened.first().toLocalFile().startsWith(cache() + QStringLiteral("/kestrova/help/")));
    EXPECT_TRUE(contentOf(browser.opened.first()).contains("run test topic"));

    // The answer is queued first because the message is shown while showHelp runs.
    prompts.answerMessage(os::ModalResult::OK, QStringLiteral("не найден"));
    EXPECT_FALSE(shell.showHelp(m_programDir.filePath(QStringLiteral("missing.chm")), QString()));
    // Still one URL, the one from the first call: the failed request opened nothing.
    EXPECT_EQ(browser.opened.size(), 1);
    ASSERT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown().first().message.type, os::MsgType::Error);
}

#include "CompiledHelpTest.moc"
