#include "halvex/browser/tests/HostTestSupport.h"

#include "halvex/browser/datamodule/ChildDMUnit.h"
#include "halvex/browser/services/VelmorDMConnectorUnit.h"
#include "platform/os/Application.h"
#include "testsupport/FirebirdServer.h"
#include "testsupport/ScriptedPrompts.h"

#include <gtest/gtest.h>

using namespace velmor;
using namespace testsupport::school;
using os::ModalResult;

// The server stops under a running host and starts again: the user is asked
// once per action in Russian, and after "Да" the host goes on where it was.
TEST(ConnectionLossTest, TheHostConnectsAgainWhenTheUserSaysSoAndStoresWhatItCouldNot)
{
    testsupport::FirebirdServer server(QStringLiteral("masterkey"));
    try {
        server.start();
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    browsertest::RegistryScope registry;
    testsupport::SchoolFixture school;
    school.disconnect(); // the server holds the files from now on
    TAssociativeArray user;
    TAssociativeArray settings;
    TFrameworkHostParams params = browsertest::hostParams(school, user, settings);
    params.base = params.bin = server.params(school.basePath());
    params.blob = server.params(school.blobPath());
    FrameworkHost host(params);

    TAssociativeArray task;
    task.SetValue(QStringLiteral("LEVEL_ID"), kBrowserLevel);
    TChildDM dm(&host.Connector().CurrentUser, &task, qlonglong(kSchool));
    const auto store = [&dm](const QString& text) {
        TAssociativeArray r;
        r.SetValue(QStringLiteral("OBJ_ID"), kPupil3);
        r.SetValue(QStringLiteral("PARAM_ID"), 57);
        r.SetValue(QStringLiteral("PARAM_TYPE"), 8);
        r.SetValue(QStringLiteral("VAL"), text);
        return dm.SaveParamValue(r);
    };
    const auto stored = [&host] {
        fb::Transaction tr(host.Connector().dbBase);
        tr.start();
        return tr.queryValue(QStringLiteral("SELECT V FROM VAL_GET(:O, :P, 0)"), {{"O", kPupil3}, {"P", 57}})
            .toString();
    };
    ASSERT_TRUE(store(QStringLiteral("до остановки")));

    const int port = server.port();
    server.stop();
    {
        // One question, no engine text; the store is abandoned.
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::No, FrameworkHost::ConnectionLostText());
        EXPECT_THROW(store(QStringLiteral("без сервера")), os::EAbort);
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_EQ(prompts.shown().size(), 1);
        EXPECT_FALSE(host.Connector().IsConnected());
    }
    {
        // The next action asks again; with the server still away, connecting
        // fails and says why.
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes, FrameworkHost::ConnectionLostText())
            .answerMessage(ModalResult::No, QStringLiteral("Не удалось подключиться к базе данных:"));
        try {
            store(QStringLiteral("без сервера"));
        } catch (...) {
            os::handleEventException(std::current_exception()); // as the event loop does
        }
        EXPECT_TRUE(prompts.allAnswered());
        EXPECT_FALSE(host.Connector().IsConnected());
    }

    server.setFirstPort(port);
    ASSERT_NO_THROW(server.start());
    ASSERT_EQ(server.port(), port);
    {
        testsupport::ScriptedPrompts prompts;
        prompts.answerMessage(ModalResult::Yes, FrameworkHost::ConnectionLostText());
        try {
            store(QStringLiteral("без сервера"));
        } catch (...) {
            os::handleEventException(std::current_exception()); // as the event loop does
        }
        EXPECT_TRUE(prompts.allAnswered());
    }
    ASSERT_TRUE(host.Connector().IsConnected());
    EXPECT_EQ(stored(), "до остановки") << "nothing of the abandoned stores";
    {
        testsupport::ScriptedPrompts none;
        EXPECT_TRUE(store(QStringLiteral("после подключения")));
    }
    EXPECT_EQ(stored(), "после подключения");
}
