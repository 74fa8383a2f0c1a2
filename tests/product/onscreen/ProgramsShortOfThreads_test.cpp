// The programs where threads are scarce. On a pool the system refused workers (1, 2 and 4, and
// no out-of-band worker at the start; or no ordinary worker, only out-of-band ones) the script
// runner converts photograph after photograph without waiting for good. Under a process limit (ulimit -u) every program either works on what
// it got, its output holding the photograph's metadata, or ends within seconds with exit 1 and
// words that name the limit; none waits for good, and none passes an output without its metadata
// for a success. Each limited program runs as a user of its own (support/LimitedRun.h).

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BuildPaths.h"
#include "e2e/ProgramRun.h"
#include "imaging/PixelFormat.h"
#include "support/LimitedRun.h"
#include "support/ProductHome.h"

// Last: Xlib defines names (None, Status, Bool) that the headers above use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace oru::test {
namespace programs_short_of_threads_test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> photographs()
{
    std::vector<std::string> list;
    for (const char* name : {"Kite.jpg", "FallenLeaf.jpg"}) {
        const fs::path full = fs::path(ORU_PHOTOS_DIR) / name;
        list.push_back(fs::exists(full) ? full.string() : (fs::path(ORU_SAMPLE_PHOTOS_DIR) / name).string());
    }
    return list;
}

// An output that carries the photograph's metadata has its EXIF block and its XMP packet.
bool holdsMetadata(const fs::path& path)
{
    const std::string bytes = e2e::readWholeFile(path);
    return bytes.find(std::string("Exif\0\0", 6)) != std::string::npos &&
           bytes.find("http://ns.adobe.com/xap/1.0/") != std::string::npos;
}

class ProgramsShortOfThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/oru_short_of_threads_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        work = pattern;
        // Open to the users of their own the limited programs run as.
        fs::permissions(work, fs::perms::all);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(work, ignored);
    }

    // A folder of the run's own, open to everyone.
    fs::path folder(const std::string& name)
    {
        const fs::path f = work / name;
        fs::create_directories(f);
        fs::permissions(f, fs::perms::all);
        return f;
    }

    // The environment a program of the product needs, with its settings in a folder of its own
    // (the first start's question answered) that belongs to the program's user (the editor takes
    // no folder of another user's).
    std::vector<std::string> environment(const fs::path& home, int index = -1)
    {
        writeProductSettings(home);
        const uid_t uid = index < 0 ? ::getuid() : limitedUid(index);
        if (::chown(home.c_str(), uid, gid_t(uid)) != 0)
            ADD_FAILURE() << "cannot give " << home << " to its user";
        for (const auto& entry : fs::recursive_directory_iterator(home))
            if (::lchown(entry.path().c_str(), uid, gid_t(uid)) != 0)
                ADD_FAILURE() << "cannot give " << entry.path() << " to its user";
        std::vector<std::string> env = {"XDG_DATA_HOME=" + home.string(), "XDG_CONFIG_HOME=" + home.string(),
                                        "TMPDIR=" + home.string(), "LIBGL_ALWAYS_SOFTWARE=1"};
        if (const char* display = std::getenv("DISPLAY"))
            env.push_back(std::string("DISPLAY=") + display);
        return env;
    }

    fs::path script(const fs::path& at, const std::vector<fs::path>& outputs)
    {
        std::string text;
        for (std::size_t i = 0; i < outputs.size(); ++i)
            text += "SELECTIMAGE(" + std::to_string(i + 1) + ")\nWAITFORFINISH(240)\nSAVEFILEAS(\"" +
                    outputs[i].string() + "\")\n";
        text += "QUIT()\n";
        std::ofstream(at) << text;
        fs::permissions(at, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        return at;
    }

    fs::path work;
    int runs = 0;
};

// What a limited run must show: it ended in its time; with exit 0 its output is there with the
// photograph's metadata, else it said which limit to raise and left no output.
void worksOrSaysWhy(const LimitedResult& r, const fs::path& output, bool hasMetadata, rlim_t limit)
{
    ASSERT_TRUE(r.started) << "the limit could not be set up";
    ASSERT_FALSE(r.timedOut) << "waits for good under ulimit -u " << limit << ":\n" << r.err;
    if (r.status == 0) {
        EXPECT_TRUE(fs::exists(output)) << r.err;
        if (hasMetadata) {
            EXPECT_TRUE(holdsMetadata(output)) << "written without its metadata:\n" << r.err;
        }
        return;
    }
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("ulimit -u"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(output));
}

