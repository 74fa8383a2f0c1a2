// Every program and script answers -h and --help with its usage on standard output and exit 0, and
// a wrong command line with its usage on standard error and exit 2, naming an option it does not
// know and doing nothing else.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome
{
    int status = -1;
    std::string out, err;
};

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program in the folder, with no display: nothing here may need one.
Outcome run(const std::vector<std::string>& args, const fs::path& folder, const fs::path& logs)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (logs / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (logs / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0)
            environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    Outcome r;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = slurp(logs / "out");
    r.err = slurp(logs / "err");
    return r;
}

struct Program
{
    std::vector<std::string> command;
    // Command lines that are wrong for it.
    std::vector<std::vector<std::string>> wrong;
};

std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream list(text);
    for (std::string part; std::getline(list, part, '|');)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

std::vector<Program> programs()
{
    const std::vector<std::string> built = split(ORU_PROGRAMS);
    const std::string root = ORU_SOURCE_ROOT;
    auto script = [&](const char* path) { return std::vector<std::string>{"/bin/bash", root + "/" + path}; };
    auto python = [&](const char* path) { return std::vector<std::string>{"/usr/bin/python3", root + "/" + path}; };
    std::vector<Program> all = {
        {{built[0]}, {{}, {"--bogus", "x.script"}, {"x.script", "--size", "12"}}},
        // The shot programs need --output: a picture never lands in the folder they start in.
        {{built[1]}, {{}, {"--bogus"}, {"--state", "nothing", "--output", "x.png"}}},
        {{built[2]}, {{}, {"--bogus", "--output", "x.png"}}},
        {{built[3]}, {{"--bogus"}, {"--scale", "3", "--output", "x.png"}}},
        {{built[4]}, {{}, {"only-one.jpg"}, {"--bogus", "x.png"}}},
        {{built[5]}, {{}, {"a", "b"}, {"--bogus"}}},
        {{built[6]},
         {{}, {"in.jpg"}, {"--fast", "in.jpg", "out.jpg"}, {"--threads", "many", "in.jpg", "out.jpg"},
          {"--bogus", "in.jpg", "out.jpg"}}},
        {{built[7]}, {{}, {"--bogus", "in.jpg", "out.jpg"}}},
        {{built[8]}, {{}, {"--bogus", "a", "b"}, {"a", "b"}}},
        {script("scripts/test.sh"), {{"--bogus"}, {"extra"}}},
        {script(".ci/run"), {{"--bogus"}, {"extra"}}},
        {script("scripts/screenshots.sh"), {{}, {"--bogus"}, {"a", "b"}}},
        {script("scripts/run.sh"), {{"--bogus"}, {"a.jpg", "b.jpg", "c.jpg"}}},
        {script("bench/vips_look.sh"), {{}, {"only-one"}, {"--bogus", "x.tif"}}},
        {script("bench/stage_costs.sh"), {{}, {"only-one"}, {"--bogus", "x.tif"}, {"a", "b", "many"}}},
        {script("bench/busy_metadata.sh"), {{}, {"only-one"}, {"--bogus", "x.tif"}, {"a", "b", "many"}}},
        {script("scripts/install-deps.sh"), {{"extra"}, {"--bogus"}}},
        {script("scripts/fuzz.sh"), {{"--bogus"}, {"10", "20"}}},
        {script("scripts/tsan.sh"), {{"--bogus"}}},
        {script("scripts/make-sample-photos.sh"), {{"--bogus"}, {"a", "b"}}},
        {script("scripts/own-x-server.sh"), {{}, {"--bogus"}}},
        {python("scripts/make_toning_swatches.py"), {{"--bogus"}, {"a", "b"}}},
        {python("scripts/extract-texts.py"), {{}, {"--bogus"}, {"pot"}}},
        {python("scripts/check-library-includes.py"), {{}, {"--bogus"}}},
    };
    // The benchmark programs of this build, if it makes them.
    for (const std::string& bench : split(ORU_BENCH_PROGRAMS))
        all.push_back({{bench}, {{"--bogus"}}});
    return all;
}

