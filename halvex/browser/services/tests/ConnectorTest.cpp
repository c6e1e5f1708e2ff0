/*
 * Checks the connector first alone and then inside a complete host. The value and resource tests
 * build a bare connector and need no database, while the host tests create a HostOnFixture, change
 * its data by SQL and look at what the connector, the main data module or the prompts then show.
 * Several of them alter or delete rows after a first read, so that an unchanged answer proves it
 * came from memory. Server events arrive asynchronously, and waitUntil runs the event loop until
 * they do.
 */
#include "halvex/browser/tests/HostTestSupport.h"

#include "halvex/browser/services/HostServices.h"
#include "halvex/browser/mainwindow/MainDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "testsupport/ScriptedPrompts.h"

#include <QCoreApplication>
#include <QDate>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

using namespace velmor;
using browsertest::HostOnFixture;

namespace {

TFormatSettings comma()
{
    TFormatSettings fs;
    fs.DecimalSeparator = u',';
    return fs;
}

// Returns without a word when the time runs out, so the caller must check the condition again
// afterwards.
void waitUntil(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

} // namespace

TEST(ConnectorValuesTest, VarToTextAndVarToFloat)
{
    struct Case
    {
        QVariant value;
        bool commaSeparator;
        QString text;
        double number;
    };
    // Some values are chosen for their edges. -0.125 is exact in binary, so its hundredfold -12.5
    // is a true half and shows rounding away from zero. 4294967301 is 2^32 + 5 and would come out
    // as 5 if it were cut to 32 bits.
    const QList<Case> cases{
        {QStringLiteral("3,14159"), true, QStringLiteral("3,14"), 3.14},
        {QStringLiteral("3.14159"), false, QStringLiteral("3.14"), 3.14},
        {QStringLiteral("3.14159"), true, QStringLiteral("3.14159"), 0}, // no number with a comma separator
        {QStringLiteral("2.50"), false, QStringLiteral("2.5"), 2.5},
        {QStringLiteral("7"), false, QStringLiteral("7"), 7},
        {QStringLiteral(" 1.006 "), false, QStringLiteral("1.01"), 1.01},
        {QStringLiteral("-0.125"), false, QStringLiteral("-0.13"), -0.13},
        {QStringLiteral("Иванов"), false, QStringLiteral("Иванов"), 0},
        {QStringLiteral(""), false, QStringLiteral(" "), 0},
        {VarNull(), false, QStringLiteral(" "), 0},
        {QVariant(), false, QStringLiteral(" "), 0},
        {1.239, false, QStringLiteral("1.239"), 1.24}, // a float's text is not rounded
        {5, false, QStringLiteral("5"), 0},             // an integer is no float
        {qlonglong(4294967301), false, QStringLiteral("4294967301"), 0},
        {QDate(2024, 9, 1), false, QStringLiteral("01.09.2024"), 0},
        {QByteArray("\x01\x02"), false, QStringLiteral("?"), 0},
    };
    for (const Case& c : cases) {
        // A new connector for each case keeps the comma setting of one from reaching the next.
        TVelmorDMConnector connector;
        if (c.commaSeparator)
            connector.FormatSettings = comma();
        EXPECT_EQ(connector.VarToText(c.value), c.text) << c.value.toString().toStdString();
        EXPECT_DOUBLE_EQ(connector.VarToFloat(c.value), c.number) << c.value.toString().toStdString();
    }
}

TEST(ConnectorValuesTest, FormatsAndUserId)
{
    TVelmorDMConnector connector;
    EXPECT_EQ(connector.DateToText(QDate(2024, 9, 1)), "01.09.2024");
    EXPECT_EQ(connector.TimeToText(QTime(8, 5, 3)), "08:05:03");

    // Without a USER_ID the answer is a real integer zero, which must not pass for null.
    const QVariant none = connector.GetUserID();
    EXPECT_FALSE(VarIsNull(none));
    EXPECT_EQ(none.typeId(), QMetaType::Int);
    EXPECT_EQ(none.toInt(), 0);
    connector.CurrentUser.SetValue(QStringLiteral("USER_ID"), qlonglong(42));
    EXPECT_EQ(connector.GetUserID().toLongLong(), 42);
}

// The program's sources are searched for quoted keys, so a mistyped key fails here and not as a
// missing text at run time. Adding or removing a resource means changing the expected count too.
TEST(ConnectorResourcesTest, TheTableHas157KeysAndHoldsEveryKeyTheCodeQuotes)
{
    TVelmorDMConnector connector;
    connector.LoadResources();
    const TResourceList& list = connector.StrRes.GetResourceList();
    EXPECT_EQ(list.size(), 157);
    EXPECT_EQ(list.value(QStringLiteral("RES#EDIT_REGIME")), QStringLiteral(" [режим редактирования]"));
    EXPECT_EQ(list.value(QStringLiteral("RES#FILTROBJCAPTION")), QStringLiteral("\"%s\", поиск объектов \"%s\".%s"));

    // Keys built at run time (a prefix and a digit) are found by their prefix.
    const QRegularExpression quoted(QStringLiteral("\"(RES#[A-Z0-9_]+)"));
    QSet<QString> missing;
    int seen = 0;
    QDirIterator it(QStringLiteral(SUITE_SOURCE_DIR "/halvex"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // This drops every folder named tests below the source root, at any depth.
        if (path.contains(QStringLiteral("/tests/")))
            continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = quoted.globalMatch(text); m.hasNext();) {
            // The pattern asks for no closing quote, so a capture ends at the first character
            // outside the set: "RES#AB%1" would yield RES#AB, which is then tried as a prefix.
            const QString key = m.next().captured(1);
            ++seen;
            const bool found = list.contains(key)
                || std::any_of(list.keyBegin(), list.keyEnd(), [&](const QString& k) { return k.startsWith(key); });
            // Being a set, it names a key once per file however often that file quotes it.
            if (!found)
                missing.insert(key + QStringLiteral(" in ") + path);
        }
    }
    // Without this a wrong source folder would find no keys, leave the missing set empty and let
    // the test pass.
    EXPECT_GT(seen, 5);
    EXPECT_TRUE(missing.isEmpty()) << QStringList(missing.values()).join(u'\n').toStdString();
}

TEST(FrameworkHostTest, OpensTheConnectionsFillsTheServicesAndFreesEverything)
{
    auto f = std::make_unique<HostOnFixture>();
    TVelmorDMConnector& c = f->host->Connector();
    EXPECT_TRUE(c.dbBase.isConnected());
    EXPECT_TRUE(c.dbBin.isConnected());
    EXPECT_TRUE(c.dbBlob.isConnected());
    EXPECT_EQ(c.dbBase.params().role, "KESTROVA_ROLE");
    // The global pointers must name the host's own objects; they are compared again after the host
    // is gone, when they must be null.
    EXPECT_EQ(VelmorDMConnector, &c);
    EXPECT_EQ(MainDM, &f->host->MainData());
    EXPECT_NE(MainMDIForm, nullptr);
    EXPECT_NE(UserSettingsForm, nullptr);
    EXPECT_NE(ObjBufferForm, nullptr);
    EXPECT_EQ(c.Settings.GetValue(QStringLiteral("LANG")).toString(), "ru");
    EXPECT_EQ(c.DataFolder, f->school.dir());
    EXPECT_EQ(GetResourceText(QStringLiteral("RES#ERRORCAPTION")), "Ошибка");
    EXPECT_EQ(c.trBase.options().isolation, fb::Isolation::ReadCommitted);
    EXPECT_GT(c.trBase.options().lockTimeoutSeconds, 0);

    // A worker that leaves the list through the GUI thread is joined first.
    QThread* worker = QThread::create([] { QThread::msleep(300); });
    // With the worker as context object the lambda runs in the thread that created the worker,
    // here the GUI thread, and only when its events are processed. That may be after the host has
    // gone, hence the test of MainDM.
    QObject::connect(worker, &QThread::finished, worker, [worker] {
        if (MainDM)
            MainDM->RemoveThread(worker);
    });
    f->host->MainData().AddThread(worker);
    worker->start();
    // The worker sleeps 300 ms and is still running at this point, so the host's destruction has
    // to wait for it.
    f->host.reset();
    EXPECT_TRUE(worker->isFinished());
    EXPECT_EQ(VelmorDMConnector, nullptr);
    EXPECT_EQ(MainMDIForm, nullptr);
    // The thread object stays the test's own; the host only joins it.
    delete worker;
}

TEST(FrameworkHostTest, TypeCaptionAndDatabaseVersionKeptAfterTheFirstRead)
{
    HostOnFixture f;
    TVelmorDMConnector& c = f.host->Connector();
    // Clearing the log first keeps calls made while the host was opening out of the count below.
    f.school.clearCalls();
    EXPECT_EQ(c.GetTypeCaption(8), "Класс");
    EXPECT_EQ(c.GetTypeCaption(999), "");
    const auto calls = f.school.calls(QStringLiteral("TYPES_LIST"));
    // Two questions give two calls: captions are asked of the database each time, unlike the
    // version below.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].arg(QStringLiteral("LANG_CODE")).toString(), "ru");

    EXPECT_EQ(c.GetDatabaseVersion(), "2.5.1.120");
    // The row changes behind the connector's back, and the second answer must still be the first
    // one.
    f.school.exec(QStringLiteral("UPDATE VER SET VER_BUILD = 121"));
    EXPECT_EQ(c.GetDatabaseVersion(), "2.5.1.120");
}

TEST(FrameworkHostTest, FailedVersionReadIsKeptToo)
{
    HostOnFixture f;
    f.school.exec(QStringLiteral("DROP TABLE VER"));
    TVelmorDMConnector& c = f.host->Connector();
    EXPECT_EQ(c.GetDatabaseVersion(), "0.0.0.0");
    f.school.exec(QStringLiteral("CREATE TABLE VER (VER_MAJOR INTEGER, VER_MINOR INTEGER, VER_RELEASE INTEGER, "
                                 "VER_BUILD INTEGER)"));
    f.school.exec(QStringLiteral("INSERT INTO VER VALUES (3, 0, 0, 1)"));
    EXPECT_EQ(c.GetDatabaseVersion(), "0.0.0.0");
}

TEST(FrameworkHostTest, LoadIconFillsBothIndexesAndAnswersFromTheCache)
{
    HostOnFixture f;
    TMainDM& dm = f.host->MainData();
    // An invalid variant leaves ICON_ID out of the record altogether, so a missing key and a null
    // value are tested as separate cases. The pair holds the indexes of the small and the large
    // icon, with -1 for none.
    const auto icon = [&](const QVariant& iconId) {
        auto r = std::make_unique<TAssociativeArray>();
        if (iconId.isValid())
            r->SetValue(QStringLiteral("ICON_ID"), iconId);
        dm.LoadIcon(*r);
        return std::pair(r->GetValue(QStringLiteral("ICON16")).toInt(), r->GetValue(QStringLiteral("ICON32")).toInt());
    };
    EXPECT_EQ(icon(QVariant()), std::pair(-1, -1));
    EXPECT_EQ(icon(VarNull()), std::pair(-1, -1));
    // Both sizes share one numbering: icon 1 takes 0 and 1, and icon 3 takes 2 for its only size.
    // That makes the three streams counted below, as the unknown icon 999 adds none.
    EXPECT_EQ(icon(1), std::pair(0, 1));
    EXPECT_EQ(icon(3), std::pair(2, -1)); // 16 pixels only
    EXPECT_EQ(icon(999), std::pair(-1, -1));
    EXPECT_FALSE(f.host->Connector().trBin.isActive());

    // With the rows gone, only an answer from memory can still give the same indexes.
    f.school.exec(QStringLiteral("DELETE FROM ICONS"));
    EXPECT_EQ(icon(1), std::pair(0, 1)); // the cache answers
    EXPECT_EQ(dm.IconStreams.size(), 3u);
    QPixmap pm;
    // Index 1 is the large picture of icon 1, hence the width of 32. Index 3 lies one past the
    // last stream and -1 means no icon, so both give null.
    EXPECT_TRUE(pm.loadFromData(*dm.GetIconStream(1), "ICO"));
    EXPECT_EQ(pm.width(), 32);
    EXPECT_EQ(dm.GetIconStream(3), nullptr);
    EXPECT_EQ(dm.GetIconStream(-1), nullptr);

    // A failing read rolls trBin back and propagates.
    EXPECT_THROW(icon(QStringLiteral("не число")), std::exception);
    EXPECT_FALSE(f.host->Connector().trBin.isActive());
}

TEST(FrameworkHostTest, ShutdownPostedByTheServerWarnsTheUserOnce)
{
    HostOnFixture f;
    testsupport::ScriptedPrompts prompts;
    // The answer is scripted before the event is posted, so the message box finds it ready when it
    // appears.
    prompts.answerMessage(os::ModalResult::OK, FrameworkHost::ShutdownWarningText());
    f.school.exec(QStringLiteral("EXECUTE PROCEDURE FX_POST_SHUTDOWN"));
    waitUntil([&] { return prompts.allAnswered(); });
    EXPECT_TRUE(prompts.allAnswered());
    // The second attachment's alert comes too; it shows nothing more.
    for (int i = 0; i < 30; ++i) {
        // Thirty rounds of 10 ms leave about 0.3 seconds for late alerts; a second warning would
        // raise the count of shown prompts.
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_EQ(prompts.shown().size(), 1);
    EXPECT_EQ(prompts.shown().at(0).message.caption, "Предупреждение");
}
