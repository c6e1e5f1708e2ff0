#pragma once

// A step of a window's handler whose failure the user is shown, as an
// exception escaping an event handler would be.

#include <functional>

namespace velmor {

// True when the step ran through; false when it failed and was shown.
bool RunShowingFailure(const std::function<void()>& step);

} // namespace velmor
