/*
 * Stateless helpers for names and paths, where a failed lookup comes back as false or an empty
 * string.
 */
#include "gui/x11/FileChooserPaths.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace oru::gui::chooser {

namespace fs = std::filesystem;

std::string lowerAscii(std::string s)
{
    // tolower() takes no negative values other than EOF, so bytes above 127 pass through unsigned
    // char.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool isFolder(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) : std::string();
}

std::string normalPath(const std::string& path)
{
    // Works on the text alone: "/a/../b/" becomes "/b" even if "/a" is a link.
    std::string normal = fs::path(path).lexically_normal().string();
    if (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

} // namespace oru::gui::chooser
