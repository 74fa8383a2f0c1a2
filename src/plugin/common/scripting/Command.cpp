/*
 * Turns one line of a script into a command object and carries it out on the editor. parseCommand
 * checks the line, finds its name in a table and builds the matching class, whose base constructor
 * splits the text into name and parameters. execute then reads the parameters, calls the
 * CommandReceiver and ends through finish. Bad parameters do not throw; they are logged and
 * counted, and a fallback value is used. The commands here count their errors before finish, so a
 * listener on commandFinished can read the final errorCount. Output names accepted by
 * checkedOutputName are remembered in the receiver, where SAVEANDQUIT looks them up.
 */
#include "plugin/common/scripting/Command.h"

#include "debug/Log.h"
#include "filesystem/SaveTarget.h"
#include "plugin/common/scripting/CommandReceiver.h"
#include "plugin/common/scripting/ScriptingHelper.h"
#include "text/Parse.h"

#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace oru::plugin_common::scripting {

using text::FastString;

namespace {

// Plain range checks keep this independent of the C locale; std::isalpha would depend on it and is
// undefined for negative char values.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The size test comes first so that line[1] is not read on a one-character line. A single "/" is
// no comment and is rejected by isValidLine, as it does not start with a letter.
bool startsWithComment(const FastString& line) { return line.size() >= 2 && line[0] == '/' && line[1] == '/'; }

// The flush makes the line visible at once to a program reading stdout through a pipe, where
// output is otherwise held back until the buffer fills.
void writeLine(const FastString& text)
{
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Every command ends with its end report, whatever happened before.
void finish(CommandReceiver& receiver, std::uint64_t id) { receiver.commandFinished.emit(id); }

// stat follows symbolic links, so a link to a folder counts as a folder. Creating a file in a
// folder needs search permission as well as write permission, hence both access flags.
bool isWritableFolder(const FastString& folder)
{
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

class ScreenShotCommand : public Command
{
public:
    using Command::Command;
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        // The file is written in the background: a folder that cannot take it fails the command now.
        const FastString folder = stringParameter(0);
        if (folder.empty())
            reportError(FastString(
                "SCREENSHOT needs one folder in double quotes, such as SCREENSHOT(\"/tmp/shots\")"));
        else if (!isWritableFolder(folder))
            reportError(FastString("SCREENSHOT: '") + folder +
                        FastString("' is no folder this program can write into; no screenshot was taken"));
        else
            receiver.saveScreenshot(folder);
        // This reports that the save was asked for, not that the picture is on disk; a script
        // cannot take the end of SCREENSHOT as proof of the file.
        finish(receiver, id);
    }
};

class QuitCommand : public Command
{
public:
    using Command::Command;
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        receiver.quit();
        finish(receiver, id);
    }
};

class OpenFileCommand : public Command
{
public:
    using Command::Command;
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        std::vector<FastString> files;
        // A parameter that is no quoted name has been reported; it names no file.
        for (std::uint64_t i = 0; i < numParameters(); ++i)
            if (const FastString file = stringParameter(i); !file.empty())
                files.push_back(file);
        receiver.addImageFiles(files);
        // The script continues with the first image of the whole list, not with the first one just
        // added. With index 3 current, index 0 is selected; with no current image the value has
        // all bits set, so it also differs from 0 and the first image is selected.
        if (receiver.currentImage() != 0)
            receiver.selectImage(0);
        finish(receiver, id);
    }
};

// The formats a save writes, chosen by the name's extension.
bool namesSavedFormat(const FastString& name)
{
    const std::string path = name.toStdString();
    // Only the text after the last dot counts, so "a.b.jpg" gives ".JPG". A slash after that dot
    // means the dot belongs to a folder: "/shots.d/out" has no extension and is refused.
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    const FastString extension = FastString(path.substr(dot)).toUpper();
    return extension == FastString(".JPG") || extension == FastString(".JPEG") ||
           extension == FastString(".TIF") || extension == FastString(".TIFF") || extension == FastString(".PNG");
}

