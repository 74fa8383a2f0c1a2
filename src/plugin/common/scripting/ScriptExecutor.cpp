#include "plugin/common/scripting/ScriptExecutor.h"

#include "debug/Log.h"
#include "eos/MainThreadCaller.h"
#include "exception/Exception.h"
#include "plugin/common/scripting/Command.h"
#include "plugin/common/scripting/CommandReceiver.h"
#include "plugin/common/scripting/ScriptingHelper.h"
#include "sync/Mutex.h"
#include "thread/Condition.h"
#include "thread/LimitAdvice.h"
#include "thread/RoomWait.h"
#include "thread/Thread.h"
#include "thread/ThreadInterruptedException.h"
#include "thread/ThreadRoom.h"
#include "util/Signal.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace oru::plugin_common::scripting {

using text::FastString;

namespace {

// Longer lines are refused rather than cut, so that no part of one runs as a command of its own.
constexpr std::size_t MaxLineLength = 1023;

} // namespace

struct ScriptExecutor::State
{
    util::SharedPtr<CommandReceiver> receiver;
    FastString fileName;
    GuiPost post;
    std::deque<util::SharedPtr<Command>> queue;
    std::unique_ptr<thread::Thread> worker;
    util::ScopedConnection connection;
    sync::Mutex lock;
    thread::Condition condition;
    bool go = true;
    double waitTime = 0.0;
    // A WAIT ends when its time is up; any other wait that does is cut short.
    bool waitEndsByTime = false;
    bool stop = false;
    // Set by the destructor: calls still queued for the GUI thread then run nothing.
    bool cancelled = false;
    std::uint64_t currentId = 0;
    util::SharedPtr<ScriptStatus> status{new ScriptStatus};
};

namespace {

using State = ScriptExecutor::State;

void countErrors(State& state, const Command& command)
{
    if (command.errorCount() > 0)
        ++state.status->failedCommands;
}

// On the GUI thread. A command that throws still ends, so the worker never waits for it.
void executeOnGuiThread(const util::WeakPtr<State>& weakState, const util::SharedPtr<Command>& command,
                        std::uint64_t id)
{
    const util::SharedPtr<State> state = weakState.lock();
    if (!state)
        return;
    util::SharedPtr<CommandReceiver> receiver;
    {
        sync::ScopedLock guard(state->lock);
        if (state->cancelled)
            return;
        receiver = state->receiver;
    }
    try {
        receiver->executeCommand(command, id);
        ++state->status->executedCommands;
        countErrors(*state, *command);
    } catch (const std::exception& error) {
        ORU_LOG(debug::LogError, "SCRIPTING: %* failed: %*") % command->name() % error.what();
        ++state->status->failedCommands;
        receiver->commandFinished.emit(id);
    }
}

// Under the lock.
void dispatch(const util::SharedPtr<State>& state, const util::SharedPtr<Command>& command)
{
    if (dynamic_cast<EmptyCommand*>(command.get())) {
        ++state->currentId;
        state->go = true;
        return;
    }
    if (auto* wait = dynamic_cast<WaitCommand*>(command.get())) {
        ++state->currentId;
        state->waitTime = wait->seconds();
        state->waitEndsByTime = true;
        countErrors(*state, *command);
        // Nothing would end a wait without a time: go on at once.
        if (state->waitTime <= 0.0) {
            ORU_LOG(debug::LogWarning, "WAIT without a positive time goes on at once");
            state->go = true;
        }
        return;
    }
    if (auto* waitForFinish = dynamic_cast<WaitForFinishCommand*>(command.get())) {
        const double timeout = waitForFinish->timeout();
        if (timeout == 0.0) {
            ORU_LOG(debug::LogError, "WAITFORFINISH without timeout");
            ++state->currentId;
            ++state->status->failedCommands;
            state->go = true;
            return;
        }
        state->waitTime = timeout;
    }
    const std::uint64_t id = ++state->currentId;
    const util::WeakPtr<State> weakState(state);
    state->post(util::Function0<void>([weakState, command, id] { executeOnGuiThread(weakState, command, id); }));
    if (command->name() == FastString("QUIT") || command->name() == FastString("SAVEANDQUIT")) {
        state->stop = true;
        state->status->ended = true;
    }
}

void workerLoop(const util::SharedPtr<State>& state)
{
    thread::setCurrentThreadName("ScriptExecutor");
    try {
        sync::ScopedLock guard(state->lock);
        while (!state->stop) {
            if (state->waitTime > 0.0 && !state->stop) {
                // Ends at the command's end report or when the time is up, whichever comes first.
                const std::uint64_t waitedFor = state->currentId;
                if (!state->condition.timedWait(guard, state->waitTime) && !state->go && waitedFor != 0 &&
                    !state->waitEndsByTime)
                    ORU_LOG(debug::LogWarning, "SCRIPTING: the wait of command %* ended after %* s") % waitedFor %
                        state->waitTime;
                state->go = true;
            }
            state->waitTime = 0.0;
            state->waitEndsByTime = false;
            while (!state->go && !state->stop)
                state->condition.wait(guard);
            state->go = false;
            if (state->stop)
                break;
            util::SharedPtr<Command> command;
            if (!state->queue.empty()) {
                command = state->queue.front();
                state->queue.pop_front();
            } else {
                command = state->receiver->createCommand(FastString("QUIT()"));
            }
            dispatch(state, command);
        }
    } catch (const thread::ThreadInterruptedException&) {
        // The executor is going away.
    } catch (const std::exception& error) {
        ORU_LOG(debug::LogError, "SCRIPTING: the script stopped: %*") % error.what();
        ++state->status->failedCommands;
    }
}

} // namespace

