#include "exception/Exception.h"

#include "assert/Assert.h"

#include <typeinfo>
#include <utility>

namespace oru {

Exception::Exception() : _message("oru::Exception") {}

Exception::Exception(std::string message) : _message(std::move(message)) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
    return _message.c_str();
}

// Only for objects that are exactly an Exception; a class that derives without
// CloneableException loses its derived part here, which the check makes visible.
Exception* Exception::clone() const
{
    ORU_ASSERT(typeid(*this) == typeid(Exception));
    return new Exception(_message);
}

void Exception::rethrow() const
{
    ORU_ASSERT(typeid(*this) == typeid(Exception));
    throw Exception(_message);
}

} // namespace oru
