/*
 * Gives file-system failures a type of their own that carries just a message; through
 * CloneableException, clone and rethrow keep that type.
 */
#pragma once

#include "exception/Exception.h"
#include "text/FastString.h"

namespace oru::filesystem {

// The error of every failing file-system action.
class FSException : public CloneableException<FSException>
{
public:
    explicit FSException(const text::FastString& message) : CloneableException<FSException>(message.toStdString()) {}
    explicit FSException(const std::string& message) : CloneableException<FSException>(message) {}
    explicit FSException(const char* message) : CloneableException<FSException>(std::string(message)) {}
};

} // namespace oru::filesystem
