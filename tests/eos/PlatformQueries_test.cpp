#include "eos/PlatformQueries.h"

#include "support/DescriptorList.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

using namespace oru::eos;

namespace {

void oneInstancePerIdentifierAcrossProcesses()
{
    const std::string id = "tonvale.test." + std::to_string(::getpid());
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const char result = isUniqueAppInstance(id.c_str()) ? '1' : '0';
        (void)!::write(toParent[1], &result, 1);
        char done;
        (void)!::read(toChild[0], &done, 1);
        ::_exit(0);
    }
    char first = 0;
    ASSERT_EQ(::read(toParent[0], &first, 1), 1);
    EXPECT_EQ(first, '1');
    EXPECT_TRUE(activateOtherInstance(id.c_str()));
    EXPECT_FALSE(isUniqueAppInstance(id.c_str()));
    EXPECT_TRUE(isUniqueAppInstance((id + ".other").c_str()));
    EXPECT_TRUE(isUniqueAppInstance(id.c_str())); // this process holds a marker now

    (void)!::write(toChild[1], "x", 1);
    int status;
    ::waitpid(child, &status, 0);
    std::filesystem::remove(uniqueAppMarkerPath(id.c_str()));
    std::filesystem::remove(uniqueAppMarkerPath((id + ".other").c_str()));
}

// A process keeps the first marker it takes for its life: the checks need a process that has none.
TEST(PlatformQueriesTest, OneInstancePerIdentifierAcrossProcesses)
{
    oru::test::runInAFreshProcess(oneInstancePerIdentifierAcrossProcesses);
}

TEST(PlatformQueriesTest, IdentifiersStayInsideTheRuntimeFolder)
{
    const std::string path = uniqueAppMarkerPath("../../etc/x y");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).filename(), "UniqueAppID-.._.._etc_x_y.lock");
}

// What a child started by probe asks, in a fresh process (this one may hold a marker already):
// "path" whether the identifier has a marker path, "lock" whether it is the first instance on the
// settings folder ('1'), the lock is another's ('0') or it cannot be taken ('R', then the reason). The
// answer and a line end go to descriptor 3; the child stays until descriptor 4 is closed.
TEST(PlatformQueriesChild, Probe)
{
    const char* probe = std::getenv("ORU_TEST_PROBE");
    if (!probe)
        GTEST_SKIP() << "started by the tests of the single-instance lock";
    const std::string id = std::getenv("ORU_TEST_PROBE_ID");
    const std::string settings = std::getenv("ORU_TEST_PROBE_SETTINGS");
    std::string answer;
    if (std::string(probe) == "path") {
        answer = uniqueAppMarkerPath(id.c_str()).empty() ? "0" : "1";
    } else {
        std::string refusal;
        answer = isUniqueAppInstance(id.c_str(), settings.c_str(), &refusal) ? "1"
                 : refusal.empty()                                           ? "0"
                                                                             : "R";
        answer += refusal;
    }
    answer += '\n';
    (void)!::write(3, answer.data(), answer.size());
    char done;
    (void)!::read(4, &done, 1);
    ::_exit(0);
}

