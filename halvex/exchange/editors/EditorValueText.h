#pragma once

// A parameter value as the editors show and compare it: Null and
// Unassigned as no text, anything else as Qt writes it.

#include "halvex/base/VelmorVariants.h"

namespace velmor {

inline QString EditorValueText(const QVariant& v)
{
    return VarIsNullOrEmpty(v) ? QString() : v.toString();
}

} // namespace velmor