class SaveFileAsCommand : public Command
{
public:
    using Command::Command;
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        // An empty result means the name was refused and the error is already counted, so nothing
        // more is reported and the image keeps its former save name.
        const FastString name = checkedOutputName(receiver, "SAVEFILEAS");
        if (!name.empty()) {
            const std::uint64_t current = receiver.currentImage();
            // The name has to be set before saving, because saveImage receives only the index and
            // a position. It stays set afterwards, so a later SAVEANDQUIT uses it too.
            receiver.setImageSaveName(current, name);
            if (!receiver.saveImage(current, -1))
                reportError(FastString("SAVEFILEAS: the image was not saved"));
        }
        finish(receiver, id);
    }
};

// Changes only where the current image will be written; the writing itself is left to a later
// command such as SAVEANDQUIT.
class SetFileSaveNameCommand : public Command
{
public:
    using Command::Command;
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        const FastString name = checkedOutputName(receiver, "SETFILESAVENAME");
        if (!name.empty())
            receiver.setImageSaveName(receiver.currentImage(), name);
        finish(receiver, id);
    }
};

class TimeStampCommand : public Command
{
public:
    using Command::Command;
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        // Whole seconds since 1970, widened to 64 bits before they become text.
        writeLine(FastString::fromInt(static_cast<std::int64_t>(std::time(nullptr))));
        finish(receiver, id);
    }
};

class LogoutputCommand : public Command
{
public:
    using Command::Command;
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        // Text without proper quotes counts an error and still produces a blank line. A comma has
        // the same effect: "one, two" is split in two, and the first piece has no closing quote.
        const FastString text = stringParameter(0);
        ORU_LOG(debug::LogInfo, "Scripting says LOGOUTPUT: %*") % text;
        writeLine(text);
        finish(receiver, id);
    }
};

class SaveAndQuitCommand : public Command
{
public:
    using Command::Command;
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        // Saving writes every image of the list, each under its save name, which starts as the
        // photograph it was opened from.
        const std::vector<CommandReceiver::ImageNames> images = receiver.scriptImageNames();
        // The whole list is checked before anything is saved, so one refused image means that no
        // image is written. The message counts from 1, as SELECTIMAGE does.
        for (std::size_t i = 0; i < images.size(); ++i) {
            // An image opened from /p/a.jpg and still to be saved there stops the run, whatever
            // spelling or link leads to the file. It passes once the script has named that very
            // file with SETFILESAVENAME or SAVEFILEAS, since checkedOutputName then remembered it.
            if (isSameFile(images[i].saveName, images[i].opened) &&
                !receiver.isNamedOutput(images[i].saveName)) {
                reportError(
                    FastString("SAVEANDQUIT: nothing was saved: image ") + FastString::fromUInt(i + 1) +
                    FastString(" would be written over the photograph it was opened from (") +
                    images[i].opened +
                    FastString(
                        "); name its output with SETFILESAVENAME(\"...\") or SAVEFILEAS(\"...\") first"));
                // A refusal still closes the editor, so that an unattended run ends. The early
                // return keeps finish from being called twice.
                receiver.quit();
                finish(receiver, id);
                return;
            }
        }
        // A failed save keeps the editor open for a person to act; nobody is there in a script run,
        // so the run ends without the result and says so.
        if (!receiver.saveAndQuit()) {
            reportError(FastString("SAVEANDQUIT: saving failed, the editor is closed without saving"));
            receiver.quit();
        }
        finish(receiver, id);
    }
};

class SetZoomLevelCommand : public Command
{
public:
    using Command::Command;
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        // The number is passed on unchanged, without the step from 1 to 0 that SELECTIMAGE makes,
        // so -1 reaches the receiver as its fit-to-view value.
        receiver.setZoomStage(intParameter(0));
        finish(receiver, id);
    }
};

class ToggleZoomCommand : public Command
{
public:
    using Command::Command;
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        receiver.toggleZoom();
        finish(receiver, id);
    }
};

