#pragma once

// The XMP toolkit never runs in the programs: every call that hands it bytes from a file runs in a
// helper program beside the caller's own file (tools/xmp_helper, protocol in XmpProtocol.h), under an
// address-space limit and a processor-time limit, and is killed here when it makes too little progress
// for a while, passes its photograph's time on the clock, or waits on its disk for longer than a slow
// disk would take (XmpHelperActivity.h tells when it waits). It inherits only its socket, leads a process
// group of its own, ends with its caller and writes no core file; its answer is decoded frame by frame
// without trust (XmpFrames.h) and ends at its End frame. Every signal to it goes through its process
// descriptor (to its whole group), none after its reap.

#include "metadata/XmpFrames.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace oru::metadata {

// The helper's file name, beside the programs and the plug-in library.
inline constexpr const char* kXmpHelperName = "oru_xmp_helper";

struct XmpHelperLimits
{
    std::uint64_t memoryBytes = std::uint64_t(512) << 20;
    // The processor time a photograph's runs of the helper take together, and how long one run may
    // make no progress before it is ended.
    unsigned seconds = 10;
    // The time on the clock a photograph's runs take together, the last word on a helper slow
    // enough to pass it; 0: kWallPerProcessorSecond times `seconds`.
    unsigned wallSeconds = 0;
    // Empty: the helper beside the program or plug-in library that holds this code.
    std::string program;
};

// The defaults, or ORU_XMP_HELPER_MEMORY_MB and ORU_XMP_HELPER_SECONDS from the environment when
// they hold a number above 0, or what the last setXmpHelperLimits gave.
XmpHelperLimits xmpHelperLimits();
void setXmpHelperLimits(const XmpHelperLimits& limits);
void resetXmpHelperLimits();

// The photograph's whole time on the clock, by default far more than a busy machine needs to give its
// runs their processor time.
inline constexpr unsigned kWallPerProcessorSecond = 30;
std::chrono::milliseconds xmpHelperWallTime(const XmpHelperLimits& limits);

// The least a run must do over each of its idle times: move this many bytes of its request, its
// answer or its file, or take this share of one processor, less by the share of the time it waited
// for its disk. A helper that trickles less finishes nothing in its photograph's time and is ended as
// one that stopped; a busy machine gives far more than this.
inline constexpr std::uint64_t kXmpHelperFloorBytes = std::uint64_t(16) << 10;
inline constexpr int kXmpHelperFloorPercent = 1;

// The time a run waits for its disk is the disk's: it is progress, and no part of the run's time on
// the clock, up to what a disk of this speed takes to read and write the `bytes` of the run's file
// and packet once each (and at least the photograph's whole time on the clock). A disk slower than
// that, or one that stopped, ends the run, and its reason says so.
inline constexpr std::uint64_t kXmpHelperDiskFloorBytesPerSecond = std::uint64_t(16) << 10;
std::chrono::milliseconds xmpHelperDiskTime(const XmpHelperLimits& limits, std::uint64_t bytes);

// Where the helper is looked for: the folder of the program or shared library holding this code.
std::string xmpHelperPath();

// An install fault: the helper is missing beside this code, of another version, cannot be run, or
// does not answer a read of nothing. A sentence naming the helper, the folder it was looked for in
// and what to do, for a program to refuse with before any work; empty when the helper serves.
std::string xmpHelperInstallFault();

// What one run of the helper may take. Its work is bounded by its own processor time, which a busy
// machine does not use up; the wall clock ends a run that makes too little progress, one that passes
// what is left of its photograph's time on the clock besides what it waited for its disk, and one that
// waits for its disk past xmpHelperDiskTime.
struct XmpHelperTime
{
    // Its kernel limit, given in whole seconds (at least one).
    std::chrono::milliseconds processor{0};
    // How long it may go making less progress than the floor (kXmpHelperFloorBytes moved or
    // kXmpHelperFloorPercent of a processor taken in that time).
    std::chrono::milliseconds idle{0};
    // Its time on the clock, at most the photograph's whole (xmpHelperWallTime), not counting what it
    // waits for its disk.
    std::chrono::milliseconds wall = std::chrono::milliseconds::max();
};

