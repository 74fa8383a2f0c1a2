#pragma once
// The exception of the imaging layer. Codes 1 to 4 are the failure kinds of tile jobs:
// 1 "IO", 2 "GPU error", 3 "Rendering error", 4 "Out of memory".

#include <cstdint>
#include <string>

#include "exception/Exception.h"

namespace oru::imaging {

class ImagingException : public CloneableException<ImagingException> {
public:
    ImagingException(std::int32_t code, const std::string& message, const std::string& detail = std::string())
        : CloneableException<ImagingException>(detail.empty() ? message : message + " (" + detail + ")"), _code(code),
          _detail(detail)
    {
    }

    std::int32_t code() const { return _code; }
    const std::string& detail() const { return _detail; }

private:
    std::int32_t _code;
    std::string _detail;
};

} // namespace oru::imaging