// Works from a limit the programs are made for; below, works or says why.
constexpr rlim_t kLimits[] = {3, 8, 16, 24, 48};
constexpr rlim_t kWorksFrom = 24;

} // namespace

TEST_F(ProgramsShortOfThreads, TheScriptRunnerOnAShortPoolConvertsEveryPhotograph)
{
    const std::vector<std::string> photos = photographs();
    // "0,1": the first worker refused, the out-of-band ones granted.
    for (const char* seam : {"0,1:product", "1,2:product", "2,2:product", "5,2:product"}) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(std::string(seam) + ", run " + std::to_string(run));
            const fs::path home = folder("short" + std::to_string(runs++));
            std::vector<std::string> args = {ORU_SCRIPT_RUNNER, ""};
            std::vector<fs::path> outputs;
            for (int i = 0; i < 6; ++i) {
                args.push_back(photos[std::size_t(i) % photos.size()]);
                outputs.push_back(home / ("out" + std::to_string(i) + ".jpg"));
            }
            args[1] = script(home / "script.txt", outputs).string();
            std::vector<std::string> env = environment(home);
            env.push_back(std::string("LD_PRELOAD=") + ORU_TEST_REFUSED_THREADS_PRELOAD);
            env.push_back(std::string("ORU_TEST_REFUSED_THREADS=") + seam);
            // The seam comes before the sanitizer's runtime in the list of libraries.
            env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
            const fs::path err = home / "err.txt";
            const LimitedResult r = finishLimited(startLimited(args, 0, RLIM_INFINITY, err.string(), env),
                                                  err.string(), 600);
            ASSERT_FALSE(r.timedOut) << "waits for good:\n" << r.err;
            EXPECT_EQ(r.status, 0) << r.err;
            for (const fs::path& out : outputs)
                EXPECT_TRUE(fs::exists(out)) << out << " not written:\n" << r.err;
        }
    }
}

