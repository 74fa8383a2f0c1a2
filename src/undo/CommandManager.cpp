/*
 * Runs commands and keeps them in a list that undo and redo walk with one iterator, _offsetRedo:
 * steps before it are done, steps from it onward can be redone. New commands go to the top of a
 * group stack whose bottom is the manager itself, so closing a group records it in the group below
 * or in the history. Ownership passes to the manager on execute. The undoing and redoing flags
 * make commands and group calls that arrive during those operations have no effect.
 */
#include "undo/CommandManager.h"

#include "assert/Assert.h"
#include "debug/Log.h"

#include <iterator>

namespace oru::undo {

namespace {

// Runs at scope exit, so a command that throws cannot leave a flag set for good.
struct ClearFlag
{
    bool& flag;
    ~ClearFlag() { flag = false; }
};

} // namespace

// --- CommandGroup ---

CommandGroup::~CommandGroup()
{
    for (ICommand* command : _cmdList)
        delete command;
}

void CommandGroup::undo()
{
    // Later commands may build on the results of earlier ones, so they are undone first.
    for (auto it = _cmdList.rbegin(); it != _cmdList.rend(); ++it)
        (*it)->undo();
}

void CommandGroup::redo()
{
    for (ICommand* command : _cmdList)
        command->redo();
}

bool CommandGroup::canMerge(const ICommand&) const { return false; }

void CommandGroup::mergeWith(const ICommand& other)
{
    // Groups never agree to merge, so nothing should get here.
    ORU_ASSERT(false);
    const auto* group = dynamic_cast<const CommandGroup*>(&other);
    if (!group)
        return;
    auto theirs = group->_cmdList.begin();
    for (auto mine = _cmdList.begin(); mine != _cmdList.end() && theirs != group->_cmdList.end(); ++mine, ++theirs)
        (*mine)->mergeWith(**theirs);
}

text::FastString CommandGroup::description() const
{
    if (!_description.empty() || _cmdList.empty())
        return _description;
    return _cmdList.front()->description();
}

// The caller must not use the pointer afterwards, since a merged command is deleted here.
void CommandGroup::add(ICommand* command)
{
    if (_mergeEnabled && !_cmdList.empty() && _cmdList.back()->canMerge(*command)) {
        _cmdList.back()->mergeWith(*command);
        delete command;
    } else {
        _cmdList.push_back(command);
    }
    // Switching merging off thus holds for one added command only.
    _mergeEnabled = true;
}

// --- CommandManager ---

CommandManager::CommandManager() : _offsetRedo(_cmdList.end()) { _cmdGroupStack.push_back(this); }

CommandManager::~CommandManager()
{
    // Entry 0 of the stack is the manager itself and must not be deleted, so the loop stops at 1
    // and frees only groups still open. The recorded steps are freed by the base destructor.
    for (ICommand* command : _pending)
        delete command;
    for (size_t i = _cmdGroupStack.size(); i-- > 1;)
        delete _cmdGroupStack[i];
}

size_t CommandManager::doneCount() const
{
    // With three steps recorded and one undone, _offsetRedo points at the third and the count is
    // 2.
    return static_cast<size_t>(std::distance(_cmdList.begin(), std::list<ICommand*>::const_iterator(_offsetRedo)));
}

ICommand* CommandManager::commandAt(size_t index) const
{
    ORU_ASSERT(index < _cmdList.size());
    if (index >= _cmdList.size())
        return nullptr;
    return *std::next(_cmdList.begin(), static_cast<std::ptrdiff_t>(index));
}

void CommandManager::dropRedoPart()
{
    if (_offsetRedo == _cmdList.end())
        return;
    // The redo steps are deleted before their list nodes are erased, because the list holds plain
    // pointers. The erase invalidates _offsetRedo, so it is set again before the signal goes out.
    for (auto it = _offsetRedo; it != _cmdList.end(); ++it)
        delete *it;
    _cmdList.erase(_offsetRedo, _cmdList.end());
    _offsetRedo = _cmdList.end();
    canRedoChanged.emit(false);
}

void CommandManager::execute(ICommand* command)
{
    if (!command)
        return;
    // Both tests are made when a command is handed in, before it runs.
    if (command->isNoOp() || _undoing || _redoing) {
        delete command;
        return;
    }
    // Queued before the _executing test, so a nested call only has to return and the outer loop
    // picks the command up.
    _pending.push_back(command);
    if (_executing) {
        // A command's work (directly or through signals) handed in another one: the outer call
        // runs it after the current one.
        ORU_LOG(debug::LogDebug, " recursive execute_it() ");
        return;
    }
    {
        _executing = true;
        // The flag is cleared at the end of this block, before commandExecuted, so a listener that
        // calls execute there gets its command run at once.
        ClearFlag clearExecuting{_executing};
        // Also done while a group is open, since the finished group is appended at the end of the
        // history.
        dropRedoPart();
        if (!groupOpen() && _cmdList.empty())
            canUndoChanged.emit(true);
        while (!_pending.empty()) {
            // Taken from the back: if a running command hands in B and then C, C runs first.
            ICommand* p = _pending.back();
            _pending.pop_back();
            try {
                p->execute();
            } catch (...) {
                // A command that failed is not recorded, and neither are those queued behind it.
                delete p;
                for (ICommand* queued : _pending)
                    delete queued;
                _pending.clear();
                _offsetRedo = _cmdList.end();
                throw;
            }
            // The target is looked up after the command has run, so a group opened by the command
            // itself and left open receives it.
            _cmdGroupStack.back()->add(p);
            _offsetRedo = _cmdList.end();
        }
    }
    if (!groupOpen())
        commandExecuted.emit();
}

void CommandManager::undo()
{
    _undoing = true;
    if (_offsetRedo == _cmdList.begin()) {
        ORU_ASSERT(_offsetRedo != _cmdList.begin());
        _undoing = false;
        return;
    }
    {
        ClearFlag clearUndoing{_undoing};
        // The first undo from the end is what makes redo possible. Both signals go out before the
        // command's own undo runs.
        if (_offsetRedo == _cmdList.end())
            canRedoChanged.emit(true);
        // Moved before the command runs, so if its undo throws, the step already counts as undone.
        --_offsetRedo;
        ICommand* command = *_offsetRedo;
        if (_offsetRedo == _cmdList.begin())
            canUndoChanged.emit(false);
        // A command recorded after the undo must not merge into the step before this one.
        disableMerge();
        command->undo();
    }
    commandUndone.emit();
}

void CommandManager::redo()
{
    _redoing = true;
    if (_offsetRedo == _cmdList.end()) {
        ORU_ASSERT(_offsetRedo != _cmdList.end());
        _redoing = false;
        return;
    }
    {
        ClearFlag clearRedoing{_redoing};
        if (_offsetRedo == _cmdList.begin())
            canUndoChanged.emit(true);
        ICommand* command = *_offsetRedo;
        // Advanced before the command runs, mirroring undo; a step whose redo throws counts as
        // done.
        ++_offsetRedo;
        if (_offsetRedo == _cmdList.end())
            canRedoChanged.emit(false);
        command->redo();
    }
    commandRedone.emit();
}

void CommandManager::disableMerge()
{
    // Has no effect inside an open group, whose own merge switch stays as it is.
    if (!groupOpen())
        _mergeEnabled = false;
}

void CommandManager::beginCommandGroup()
{
    // Begin and end are both ignored during undo and redo, so a pair inside a command's work stays
    // balanced.
    if (_undoing || _redoing)
        return;
    _cmdGroupStack.push_back(new CommandGroup);
}

void CommandManager::endCommandGroup(const text::FastString& description, bool useFirst)
{
    if (_undoing || _redoing)
        return;
    if (!groupOpen()) {
        ORU_ASSERT(_cmdGroupStack.size() > 1);
        if (!description.empty())
            ORU_LOG(debug::LogDebug, "endCommandGroup without beginCommandGroup. Stacksize: %* : CommandDescription %* ")
                % _cmdGroupStack.size() % description;
        ORU_LOG(debug::LogWarning, "endCommandGroup without beginCommandGroup");
        return;
    }
    CommandGroup* group = _cmdGroupStack.back();
    // Popped first, so that groupOpen and the add below refer to the enclosing level.
    _cmdGroupStack.pop_back();
    // A group that recorded nothing leaves no undo step.
    if (group->empty()) {
        delete group;
        ORU_LOG(debug::LogDebug, "CommandManager::endCommandGroup: command group is empty : Stacksize: %*")
            % _cmdGroupStack.size();
        return;
    }
    // Only closing the outermost group changes the history, so this is tested after the pop and
    // before the list grows.
    if (!groupOpen() && _cmdList.empty())
        canUndoChanged.emit(true);
    if (!description.empty())
        group->setDescription(description);
    else
        group->setDescription(useFirst ? group->commands().front()->description()
                                       : group->commands().back()->description());
    // Groups refuse to merge, so later commands cannot be folded into this step.
    _cmdGroupStack.back()->add(group);
    if (!groupOpen()) {
        _offsetRedo = _cmdList.end();
        commandExecuted.emit();
    }
}

void CommandManager::cancelCommandGroup()
{
    if (!groupOpen()) {
        ORU_ASSERT(_cmdGroupStack.size() > 1);
        return;
    }
    CommandGroup* group = _cmdGroupStack.back();
    // Reverts the innermost group's commands in reverse order while it still owns them; deleting
    // it then frees them. Enclosing groups are untouched.
    group->undo();
    _cmdGroupStack.pop_back();
    delete group;
}

void CommandManager::clear()
{
    for (ICommand* command : _cmdList)
        delete command;
    _cmdList.clear();
    // On the emptied list begin equals end, so both canUndo and canRedo are false before listeners
    // are told. Open groups and queued commands are not touched.
    _offsetRedo = _cmdList.begin();
    canUndoChanged.emit(false);
    canRedoChanged.emit(false);
    commandsCleared.emit();
}

} // namespace oru::undo
