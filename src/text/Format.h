#pragma once
// The "%*" formatter: a format text with placeholders ("%*" the next argument, "%N" the N-th,
// "%%" a percent sign, "%(...)" a skipped clamp) and arguments that are already text.
// Bad formats never throw: faults show up as fixed markers in the output.

#include "text/FastString.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace oru::text {

class FormatStream;

class TextFormat
{
public:
    TextFormat() = default;
    TextFormat(const TextFormat&) = delete;
    TextFormat& operator=(const TextFormat&) = delete;
    virtual ~TextFormat();
    virtual void addArgument(const FastString& argument) = 0;
    virtual void discard() {}
    virtual void format() = 0;
    virtual FastString result() { return FastString(); }

private:
    friend class FormatStream;
    // Handles are owned by one thread, so the count is a plain integer.
    int32_t _refCount = 0;
};

class StringTextFormat : public TextFormat
{
public:
    // The format text is not copied and must outlive the object (in practice a literal).
    explicit StringTextFormat(const char* formatText);
    void addArgument(const FastString& argument) override;
    void format() override;
    virtual void appendText(const FastString& piece) = 0;

protected:
    const char* _format; // also the parse position
    std::vector<FastString> _arguments;
};

// Number printing.
// "%g" in the "C" locale (setting 0) or the user's default locale (setting 1).
FastString toString(double value, int localeSetting);
// "0x" and upper-case hexadecimal digits.
FastString pointerToHexString(const void* pointer);

class FormatStream
{
public:
    // A string format over the text (makeStringBufferFormat).
    FormatStream(const char* formatText);
    // Takes a new handle on the format object.
    explicit FormatStream(TextFormat* format);
    FormatStream(const FormatStream& other);
    FormatStream& operator=(const FormatStream& other);
    ~FormatStream();

    FastString str() const;
    FormatStream discard() const;
    FormatStream add(const FastString& argument) const;
    TextFormat* format() const { return _format; }

private:
    void acquire();
    void release();
    TextFormat* _format;
};

FormatStream makeStringBufferFormat(const char* formatText);

FormatStream operator%(const FormatStream& f, const FastString& value);
FormatStream operator%(const FormatStream& f, const char* value);
FormatStream operator%(const FormatStream& f, const std::string& value);
FormatStream operator%(const FormatStream& f, bool value);
FormatStream operator%(const FormatStream& f, short value);
FormatStream operator%(const FormatStream& f, int value);
FormatStream operator%(const FormatStream& f, long value);
FormatStream operator%(const FormatStream& f, long long value);
FormatStream operator%(const FormatStream& f, unsigned short value);
FormatStream operator%(const FormatStream& f, unsigned value);
FormatStream operator%(const FormatStream& f, unsigned long value);
FormatStream operator%(const FormatStream& f, unsigned long long value);
FormatStream operator%(const FormatStream& f, float value);
FormatStream operator%(const FormatStream& f, double value);
FormatStream formatPointer(const FormatStream& f, const void* value);

// Any other pointer: "@" and its address in upper-case hexadecimal.
template <class P>
requires(!std::is_same_v<std::remove_cv_t<P>, char>) FormatStream operator%(const FormatStream& f, P* value)
{
    return formatPointer(f, static_cast<const void*>(value));
}

} // namespace oru::text

// A string format that collects its output in memory.
class StringBufferTextFormat : public oru::text::StringTextFormat
{
public:
    explicit StringBufferTextFormat(const char* formatText);
    void format() override;
    oru::text::FastString result() override;
    void appendText(const oru::text::FastString& piece) override;

private:
    std::string _buffer;
    bool _formatted = false;
};
