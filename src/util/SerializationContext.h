#pragma once

namespace oru::util {

// Empty base of the context objects that serialisation code (values, undo commands) receives and
// casts to what it expects; modules derive their own.
class SerializationContext
{
public:
    virtual ~SerializationContext() = default;
};

} // namespace oru::util
