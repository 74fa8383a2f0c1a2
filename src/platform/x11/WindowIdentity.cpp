/*
 * Builds the names and properties that tell a desktop what a top-level window belongs to, and
 * writes them over the shared display connection. setWindowIdentity is the full path: it calls
 * setWindowClass, then adds the machine, process and kind. The naming functions need no display;
 * both writers do nothing without one or for window 0.
 */
#include "platform/x11/WindowIdentity.h"

#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace oru::platform::x11 {

namespace {

constexpr std::size_t MaxInstanceName = 64;

// Works on bytes, not characters, so a two-byte UTF-8 letter becomes two underscores. "my.app"
// gives "my_app"; null gives an empty string.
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
        // A slash counts as a separator when something follows it: "/opt/app" gives "app", while
        // "/" stays "/" and is turned down below.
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

std::string clientMachineName()
{
    char name[HOST_NAME_MAX + 1] = {};
    // An empty name makes setWindowIdentity leave out the machine and the process id together.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    // A name cut to the buffer need not end in a zero.
    name[sizeof name - 1] = '\0';
    return name;
}

const char* windowTypeName(WindowType type)
{
    // Without a default label a compiler can warn about a kind added to the enum and forgotten
    // here.
    switch (type) {
    case WindowType::Dialog:
        return "_NET_WM_WINDOW_TYPE_DIALOG";
    case WindowType::PopupMenu:
        return "_NET_WM_WINDOW_TYPE_POPUP_MENU";
    case WindowType::Tooltip:
        return "_NET_WM_WINDOW_TYPE_TOOLTIP";
    case WindowType::Normal:
        break;
    }
    return "_NET_WM_WINDOW_TYPE_NORMAL";
}

void setWindowClass(unsigned long window)
{
    Display* d = display();
    if (!d || !window)
        return;
    // XClassHint takes pointers to writable characters, so both names are copied into locals that
    // live until the call returns.
    std::string name = windowInstanceName();
    std::string cls = WindowClassName;
    XClassHint hint;
    hint.res_name = name.data();
    hint.res_class = cls.data();
    XSetClassHint(d, window, &hint);
}

void setWindowIdentity(unsigned long window, WindowType type)
{
    Display* d = display();
    if (!d || !window)
        return;
    setWindowClass(window);
    std::string machine = clientMachineName();
    if (!machine.empty()) {
        char* list[] = {machine.data()};
        XTextProperty text{};
        if (XStringListToTextProperty(list, 1, &text)) {
            XSetWMClientMachine(d, window, &text);
            XFree(text.value);
            // Xlib reads format 32 data as an array of longs, also where a long has 64 bits, so a
            // pid_t passed here would be read past its end.
            const unsigned long pid = static_cast<unsigned long>(getpid());
            XChangeProperty(d, window, Atom(atom("_NET_WM_PID")), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&pid), 1);
        }
    }
    const unsigned long kind = atom(windowTypeName(type));
    XChangeProperty(d, window, Atom(atom("_NET_WM_WINDOW_TYPE")), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&kind), 1);
}

} // namespace oru::platform::x11
