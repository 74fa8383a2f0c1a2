// What a person at the terminal feels after OK in the host program's editor, on a 24-megapixel 16-bit
// TIFF made from a real photograph: from the key to the first word of the conversion on the terminal,
// the longest silence of the terminal from the key until the output is written, the whole time, and
// when the editor's window went. The key is pressed once the editor is idle (its photograph and
// preview done), as a person presses it after seeing the preview; the host program runs with a fresh
// per-user folder, with each after-OK action in turn: the effect on a separate layer (the setting a
// new user has) and into the current layer; and, for comparison, a playback of the same setting file
// to file, which is what the host does after OK onto a separate layer.
//
// Options: --photo=FILE (the photograph; default Path.jpg of the shared photographs, else the tree's
// sample photograph), --rounds=N (default 5, of each action), --action=separate|current|both (default
// both), --early (the key as soon as the photograph shows in the view, while its preview is still
// being finished), --lines (each line of the terminal after the key, with its time). Needs an X
// display (run it under Xvfb); run it beside busy loops with bench/busy_loops.sh N.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchContext.h"
#include "Photo24.h"
#include "math/IntrinsicsSupport.h"
#include "support/ProductHome.h"

// Last: its macros clash with names of the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The product's largest shown top-level window that was not there before.
::Window editorWindow(Display* display, const std::vector<::Window>& before)
{
    ::Window root = 0, parent = 0, *children = nullptr, best = 0;
    unsigned n = 0;
    long bestArea = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n) || !children)
        return 0;
    for (unsigned i = 0; i < n; ++i) {
        const ::Window w = children[i];
        XWindowAttributes a{};
        if (std::find(before.begin(), before.end(), w) != before.end() ||
            !XGetWindowAttributes(display, w, &a) || a.map_state != IsViewable)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* name = nullptr;
        // Any type: the title may be UTF-8.
        const bool product = XGetWindowProperty(display, w, XA_WM_NAME, 0, 256, False, AnyPropertyType, &type,
                                                &format, &count, &after, &name) == Success &&
                             name && std::strstr(reinterpret_cast<const char*>(name), "Tonvale");
        if (name)
            XFree(name);
        if (product && long(a.width) * a.height > bestArea) {
            best = w;
            bestArea = long(a.width) * a.height;
        }
    }
    XFree(children);
    return best;
}

std::vector<::Window> topLevels(Display* display)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    std::vector<::Window> list;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n) && children) {
        list.assign(children, children + n);
        XFree(children);
    }
    return list;
}

// The process's processor time in clock ticks, or -1 once it is gone.
long cpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return -1;
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    // After the name: state is field 3, utime and stime are fields 14 and 15.
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    for (std::size_t end; fields.size() < 13 && (end = stat.find(' ', at)) != std::string::npos; at = end + 1)
        fields.push_back(stat.substr(at, end - at));
    if (fields.size() < 13)
        return -1;
    return std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
}

// Whether the window is still on screen; a destroyed one is not.
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

bool shown(Display* display, ::Window window)
{
    XWindowAttributes a{};
    XErrorHandler old = XSetErrorHandler(ignoreXErrors);
    const bool viewable = XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable;
    XSync(display, False);
    XSetErrorHandler(old);
    return viewable;
}

bool gShowLines = false;
bool gEarly = false;

struct Round
{
    double firstWord = -1; // the key to "converting the photograph..."
    double longestSilence = 0;
    double written = -1;    // the key to "... is written"
    double windowGone = -1; // the key to the editor's window no longer shown
    int keysAgain = 0;
    std::string failure;
};

