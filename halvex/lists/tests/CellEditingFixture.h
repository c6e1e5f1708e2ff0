#pragma once

// Around a list window whose cells a test edits: the module on the school
// fixture, the value editors of the recording factory, a clock that stands
// still, and the cell records the window's scripted thread hands over
// (`canned`). The values stored are the fixture's logged VAL_ADD calls.

#include "FakeWaitClock.h"
#include "ListsDialogs.h"
#include "ModuleOnFixture.h"
#include "testsupport/ScriptedPrompts.h"

namespace liststest {

struct CellEditingFixture : ModuleOnFixture
{
    testsupport::ScriptedPrompts prompts;
    ListsDialogs dialogs;
    FakeWaitClock clock;
    velmor::TAssociativeArrayList canned;

    QList<testsupport::FixtureCall> stores() const { return f.school.calls(QStringLiteral("VAL_ADD")); }
};

} // namespace liststest
