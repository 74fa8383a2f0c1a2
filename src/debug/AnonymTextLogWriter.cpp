#include "debug/AnonymTextLogWriter.h"

#include "debug/Log.h"
#include "sync/ScratchPad.h"

#include <cstring>

namespace oru::plugin_common {

namespace {

constexpr char kMarker[] = "assertion failed ";
constexpr std::size_t kMarkerLength = sizeof kMarker - 1;
constexpr char kNotice[] =
    "The log message size limit of 1 mega byte has been exceeded. Will stop writing to the log from here.";

} // namespace

AnonymTextLogWriter::AnonymTextLogWriter(const char* path, bool append)
    : _writer(new debug::FileLogWriter(path, append))
{
}

AnonymTextLogWriter::~AnonymTextLogWriter() = default;

const char* AnonymTextLogWriter::anonymize(const char* text, std::size_t* length)
{
    const std::size_t n = std::strlen(text);
    *length = n;
    const char* marker = std::strstr(text, kMarker);
    if (!marker)
        return text;
    const char* middle = marker + kMarkerLength;
    const char* quote = std::strchr(text, '"');
    // A quote before the marker's end would give the path a negative length: take the first
    // quote after the marker instead.
    if (quote && quote < middle)
        quote = std::strchr(middle, '"');
    if (!quote)
        return text;

    const char* cut = middle;
    for (const char* p = middle; p < quote; ++p)
        if (*p == '\\')
            cut = p + 1;
    if (cut == middle)
        return text;

    const std::size_t head = static_cast<std::size_t>(middle - text);
    const std::size_t rest = n - static_cast<std::size_t>(cut - text);
    char* out = sync::ScratchPad::instance().getBuffer(static_cast<unsigned>(head + rest + 1));
    std::memcpy(out, text, head);
    std::memcpy(out + head, cut, rest + 1); // with the terminating NUL
    *length = head + rest;
    return out;
}

void AnonymTextLogWriter::write(const char*, int line, int level, const char* text)
{
    if (!text)
        text = "";
    if (_bytesWritten <= SizeLimit) {
        std::size_t length = 0;
        const char* rewritten = anonymize(text, &length);
        _bytesWritten += length;
        _writer->write("", line, level, rewritten);
    } else if (!_noticeWritten) {
        _noticeWritten = true;
        _writer->write("", 0, debug::LogWarning, kNotice);
    }
}

} // namespace oru::plugin_common
