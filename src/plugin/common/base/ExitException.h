#pragma once
// Ends a plug-in run at once; the host integration answers it like Cancel. Its text is not shown.

#include "exception/Exception.h"

#include <string>

namespace oru::plugin_common {

class ExitException : public CloneableException<ExitException>
{
public:
    ExitException() : CloneableException<ExitException>(std::string()) {}
    explicit ExitException(const Exception& other) : CloneableException<ExitException>(std::string(other.what())) {}
};

} // namespace oru::plugin_common
