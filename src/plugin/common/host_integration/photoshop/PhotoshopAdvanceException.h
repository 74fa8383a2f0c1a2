#pragma once
// A host advance-state call that failed, carried out of the tile writer with the host's code.

#include <cstdint>

#include "exception/Exception.h"

namespace oru::plugin_common {

class PhotoshopAdvanceException : public CloneableException<PhotoshopAdvanceException>
{
public:
    explicit PhotoshopAdvanceException(std::int32_t code) : _code(code) {}
    std::int32_t code() const { return _code; }

private:
    std::int32_t _code;
};

} // namespace oru::plugin_common