class SelectImageCommand : public Command
{
public:
    using Command::Command;
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        // Images count from 1 in scripts.
        const std::int64_t number = intParameter(0);
        // This test must come first. With no current image, currentImage() + 1 wraps to 0, so
        // number 0 would pass below as the image already selected, and a negative number would
        // turn into a huge unsigned one. When index 2 is current, SELECTIMAGE(3) finds 3 equal to
        // 2 + 1 and succeeds without selecting again.
        if (number < 1) {
            reportError(FastString("SELECTIMAGE: images count from 1"));
        } else if (static_cast<std::uint64_t>(number) != receiver.currentImage() + 1 &&
                   !receiver.selectImage(static_cast<std::uint64_t>(number - 1))) {
            reportError(FastString("SELECTIMAGE: there is no image ") + FastString::fromInt(number));
        }
        finish(receiver, id);
    }
};

class SetZoomCenterCommand : public Command
{
public:
    using Command::Command;
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        // C++ does not fix the order in which the two arguments are evaluated, so messages about
        // bad ones may be logged in either order.
        receiver.setZoomCenter(floatParameter(0), floatParameter(1));
        finish(receiver, id);
    }
};

class SetZoomFactorCommand : public Command
{
public:
    using Command::Command;
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        receiver.setZoomFactor(floatParameter(0));
        finish(receiver, id);
    }
};

class SetPreviewModeCommand : public Command
{
public:
    using Command::Command;
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        int mode = intParameter(0);
        // Values outside 1 to 4 become 0, so 7 and -1 both select mode 0, as does text without
        // leading digits. The receiver therefore gets only 0 to 4.
        if (mode < 1 || mode > 4)
            mode = 0;
        receiver.setPreviewMode(mode);
        finish(receiver, id);
    }
};

class SetSliderValueCommand : public Command
{
public:
    using Command::Command;
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        // The helper's failure is counted with markFailed, not reportError, because its message is
        // in the log already and would otherwise appear twice.
        if (!SetSliderValue(receiver, stringParameter(0), floatParameter(1)))
            markFailed();
        finish(receiver, id);
    }
};

// Item 3 of a script reaches the helper as index 2. Text without leading digits reads as 0 and
// arrives as -1.
class SetComboboxValueCommand : public Command
{
public:
    using Command::Command;
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        // Items count from 1 in scripts.
        if (!SetComboboxValue(receiver, stringParameter(0), intParameter(1) - 1))
            markFailed();
        finish(receiver, id);
    }
};

class AddCPCommand : public Command
{
public:
    using Command::Command;
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        if (!AddControlPoint(receiver, floatParameter(0), floatParameter(1), floatParameter(2)))
            markFailed();
        finish(receiver, id);
    }
};

class SetCPSliderValueCommand : public Command
{
public:
    using Command::Command;
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        if (!SetCPSliderValue(receiver, stringParameter(0), floatParameter(1)))
            markFailed();
        finish(receiver, id);
    }
};

// SETPRESET and SETSTYLE differ only in how the preset is applied.
class PresetCommand : public Command
{
public:
    PresetCommand(const FastString& line, bool asStyle) : Command(line), _asStyle(asStyle) {}
    void execute(CommandReceiver& receiver, std::uint64_t id) override
    {
        const char* command = _asStyle ? "SETSTYLE" : "SETPRESET";
        // A comma inside the quotes splits the name too: SETPRESET("Warm, soft") has two
        // parameters and ends here, before any lookup.
        if (numParameters() != 1) {
            reportError(FastString("Wrong Parameter count for ") + FastString(command));
        } else {
            const FastString name = stringParameter(0);
            if (!receiver.applyPresetByName(name, _asStyle))
                reportError(FastString(command) + FastString(": Preset ") + name + FastString(" not found"));
        }
        finish(receiver, id);
    }

private:
    // True applies the preset as a style, false as a filter list; it also picks the command name
    // used in messages.
    bool _asStyle;
};

// Fixes the flag so that the class can be built from the line alone, which is the only constructor
// call make can issue.
class SetPresetCommand : public PresetCommand
{
public:
    explicit SetPresetCommand(const FastString& line) : PresetCommand(line, false) {}
};