TEST_F(ProgramsShortOfThreads, TheConversionUnderAProcessLimitWorksOrSaysWhy)
{
    if (!canRunLimited())
        GTEST_SKIP() << "a user of its own needs root";
    const std::string photo = photographs()[0];
    // A TIFF without any metadata.
    const fs::path plain = folder("plain") / "plain.tif";
    ASSERT_TRUE(e2e::writeGradient(plain.string(), 96, 64, imaging::PfRGB8));
    fs::permissions(plain, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    int index = 0;
    for (const rlim_t limit : kLimits) {
        for (const bool withMetadata : {true, false}) {
            SCOPED_TRACE("ulimit -u " + std::to_string(limit) + (withMetadata ? ", a photograph" : ", no metadata"));
            const int user = index++;
            const fs::path home = folder("convert" + std::to_string(user));
            const fs::path out = home / (withMetadata ? "out.jpg" : "out.tif");
            const std::vector<std::string> env = environment(home, user);
            const LimitedResult r = runLimited({ORU_CONVERT_FILE, withMetadata ? photo : plain.string(), out.string()},
                                               user, limit, (home / "err.txt").string(), env);
            worksOrSaysWhy(r, out, withMetadata, limit);
            if (limit >= kWorksFrom) {
                EXPECT_EQ(r.status, 0) << r.err;
            }
        }
    }
}

TEST_F(ProgramsShortOfThreads, APlaybackUnderAProcessLimitWorksOrSaysWhy)
{
    if (!canRunLimited())
        GTEST_SKIP() << "a user of its own needs root";
    const std::string photo = photographs()[0];
    int index = 16;
    for (const rlim_t limit : kLimits) {
        SCOPED_TRACE("ulimit -u " + std::to_string(limit));
        const int user = index++;
        const fs::path home = folder("play" + std::to_string(user));
        const fs::path out = home / "out.jpg";
        const std::vector<std::string> env = environment(home, user);
        const LimitedResult r = runLimited({ORU_HOST, photo, out.string()}, user, limit, (home / "err.txt").string(), env);
        worksOrSaysWhy(r, out, true, limit);
        if (limit >= kWorksFrom) {
            EXPECT_EQ(r.status, 0) << r.err;
        }
    }
}

TEST_F(ProgramsShortOfThreads, TheScriptRunnerUnderAProcessLimitWorksOrSaysWhy)
{
    if (!canRunLimited())
        GTEST_SKIP() << "a user of its own needs root";
    const std::string photo = photographs()[0];
    int index = 32;
    for (const rlim_t limit : kLimits) {
        SCOPED_TRACE("ulimit -u " + std::to_string(limit));
        const int user = index++;
        const fs::path home = folder("script" + std::to_string(user));
        const fs::path out = home / "out.jpg";
        const std::string commands = script(home / "script.txt", {out}).string();
        const std::vector<std::string> env = environment(home, user);
        const LimitedResult r =
            runLimited({ORU_SCRIPT_RUNNER, commands, photo}, user, limit, (home / "err.txt").string(), env, 300);
        worksOrSaysWhy(r, out, true, limit);
        if (limit >= kWorksFrom) {
            EXPECT_EQ(r.status, 0) << r.err;
        }
    }
}

// A script run under a limit near its end: it works, or it fails naming the limit to raise, with its
// value, in every line that tells of a refusal (the save's as well as the script's thread), and
// blames neither the folder, which anyone may write, nor a limit of the other kind.
void namesTheLimit(const LimitedResult& r, const fs::path& output, const std::string& limit,
                   const std::string& otherKind)
{
    ASSERT_TRUE(r.started) << "the limit could not be set up";
    ASSERT_FALSE(r.timedOut) << "waits for good:\n" << r.err;
    if (r.status == 0) {
        EXPECT_TRUE(holdsMetadata(output)) << r.err;
        return;
    }
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(fs::exists(output));
    EXPECT_NE(r.err.find(limit), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("write access"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(otherKind), std::string::npos) << r.err;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);)
        if (line.find("refused") != std::string::npos ||
            line.find("temporarily unavailable") != std::string::npos) {
            EXPECT_NE(line.find(limit), std::string::npos) << line;
        }
}

// Between the limits where the script's thread is refused and those where every run works, the
// save's XMP helper may be refused: each run names the limit whichever it meets.
TEST_F(ProgramsShortOfThreads, TheScriptRunnerNamesTheProcessLimitInEveryFailureItCauses)
{
    if (!canRunLimited())
        GTEST_SKIP() << "a user of its own needs root";
    const std::string photo = photographs()[0];
    int index = 53;
    for (const rlim_t limit : {10, 11, 12, 13, 14}) {
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE("ulimit -u " + std::to_string(limit) + ", run " + std::to_string(run));
            const int user = index++;
            const fs::path home = folder("named" + std::to_string(user));
            const fs::path out = home / "out.jpg";
            const std::string commands = script(home / "script.txt", {out}).string();
            const LimitedResult r = runLimited({ORU_SCRIPT_RUNNER, commands, photo}, user, limit,
                                               (home / "err.txt").string(), environment(home, user), 300);
            namesTheLimit(r, out, "the process limit (ulimit -u) of " + std::to_string(limit), "pids.max");
        }
    }
}

