#include "eos/CommandLine.h"

#include <string>

namespace oru::eos {

std::vector<text::FastString> splitCommandLine(const text::FastString& text)
{
    std::vector<text::FastString> parts;
    const std::string s = text.toStdString();
    std::string part;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == ' ' || s[i + 1] == '"')) {
            part += s[++i];
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            if (!part.empty())
                parts.emplace_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.emplace_back(part);
    return parts;
}

} // namespace oru::eos
