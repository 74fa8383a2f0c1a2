#include "gui/OpenUrl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

using namespace oru;
using gui::openUrl;
using gui::openUrlArgument;

namespace {

TEST(OpenUrl, OnlyWebAndFileUrlsAreHandedOver)
{
    struct Case
    {
        const char* url;
        bool isFile;
        const char* argument;
    };
    for (Case c : {
             Case{"https://example.org/a?b=c&d", false, "https://example.org/a?b=c&d"},
             Case{"HTTP://example.org", false, "HTTP://example.org"},
             Case{"file:///tmp/x.html", false, "file:///tmp/x.html"},
             Case{"/tmp/help files/index.html", true, "file:///tmp/help%20files/index.html"},
             Case{"/docs/a;b.html", true, "file:///docs/a%3Bb.html"},
             Case{"javascript:alert(1)", false, ""},
             Case{"--help", false, ""},
             Case{"ftp://example.org", false, ""},
             Case{"https://example.org/\nsecond", false, ""},
             Case{"", false, ""},
         })
        EXPECT_EQ(openUrlArgument(c.url, c.isFile), c.argument) << c.url;
    EXPECT_FALSE(openUrl("smb://server/share", false));
}

TEST(OpenUrl, StartsTheOpenerWithOneArgumentAndNoShell)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("oru_openurl_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path out = dir / "args";
    {
        std::ofstream script(dir / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" << out.string() << ".tmp\"\nmv \""
               << out.string() << ".tmp\" \"" << out.string() << "\"\n";
    }
    ::chmod((dir / "xdg-open").c_str(), 0700);
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    ::setenv("PATH", (dir.string() + ":" + saved).c_str(), 1);

    const std::string url = "https://example.org/?q=$(touch x);rm -rf ~ `id`";
    const bool started = openUrl(url, false);
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(started);
    for (int i = 0; i < 1000 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1\n" + url + "\n");
    std::filesystem::remove_all(dir);
}

} // namespace