// A container's limit is its control group's pids.max, which holds root too: the runs name it, and
// never the user's limit, which is not what refused them.
TEST_F(ProgramsShortOfThreads, TheScriptRunnerNamesTheControlGroupsLimitInEveryFailureItCauses)
{
    const std::string controller = "/sys/fs/cgroup/pids";
    if (::access(controller.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no writable pids controller of cgroup v1 here";
    const std::string photo = photographs()[0];
    int runs = 0;
    for (const int max : {8, 12, 14, 16}) {
        SCOPED_TRACE("pids.max " + std::to_string(max));
        const std::string group =
            controller + "/oru_short_of_threads_" + std::to_string(::getpid()) + "_" + std::to_string(runs++);
        ASSERT_EQ(::mkdir(group.c_str(), 0755), 0) << std::strerror(errno);
        std::ofstream(group + "/pids.max") << max;
        const fs::path home = folder("group" + std::to_string(max));
        const fs::path out = home / "out.jpg";
        const std::string commands = script(home / "script.txt", {out}).string();
        // The shell joins the group and becomes the runner, so every thread it starts is counted.
        const LimitedResult r =
            runLimited({"/bin/sh", "-c", "echo $$ > " + group + "/cgroup.procs && exec \"$@\"", "sh",
                        ORU_SCRIPT_RUNNER, commands, photo},
                       0, RLIM_INFINITY, (home / "err.txt").string(), environment(home), 300);
        // What the run left in the group (the remover of its temporary folder, which is under
        // the test's own folder) ends before the group goes.
        std::ifstream procs(group + "/cgroup.procs");
        for (pid_t pid = 0; procs >> pid;) {
            const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
            if (pidfd < 0)
                continue;
            ::kill(pid, SIGKILL);
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, 10000);
            ::close(pidfd);
        }
        EXPECT_EQ(::rmdir(group.c_str()), 0) << std::strerror(errno);
        namesTheLimit(r, out, "the control group's limit (pids.max) of " + std::to_string(max), "ulimit -u");
    }
}

// Eight playbacks at once as one user, as a batch (xargs -P 8) runs them: the process limit counts
// them together, and none of them knows of the others. Where the limit leaves each of them what a
// playback needs alone (it works from a limit of 8), every one writes: a program that must wait for
// room gives back what it can do without and waits while the others work, so programs that wait
// together free room for each other. Below, they take turns as room frees; each writes or names
// the limit with its value, and none waits for good. How many wrote is recorded per limit.
TEST_F(ProgramsShortOfThreads, PlaybacksSideBySideUnderOneLimitShareIt)
{
    if (!canRunLimited())
        GTEST_SKIP() << "a user of its own needs root";
    const std::string photo = photographs()[0];
    constexpr int kSideBySide = 8;
    constexpr rlim_t kOnePlaybackNeeds = 8;
    int index = 21;
    for (const rlim_t limit : {24, 40, 64, 96}) {
        SCOPED_TRACE("8 side by side under ulimit -u " + std::to_string(limit));
        const int user = index++;
        std::vector<pid_t> pids;
        std::vector<fs::path> homes;
        for (int i = 0; i < kSideBySide; ++i) {
            homes.push_back(folder("side" + std::to_string(user) + "_" + std::to_string(i)));
            const std::vector<std::string> env = environment(homes.back(), user);
            pids.push_back(startLimited({ORU_HOST, photo, (homes.back() / "out.jpg").string()}, user, limit,
                                        (homes.back() / "err.txt").string(), env));
        }
        int wrote = 0;
        for (int i = 0; i < kSideBySide; ++i) {
            const fs::path out = homes[size_t(i)] / "out.jpg";
            const LimitedResult r = finishLimited(pids[size_t(i)], (homes[size_t(i)] / "err.txt").string(), 300);
            worksOrSaysWhy(r, out, true, limit);
            if (r.status != 0) {
                EXPECT_NE(r.err.find("the process limit (ulimit -u) of " + std::to_string(limit)), std::string::npos)
                    << r.err;
            }
            wrote += r.status == 0 && fs::exists(out) ? 1 : 0;
        }
        RecordProperty("wrote_under_" + std::to_string(limit), wrote);
        if (limit >= kOnePlaybackNeeds * kSideBySide) {
            EXPECT_EQ(wrote, kSideBySide);
        }
    }
}

namespace {

// A busy loop on one processor of the test's, and programs started on that processor alone at nice
// 10: together they get a small share of it (far less than half), however many they are, as a
// niced batch does on a loaded machine.
class BusyProcessor
{
public:
    BusyProcessor()
    {
        cpu_set_t own;
        CPU_ZERO(&own);
        if (::sched_getaffinity(0, sizeof own, &own) == 0) {
            std::vector<int> cpus;
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET(c, &own))
                    cpus.push_back(c);
            // Test programs side by side pick different ones.
            if (!cpus.empty())
                _cpu = cpus[std::size_t(::getpid()) % cpus.size()];
        }
        _loop = std::thread([this] {
            pin();
            while (!_stop.load(std::memory_order_relaxed)) {
            }
        });
    }
    ~BusyProcessor()
    {
        _stop = true;
        _loop.join();
    }

    pid_t start(const std::vector<std::string>& args, int index, rlim_t limit, const std::string& err,
                const std::vector<std::string>& env)
    {
        // A forked child has the affinity and the nice value of the thread that forked it.
        cpu_set_t before;
        CPU_ZERO(&before);
        const bool had = ::sched_getaffinity(0, sizeof before, &before) == 0;
        const int nice = ::getpriority(PRIO_PROCESS, 0);
        pin();
        ::setpriority(PRIO_PROCESS, 0, 10);
        const pid_t pid = startLimited(args, index, limit, err, env);
        ::setpriority(PRIO_PROCESS, 0, nice);
        if (had)
            ::sched_setaffinity(0, sizeof before, &before);
        return pid;
    }

private:
    void pin() const
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(_cpu, &one);
        ::sched_setaffinity(0, sizeof one, &one);
    }

    int _cpu = 0;
    std::atomic<bool> _stop{false};
    std::thread _loop;
};