Round runOnce(Display* display, const std::string& host, const std::string& photo, const fs::path& out)
{
    Round r;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        r.failure = std::strerror(errno);
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    const std::string outName = out.string();
    std::vector<char*> argv = {const_cast<char*>(host.c_str()), const_cast<char*>("--interactive"),
                               const_cast<char*>(photo.c_str()), const_cast<char*>(outName.c_str()), nullptr};
    const std::vector<::Window> before = topLevels(display);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        r.failure = std::string("cannot start ") + host + ": " + std::strerror(spawned);
        return r;
    }
    std::string err;
    // When the terminal had each byte: (bytes so far, time).
    std::vector<std::pair<std::size_t, Clock::time_point>> arrivals;
    const auto drain = [&err, &arrivals, fd = pipeFds[0]](int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return true;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            err.append(buf, std::size_t(n));
            arrivals.emplace_back(err.size(), Clock::now());
        }
        return n != 0;
    };
    const auto arrival = [&arrivals](std::size_t end) {
        for (const auto& [bytes, t] : arrivals)
            if (bytes >= end)
                return t;
        return Clock::now();
    };
    // The editor shown, then idle for half a second: the preview is done. Early: as soon as the
    // photograph appears at the window's centre, while the preview is still being finished.
    const Clock::time_point start = Clock::now();
    ::Window window = 0;
    long lastTicks = -1;
    Clock::time_point quietSince = Clock::now();
    const auto centre = [display](::Window w) {
        std::vector<unsigned long> patch;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display, w, &a) || a.width < 16 || a.height < 16)
            return patch;
        // Above the centre, where the view shows the photograph but no progress window stands.
        if (XImage* image =
                XGetImage(display, w, a.width / 2 - 8, a.height * 3 / 10, 16, 16, AllPlanes, ZPixmap)) {
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    patch.push_back(XGetPixel(image, x, y));
            XDestroyImage(image);
        }
        return patch;
    };
    while (since(start) < 300) {
        drain(gEarly ? 10 : 50);
        if (!window)
            window = editorWindow(display, before);
        const long ticks = cpuTicks(pid);
        if (ticks < 0)
            break;
        if (gEarly) {
            if (!window)
                continue;
            // The view's background is one colour; a photograph is not.
            const std::vector<unsigned long> look = centre(window);
            if (!look.empty() &&
                std::any_of(look.begin(), look.end(), [&look](unsigned long p) { return p != look[0]; }))
                break;
            continue;
        }
        if (ticks - lastTicks > 2 || !window) {
            lastTicks = ticks;
            quietSince = Clock::now();
        } else if (since(quietSince) > 0.5) {
            break;
        }
    }
    if (!window || cpuTicks(pid) < 0) {
        r.failure = "the editor did not become ready: " + err;
    } else {
        XWindowAttributes a{};
        XGetWindowAttributes(display, window, &a);
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), a.width / 2, a.height / 2, &x, &y,
                              &child);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        std::size_t seen = err.size();
        const KeyCode key = XKeysymToKeycode(display, XK_Return);
        const auto press = [display, key] {
            XTestFakeKeyEvent(display, key, True, CurrentTime);
            XTestFakeKeyEvent(display, key, False, CurrentTime);
            XSync(display, False);
            return Clock::now();
        };
        Clock::time_point t0 = press();
        const Clock::time_point firstKey = t0;
        const std::size_t beforeFirstKey = seen;
        // A key before the photograph is the editor's is not taken: pressed again, timed from then.
        while (gEarly && since(t0) < 5 && err.find("converting the photograph", seen) == std::string::npos)
            if (!drain(20))
                break;
        while (gEarly && err.find("converting the photograph", seen) == std::string::npos &&
               cpuTicks(pid) >= 0 && since(start) < 300) {
            ++r.keysAgain;
            seen = err.size();
            t0 = press();
            while (since(t0) < 0.1 && err.find("converting the photograph", seen) == std::string::npos)
                if (!drain(20))
                    break;
        }
        double lastLine = 0;
        if (gShowLines && r.keysAgain)
            for (std::size_t at = beforeFirstKey, end;
                 at < seen && (end = err.find('\n', at)) != std::string::npos; at = end + 1)
                std::printf("  %7.3f s  %s (after the key that was not taken)\n",
                            std::chrono::duration<double>(arrival(end + 1) - firstKey).count(),
                            err.substr(at, end - at).c_str());
        std::size_t scanned = seen;
        for (bool open = true; open && since(t0) < 600;) {
            open = drain(20);
            if (r.windowGone < 0 && !shown(display, window))
                r.windowGone = since(t0);
            for (std::size_t end; (end = err.find('\n', scanned)) != std::string::npos; scanned = end + 1) {
                const std::string line = err.substr(scanned, end - scanned);
                const double t = std::chrono::duration<double>(arrival(end + 1) - t0).count();
                r.longestSilence = std::max(r.longestSilence, t - lastLine);
                lastLine = t;
                if (gShowLines)
                    std::printf("  %7.3f s  %s\n", t, line.c_str());
                if (r.firstWord < 0 && line.find("converting the photograph") != std::string::npos)
                    r.firstWord = t;
                if (line.find(" is written") != std::string::npos)
                    r.written = t;
            }
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    for (int i = 0; i < 600; ++i) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid || (got < 0 && errno != EINTR))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (i == 599) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
    if (r.failure.empty() &&
        (r.firstWord < 0 || r.written < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0))
        r.failure = "the host program ended without its output: " + err;
    return r;
}