// A photograph's whole time: xmpHelperLimits().seconds of processor and idle time, and its whole
// time on the clock.
XmpHelperTime wholeXmpHelperTime();

// How a run of the helper ended.
enum class XmpHelperResult
{
    // Its answer came whole and decoded within the bounds.
    Answered,
    // No helper where it is looked for, or one of another version: an install fault.
    Missing,
    // The system refused its process (after one retry) or a descriptor it needs.
    NotStarted,
    // Ended at its processor-time limit, at its time on the clock, or at its disk's (byDisk).
    TimedOut,
    // Killed here after it made no progress, or less than the floor, for its idle time (stopped,
    // waiting on nothing, or trickling).
    Stalled,
    // Ended by a signal from outside (the out-of-memory killer, a person): nothing the request caused.
    Killed,
    // Ended at its memory limit.
    OverMemory,
    // Killed when its answer passed kMaxXmpAnswerBytes.
    OverAnswer,
    // Ended on a signal or with an exit status of its own.
    Failed,
    // Its answer is not one the helper can have meant.
    BadAnswer,
};

struct XmpHelperRun
{
    XmpHelperResult result = XmpHelperResult::NotStarted;
    XmpAnswer answer;
    // Why no sound answer came, as a phrase ("the XMP helper went over its time (10 s)"); empty
    // when answered.
    std::string failure;
    // The processor time the run took, its time on the clock, and the part of that it waited for its
    // disk.
    std::chrono::nanoseconds processorTime{0};
    std::chrono::nanoseconds wallTime{0};
    std::chrono::nanoseconds diskTime{0};
    // Ended because its disk did not take its write in the disk's time, or left waiting for it after
    // its kill: nothing more is to be asked of that disk.
    bool byDisk = false;
    // Killed but not ended: a call of its still holds it (on its disk, when byDisk).
    bool leftWaiting = false;
    // NotStarted: the system's error (EAGAIN: a process limit; EMFILE: the descriptors' limit).
    int systemError = 0;

    bool answered() const { return result == XmpHelperResult::Answered; }
};

// A write's file as its folder's descriptor and its name there. The helper gets the folder as its
// descriptor 3 and the file as /proc/self/fd/3/NAME, which no rename or link of another user's can
// lead elsewhere, and takes its grant to write from that descriptor; without one (or where /proc does
// not serve) the file goes by its path.
struct XmpWrittenFile
{
    int folder = -1;
    std::string name;
    // What the helper reads and writes of the file, where it writes it in place (a TIFF's head and
    // directories, not its pixels): its disk's time is that of these bytes. 0: the whole file.
    std::uint64_t bytes = 0;
};

// Runs the helper for `verb` (protocol::kVerbRead, or kVerbWrite with the `file` to write into),
// `request` on its standard input, and reads its answer up to its End frame. A start the system
// refuses (EAGAIN) is tried once more. The helper ends itself at its processor-time limit; it and its
// group are killed once it has made less progress than the floor for `time.idle`, at `time.wall` of
// the time it did not wait for its disk, once it has waited for its disk for its file's
// xmpHelperDiskTime, as soon as its answer passes the bounds, and once it has ended. It is reaped
// before return, unless it does not end within a few seconds of its kill (a call of its on a disk
// that stopped answering holds it): then a thread of its own that nobody waits for reaps it once it
// ends, and the run fails ("could not be ended"), byDisk where its disk held it.
XmpHelperRun runXmpHelper(std::string_view verb, const std::string& file, const std::string& request,
                          const XmpHelperTime& time, const XmpWrittenFile& written = {});

} // namespace oru::metadata