// A child process without XDG_RUNTIME_DIR that answers `probe`, as "nobody" when `nobody` is set;
// it stays until `release` is closed.
pid_t probe(const char* probe, const std::string& id, const std::string& settings, std::string& answer,
            int& release, bool nobody = true)
{
    int toParent[2], toChild[2];
    if (::pipe2(toParent, O_CLOEXEC) != 0 || ::pipe2(toChild, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        // Out of the way of 3 and 4 first; everything else closes with the exec.
        ::dup2(::fcntl(toParent[1], F_DUPFD_CLOEXEC, 100), 3);
        ::dup2(::fcntl(toChild[0], F_DUPFD_CLOEXEC, 100), 4);
        if (!nobody || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)) {
            ::unsetenv("XDG_RUNTIME_DIR");
            // Without this run's shard settings: the child would skip the one test it is started for.
            ::unsetenv("GTEST_SHARD_INDEX");
            ::unsetenv("GTEST_TOTAL_SHARDS");
            ::unsetenv("GTEST_SHARD_STATUS_FILE");
            ::setenv("ORU_TEST_PROBE", probe, 1);
            ::setenv("ORU_TEST_PROBE_ID", id.c_str(), 1);
            ::setenv("ORU_TEST_PROBE_SETTINGS", settings.c_str(), 1);
            ::execl("/proc/self/exe", "oru_test_eos", "--gtest_filter=PlatformQueriesChild.Probe",
                    static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    answer.clear();
    char c;
    while (::read(toParent[0], &c, 1) == 1 && c != '\n')
        answer += c;
    ::close(toParent[0]);
    release = toChild[1];
    return child;
}

pid_t asNobody(const char* what, const std::string& id, const std::string& settings, char& answer,
               int& release)
{
    std::string text;
    const pid_t child = probe(what, id, settings, text, release);
    answer = text.empty() ? 0 : text[0];
    return child;
}

void end(pid_t child, int release)
{
    ::close(release);
    ::waitpid(child, nullptr, 0);
}

std::string ownedFolder(const char* head, uid_t owner, mode_t mode)
{
    std::string pattern = "/tmp/" + std::string(head) + "XXXXXX";
    const std::string path = ::mkdtemp(pattern.data());
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
}

// Anyone may make a user's fallback runtime folder first: only a real folder of the user's own,
// 0700, serves, and whatever another user put there, the lock in the settings folder keeps a second
// instance on those settings out. Acting as two users needs root; the instances run as "nobody".
TEST(PlatformQueriesTest, AFallbackRuntimeFolderOfAnotherUserNeitherServesNorOpensTheLock)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two users";
    const std::string fallback = "/tmp/oru-runtime-65534";
    // The folder is the machine's, not this run's: a run of the same test in another build folder must
    // not remake it under this one. Bounded, as every wait.
    const int machineLock = ::open("/tmp/oru-runtime-65534.test-lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(machineLock, 0);
    bool locked = false;
    for (int ms = 0; ms < 120000 && !(locked = ::flock(machineLock, LOCK_EX | LOCK_NB) == 0); ms += 10)
        ::usleep(10000);
    ASSERT_TRUE(locked) << "another run kept the fallback folder for two minutes";
    struct Unlock
    {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{machineLock};
    const std::string own = ownedFolder("oru_runtime_own_", 65534, 0700);
    const std::string id = "tonvale.test.fallback." + std::to_string(::getpid());
    const struct
    {
        const char* name;
        std::function<void()> make;
        bool serves;
    } cases[] = {
        {"another user's folder", [&] { ::mkdir(fallback.c_str(), 0777), ::chmod(fallback.c_str(), 0777); },
         false},
        {"a link to a folder of the user's own", [&] { (void)!::symlink(own.c_str(), fallback.c_str()); },
         false},
        {"the user's own folder that others may read",
         [&] { ::mkdir(fallback.c_str(), 0750), (void)!::chown(fallback.c_str(), 65534, 65534); }, false},
        {"the user's own private folder",
         [&] { ::mkdir(fallback.c_str(), 0700), (void)!::chown(fallback.c_str(), 65534, 65534); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(fallback);
        c.make();
        char answer = 0;
        int release = -1;
        const pid_t child = asNobody("path", id, "", answer, release);
        ASSERT_GT(child, 0);
        end(child, release);
        EXPECT_EQ(answer, c.serves ? '1' : '0');
    }

    // Another user's folder in the way: the second instance on the same settings is still refused.
    std::filesystem::remove_all(fallback);
    ::mkdir(fallback.c_str(), 0777);
    const std::string settings = ownedFolder("oru_settings_", 65534, 0700);
    char first = 0, second = 0;
    int releaseFirst = -1, releaseSecond = -1;
    const pid_t one = asNobody("lock", id, settings, first, releaseFirst);
    const pid_t two = asNobody("lock", id, settings, second, releaseSecond);
    end(two, releaseSecond);
    end(one, releaseFirst);
    EXPECT_EQ(first, '1');
    EXPECT_EQ(second, '0');
    std::filesystem::remove_all(fallback);
    std::filesystem::remove_all(own);
    std::filesystem::remove_all(settings);
}

// Whatever is in the lock file's place, two instances never run on one settings folder: a folder
// that only its owner may read is itself the lock, and in one that others may read a lock file that
// cannot serve refuses the start with the file and the reason. As root the instances run as
// "nobody", so that permissions bind them and a file of another user's can be made.
TEST(PlatformQueriesTest, ALockFileThatCannotServeNeverLetsTwoInstancesRun)
{
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? 65534 : ::getuid();
    const std::string id = "Tonvale2";
    const std::string file = "UniqueAppID-Tonvale2.lock";
    const struct
    {
        const char* name;
        std::function<void(const std::string& folder)> make;
        // The reason of the refusal in a folder that others may read; empty when the lock is taken.
        const char* reason;
        bool needsRoot;
    } cases[] = {
        {"nothing in the way", [](const std::string&) {}, "", false},
        {"a lock file of mode 000",
         [&](const std::string& folder) {
             const int fd = ::open((folder + "/" + file).c_str(), O_CREAT | O_WRONLY, 0);
             ::close(fd);
             (void)!::chown((folder + "/" + file).c_str(), user, user);
         },
         "cannot be opened (Permission denied)", false},
        {"a link in its place",
         [&](const std::string& folder) {
             ::close(::open((folder + "/target").c_str(), O_CREAT | O_WRONLY, 0600));
             (void)!::symlink((folder + "/target").c_str(), (folder + "/" + file).c_str());
             (void)!::lchown((folder + "/" + file).c_str(), user, user);
             (void)!::chown((folder + "/target").c_str(), user, user);
         },
         "is a symbolic link", false},
        {"a folder in its place",
         [&](const std::string& folder) {
             ::mkdir((folder + "/" + file).c_str(), 0700);
             (void)!::chown((folder + "/" + file).c_str(), user, user);
         },
         "is not a regular file", false},
        {"a read-only settings folder",
         [&](const std::string& folder) {
             struct stat st;
             ::stat(folder.c_str(), &st);
             ::chmod(folder.c_str(), st.st_mode & 0555);
         },
         "cannot be created (Permission denied)", false},
        {"a lock file of another user's",
         [&](const std::string& folder) {
             ::close(::open((folder + "/" + file).c_str(), O_CREAT | O_WRONLY, 0644));
         },
         "belongs to another user", true},
    };
    for (const mode_t mode : {mode_t(0755), mode_t(0700)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (mode == 0700 ? ", in a private folder" : ", in a folder others may read"));
            if (c.needsRoot && !root)
                continue;
            const std::string settings = ownedFolder("oru_settings_", user, mode);
            c.make(settings);
            std::string first, second;
            int releaseFirst = -1, releaseSecond = -1;
            const pid_t one = probe("lock", id, settings, first, releaseFirst, root);
            const pid_t two = probe("lock", id, settings, second, releaseSecond, root);
            end(two, releaseSecond);
            end(one, releaseFirst);
            EXPECT_FALSE(first == "1" && second == "1");
            if (mode == 0700 || !*c.reason) {
                EXPECT_EQ(first, "1");
                EXPECT_EQ(second, "0");
            } else {
                EXPECT_EQ(first, "Rthe lock file " + settings + "/" + file + " " + c.reason);
                EXPECT_EQ(second, first);
            }
            ::chmod(settings.c_str(), 0700);
            std::filesystem::remove_all(settings);
        }
    }
}

TEST(PlatformQueriesTest, SystemTexts)
{
    EXPECT_EQ(platformName(), "LINUX");
    EXPECT_FALSE(osVersionName().empty());
    EXPECT_GT(osVersionNumber(), 2000);
    EXPECT_FALSE(userName().empty());
    EXPECT_FALSE(isWow64());
}

TEST(PlatformQueriesTest, LocaleCodes)
{
    const char* old = std::getenv("LC_ALL");
    const std::string saved = old ? old : "";
    ::setenv("LC_ALL", "de_AT.UTF-8@euro", 1);
    EXPECT_EQ(languageCode(), "de");
    EXPECT_EQ(countryCode(), "AT");
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(languageCode(), "");
    EXPECT_EQ(countryName(), "");
    old ? ::setenv("LC_ALL", saved.c_str(), 1) : ::unsetenv("LC_ALL");
}

TEST(PlatformQueriesTest, ShellExecuteRunsNoShell)
{
    const std::string marker = std::filesystem::temp_directory_path() / ("oru_shell_" + std::to_string(::getpid()));
    EXPECT_TRUE(shellExecuteAndWait("/bin/echo", ("$(touch " + marker + ")").c_str()));
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_FALSE(shellExecuteAndWait("echo", "relative names are refused"));
    EXPECT_FALSE(shellExecuteAndWait("", ""));
}

// A program started for a person inherits standard input, output and error only, also while this
// process holds a descriptor that a library opened without close-on-exec.
TEST(PlatformQueriesTest, AProgramStartedInheritsOnlyTheStandardStreams)
{
    const std::string list =
        std::filesystem::temp_directory_path() / ("oru_shell_descriptors_" + std::to_string(::getpid()));
    const int inheritable = ::open("/dev/null", O_RDONLY);
    ASSERT_GT(inheritable, 2);
    ::setenv("ORU_TEST_DESCRIPTORS", list.c_str(), 1);
    EXPECT_TRUE(shellExecuteAndWait(ORU_TEST_DESCRIPTOR_LIST, ""));
    ::unsetenv("ORU_TEST_DESCRIPTORS");
    ::close(inheritable);
    std::stringstream text;
    text << std::ifstream(list).rdbuf();
    std::filesystem::remove(list);
    EXPECT_EQ(text.str(), oru::test::standardStreamsOpen());
}

} // namespace
