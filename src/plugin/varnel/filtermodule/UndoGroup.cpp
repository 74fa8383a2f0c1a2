/*
 * Brackets a scope with the begin and end of a command group, and supplies the manager lookup and
 * description text that other undo code of the module uses as well.
 */
#include "plugin/varnel/filtermodule/UndoGroup.h"

#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "undo/CommandManager.h"

namespace oru::varnel {

util::SharedPtr<undo::CommandManager> currentCommandManager()
{
    auto controller = plugin_common::ApplicationController::instance();
    return controller ? controller->commandManager.value() : util::SharedPtr<undo::CommandManager>();
}

text::FastString sectionDescription(const char* caption, const char* action)
{
    return i18n::translate(text::FastString(caption)).toUpper() + text::FastString("\t") +
           i18n::translate(text::FastString(action));
}

UndoGroup::UndoGroup(text::FastString description, bool takeFirst, bool disableMergeAfter)
    : _manager(currentCommandManager()), _description(std::move(description)), _takeFirst(takeFirst),
      _disableMergeAfter(disableMergeAfter)
{
    // Dropping the pointer here also silences the destructor, so an end is sent only if a begin
    // was, even when the replay finishes within the scope.
    if (_manager && _manager->isUndoingOrRedoing())
        _manager.reset();
    if (_manager)
        _manager->beginCommandGroup();
}

UndoGroup::~UndoGroup()
{
    if (!_manager)
        return;
    // Uses the manager kept since construction, not a fresh lookup, so the group closes where it
    // was opened.
    _manager->endCommandGroup(_description, _takeFirst);
    if (_disableMergeAfter)
        _manager->disableMerge();
}

} // namespace oru::varnel