struct SideBySide
{
    const char* what;
    bool scriptRunners;
    int programs;
    rlim_t limit;
    bool busy;      // on one processor beside a busy loop
    bool allWrite;  // where they take turns, every one writes
};

} // namespace

// Programs side by side as one user under one limit that leaves each of them less than it needs
// alone: the waiting ones count the working ones' progress on whatever share of a processor the
// machine gives them, so they take turns as room frees, beside a busy loop too. Script runners
// wait for the thread that runs the script as for the others, and where the limit refuses the
// software renderer's threads, it draws without them. None waits for good; each writes its
// photographs or names the limit, and a failed script runner's summary gives its exit code.
TEST_F(ProgramsShortOfThreads, ProgramsSideBySideTakeTurnsAsRoomFrees)
{
    if (!canRunLimited())
        GTEST_SKIP() << "a user of its own needs root";
    const std::string photo = (fs::path(ORU_SAMPLE_PHOTOS_DIR) / "Kite.jpg").string();
    constexpr int kPhotographs = 2; // each script runner's
    const SideBySide rows[] = {
        // A waiting playback holds four threads: room for one to work beside the others' waits.
        {"playbacks", false, 3, 16, true, true},
        {"playbacks", false, 4, 24, true, true},
        // A waiting script runner holds more: where all of them wait at once, one gives up.
        {"script runners", true, 3, 24, true, false},
        {"script runners", true, 8, 64, false, false},
        // Room for about two at work: they take turns, the others holding only their main threads.
        {"script runners", true, 4, 20, false, true},
        {"script runners", true, 4, 20, true, true},
    };
    int index = 10;
    for (const SideBySide& row : rows) {
        const std::string what = std::to_string(row.programs) + " " + row.what + " under ulimit -u " +
                                 std::to_string(row.limit) + (row.busy ? " beside a busy loop" : "");
        SCOPED_TRACE(what);
        const int user = index++;
        std::optional<BusyProcessor> busy;
        if (row.busy)
            busy.emplace();
        std::vector<pid_t> pids;
        std::vector<fs::path> homes;
        std::vector<std::vector<fs::path>> outputs;
        for (int i = 0; i < row.programs; ++i) {
            homes.push_back(folder("turns" + std::to_string(user) + "_" + std::to_string(i)));
            const fs::path& home = homes.back();
            std::vector<std::string> args = {ORU_HOST, photo, (home / "out.jpg").string()};
            outputs.push_back({home / "out.jpg"});
            if (row.scriptRunners) {
                outputs.back().clear();
                for (int k = 0; k < kPhotographs; ++k)
                    outputs.back().push_back(home / ("out" + std::to_string(k) + ".jpg"));
                args = {ORU_SCRIPT_RUNNER, script(home / "script.txt", outputs.back()).string()};
                args.insert(args.end(), kPhotographs, photo);
            }
            const std::vector<std::string> env = environment(home, user);
            const std::string err = (home / "err.txt").string();
            pids.push_back(busy ? busy->start(args, user, row.limit, err, env)
                                : startLimited(args, user, row.limit, err, env));
        }
        int written = 0;
        for (int i = 0; i < row.programs; ++i) {
            const LimitedResult r = finishLimited(pids[size_t(i)], (homes[size_t(i)] / "err.txt").string(), 300);
            ASSERT_TRUE(r.started) << "the limit could not be set up";
            EXPECT_FALSE(r.timedOut) << "waits for good:\n" << r.err;
            int own = 0;
            for (const fs::path& out : outputs[size_t(i)])
                own += fs::exists(out) && holdsMetadata(out) ? 1 : 0;
            written += own;
            if (r.status == 0) {
                EXPECT_EQ(own, int(outputs[size_t(i)].size())) << r.err;
            } else if (!r.timedOut) {
                EXPECT_EQ(r.status, 1) << r.err;
                EXPECT_NE(r.err.find("the process limit (ulimit -u) of " + std::to_string(row.limit)),
                          std::string::npos)
                    << r.err;
                if (row.scriptRunners && r.err.find("the script failed (") != std::string::npos) {
                    EXPECT_NE(r.err.find("exit code 1)"), std::string::npos) << r.err;
                }
            }
        }
        const int all = row.programs * int(outputs[0].size());
        RecordProperty(what, std::to_string(written) + " of " + std::to_string(all));
        if (row.allWrite) {
            EXPECT_EQ(written, all);
        }
    }
}

