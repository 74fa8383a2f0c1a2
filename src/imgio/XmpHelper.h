#pragma once

// The XMP toolkit never runs in the programs: every call that hands it bytes from a file runs in a
// helper program beside the caller's own file, under an address-space limit, a CPU limit and a
// wall-clock deadline that is enforced here by killing it. It inherits only its socket, ends with
// its caller and writes no core file; its answer is decoded without trust (XmpFrames.h).

#include "imgio/XmpFrames.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace oru::metadata {

// The helper's file name, beside the programs and the plug-in library.
inline constexpr const char* kXmpHelperName = "oru_xmp_helper";

struct XmpHelperLimits
{
    std::uint64_t memoryBytes = std::uint64_t(512) << 20;
    // CPU time and wall-clock time, each.
    unsigned seconds = 10;
    // Empty: the helper beside the program or plug-in library that holds this code.
    std::string program;
};

// The defaults, or ORU_XMP_HELPER_MEMORY_MB and ORU_XMP_HELPER_SECONDS from the environment when
// they hold a number above 0, or what the last setXmpHelperLimits gave.
XmpHelperLimits xmpHelperLimits();
void setXmpHelperLimits(const XmpHelperLimits& limits);
void resetXmpHelperLimits();

// Where the helper is looked for: the folder of the program or shared library holding this code.
std::string xmpHelperPath();

// An install fault: the helper is missing beside this code, cannot be run, or does not answer a read
// of nothing. A sentence naming the helper, the folder it was looked for in and what to do, for a
// program to refuse with before any work; empty when the helper serves.
std::string xmpHelperInstallFault();

struct XmpHelperRun
{
    // False when no sound answer came; `failure` says why, as a phrase ("the XMP helper went over
    // its time (10 s)").
    bool answered = false;
    XmpAnswer answer;
    std::string failure;
    // No answer because the helper is missing or its process could not be made.
    bool notStarted = false;
    // Killed at the deadline: the next run for the same photograph would meet the same end.
    bool timedOut = false;
    // The signal that ended it, 0 when none did.
    int endSignal = 0;
};

// Runs the helper with `arguments`, `request` on its standard input, and reads its answer; the
// helper is killed at `deadline` (or earlier at its CPU limit) and always reaped before return.
XmpHelperRun runXmpHelper(const std::vector<std::string>& arguments, const std::string& request,
                          std::chrono::steady_clock::time_point deadline);

} // namespace oru::metadata
