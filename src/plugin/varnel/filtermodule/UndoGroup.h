#pragma once
// One undo step around a compound change of the side panel, on the application controller's
// command manager. Without a manager, or while an undo or redo replays, the changes go through
// ungrouped. The group is closed when the scope ends, also by an exception.

#include "text/FastString.h"
#include "util/SharedPtr.h"

namespace oru::undo {
class CommandManager;
}

namespace oru::varnel {

class UndoGroup
{
public:
    UndoGroup(text::FastString description, bool takeFirst, bool disableMergeAfter = false);
    ~UndoGroup();
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;

    // Null when the changes are not grouped.
    undo::CommandManager* manager() const { return _manager.get(); }

private:
    util::SharedPtr<undo::CommandManager> _manager;
    text::FastString _description;
    bool _takeFirst;
    bool _disableMergeAfter;
};

// The upper-cased translated section caption, a tab and the translated action.
text::FastString sectionDescription(const char* caption, const char* action);
// The command manager of the application controller, or null.
util::SharedPtr<undo::CommandManager> currentCommandManager();

} // namespace oru::varnel
