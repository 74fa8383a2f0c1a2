/*
 * Fills the first "%*" of a format with the argument; a null argument or a format without the mark
 * changes nothing.
 */
#include "thread/ThreadLog.h"

#include <string>

namespace oru::thread::detail {

void logRecord(const char* file, int line, int level, const char* format, const char* argument)
{
    (void)file;
    (void)line;
    (void)level;
    std::string text = format;
    if (argument) {
        const size_t at = text.find("%*");
        if (at != std::string::npos) {
            text.replace(at, 2, argument);
        }
    }
}

} // namespace oru::thread::detail
