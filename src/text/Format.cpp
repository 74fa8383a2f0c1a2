/*
 * Fills the placeholders of a format text with arguments that were turned into text beforehand.
 * The % operators convert their value and add it to a format object that all copies of a handle
 * share through a count. For the string buffer format, parsing waits until the result is asked for
 * or the last handle goes away, so arguments have to be added before that.
 */
#include "text/Format.h"

#include "text/NumberLocale.h"

#include <cstdio>
#include <cstring>

namespace oru::text {

TextFormat::~TextFormat() = default;

StringTextFormat::StringTextFormat(const char* formatText) : _format(formatText)
{
    if (!ORU_VERIFY(formatText != 0))
        _format = "";
}

void StringTextFormat::addArgument(const FastString& argument)
{
    _arguments.push_back(argument);
}

// Walks the text once, moving _format itself forward, and appends plain runs, arguments and error
// markers in order. For "%2 %*" the first placeholder uses index 1 and sets next to 2, so "%*"
// takes the third argument.
void StringTextFormat::format()
{
    const char*& p = _format;
    uint64_t next = 0;
    while (*p != '\0') {
        const char* percent = std::strchr(p, '%');
        if (!percent) {
            appendText(FastString(p, FastString::Borrow));
            return;
        }
        if (percent != p)
            appendText(FastString(p, static_cast<uint64_t>(percent - p), FastString::Borrow));
        const char* c = percent + 1;
        if (*c == '%') {
            appendText(FastString("%", FastString::Borrow));
            p = c + 1;
            continue;
        }
        if (*c == '(') {
            const char* close = std::strchr(percent, ')');
            if (!close) {
                appendText(FastString("(ERR CLAMP MISSING IN FORMAT)", FastString::Borrow));
                return;
            }
            // The clamp ends at the first closing parenthesis and is skipped unread: "%(8)*" acts
            // like "%*".
            c = close + 1;
        }
        uint64_t index;
        if (*c == '*') {
            index = next;
            p = c + 1;
        } else if (*c >= '0' && *c <= '9') {
            uint64_t number = 0;
            // Takes as many digits as follow: "%12" is the twelfth argument, index 11, not the
            // first followed by a 2.
            while (*c >= '0' && *c <= '9')
                number = number * 10 + static_cast<uint64_t>(*c++ - '0');
            p = c;
            if (number == 0)
                continue; // "%0": nothing
            index = number - 1;
        } else {
            // The character after the placeholder start is read again as ordinary text.
            appendText(FastString("(ERR ARG INDEX EXPECTED", FastString::Borrow));
            p = c;
            continue;
        }
        if (index < _arguments.size())
            appendText(_arguments[index]);
        else
            appendText(FastString("(ERR INVALID ARG INDEX)", FastString::Borrow));
        next = (next > index ? next : index) + 1;
    }
}

FastString toString(double value, int setting)
{
    locale_t locale = numberLocale(setting);
    // Any other setting prints in the thread's current locale.
    if (!locale)
        ORU_ASSERT_MSG(false, text::FormatStream("Unsupported locale setting: '%*'") % setting);
    // "%g" keeps six significant digits, so 1234567 prints as 1.23457e+06; even a sign and a
    // three-digit exponent leave room in the buffer.
    char buffer[32];
    {
        ScopedThreadLocale scoped(locale);
        std::snprintf(buffer, sizeof buffer, "%g", value);
    }
    return FastString(buffer);
}

FastString pointerToHexString(const void* pointer)
{
    return "0x" + FastString::fromUInt(reinterpret_cast<uintptr_t>(pointer), 16);
}

FormatStream::FormatStream(const char* formatText) : _format(new StringBufferTextFormat(formatText))
{
    acquire();
}

// The object must come from new, as the last handle deletes it. Null is accepted and gives a
// handle that ignores arguments and has an empty result.
FormatStream::FormatStream(TextFormat* format) : _format(format)
{
    acquire();
}

FormatStream::FormatStream(const FormatStream& other) : _format(other._format)
{
    acquire();
}

FormatStream& FormatStream::operator=(const FormatStream& other)
{
    // The copy takes its count first, so self-assignment keeps the object alive. The old object is
    // released when copy goes out of scope, which may run its formatting.
    FormatStream copy(other);
    std::swap(_format, copy._format);
    return *this;
}

FormatStream::~FormatStream()
{
    release();
}

void FormatStream::acquire()
{
    if (_format)
        ++_format->_refCount;
}

void FormatStream::release()
{
    if (!_format)
        return;
    if (--_format->_refCount == 0) {
        // An object whose result was not asked for is still formatted before it is deleted.
        TextFormat* f = _format;
        _format = nullptr;
        f->format();
        delete f;
    }
}

FastString FormatStream::str() const
{
    return _format ? _format->result() : FastString();
}

FormatStream FormatStream::discard() const
{
    if (_format)
        _format->discard();
    return *this;
}

// Changes the shared object and returns one more handle on it, not a separate format: f % a also
// adds a to f.
FormatStream FormatStream::add(const FastString& argument) const
{
    if (_format)
        _format->addArgument(argument);
    return *this;
}

FormatStream makeStringBufferFormat(const char* formatText)
{
    return FormatStream(formatText);
}

FormatStream operator%(const FormatStream& f, const FastString& value)
{
    return f.add(value);
}
FormatStream operator%(const FormatStream& f, const char* value)
{
    return f.add(FastString(value));
}
FormatStream operator%(const FormatStream& f, const std::string& value)
{
    return f.add(FastString(value));
}
// Without this overload a bool would be promoted to int and print as 1 or 0.
FormatStream operator%(const FormatStream& f, bool value)
{
    return f.add(FastString(value ? "true" : "false", FastString::Borrow));
}
FormatStream operator%(const FormatStream& f, short value)
{
    return f.add(FastString::fromInt(value, 10));
}
// A plain char has no overload and arrives here by promotion, so it prints as a number.
FormatStream operator%(const FormatStream& f, int value)
{
    return f.add(FastString::fromInt(value, 10));
}
FormatStream operator%(const FormatStream& f, long value)
{
    return f.add(FastString::fromInt(value, 10));
}
FormatStream operator%(const FormatStream& f, long long value)
{
    return f.add(FastString::fromInt(value, 10));
}
FormatStream operator%(const FormatStream& f, unsigned short value)
{
    return f.add(FastString::fromUInt(value, 10));
}
FormatStream operator%(const FormatStream& f, unsigned value)
{
    return f.add(FastString::fromUInt(value, 10));
}
FormatStream operator%(const FormatStream& f, unsigned long value)
{
    return f.add(FastString::fromUInt(value, 10));
}
FormatStream operator%(const FormatStream& f, unsigned long long value)
{
    return f.add(FastString::fromUInt(value, 10));
}
FormatStream operator%(const FormatStream& f, float value)
{
    return f.add(toString(value, 0));
}
FormatStream operator%(const FormatStream& f, double value)
{
    return f.add(toString(value, 0));
}
FormatStream formatPointer(const FormatStream& f, const void* value)
{
    return f.add("@" + FastString::fromUInt(reinterpret_cast<uintptr_t>(value), 16));
}

} // namespace oru::text

StringBufferTextFormat::StringBufferTextFormat(const char* formatText) : StringTextFormat(formatText) {}

// Formats once: the text is read by result(), and the last handle's run would only repeat it.
void StringBufferTextFormat::format()
{
    // The base parser leaves _format at the last plain run: after "a%*b" a second pass would
    // append "b" again. Arguments added after the first pass are stored but do not reach the
    // result.
    if (_formatted)
        return;
    _formatted = true;
    StringTextFormat::format();
}

oru::text::FastString StringBufferTextFormat::result()
{
    format();
    return _buffer.empty() ? oru::text::FastString() : oru::text::FastString(_buffer);
}

// Appends by length, as a piece cut from the middle of the format text has no NUL at its end.
void StringBufferTextFormat::appendText(const oru::text::FastString& piece)
{
    _buffer.append(piece.data(), piece.length());
}