// The editor inside the host program: Return (OK) pressed on its window until it ends; under a
// limit it either writes the photograph or says why before it shows a window it could not paint.
TEST_F(ProgramsShortOfThreads, TheEditorUnderAProcessLimitWorksOrSaysWhy)
{
    if (!canRunLimited())
        GTEST_SKIP() << "a user of its own needs root";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no X display";
    const std::string photo = photographs()[0];
    const auto topLevels = [display] {
        std::vector<::Window> list;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n) && children) {
            list.assign(children, children + n);
            XFree(children);
        }
        return list;
    };
    // The editor's window belongs to another process and may go at any request.
    const XErrorHandler oldHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int index = 48;
    for (const rlim_t limit : kLimits) {
        SCOPED_TRACE("ulimit -u " + std::to_string(limit));
        const int user = index++;
        const fs::path home = folder("editor" + std::to_string(user));
        const fs::path out = home / "out.jpg";
        const std::string err = (home / "err.txt").string();
        const std::vector<std::string> env = environment(home, user);
        const std::vector<::Window> before = topLevels();
        const pid_t pid = startLimited({ORU_HOST, "--interactive", photo, out.string()}, user, limit, err, env);
        ASSERT_GT(pid, 0);
        // Until it ends, Return on its largest new window, in steps of its end's wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        for (;;) {
            ::Window best = 0;
            long bestArea = 0;
            for (::Window w : topLevels()) {
                XWindowAttributes a{};
                if (std::find(before.begin(), before.end(), w) != before.end() ||
                    !XGetWindowAttributes(display, w, &a) || a.map_state != IsViewable)
                    continue;
                if (long(a.width) * a.height > bestArea) {
                    best = w;
                    bestArea = long(a.width) * a.height;
                }
            }
            if (best) {
                XSetInputFocus(display, best, RevertToParent, CurrentTime);
                const KeyCode code = XKeysymToKeycode(display, XK_Return);
                XTestFakeKeyEvent(display, code, True, CurrentTime);
                XTestFakeKeyEvent(display, code, False, CurrentTime);
                XSync(display, False);
            }
            siginfo_t info{};
            if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                break;
            if (std::chrono::steady_clock::now() > end)
                break;
            // Presses before the editor listens are lost: the next one comes with the next look.
            const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, 2000);
            if (pidfd >= 0)
                ::close(pidfd);
        }
        const LimitedResult r = finishLimited(pid, err, 1);
        worksOrSaysWhy(r, out, true, limit);
        if (limit >= kWorksFrom) {
            EXPECT_EQ(r.status, 0) << r.err;
        }
    }
    XSync(display, False);
    XSetErrorHandler(oldHandler);
    XCloseDisplay(display);
}

} // namespace programs_short_of_threads_test
} // namespace oru::test