// A playback of the last confirmed setting onto the photograph, file to file, as the host puts a
// separate layer's setting onto the document after OK: its whole time, or -1 when it failed.
double playback(const std::string& host, const std::string& photo, const fs::path& out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string outName = out.string();
    std::vector<char*> argv = {const_cast<char*>(host.c_str()), const_cast<char*>(photo.c_str()),
                               const_cast<char*>(outName.c_str()), nullptr};
    const Clock::time_point t0 = Clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? since(t0) : -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[(v.size() - 1) / 2];
}

// The after-OK actions a person can choose in Settings; a new user's settings hold no choice.
struct Action
{
    const char* option;
    const char* name;
    const char* stored; // the stored choice; empty: none, as a new user has
};
const Action kActions[] = {{"separate", "separate layer (a new user's setting)", ""},
                           {"current", "current layer", "FILTER_TO_CURRENT_LAYER"}};

const char* const Usage =
    "usage: %s [--photo=FILE] [--rounds=N] [--action=separate|current|both] [--early] [--lines]\n"
    "       %s -h | --help\n"
    "Times OK in the host program's editor on a 24-megapixel TIFF made from the photograph:\n"
    "from the key to the terminal's first word of the conversion, the longest silence of\n"
    "the terminal until the output is written, the whole, and when the editor's window went;\n"
    "N rounds (default 5) with each after-OK action: the effect on a separate layer (what a\n"
    "new user has) and into the current layer, alternated, and a playback file to file beside\n"
    "them (what the host does after OK onto a separate layer). The key comes when the editor\n"
    "is idle, or with --early as soon as the photograph shows (its preview still being\n"
    "finished). --lines prints each line of the terminal after the key with its time.\n"
    "Needs an X display, e.g.\n"
    "  xvfb-run -a -s \"-screen 0 1920x1200x24\" %s\n";

} // namespace

