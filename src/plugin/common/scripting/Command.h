#pragma once
// One line of a script: an upper-case command name and its argument texts. A line is
//
//     NAME(argument, argument, ...)     names are not case-sensitive
//     // a comment                      and empty lines do nothing
//
// Arguments are split at every comma (quotes do not protect one); strings are written in double
// quotes, numbers with a decimal point.

#include "exception/Exception.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <cstdint>
#include <vector>

namespace oru::plugin_common::scripting {

class CommandReceiver;

class CommandNotFoundException : public CloneableException<CommandNotFoundException>
{
public:
    CommandNotFoundException() : CloneableException<CommandNotFoundException>("Command not Found") {}
};

class Command
{
public:
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    virtual ~Command();

    // On the GUI thread: does the command's work and ends by emitting the receiver's
    // commandFinished with the id, once, on every path.
    virtual void execute(CommandReceiver& receiver, std::uint64_t id) = 0;

    const text::FastString& name() const { return _name; }
    std::uint64_t numParameters() const { return _parameters.size(); }
    // The raw text; an index past the end logs and gives the empty text.
    text::FastString parameter(std::uint64_t index) const;
    // The text between the quotes; unquoted or empty strings log and give the empty text.
    text::FastString stringParameter(std::uint64_t index) const;
    // Leading digits with an optional sign; 0 without any.
    int intParameter(std::uint64_t index) const;
    // Read in the "C" locale and kept as a 32-bit float.
    float floatParameter(std::uint64_t index) const;

    // Empty, a comment, or a name that starts with a letter followed somewhere by "(" and ")".
    static bool isValidLine(const text::FastString& line);

    // Messages about this command's parameters or its work; a script with any of them fails.
    std::uint64_t errorCount() const { return _errors; }

    // From a trimmed line; commands are made by parseCommand.
    explicit Command(const text::FastString& line);

protected:
    // Logs at ERROR and counts the error against the script.
    void reportError(const text::FastString& message) const;
    // The one quoted, non-empty output name with an extension of a format the editor writes (JPEG
    // or TIFF), remembered by the receiver as named by the script; else reported, and empty.
    text::FastString checkedOutputName(CommandReceiver& receiver, const char* command) const;
    // Counts an error that has been logged already.
    void markFailed() const { ++_errors; }

private:
    text::FastString _name;
    std::vector<text::FastString> _parameters;
    mutable std::uint64_t _errors = 0;
};

// Throws CommandNotFoundException for a rejected line or an unknown name.
util::SharedPtr<Command> parseCommand(const text::FastString& line);

} // namespace oru::plugin_common::scripting
