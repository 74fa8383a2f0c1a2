// Every program and script answers -h and --help with its usage on standard output and exit 0, and
// a wrong command line with its usage on standard error and exit 2, doing nothing else.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

std::vector<Program> programs()
{
    std::vector<std::string> built;
    std::stringstream list(ORU_PROGRAMS);
    for (std::string path; std::getline(list, path, '|');)
        built.push_back(path);
    const std::string root = ORU_SOURCE_ROOT;
    auto script = [&](const char* path) { return std::vector<std::string>{"/bin/bash", root + "/" + path}; };
    return {
        {{built[0]}, {{}, {"--bogus", "x.script"}, {"x.script", "--size", "12"}}},
        // The shot programs need --output: a picture never lands in the folder they start in.
        {{built[1]}, {{}, {"--bogus"}, {"--state", "nothing", "--output", "x.png"}}},
        {{built[2]}, {{}, {"--bogus", "--output", "x.png"}}},
        {{built[3]}, {{"--bogus"}, {"--scale", "3", "--output", "x.png"}}},
        {{built[4]}, {{}, {"only-one.jpg"}, {"--bogus", "x.png"}}},
        {{built[5]}, {{}, {"a", "b"}, {"--bogus"}}},
        {{built[6]},
         {{}, {"in.jpg"}, {"--fast", "in.jpg", "out.jpg"}, {"--threads", "many", "in.jpg", "out.jpg"}}},
        {script("scripts/test.sh"), {{"--bogus"}, {"extra"}}},
        {script("scripts/screenshots.sh"), {{}, {"--bogus"}, {"a", "b"}}},
        {script("scripts/run.sh"), {{"--bogus"}, {"a.jpg", "b.jpg", "c.jpg"}}},
        {script("bench/vips_look.sh"), {{}, {"only-one"}, {"--bogus", "x.tif"}}},
        {script("bench/stage_costs.sh"), {{}, {"only-one"}, {"--bogus", "x.tif"}, {"a", "b", "many"}}},
        {script("scripts/install-deps.sh"), {{"extra"}}},
        {script("scripts/fuzz.sh"), {{"--bogus"}, {"10", "20"}}},
        {script("scripts/tsan.sh"), {{"--bogus"}}},
        {script("scripts/make-sample-photos.sh"), {{"--bogus"}, {"a", "b"}}},
        {script("scripts/own-x-server.sh"), {{}}},
    };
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
        }
        // Nothing was written where the programs started.
        EXPECT_TRUE(fs::is_empty(folder)) << name;
    }
    fs::remove_all(folder);
    fs::remove_all(logs);
}

} // namespace