class SetStyleCommand : public PresetCommand
{
public:
    explicit SetStyleCommand(const FastString& line) : PresetCommand(line, true) {}
};

// Gives every command class a plain function of one signature, so the table can hold function
// pointers. The new object goes straight into the shared pointer that owns it.
template <class C>
util::SharedPtr<Command> make(const FastString& line)
{
    return util::SharedPtr<Command>(new C(line));
}

using Maker = util::SharedPtr<Command> (*)(const FastString&);

// One row of the lookup table. The name must be in upper case, because parseCommand converts the
// script's name before comparing; names are compared whole, so WAIT does not catch WAITFORFINISH.
struct NamedMaker
{
    const char* name;
    Maker make;
};

// The first equal name wins.
const NamedMaker Commands[] = {
    {"SCREENSHOT", &make<ScreenShotCommand>},
    {"QUIT", &make<QuitCommand>},
    {"OPENFILE", &make<OpenFileCommand>},
    {"SAVEFILEAS", &make<SaveFileAsCommand>},
    {"SETFILESAVENAME", &make<SetFileSaveNameCommand>},
    {"TIMESTAMP", &make<TimeStampCommand>},
    {"LOGOUTPUT", &make<LogoutputCommand>},
    {"SAVEANDQUIT", &make<SaveAndQuitCommand>},
    {"SETZOOMLEVEL", &make<SetZoomLevelCommand>},
    {"TOGGLEZOOM", &make<ToggleZoomCommand>},
    {"SELECTIMAGE", &make<SelectImageCommand>},
    {"WAITFORFINISH", &make<WaitForFinishCommand>},
    {"WAIT", &make<WaitCommand>},
    {"SETZOOMCENTER", &make<SetZoomCenterCommand>},
    {"SETZOOMFACTOR", &make<SetZoomFactorCommand>},
    {"SETPREVIEWMODE", &make<SetPreviewModeCommand>},
    {"SETSLIDERVALUE", &make<SetSliderValueCommand>},
    {"SETCOMBOBOXVALUE", &make<SetComboboxValueCommand>},
    {"ADDCP", &make<AddCPCommand>},
    {"SETCPSLIDERVALUE", &make<SetCPSliderValueCommand>},
    {"SETPRESET", &make<SetPresetCommand>},
    {"SETSTYLE", &make<SetStyleCommand>},
};

} // namespace

Command::Command(const FastString& line)
{
    // Empty lines and comments stop here and keep an empty name and no parameters.
    if (line.empty() || !isAsciiLetter(line[0]))
        return;
    const std::uint64_t open = line.find('(');
    std::uint64_t close = FastString::npos;
    // Searching from the end finds the last ")", so brackets inside an argument survive: in
    // LOGOUTPUT("a (b)") open is 9 and close is 17, which leaves the seven characters "a (b)" with
    // their quotes. Text after the last bracket is ignored. The unsigned counter runs one ahead of
    // the index so that it can stop at 0.
    for (std::uint64_t i = line.size(); i > 0; --i)
        if (line[i - 1] == ')') {
            close = i - 1;
            break;
        }
    if (open == FastString::npos || close == FastString::npos)
        return;
    _name = text::trim(line.substr(0, open)).toUpper();
    // For text such as "A)(" close is 1 and open is 2; the unsigned length close - open - 1 would
    // wrap, so the arguments are taken as empty.
    const FastString arguments = close > open ? text::trim(line.substr(open + 1, close - open - 1)) : FastString();
    // Each piece is trimmed so that a quoted string begins and ends with its quotes, which
    // stringParameter relies on.
    for (const FastString& piece : text::split(arguments, FastString(",")))
        _parameters.push_back(text::trim(piece));
}

Command::~Command() = default;

// Const because the parameter accessors are const and report through it; the counter is mutable
// for that reason.
void Command::reportError(const FastString& message) const
{
    ORU_LOG(debug::LogError, "%*") % message;
    ++_errors;
}