ScriptExecutor::ScriptExecutor(const FastString& fileName, const util::SharedPtr<CommandReceiver>& receiver,
                               GuiPost post)
    : _state(new State)
{
    _state->receiver = receiver;
    _state->fileName = fileName;
    if (post) {
        _state->post = std::move(post);
    } else {
        // Resolved here, on the GUI thread: the caller's first user becomes its main thread.
        eos::MainThreadCaller* caller = &eos::MainThreadCaller::instance();
        _state->post = GuiPost([caller](const util::Function0<void>& call) { caller->postCall(call); });
    }
    if (!receiver)
        throw Exception("Scripting receiver missing");
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(fileName.toStdString(), ignored))
        throw Exception("Scripting Filename error");
    std::ifstream file(fileName.toStdString(), std::ios::binary);
    if (!file)
        throw Exception("Scripting file could not be read");

    std::string line;
    std::uint64_t number = 0;
    while (std::getline(file, line)) {
        ++number;
        // Lines may end in CR LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Text after a zero byte is not part of the line.
        line.resize(std::min(line.find('\0'), line.size()));
        const FastString text(line);
        if (line.size() > MaxLineLength) {
            ORU_LOG(debug::LogError, "SCRIPTING: %* will be ignored") %
                (FastString("line ") + FastString::fromUInt(number) + FastString(" (longer than 1023 characters)"));
            ++_state->status->rejectedLines;
            continue;
        }
        try {
            _state->queue.push_back(receiver->createCommand(text));
        } catch (const CommandNotFoundException&) {
            ORU_LOG(debug::LogInfo, "SCRIPTING: %* will be ignored") %
                (FastString("line ") + FastString::fromUInt(number) + FastString(": ") + text);
            ++_state->status->rejectedLines;
        }
    }
    if (file.bad())
        throw Exception("Scripting file could not be read");
}

ScriptExecutor::~ScriptExecutor()
{
    _state->connection = util::ScopedConnection();
    {
        sync::ScopedLock guard(_state->lock);
        _state->stop = true;
        _state->cancelled = true;
    }
    _state->condition.notifyAll();
    if (_state->worker) {
        _state->worker->interrupt();
        // The worker never waits for the GUI thread (it only posts), so joining here cannot block.
        _state->worker->join();
        // The thread object keeps the body, which holds the state.
        _state->worker.reset();
    }
}

void ScriptExecutor::start()
{
    if (_state->worker)
        return;
    const util::WeakPtr<State> weakState(_state);
    _state->connection = util::ScopedConnection(_state->receiver->commandFinished.connect([weakState](std::uint64_t id) {
        const util::SharedPtr<State> state = weakState.lock();
        if (!state)
            return;
        bool go = false;
        {
            sync::ScopedLock guard(state->lock);
            // A late report of a command whose wait has timed out changes nothing.
            if (id >= state->currentId)
                state->go = true;
            go = state->go;
        }
        if (go)
            state->condition.notifyAll();
    }));
    const util::SharedPtr<State> state = _state;
    // Under a process limit the room is held by the user's other programs, which free it as they
    // work: the thread is asked for again while they make progress, as a pool asks for its first
    // worker.
    std::optional<thread::RoomWait> wait;
    for (;;) {
        try {
            _state->worker.reset(new thread::Thread(util::Function0<void>([state] { workerLoop(state); })));
            return;
        } catch (const std::exception& error) {
            if (thread::threadRoom() != thread::kNoLimit) {
                if (!wait)
                    wait.emplace();
                if (wait->again())
                    continue;
            }
            // The run ends failed rather than waiting for a worker that never comes.
            ORU_LOG(debug::LogError, "SCRIPTING: the script cannot run: the system refused its thread (%*); %*") %
                error.what() % thread::processLimitAdvice();
            ++_state->status->failedCommands;
            _state->status->ended = true;
            return;
        }
    }
}

util::SharedPtr<const ScriptStatus> ScriptExecutor::status() const { return _state->status; }

std::uint64_t ScriptExecutor::queuedCommands() const
{
    sync::ScopedLock guard(_state->lock);
    return _state->queue.size();
}

} // namespace oru::plugin_common::scripting
