#pragma once
// A failure whose text is already translated by the thrower and is shown to the user as it stands, in
// place of a generic failure message.

#include "exception/Exception.h"
#include "text/FastString.h"

#include <string>

namespace oru::plugin_common {

class ExceptionWithUIString : public CloneableException<ExceptionWithUIString>
{
public:
    using CloneableException<ExceptionWithUIString>::CloneableException;

    explicit ExceptionWithUIString(const char* uiText)
        : CloneableException<ExceptionWithUIString>(std::string(uiText))
    {
    }

    explicit ExceptionWithUIString(const text::FastString& uiText)
        : CloneableException<ExceptionWithUIString>(uiText.toStdString())
    {
    }
};

} // namespace oru::plugin_common
