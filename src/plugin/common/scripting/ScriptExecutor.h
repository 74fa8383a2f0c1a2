#pragma once
// Runs a script file: the constructor reads every line and has the receiver parse it; start
// begins a worker thread that hands the commands, in file order and one at a time, to the GUI
// thread and waits for each one's end before the next. A script that does not end with QUIT or
// SAVEANDQUIT ends with a generated QUIT().
//
// A line that is not a command is logged with its line number and skipped; the run goes on but
// counts as failed, as does a command that reports an error. The status outlives the executor,
// so that whoever started the run can read it after the editor has gone.

#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

#include <atomic>
#include <cstdint>

namespace oru::plugin_common::scripting {

class CommandReceiver;

// What a run came to; written by the executor, read by anyone.
struct ScriptStatus
{
    std::atomic<std::uint64_t> rejectedLines{0};
    std::atomic<std::uint64_t> failedCommands{0};
    std::atomic<std::uint64_t> executedCommands{0};
    // The worker handed over the QUIT or SAVEANDQUIT that ends the run.
    std::atomic<bool> ended{false};

    bool succeeded() const { return ended && rejectedLines == 0 && failedCommands == 0; }
};

class ScriptExecutor
{
public:
    // Hands a call to the GUI thread without waiting for it.
    using GuiPost = util::Function1<void, const util::Function0<void>&>;

    // Throws oru::Exception "Scripting Filename error" when the file does not exist and
    // "Scripting file could not be read" when it cannot be read. Without post, calls go through
    // the main-thread caller.
    ScriptExecutor(const text::FastString& fileName, const util::SharedPtr<CommandReceiver>& receiver,
                   GuiPost post = GuiPost());
    ScriptExecutor(const ScriptExecutor&) = delete;
    ScriptExecutor& operator=(const ScriptExecutor&) = delete;
    // Stops the worker; commands not yet run are never run.
    virtual ~ScriptExecutor();

    // Once.
    virtual void start();

    util::SharedPtr<const ScriptStatus> status() const;
    // Commands in the queue, comments and empty lines included.
    std::uint64_t queuedCommands() const;

    struct State;

private:
    util::SharedPtr<State> _state;
};

} // namespace oru::plugin_common::scripting
