/*
 * Runs a step, turning any exception it throws into a shown message and a false result.
 */
#include "ShownStep.h"

#include "platform/os/Application.h"

#include <exception>

namespace velmor {

bool RunShowingFailure(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (...) {
        os::showException(std::current_exception());
        return false;
    }
}

} // namespace velmor
