#pragma once

// What the XMP helper's tests share: a folder of the test's own and a shell script standing in for
// the helper.

#include "metadata/XmpHelper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace oru::test::xmp_helper_fixture {

// A folder of the test's own, removed with it.
struct Folder
{
    Folder()
    {
        char name[] = "/tmp/oru_xmp_helper_test_XXXXXX";
        path = ::mkdtemp(name);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        for (const auto& e : std::filesystem::directory_iterator(path))
            all.push_back(e.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    }
    std::string path;
};

// A stand-in for the helper, a shell script (none where `script` is empty), used until the end of
// the scope.
struct StandIn
{
    StandIn(const Folder& folder, const std::string& script, unsigned seconds, unsigned wallSeconds = 0)
    {
        metadata::XmpHelperLimits limits;
        limits.seconds = seconds;
        limits.wallSeconds = wallSeconds;
        limits.program = folder.path + "/" + metadata::kXmpHelperName;
        if (!script.empty()) {
            std::ofstream(limits.program) << "#!/bin/sh\n" << script << "\n";
            ::chmod(limits.program.c_str(), 0755);
        }
        metadata::setXmpHelperLimits(limits);
    }
    ~StandIn() { metadata::resetXmpHelperLimits(); }
};

// Every byte as an octal escape, for a stand-in's printf.
inline std::string printfBytes(const std::string& bytes)
{
    std::string out;
    char escape[8];
    for (unsigned char c : bytes) {
        std::snprintf(escape, sizeof escape, "\\%03o", c);
        out += escape;
    }
    return out;
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace oru::test::xmp_helper_fixture
