#pragma once
// Base of the program's own exceptions. clone and rethrow keep the most-derived type, so an
// exception caught on one thread can be thrown again, as itself, on another.

#include <exception>
#include <string>

namespace oru {

class Exception : public std::exception
{
public:
    Exception();
    explicit Exception(std::string message);
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override;

    const char* what() const noexcept override;
    // A heap copy of the most-derived type; the caller owns it.
    virtual Exception* clone() const;
    [[noreturn]] virtual void rethrow() const;

private:
    std::string _message;
};

// Concrete exceptions derive as `class E : public CloneableException<E>`.
template <class E> class CloneableException : public Exception
{
public:
    using Exception::Exception;
    Exception* clone() const override { return new E(static_cast<const E&>(*this)); }
    [[noreturn]] void rethrow() const override { throw static_cast<const E&>(*this); }
};

} // namespace oru

namespace oru::text {

// Thrown by the code-page conversions; deliberately outside the oru::Exception family.
class EncodingConversionError : public std::exception
{
public:
    const char* what() const noexcept override { return "EncodingConversionError"; }
};

} // namespace oru::text
