#include "platform/x11/WindowIdentity.h"

#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdlib>

namespace oru::platform::x11 {

namespace {

constexpr std::size_t MaxInstanceName = 64;

std::string cleaned(const char* text)
{
    std::string out;
    for (const char* p = text; p && *p && out.size() < MaxInstanceName; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // '.', '*' and '?' separate and match the components of a resource name.
        const bool plain = c > 0x20 && c < 0x7F && c != '.' && c != '*' && c != '?';
        out += plain ? char(c) : '_';
    }
    return out;
}

} // namespace

std::string windowInstanceName(const char* resourceName, const char* programName)
{
    if (resourceName && *resourceName)
        return cleaned(resourceName);
    if (programName && *programName) {
        // A path has its file name taken.
        const char* name = programName;
        for (const char* p = programName; *p; ++p)
            if (*p == '/' && p[1])
                name = p + 1;
        if (std::string n = cleaned(name); !n.empty() && n != "/")
            return n;
    }
    return "tonvale2";
}

std::string windowInstanceName()
{
    return windowInstanceName(std::getenv("RESOURCE_NAME"), program_invocation_short_name);
}

void setWindowClass(unsigned long window)
{
    Display* d = display();
    if (!d || !window)
        return;
    std::string name = windowInstanceName();
    std::string cls = WindowClassName;
    XClassHint hint;
    hint.res_name = name.data();
    hint.res_class = cls.data();
    XSetClassHint(d, window, &hint);
}

} // namespace oru::platform::x11
