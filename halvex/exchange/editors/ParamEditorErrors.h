#pragma once

// The errors the value editors raise from StoreValue; the dialog shows them
// in the application's error box and stays open.

#include "platform/os/Exceptions.h"

namespace velmor {

// The input does not satisfy the field's mask.
class EParamValueInvalid : public os::Exception
{
public:
    using os::Exception::Exception;
};

// A picture file of a type the editor does not take, or one that does not
// read as its type.
class EPictureNotSupported : public os::Exception
{
public:
    using os::Exception::Exception;
};

} // namespace velmor
