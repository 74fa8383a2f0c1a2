#pragma once
// An exception whose message is a text for the user, already translated by the thrower, and shown
// unchanged in place of a generic failure message.

#include "exception/Exception.h"
#include "text/FastString.h"

namespace oru::plugin_common {

class ExceptionWithUIString : public CloneableException<ExceptionWithUIString>
{
public:
    explicit ExceptionWithUIString(const text::FastString& uiText)
        : CloneableException<ExceptionWithUIString>(uiText.toStdString())
    {
    }
};

} // namespace oru::plugin_common
