/*
 * Supplies the default behaviour of a script's target: starting commands, and operations that log
 * that the editor lacks them and return a failure or empty value. An application overrides the
 * operations it supports. The part shared by all receivers is the list of output files a script
 * has named, which isNamedOutput compares by file identity through isSameFile.
 */
#include "plugin/common/scripting/CommandReceiver.h"

#include "debug/Log.h"
#include "plugin/common/scripting/Command.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace oru::plugin_common::scripting {

using text::FastString;

namespace {

void unavailable(const char* operation)
{
    ORU_LOG(debug::LogError, "SCRIPTING: %* is not available in this editor") % operation;
}

} // namespace

CommandReceiver::~CommandReceiver() = default;

void CommandReceiver::executeCommand(const util::SharedPtr<Command>& command, std::uint64_t id)
{
    // Without a command the end is still signalled, so whoever waits for this id is not left
    // waiting.
    if (command)
        command->execute(*this, id);
    else
        commandFinished.emit(id);
}

util::SharedPtr<Command> CommandReceiver::createCommand(const FastString& line) { return parseCommand(line); }

void CommandReceiver::saveScreenshot(const FastString&) { unavailable("SCREENSHOT"); }

void CommandReceiver::quit() { unavailable("QUIT"); }

bool CommandReceiver::saveAndQuit()
{
    unavailable("SAVEANDQUIT");
    return false;
}

void CommandReceiver::addImageFiles(const std::vector<FastString>&) { unavailable("OPENFILE"); }

// All bits set stands for no current image, since 0 is a valid index.
std::uint64_t CommandReceiver::currentImage() const { return ~std::uint64_t(0); }

bool CommandReceiver::selectImage(std::uint64_t)
{
    unavailable("SELECTIMAGE");
    return false;
}

void CommandReceiver::setImageSaveName(std::uint64_t, const FastString&) { unavailable("SETFILESAVENAME"); }

bool CommandReceiver::saveImage(std::uint64_t, std::int64_t)
{
    unavailable("SAVEFILEAS");
    return false;
}

bool CommandReceiver::setZoomStage(int)
{
    unavailable("SETZOOMLEVEL");
    return false;
}

bool CommandReceiver::toggleZoom()
{
    unavailable("TOGGLEZOOM");
    return false;
}

void CommandReceiver::setZoomCenter(double, double) { unavailable("SETZOOMCENTER"); }

void CommandReceiver::setZoomFactor(double) { unavailable("SETZOOMFACTOR"); }

void CommandReceiver::setPreviewMode(int) { unavailable("SETPREVIEWMODE"); }

bool CommandReceiver::applyPresetByName(const FastString&, bool)
{
    unavailable("SETPRESET");
    return false;
}

CommandReceiver::ModuleList CommandReceiver::scriptFilterModules() const { return {}; }

void CommandReceiver::callWhenPreviewFinished(const util::Function0<void>& done)
{
    // Nothing to wait for.
    done();
}

std::vector<CommandReceiver::ImageNames> CommandReceiver::scriptImageNames() const
{
    return {};
}

void CommandReceiver::rememberNamedOutput(const FastString& path)
{
    // Keeps one entry per file, even when a script names it by different spellings.
    if (!isNamedOutput(path))
        _namedOutputs.push_back(path);
}

bool CommandReceiver::isNamedOutput(const FastString& path) const
{
    // The files are compared at the time of the question, so an output created after it was named
    // is then matched by its inode.
    return std::any_of(_namedOutputs.begin(), _namedOutputs.end(),
                       [&](const FastString& named) { return isSameFile(named, path); });
}

bool isSameFile(const FastString& a, const FastString& b)
{
    // An empty name leads to no file, so two empty names are not the same either.
    if (a.empty() || b.empty())
        return false;
    struct stat first, second;
    // stat follows links, so symbolic and hard links to one file match although their paths
    // differ.
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    // When at least one file is missing, only the paths can be compared. "/t/./x.jpg" and
    // "/t/x.jpg" become equal here, and a relative name is taken from the current folder.
    std::error_code leftError, rightError;
    const auto left =
        std::filesystem::weakly_canonical(std::filesystem::absolute(a.toStdString()), leftError);
    const auto right =
        std::filesystem::weakly_canonical(std::filesystem::absolute(b.toStdString()), rightError);
    return !leftError && !rightError && left == right;
}

} // namespace oru::plugin_common::scripting
