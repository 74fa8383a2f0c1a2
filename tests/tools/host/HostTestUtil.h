#pragma once
// What the host program's tests share: a folder of their own and a run of the program.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FailOnLoggedAssertion.h"

namespace oru::test {

struct TempDir
{
    TempDir()
    {
        char name[] = "/tmp/oru_host_program_XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const char* name) const { return path + "/" + name; }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct HostRun
{
    int status = -1;
    std::string err, out;
};

// The program with `args` (each quoted), after the shell code `prefix` (limits, traps); its exit
// status, standard error and standard output.
inline HostRun runProgram(const std::string& program, const std::vector<std::string>& args,
                          const TempDir& dir, const std::string& prefix = {})
{
    // The plug-in's settings and log go to a folder of the test's own.
    // Standard error goes through a pipe, so that a limit on file sizes in `prefix` binds the
    // program's files only.
    std::string command = "( ( " + prefix + " env XDG_DATA_HOME='" + dir.path + "' XDG_CONFIG_HOME='" +
                          dir.path + "' TMPDIR='" + dir.path + "' '" + program + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " ) 2>&1 >'" + dir.file("stdout") + "'; echo $? >'" + dir.file("status") + "' ) | cat >'" +
               dir.file("stderr") + "'";
    std::system(command.c_str());
    const int status = std::atoi(readText(dir.file("status")).c_str());
    HostRun run;
    run.status = status;
    run.err = readText(dir.file("stderr"));
    run.out = readText(dir.file("stdout"));
    // A failed check of the host or the plug-in fails the test that ran it.
    const std::string checks = assertionLines(run.err);
    if (!checks.empty())
        ADD_FAILURE() << "the host program logged failed checks:\n" << checks;
    return run;
}

inline HostRun runHostProgram(const std::vector<std::string>& args, const TempDir& dir,
                              const std::string& prefix = {})
{
    return runProgram(ORU_HOST_PROGRAM, args, dir, prefix);
}

// Exit status and standard error of the program.
inline std::pair<int, std::string> runHost(const std::vector<std::string>& args, const TempDir& dir)
{
    const HostRun run = runHostProgram(args, dir);
    return {run.status, run.err};
}

inline unsigned rawSample(int x, int y, int c) { return unsigned(x * 97 + y * 389 + c * 7000) & 0xFFFFu; }

// An uncompressed 16-bit RGB TIFF of a known pattern, written byte by byte: the file the tests
// feed the host does not depend on the savers they test.
inline void writeRawTiff16(const std::string& path, int w, int h)
{
    std::ofstream f(path, std::ios::binary);
    auto u16 = [&f](unsigned v) { f.put(char(v & 0xFF)).put(char(v >> 8)); };
    auto u32 = [&f](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f.put(char((v >> (8 * i)) & 0xFF));
    };
    const std::uint32_t bytes = std::uint32_t(w) * std::uint32_t(h) * 6;
    const int entries = 10;
    const std::uint32_t bps = 8 + 2 + entries * 12 + 4, data = bps + 6;
    f.write("II*\0", 4);
    u32(8);
    u16(entries);
    auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        u16(tag), u16(type), u32(count);
        if (type == 3 && count == 1)
            u16(value), u16(0);
        else
            u32(value);
    };
    entry(256, 4, 1, std::uint32_t(w));
    entry(257, 4, 1, std::uint32_t(h));
    entry(258, 3, 3, bps);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, 1, data);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, std::uint32_t(h));
    entry(279, 4, 1, bytes);
    entry(284, 3, 1, 1);
    u32(0);
    u16(16), u16(16), u16(16);
    std::vector<char> row(std::size_t(w) * 6);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const unsigned v = rawSample(x, y, c);
                row[std::size_t(x * 3 + c) * 2] = char(v & 0xFF);
                row[std::size_t(x * 3 + c) * 2 + 1] = char(v >> 8);
            }
        f.write(row.data(), std::streamsize(row.size()));
    }
}

} // namespace oru::test
