/*
 * Checks two database steps of a packet export through a host fixture whose school database lists
 * the procedures called and can be told to make one raise. A single test runs through the level,
 * the calls, the stamp and the failures, and each block builds on the state the one before it
 * left.
 */
#include "PacketExportUnit.h"

#include "ChildDMUnit.h"
#include "HostTestSupport.h"
#include "VelmorDMConnectorUnit.h"

#include <gtest/gtest.h>

namespace {

class PacketExportSteps : public ::testing::Test
{
protected:
    browsertest::HostOnFixture h;
    velmor::TChildDM dm;

    // Drops the calls recorded so far, so that procs() starts empty for the test body.
    void SetUp() override { h.school.clearCalls(); }
    QStringList procs() const
    {
        QStringList names;
        for (const auto& c : h.school.calls())
            names << c.proc;
        return names;
    }
};

// The recalculations run at level 1 only, in order, each committed; the
// stamp stores the time of the export; a failure passes on and leaves no
// transaction running.
TEST_F(PacketExportSteps, RecalculationAtLevelOneAndTheStamp)
{
    // Level 2 has to come first: the recorded calls are not cleared between the blocks, so the
    // list can be checked for being empty only before the level 1 run fills it.
    h.host->Connector().DatabaseLevel = 2;
    EXPECT_TRUE(velmor::CalcExportContingent(dm));
    EXPECT_TRUE(procs().isEmpty());

    h.host->Connector().DatabaseLevel = 1;
    EXPECT_TRUE(velmor::CalcExportContingent(dm));
    EXPECT_EQ(procs(), (QStringList{QStringLiteral("EXPORT_CONTINGENT_CALC"), QStringLiteral("EXPORT_POST_AS_WORK_FUNC")}));
    EXPECT_FALSE(h.host->Connector().trBase.isActive());

    EXPECT_TRUE(velmor::SetLastExportDate(dm));
    EXPECT_EQ(h.school.value(QStringLiteral("SELECT INFO_NAME FROM FX_INFO WHERE INFO_KEY = 'LAST_EXPORT_DATE'"))
                  .toString(),
              QStringLiteral("LAST_EXPORT_DATE"));
    EXPECT_FALSE(h.school.value(QStringLiteral("SELECT VAL FROM FX_INFO WHERE INFO_KEY = 'LAST_EXPORT_DATE'")).isNull());

    // This is the second of the two procedures, so the failure comes after EXPORT_CONTINGENT_CALC
    // has had its turn.
    h.school.setBehaviour(QStringLiteral("EXPORT_POST_AS_WORK_FUNC"), QStringLiteral("raise"), QStringLiteral("сбой"));
    EXPECT_THROW(velmor::CalcExportContingent(dm), os::Exception);
    EXPECT_FALSE(h.host->Connector().trBase.isActive());
    h.school.setBehaviour(QStringLiteral("INFO_KEY_SET"), QStringLiteral("raise"), QStringLiteral("сбой"));
    EXPECT_THROW(velmor::SetLastExportDate(dm), os::Exception);
    EXPECT_FALSE(h.host->Connector().trBase.isActive());
}

} // namespace
