#pragma once

#include "text/FastString.h"
#include "util/Signal.h"
#include "undo/ICommand.h"

#include <cstddef>
#include <list>
#include <vector>

namespace oru::undo {

// A command made of commands, recorded as one undo step. It owns its commands.
class CommandGroup : public ICommand
{
public:
    CommandGroup() = default;
    CommandGroup(const CommandGroup&) = delete;
    CommandGroup& operator=(const CommandGroup&) = delete;
    ~CommandGroup() override;

    // The commands were executed when they were recorded.
    void execute() override {}
    void undo() override;
    void redo() override;
    bool canMerge(const ICommand& other) const override;
    void mergeWith(const ICommand& other) override;
    bool isNoOp() const override { return false; }
    // The stored description, or else that of the first command.
    text::FastString description() const override;

    void setDescription(const text::FastString& description) { _description = description; }
    const text::FastString& storedDescription() const noexcept { return _description; }
    bool mergeEnabled() const noexcept { return _mergeEnabled; }
    bool empty() const noexcept { return _cmdList.empty(); }
    size_t size() const noexcept { return _cmdList.size(); }
    const std::list<ICommand*>& commands() const noexcept { return _cmdList; }

    // Records an owned command: merged into the last one when the merge switch is on and the last
    // command agrees, else appended. Either way the merge switch is on afterwards.
    void add(ICommand* command);

protected:
    std::list<ICommand*> _cmdList;
    text::FastString _description;
    bool _mergeEnabled = true;
};

// The undo history of a document or controller. GUI thread only; re-entrance from the commands'
// own work is handled (queued while executing, refused while undoing or redoing).
class CommandManager : public CommandGroup
{
public:
    CommandManager();
    ~CommandManager() override;

    // Takes ownership, runs the command and records it.
    void execute(ICommand* command);
    using CommandGroup::execute;
    void undo() override;
    void redo() override;

    bool canUndo() const noexcept { return _offsetRedo != _cmdList.begin(); }
    bool canRedo() const noexcept { return _offsetRedo != _cmdList.end(); }
    size_t count() const noexcept { return _cmdList.size(); }
    size_t doneCount() const;
    // The step at the index (oldest is 0); null beyond the end (reported).
    ICommand* commandAt(size_t index) const;

    void beginCommandGroup();
    void endCommandGroup(const text::FastString& description = text::FastString(), bool useFirst = true);
    void cancelCommandGroup();
    // The next command recorded at the top level starts a step of its own.
    void disableMerge();

    bool isUndoingOrRedoing() const noexcept { return _undoing || _redoing; }
    bool isUndoing() const noexcept { return _undoing; }
    bool isRedoing() const noexcept { return _redoing; }

    void clear();

    util::Signal<> commandExecuted;
    util::Signal<> commandUndone;
    util::Signal<> commandRedone;
    // After clear: the history starts again, with nothing to undo or redo.
    util::Signal<> commandsCleared;
    util::Signal<bool> canUndoChanged;
    util::Signal<bool> canRedoChanged;

protected:
    bool groupOpen() const noexcept { return _cmdGroupStack.size() > 1; }
    void dropRedoPart();

    std::list<ICommand*>::iterator _offsetRedo;
    // Bottom entry: the manager itself; commands are recorded into the top entry.
    std::vector<CommandGroup*> _cmdGroupStack;
    // Commands handed to execute while another execute runs; the last one handed in runs first.
    std::vector<ICommand*> _pending;
    bool _executing = false;
    bool _undoing = false;
    bool _redoing = false;
    bool _recursiveCallFlag = false;
};

} // namespace oru::undo
