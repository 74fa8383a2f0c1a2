/*
 * Checks the script language of the editor, from one line of text to the calls a command makes. A
 * line is parsed into a command object, or an exception is thrown if it is none, and a receiver
 * then executes the command under an id. The fake receiver writes down each request to the editor
 * and announces the end of the command with that id. Commands must end even when they fail,
 * because a script waits for that signal. Problems are counted on the command and written to the
 * log, so most tests compare calls, error count and log text together.
 */
#include "plugin/common/scripting/Command.h"

#include "plugin/common/scripting/ScriptingHelper.h"
#include "plugin/common/scripting/FakeReceiver.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>
#include <unistd.h>

using namespace oru;
using namespace oru::plugin_common::scripting;
using text::FastString;

namespace {

util::SharedPtr<Command> parse(const char* line) { return parseCommand(FastString(line)); }

TEST(ScriptParser, AcceptsCommandsCommentsAndEmptyLines)
{
    // An empty name stands for a line that does nothing, such as a comment or blanks.
    struct Case
    {
        const char* line;
        const char* name;
        std::vector<std::string> parameters;
    };
    // Names come out in capitals, blanks around parameters are dropped, and quotes stay part of
    // the raw text. Empty parentheses give one empty parameter, not none, which matters to
    // commands that check their parameter count.
    const Case cases[] = {
        {"  openFile ( \"a.jpg\" , \"b c.jpg\" ) ", "OPENFILE", {"\"a.jpg\"", "\"b c.jpg\""}},
        {"\tSetSliderValue(\"gain\",0.5) text after the parenthesis", "SETSLIDERVALUE", {"\"gain\"", "0.5"}},
        {"QUIT()", "QUIT", {""}},
        {"SETZOOMCENTER(1,,2)", "SETZOOMCENTER", {"1", "", "2"}},
        {"// a comment", "", {}},
        {"//", "", {}},
        {"", "", {}},
        {"   \t ", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto command = parse(c.line);
        ASSERT_TRUE(command);
        EXPECT_STREQ(command->name().c_str(), c.name);
        if (!*c.name) {
            EXPECT_TRUE(dynamic_cast<EmptyCommand*>(command.get()));
            // A line without a command has no parameters worth comparing.
            continue;
        }
        // Has to stop the test on a mismatch, since the loop below reads by the expected number.
        ASSERT_EQ(command->numParameters(), c.parameters.size());
        for (size_t i = 0; i < c.parameters.size(); ++i)
            EXPECT_EQ(command->parameter(i).toStdString(), c.parameters[i]);
    }
    EXPECT_TRUE(dynamic_cast<WaitForFinishCommand*>(parse("waitforfinish(3)").get()));
    EXPECT_TRUE(dynamic_cast<WaitCommand*>(parse("Wait(3)").get()));
}

TEST(ScriptParser, RejectsWhatIsNoCommand)
{
    // The name must match as a whole, start the line and be followed by an opening and then a
    // closing parenthesis. "QUITNOW()" is therefore not read as QUIT, and "WAIT)(" fails although
    // both signs are there.
    for (const char* line : {"1QUIT()", "#QUIT()", "/QUIT()", "QUIT", "QUIT(", "QUITNOW()", "SCREEN SHOT()", "WAIT)(", "ÄQUIT()"}) {
        SCOPED_TRACE(line);
        EXPECT_THROW(parse(line), CommandNotFoundException);
    }
    EXPECT_STREQ(CommandNotFoundException().what(), "Command not Found");
}

TEST(ScriptParser, ParametersReadAsStringsNumbersAndFloats)
{
    test::TestLogWriter log;
    const auto command = parse("LOGOUTPUT(\"quoted\", 12abc, -7, 0.1, \"\", bare, \"x\")");
    // Indexes start at 0. Numbers are read as far as they go, so "12abc" gives 12 without an
    // error.
    EXPECT_STREQ(command->stringParameter(0).c_str(), "quoted");
    EXPECT_EQ(command->intParameter(1), 12);
    EXPECT_EQ(command->intParameter(2), -7);
    EXPECT_EQ(command->floatParameter(3), 0.1f);
    EXPECT_EQ(command->errorCount(), 0u);
    // An empty quoted string, an unquoted one and a missing one are errors that read as empty or 0.
    EXPECT_TRUE(command->stringParameter(4).empty());
    EXPECT_TRUE(command->stringParameter(5).empty());
    EXPECT_EQ(log.countContaining("SCRIPTING: accessing unescaped string or worse"), 2u);
    // Only seven parameters exist, so index 9 is missing; it reads as 0 and is logged with a
    // message of its own.
    EXPECT_EQ(command->intParameter(9), 0);
    EXPECT_EQ(log.countContaining("SCRIPTING: accessing invalid param"), 1u);
    // Two bad strings and one missing parameter. The errors add up on the command and reading one
    // does not clear them.
    EXPECT_EQ(command->errorCount(), 3u);
    // Nothing inside the quotes is unescaped.
    EXPECT_STREQ(parse("LOGOUTPUT(\"a\\tb\")")->stringParameter(0).c_str(), "a\\tb");
}

struct CommandRun
{
    test::FakeReceiver receiver;
    std::vector<std::uint64_t> finished;
    // The callback holds the address of this object, so it must not be copied or moved. As the
    // last member the connection is cut first, before the vector it fills is destroyed.
    util::ScopedConnection connection{
        receiver.commandFinished.connect([this](std::uint64_t id) { finished.push_back(id); })};

    // The calls the command made; it must end exactly once, with its id.
    std::vector<std::string> execute(const char* line, std::uint64_t* errors = nullptr)
    {
        const auto command = parseCommand(FastString(line));
        // Emptied before each run, so the result holds this command's calls only, while image list
        // and save names carry over from run to run.
        receiver.calls.clear();
        finished.clear();
        receiver.executeCommand(command, 41);
        // Checked directly after the call, so this helper suits only commands that end before
        // executeCommand returns. The id is arbitrary; it has to come back once.
        EXPECT_EQ(finished, std::vector<std::uint64_t>{41}) << line;
        if (errors)
            *errors = command->errorCount();
        return receiver.calls;
    }
};

using Calls = std::vector<std::string>;

TEST(ScriptCommands, AskTheEditorForTheirWorkAndEndOnce)
{
    CommandRun run;
    run.receiver.current = 0;
    run.receiver.imageCount = 3;
    // Scripts count images from 1 and the editor from 0, so SELECTIMAGE(3) becomes "select 2".
    // Preview modes outside the known range, here 7 and -1, fall back to 0 and are no error.
    // SAVEFILEAS sets the name of the current image first and then saves it.
    const std::pair<const char*, Calls> cases[] = {
        {"SCREENSHOT(\"/tmp\")", {"screenshot /tmp"}},
        {"QUIT()", {"quit"}},
        {"SAVEANDQUIT()", {"saveAndQuit"}},
        {"SAVEFILEAS(\"out.tif\")", {"saveName 0 'out.tif'", "save 0 -1"}},
        {"SETFILESAVENAME(\"out.tif\")", {"saveName 0 'out.tif'"}},
        {"SETZOOMLEVEL(3)", {"stage 3"}},
        {"SETZOOMLEVEL(-1)", {"stage -1"}},
        {"TOGGLEZOOM()", {"toggle"}},
        {"SELECTIMAGE(3)", {"select 2"}},
        {"SETZOOMCENTER(0.25, 0.75)", {"center 0.25 0.75"}},
        {"SETZOOMFACTOR(2)", {"factor 2"}},
        {"SETPREVIEWMODE(4)", {"mode 4"}},
        {"SETPREVIEWMODE(7)", {"mode 0"}},
        {"SETPREVIEWMODE(-1)", {"mode 0"}},
        {"SETPRESET(\"known\")", {"preset known"}},
        {"SETSTYLE(\"known\")", {"style known"}},
        {"WAITFORFINISH(5)", {"waitPreview"}},
        {"WAIT(5)", {}},
        {"// nothing", {}},
    };
    for (const auto& [line, calls] : cases) {
        // Starts at a value no command here reaches, so reading 0 later proves it was really
        // written.
        std::uint64_t errors = 99;
        EXPECT_EQ(run.execute(line, &errors), calls) << line;
        EXPECT_EQ(errors, 0u) << line;
    }
}

TEST(ScriptCommands, OpenFileAddsEveryNameAndShowsTheFirstImage)
{
    CommandRun run;
    EXPECT_EQ(run.execute("OPENFILE(\"a.jpg\", \"b.jpg\")"), (Calls{"add a.jpg b.jpg", "select 0"}));
    // The first image already shows.
    EXPECT_EQ(run.execute("OPENFILE(\"c.jpg\")"), (Calls{"add c.jpg"}));
    // Image 1 is index 0, which is shown already, so the editor is not asked.
    EXPECT_EQ(run.execute("SELECTIMAGE(1)"), Calls{});
    std::uint64_t errors = 0;
    // The unquoted name is left out and counted as an error; the quoted one is still opened.
    EXPECT_EQ(run.execute("OPENFILE(d.jpg, \"e.jpg\")", &errors), (Calls{"add e.jpg"}));
    EXPECT_EQ(errors, 1u);
}

TEST(ScriptCommands, FailuresAreLoggedCountedAndStillEnd)
{
    test::TestLogWriter log;
    CommandRun run;
    run.receiver.current = 0;
    run.receiver.imageCount = 1;
    std::uint64_t errors = 0;

    // With too many parameters the command stops before it asks the editor for anything.
    EXPECT_EQ(run.execute("SETPRESET(\"a\", \"b\")", &errors), Calls{});
    EXPECT_EQ(errors, 1u);
    EXPECT_EQ(log.countContaining("Wrong Parameter count for SETPRESET"), 1u);
    // Empty parentheses count as one parameter, so the count check passes. Reading it as a quoted
    // string is the first error; not finding a preset with an empty name is the second, hence the
    // two blanks in the logged message.
    run.execute("SETSTYLE()", &errors);
    EXPECT_EQ(errors, 2u);
    EXPECT_EQ(log.countContaining("SCRIPTING: accessing unescaped string or worse"), 1u);
    EXPECT_EQ(log.countContaining("SETSTYLE: Preset  not found"), 1u);

    // Only one image exists, but the upper end is left to the editor: it is asked for index 4, and
    // its refusal is counted.
    EXPECT_EQ(run.execute("SELECTIMAGE(5)", &errors), Calls{"select 4"});
    EXPECT_EQ(errors, 1u);
    // Image 0 would be index -1 and is refused before the editor is asked.
    EXPECT_EQ(run.execute("SELECTIMAGE(0)", &errors), Calls{});
    EXPECT_EQ(errors, 1u);

    run.receiver.saveSucceeds = false;
    // Both calls are made as usual; the error comes from the save reporting failure.
    EXPECT_EQ(run.execute("SAVEFILEAS(\"out.jpg\")", &errors), (Calls{"saveName 0 'out.jpg'", "save 0 -1"}));
    EXPECT_EQ(errors, 1u);
    // A run nobody watches must end even when saving failed.
    EXPECT_EQ(run.execute("SAVEANDQUIT()", &errors), (Calls{"saveAndQuit", "quit"}));
    EXPECT_EQ(errors, 1u);

    // The shot is written later, in the background: a folder that cannot take it fails now.
    EXPECT_EQ(run.execute("SCREENSHOT(\"/no/such/folder\")", &errors), Calls{});
    EXPECT_EQ(errors, 1u);
    EXPECT_EQ(log.countContaining("SCREENSHOT: '/no/such/folder' is no folder this program can write into"),
              1u);
    // The unquoted folder is an error when read, and a second one follows because the command
    // cannot run without it.
    EXPECT_EQ(run.execute("SCREENSHOT(/tmp)", &errors), Calls{});
    EXPECT_EQ(errors, 2u);

    // A missing coordinate reads as 0 and the command still runs, unlike a missing file name,
    // which stops a save.
    EXPECT_EQ(run.execute("SETZOOMCENTER(0.5)", &errors), Calls{"center 0.5 0"});
    EXPECT_EQ(errors, 1u);
}

// A save name that is missing, unquoted, empty or of a format the editor does not write must not
// fall back to the opened photograph: nothing is saved and the save name stays as it was.
TEST(ScriptCommands, OutputNamesAreRefusedUnlessQuotedAndOfAWrittenFormat)
{
    test::TestLogWriter log;
    CommandRun run;
    run.receiver.current = 0;
    run.receiver.imageCount = 1;
    // "dir.jpg/out" shows that the ending is taken from the last part of the path: a dot in a
    // folder name does not count.
    const char* refused[] = {
        "SAVEFILEAS(out.jpg)",
        "SAVEFILEAS()",
        "SAVEFILEAS(\"\")",
        "SAVEFILEAS(\"x.bmp\")",
        "SAVEFILEAS(\"noextension\")",
        "SAVEFILEAS(\"a.jpg\", \"b.jpg\")",
        "SAVEFILEAS(\"dir.jpg/out\")",
        "SETFILESAVENAME(out.jpg)",
        "SETFILESAVENAME(\"\")",
        "SETFILESAVENAME(\"x.bmp\")",
    };
    for (const char* line : refused) {
        std::uint64_t errors = 0;
        EXPECT_EQ(run.execute(line, &errors), Calls{}) << line;
        // Some of these lines may count more than one error, so only the lower bound is fixed.
        EXPECT_GE(errors, 1u) << line;
    }
    // The six are the unquoted and empty names of both commands, the save without a name and the
    // one with two names. The four others have a wrong ending or none, which makes up all ten
    // lines.
    EXPECT_EQ(log.countContaining("needs one file name in double quotes"), 6u);
    EXPECT_EQ(log.countContaining("names no format the editor writes"), 4u);

    // Endings are compared without regard to case, and the name is passed on exactly as written,
    // including "./" and blanks.
    const std::pair<const char*, Calls> accepted[] = {
        {"SAVEFILEAS(\"out.JPG\")", {"saveName 0 'out.JPG'", "save 0 -1"}},
        {"SAVEFILEAS(\"/tmp/a b/ü.jpeg\")", {"saveName 0 '/tmp/a b/ü.jpeg'", "save 0 -1"}},
        {"SETFILESAVENAME(\"out.tif\")", {"saveName 0 'out.tif'"}},
        {"SETFILESAVENAME(\"./out.Tiff\")", {"saveName 0 './out.Tiff'"}},
        {"SAVEFILEAS(\"out.png\")", {"saveName 0 'out.png'", "save 0 -1"}},
    };
    for (const auto& [line, calls] : accepted) {
        std::uint64_t errors = 99;
        EXPECT_EQ(run.execute(line, &errors), calls) << line;
        EXPECT_EQ(errors, 0u) << line;
    }
}

// A save would put a file in the place of a named pipe; a folder cannot be replaced at all. Both
// are refused when named, so nothing is saved there later either.
TEST(ScriptCommands, OutputNamesThatAreNoRegularFilesAreRefused)
{
    char pattern[] = "/tmp/oru_script_outputs_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // Nobody reads from this pipe, and opening one for writing normally blocks until a reader
    // comes. The refusal has to come from the file type, without opening it.
    ASSERT_EQ(::mkfifo((dir + "/pipe.jpg").c_str(), 0600), 0);
    // Both names carry an ending the editor writes, so the format check lets them through and the
    // type of the file decides.
    std::filesystem::create_directory(dir + "/folder.tif");
    test::TestLogWriter log;
    CommandRun run;
    run.receiver.current = 0;
    run.receiver.imageCount = 1;
    for (const std::string command : {"SAVEFILEAS", "SETFILESAVENAME"}) {
        for (const char* name : {"/pipe.jpg", "/folder.tif"}) {
            const std::string line = command + "(\"" + dir + name + "\")";
            std::uint64_t errors = 0;
            EXPECT_EQ(run.execute(line.c_str(), &errors), Calls{}) << line;
            EXPECT_EQ(errors, 1u) << line;
        }
    }
    EXPECT_EQ(log.countContaining("SAVEFILEAS: '" + dir +
                                  "/pipe.jpg' is a named pipe, not a regular file: "
                                  "nothing was saved or changed"),
              1u);
    // One line from each of the two commands, so naming is refused as well as saving.
    EXPECT_EQ(log.countContaining("' is a named pipe, not a regular file"), 2u);
    EXPECT_EQ(log.countContaining("' is a folder, not a regular file"), 2u);
    // The refused commands must have left the pipe itself in place.
    EXPECT_TRUE(std::filesystem::is_fifo(dir + "/pipe.jpg"));
    std::filesystem::remove_all(dir);
}

TEST(ScriptCommands, SaveAndQuitNeverWritesOverAnOpenedPhotographTheScriptDidNotName)
{
    test::TestLogWriter log;
    // The process id keeps runs that happen at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("oru_script_names_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const FastString photo((folder / "photo.jpg").string());
    // The temporary stream is closed at the end of the statement, so the photograph is on disk
    // before any command runs.
    std::ofstream(photo.c_str()) << "photo";

    CommandRun run;
    run.receiver.current = 0;
    run.receiver.imageCount = 2;
    // Each pair is the opened path and the save name. The first image would go to a new file, the
    // second onto its own photograph.
    run.receiver.images = {{photo, FastString((folder / "out.jpg").string())}, {photo, photo}};
    std::uint64_t errors = 0;
    // One such image is enough to hold back the whole save, but the editor still quits. The
    // message counts from 1, so index 1 is called image 2.
    EXPECT_EQ(run.execute("SAVEANDQUIT()", &errors), Calls{"quit"});
    EXPECT_EQ(errors, 1u);
    EXPECT_EQ(log.countContaining("image 2 would be written over the photograph it was opened from"), 1u);

    // Named on purpose, by another spelling of the same path, it is written.
    const std::string named = "SETFILESAVENAME(\"" + (folder / "." / "photo.jpg").string() + "\")";
    // The name is given to the current image, index 0, yet the second image, still set to write
    // onto the same file, is let through afterwards. The permission goes with the path and not
    // with the image.
    EXPECT_EQ(run.execute(named.c_str(), &errors).size(), 1u);
    EXPECT_EQ(run.execute("SAVEANDQUIT()", &errors), Calls{"saveAndQuit"});
    EXPECT_EQ(errors, 0u);
    std::filesystem::remove_all(folder);
}

TEST(ScriptCommands, TimestampAndLogoutputWriteToStandardOutput)
{
    test::TestLogWriter log;
    CommandRun run;
    // From here until GetCapturedStdout everything printed is held back; the two calls belong
    // together.
    testing::internal::CaptureStdout();
    run.execute("TIMESTAMP()");
    run.execute("LOGOUTPUT(\"hello there\")");
    // Quotes do not protect a comma: neither piece is a quoted string.
    run.execute("LOGOUTPUT(\"a, b\")");
    const std::string out = testing::internal::GetCapturedStdout();
    // Reads the leading digits and stops at the line end, so the text printed afterwards does not
    // disturb it.
    const long seconds = std::strtol(out.c_str(), nullptr, 10);
    EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(std::time(nullptr)), 5.0);
    EXPECT_NE(out.find("\nhello there\n\n"), std::string::npos) << out;
    EXPECT_EQ(log.countContaining("Scripting says LOGOUTPUT: hello there"), 1u);
    // Split at the comma, the first piece lacks its closing quote. One message shows that only
    // this first piece was read as a string.
    EXPECT_EQ(log.countContaining("SCRIPTING: accessing unescaped string or worse"), 1u);
}

TEST(ScriptCommands, WaitForFinishEndsWhenThePreviewIsComplete)
{
    CommandRun run;
    // Makes the receiver keep the command's callback instead of calling it at once, so the test
    // decides when the preview is done.
    run.receiver.previewIdle = false;
    const auto command = parse("WAITFORFINISH(30)");
    run.receiver.executeCommand(command, 7);
    // Ending before the callback runs would let the script go on with an unfinished preview.
    EXPECT_TRUE(run.finished.empty());
    ASSERT_EQ(run.receiver.pendingPreview.size(), 1u);
    // Takes the stored function and calls it, in place of the preview becoming complete.
    run.receiver.pendingPreview.front()();
    EXPECT_EQ(run.finished, std::vector<std::uint64_t>{7});
    EXPECT_EQ(static_cast<WaitForFinishCommand&>(*command).timeout(), 30.0);
    // Parameters are read as float and widened, so the result is 0.1f and not the double 0.1; a
    // comparison with the latter would fail.
    EXPECT_EQ(static_cast<WaitCommand&>(*parse("WAIT(0.1)")).seconds(), static_cast<double>(0.1f));
}

TEST(ScriptCommands, TheBaseReceiverRunsNothingItCannot)
{
    test::TestLogWriter log;
    // Used without the fake on top, so it has no editor behind it. Both commands must still
    // announce their end, in order, or a script would hang.
    CommandReceiver receiver;
    std::vector<std::uint64_t> finished;
    auto connection = receiver.commandFinished.connect([&](std::uint64_t id) { finished.push_back(id); });
    receiver.executeCommand(receiver.createCommand(FastString("SCREENSHOT(\"/tmp\")")), 1);
    receiver.executeCommand(receiver.createCommand(FastString("WAITFORFINISH(1)")), 2);
    EXPECT_EQ(finished, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(log.countContaining("SCRIPTING: SCREENSHOT is not available in this editor"), 1u);
    // The callback refers to the vector, which is destroyed before the receiver, so the link is
    // cut first.
    connection.disconnect();
}

} // namespace