int main(int argc, char** argv)
{
    std::string photo = oru::bench::photo("Path.jpg");
    int rounds = 5;
    std::vector<Action> actions = {kActions[0], kActions[1]};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::printf(Usage, argv[0], argv[0], argv[0]);
            return 0;
        } else if (a.rfind("--photo=", 0) == 0) {
            photo = a.substr(8);
        } else if (a == "--early") {
            gEarly = true;
        } else if (a == "--lines") {
            gShowLines = true;
        } else if (a == "--action=separate" || a == "--action=current" || a == "--action=both") {
            actions.clear();
            for (const Action& action : kActions)
                if (a == "--action=both" || a.substr(9) == action.option)
                    actions.push_back(action);
        } else if (a.rfind("--rounds=", 0) == 0) {
            rounds = std::max(1, std::atoi(a.c_str() + 9));
        } else {
            std::fprintf(stderr, "bench_host_ok: unknown option %s\n", a.c_str());
            std::fprintf(stderr, Usage, argv[0], argv[0], argv[0]);
            return 2;
        }
    }
    const char* displayName = std::getenv("DISPLAY");
    if (!displayName || !*displayName) {
        std::fprintf(stderr, "bench_host_ok needs an X display (DISPLAY is not set): run it under Xvfb\n");
        return 1;
    }
    if (!fs::is_regular_file(photo)) {
        std::fprintf(stderr, "bench_host_ok: %s: no such photograph\n", photo.c_str());
        return 1;
    }
    char pattern[] = "/tmp/oru_host_ok_bench_XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path folder = pattern;
    const std::string big = (folder / "photo24mp.tif").string();
    int rc = 0;
    Display* display = nullptr;
    if (!oru::bench::make24MPTiff(photo, big)) {
        std::fprintf(stderr, "cannot make the 24-megapixel photograph\n");
        rc = 2;
    } else if (!(display = XOpenDisplay(nullptr))) {
        std::fprintf(stderr, "cannot open the X display %s\n", displayName);
        rc = 1;
    } else {
        const char* model = oru::math::processorModel();
        std::printf("processor: %s, %u threads; OK in %s on %s (24 MP)\n", *model ? model : "unknown",
                    std::thread::hardware_concurrency(), ORU_HOST_PROGRAM, photo.c_str());
        struct Figures
        {
            std::vector<double> first, silence, written, gone;
        };
        std::vector<Figures> figures(actions.size());
        std::vector<double> plays;
        for (int i = 0; i < rounds && rc == 0; ++i) {
            for (std::size_t k = 0; k < actions.size() && rc == 0; ++k) {
                const Action& action = actions[k];
                // A per-user folder of each action's own, fresh at its first round.
                const fs::path home = folder / (std::string("home-") + action.option);
                if (i == 0)
                    oru::test::writeProductSettings(home, "", action.stored);
                ::setenv("XDG_DATA_HOME", home.c_str(), 1);
                ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
                std::error_code ec;
                const fs::path out = folder / "out.tif";
                const Round r = runOnce(display, ORU_HOST_PROGRAM, big, out);
                fs::remove(out, ec);
                if (!r.failure.empty()) {
                    std::fprintf(stderr, "%s, round %d: %s\n", action.name, i + 1, r.failure.c_str());
                    rc = 1;
                    break;
                }
                double load = 0;
                if (std::FILE* f = std::fopen("/proc/loadavg", "re")) {
                    if (std::fscanf(f, "%lf", &load) != 1)
                        load = 0;
                    std::fclose(f);
                }
                std::printf("%s, round %d: first word %.3f s, longest silence %.3f s, written %.2f s, window "
                            "gone %.2f s (load average %.1f)%s\n",
                            action.name, i + 1, r.firstWord, r.longestSilence, r.written, r.windowGone, load,
                            r.keysAgain
                                ? (", the key pressed again " + std::to_string(r.keysAgain) + "x").c_str()
                                : "");
                std::fflush(stdout);
                figures[k].first.push_back(r.firstWord);
                figures[k].silence.push_back(r.longestSilence);
                figures[k].written.push_back(r.written);
                figures[k].gone.push_back(r.windowGone);
            }
            if (rc != 0)
                break;
            const fs::path out = folder / "played.tif";
            const double played = playback(ORU_HOST_PROGRAM, big, out);
            std::error_code ec;
            fs::remove(out, ec);
            if (played < 0) {
                std::fprintf(stderr, "round %d: the playback failed\n", i + 1);
                rc = 1;
                break;
            }
            std::printf("playback alone, round %d: written %.2f s\n", i + 1, played);
            std::fflush(stdout);
            plays.push_back(played);
        }
        if (rc == 0)
            for (std::size_t k = 0; k < actions.size(); ++k)
                std::printf(
                    "median, %s: first word %.3f s, longest silence %.3f s, written %.2f s, window gone "
                    "%.2f s\n",
                    actions[k].name, median(figures[k].first), median(figures[k].silence),
                    median(figures[k].written), median(figures[k].gone));
        if (rc == 0)
            std::printf("median, playback alone: written %.2f s\n", median(plays));
        XCloseDisplay(display);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return rc;
}