TEST(CommandLines, HelpGoesToStandardOutputAndAWrongCommandLineToStandardErrorWithStatusTwo)
{
    const fs::path folder = fs::temp_directory_path() / ("oru_command_lines_" + std::to_string(::getpid()));
    const fs::path logs = folder.string() + "_logs";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::create_directories(logs);
    for (const Program& program : programs()) {
        const std::string name = program.command.back();
        for (const char* help : {"-h", "--help"}) {
            std::vector<std::string> args = program.command;
            args.push_back(help);
            const Outcome r = run(args, folder, logs);
            EXPECT_EQ(r.status, 0) << name << " " << help << "\n" << r.err;
            EXPECT_NE(r.out.find("usage: "), std::string::npos) << name << " " << help << "\n" << r.out;
            EXPECT_EQ(r.err, "") << name << " " << help;
        }
        for (const std::vector<std::string>& wrong : program.wrong) {
            std::vector<std::string> args = program.command;
            args.insert(args.end(), wrong.begin(), wrong.end());
            const Outcome r = run(args, folder, logs);
            const std::string shown = name + (wrong.empty() ? " (nothing)" : " " + wrong.front());
            EXPECT_EQ(r.status, 2) << shown << "\n" << r.err;
            EXPECT_NE(r.err.find("usage: "), std::string::npos) << shown << "\n" << r.err;
            EXPECT_EQ(r.out, "") << shown;
            // An option it does not know is named, so the person sees which one.
            if (std::find(wrong.begin(), wrong.end(), "--bogus") != wrong.end())
                EXPECT_NE(r.err.find("--bogus"), std::string::npos) << shown << "\n" << r.err;
        }
        // Every program is tried with an option it does not know.
        EXPECT_TRUE(std::any_of(program.wrong.begin(), program.wrong.end(),
                                [](const std::vector<std::string>& w) {
                                    return std::find(w.begin(), w.end(), "--bogus") != w.end();
                                }))
            << name;
        // Nothing was written where the programs started.
        EXPECT_TRUE(fs::is_empty(folder)) << name;
    }
    fs::remove_all(folder);
    fs::remove_all(logs);
}

} // namespace

namespace {

// scripts/run.sh takes every format the host program writes, PNG included, and still refuses others;
// both answers come before it builds anything.
TEST(CommandLines, RunScriptAcceptsEveryOutputFormatTheHostWrites)
{
    const fs::path folder = fs::temp_directory_path() / ("oru_run_formats_" + std::to_string(::getpid()));
    const fs::path logs = folder.string() + "_logs";
    fs::create_directories(folder);
    fs::create_directories(logs);
    const std::string root = ORU_SOURCE_ROOT;
    const std::string photo = root + "/tests/data/photos/Kite.jpg";
    for (const char* name : {"out.png", "out.PNG", "out.jpeg", "out.tif"}) {
        // A folder that does not exist ends the run before the build, once the name is accepted.
        const Outcome r = run({"/bin/bash", root + "/scripts/run.sh", photo, (folder / "none" / name).string()},
                              folder, logs);
        EXPECT_EQ(r.status, 1) << name << "\n" << r.err;
        EXPECT_NE(r.err.find("no such folder for the output"), std::string::npos) << name << "\n" << r.err;
    }
    const Outcome refused = run({"/bin/bash", root + "/scripts/run.sh", photo, (folder / "out.bmp").string()},
                                folder, logs);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("OUTPUT must end in .jpg, .jpeg, .tif, .tiff or .png"), std::string::npos)
        << refused.err;
    EXPECT_TRUE(fs::is_empty(folder));
    fs::remove_all(folder);
    fs::remove_all(logs);
}

} // namespace
