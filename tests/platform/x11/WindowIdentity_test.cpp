/*
 * Checks how a window's instance name is chosen: a non-empty resource name wins, then the program
 * name without its folders, then a fixed fallback.
 */
#include "platform/x11/WindowIdentity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using oru::platform::x11::windowInstanceName;

TEST(WindowIdentity, TheInstanceNameIsTheResourceNameOrTheProgramsFileName)
{
    // Named rather than temporary because the table keeps its c_str() pointer; its 100 letters are
    // shortened to 64.
    const std::string long_(100, 'a');
    struct Case
    {
        const char* resourceName;
        const char* programName;
        std::string expected;
    } cases[] = {
        {nullptr, "oru_host", "oru_host"},
        {"", "/usr/lib/tonvale/oru_host", "oru_host"},
        {"darkroom", "oru_host", "darkroom"},
        // What the resource database reads as syntax, blanks and control bytes are not passed on.
        {"my.editor *\x01?", "oru_host", "my_editor____"},
        {long_.c_str(), "oru_host", std::string(64, 'a')},
        {nullptr, nullptr, "tonvale2"},
        {nullptr, "", "tonvale2"},
    };
    // Null names are printed as "(none)", since streaming a null char pointer is undefined.
    for (const Case& c : cases)
        EXPECT_EQ(windowInstanceName(c.resourceName, c.programName), c.expected)
            << (c.resourceName ? c.resourceName : "(none)") << " / "
            << (c.programName ? c.programName : "(none)");
}

} // namespace
