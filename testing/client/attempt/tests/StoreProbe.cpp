// One pupil's testing client, reduced to the store: connects to the database
// named on the command line, answers the fixed-list test of the small course,
// says "ready", waits for a line on its input and stores a first control
// attempt. Exit code 0 when the attempt was stored without any message box.
// With "refused" the answer to the second question holds a character the
// database cannot store, and the first box the store shows prints "box" on
// the standard output and stays up until the probe is killed.
//
//   testingclient_store_probe <database> <pupil code> [refused]

#include "common/mFuncs.h"
#include "platform/os/Prompts.h"
#include "testing/client/attempt/QuestInfo.h"
#include "testing/client/attempt/QuestStore.h"
#include "testing/client/attempt/Scoring.h"
#include "testing/db/Data.h"
#include "testing/db/Global.h"
#include "testing/fixture/SmallCourse.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

// Every box is a failure here: it is printed and answered No.
class PrintingPrompts : public os::Prompts
{
public:
    os::ModalResult message(const os::MessageRequest& request) override
    {
        std::fprintf(stderr, "box: %s\n", request.text.toUtf8().constData());
        shown = true;
        if (staysUp) {
            std::printf("box\n");
            std::fflush(stdout);
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        return os::ModalResult::No;
    }
    bool password(const QString&, const QString&, QString&, int) override { return false; }
    bool input(const QString&, const QString&, QString&) override { return false; }
    QString openFile(const os::FileRequest&) override { return {}; }
    QString saveFile(const os::FileRequest&) override { return {}; }
    QString chooseFolder(const QString&, const QString&, QWidget*) override { return {}; }

    bool shown = false;
    bool staysUp = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool refused = argc == 4 && QByteArray(argv[3]) == "refused";
    if (argc != 3 && !refused) {
        std::fprintf(stderr, "usage: %s <database> <pupil code> [refused]\n", argv[0]);
        return 2;
    }
    const QString database = QString::fromLocal8Bit(argv[1]);
    const int pupil = QString::fromLocal8Bit(argv[2]).toInt();
    PrintingPrompts prompts;
    prompts.staysUp = refused;
    os::setPrompts(&prompts);
    ScopedCmdLineParams switches({QStringLiteral("/DBName=") + database});
    ProgCode = QStringLiteral("JX");
    try {
        TdmStat dm;
        if (!dm.ConnectAndCheck(QStringLiteral("Tarnel"), QStringLiteral("jx_Result")))
            return 3;
        TTestQuestList list(smallcourse::kTestFixed, 2);
        ScoreAnswer(*list.FindByQID(smallcourse::kQuestA), QStringLiteral("1,3"));
        ScoreAnswer(*list.FindByQID(smallcourse::kQuestB),
                    refused ? QStringLiteral("скорость ✓") : QStringLiteral("скорость"));
        for (int i = 0; i < list.Count(); ++i)
            ScoreAnswer(*list.Items(i), list.Items(i)->UserAnswer);

        std::printf("ready\n");
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);

        const bool stored = StoreWithReconnect(list, pupil, false, QDateTime(QDate(2024, 5, 13), QTime(9, 0)),
                                               QTime(0, 5), true)
                         == StoreOutcome::Stored;
        os::setPrompts(nullptr);
        return stored && !prompts.shown ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 4;
    }
}
