#pragma once

// The framework's dialog factory of the host program: each creation function
// makes the window of halvex/exchange, halvex/lists or halvex/records where
// that window exists, and otherwise keeps the base's "not available" error.
// A new window adds its override here, beside the others.

#include "FrameworkDialogs.h"

namespace halvexhost {

class ProductionDialogs : public velmor::FrameworkDialogs
{
};

} // namespace halvexhost
