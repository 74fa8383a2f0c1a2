#pragma once
// A failure whose text is already translated and is shown to the user as it stands.

#include "exception/Exception.h"

namespace oru::plugin_common {

class ExceptionWithUIString : public CloneableException<ExceptionWithUIString>
{
public:
    using CloneableException<ExceptionWithUIString>::CloneableException;
};

} // namespace oru::plugin_common
