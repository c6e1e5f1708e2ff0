#pragma once

#include "platform/fb/Fb.h"

namespace sqltests {

// The SQL NULL that the procedure calls of these tests pass.
inline const fb::Value N;

} // namespace sqltests