FastString Command::checkedOutputName(CommandReceiver& receiver, const char* command) const
{
    const FastString usage = FastString(command) + FastString("(\"/path/out.jpg\")");
    // The count is tested first, so a surplus parameter gives one error, while a single unquoted
    // name gives two: one from stringParameter and this one. A path containing a comma counts as
    // two parameters and is refused.
    if (numParameters() != 1 || stringParameter(0).empty()) {
        reportError(FastString(command) + FastString(" needs one file name in double quotes, such as ") +
                    usage + FastString(": nothing was saved or changed"));
        return FastString();
    }
    const FastString name = stringParameter(0);
    if (!namesSavedFormat(name)) {
        reportError(
            FastString(command) + FastString(": '") + name +
            FastString("' names no format the editor writes (.jpg, .jpeg, .tif, .tiff, .png): nothing was saved or "
                       "changed"));
        return FastString();
    }
    // A pipe, a device or a socket would be replaced by the saved file, and a folder cannot be.
    if (const std::string kind = filesystem::nonFileAt(name.toStdString()); !kind.empty()) {
        reportError(FastString(command) + FastString(": '") + name + FastString("' is ") + FastString(kind) +
                    FastString(", not a regular file: nothing was saved or changed"));
        return FastString();
    }
    // Reached only after every check has passed, so a refused name never lifts the overwrite
    // protection of SAVEANDQUIT.
    receiver.rememberNamedOutput(name);
    return name;
}

FastString Command::parameter(std::uint64_t index) const
{
    if (index >= _parameters.size()) {
        reportError(FastString("SCRIPTING: accessing invalid param"));
        return FastString();
    }
    return _parameters[index];
}

FastString Command::stringParameter(std::uint64_t index) const
{
    const FastString raw = parameter(index);
    // parameter() has reported a bad index already; returning here avoids a second error for the
    // same mistake.
    if (index >= _parameters.size())
        return FastString();
    // Two characters can hold at most an empty pair of quotes, so the shortest accepted text has
    // three: "a" with its quotes gives substr(1, 1), the letter alone.
    if (raw.size() <= 2 || raw[0] != '"' || raw[raw.size() - 1] != '"') {
        reportError(FastString("SCRIPTING: accessing unescaped string or worse"));
        return FastString();
    }
    return FastString(raw.toStdString().substr(1, raw.size() - 2));
}

// A missing parameter is reported by parameter() and then read as empty text, which gives 0;
// callers cannot tell that from a written 0 except by the error count.
int Command::intParameter(std::uint64_t index) const { return text::toInt(parameter(index)); }

float Command::floatParameter(std::uint64_t index) const
{
    // The rounding to float remains when a receiver takes a double: 0.1 arrives as about
    // 0.100000001.
    return static_cast<float>(text::toDouble(parameter(index), 0));
}

bool Command::isValidLine(const FastString& line)
{
    if (line.empty() || startsWithComment(line))
        return true;
    // Only the presence of the brackets is tested, not their order. "WAIT)(" passes here and fails
    // in parseCommand, where its name reads "WAIT)" and matches no entry.
    return isAsciiLetter(line[0]) && line.find('(') != FastString::npos && line.find(')') != FastString::npos;
}

util::SharedPtr<Command> parseCommand(const FastString& rawLine)
{
    // Trimming comes first because both isValidLine and the Command constructor look at the first
    // character.
    const FastString line = text::trim(rawLine);
    if (!Command::isValidLine(line))
        throw CommandNotFoundException();
    if (line.empty() || startsWithComment(line))
        return util::SharedPtr<Command>(new EmptyCommand(line));
    // Must cut the name exactly as the constructor does, so that the class chosen here agrees with
    // the name() it later returns. "wait (5)" gives WAIT in both places.
    const FastString name = text::trim(line.substr(0, line.find('('))).toUpper();
    for (const NamedMaker& entry : Commands)
        if (name == FastString(entry.name))
            return entry.make(line);
    throw CommandNotFoundException();
}

} // namespace oru::plugin_common::scripting
