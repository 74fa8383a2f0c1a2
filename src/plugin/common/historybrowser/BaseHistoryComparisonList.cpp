/*
 * Records the serialized module list after each history step and builds the modules for the
 * "before" image from a recorded state. The preset files come first in the vector, then the
 * initial state, then one state per command, so an index alone tells what an entry is. The static
 * entries have to be read before the first entry is stored, and the first entry stored before
 * states are added. The controller singleton supplies the modules, the serializer and the command
 * manager, whose command count decides where the next state goes.
 */
#include "plugin/common/historybrowser/BaseHistoryComparisonList.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/FSOperations.h"
#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "filtermodule/IFilterModule.h"
#include "gui/Application.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/modules/BaseFilterModuleSerializer.h"
#include "undo/CommandManager.h"

#include <exception>

namespace oru::plugin_common {

using text::FastString;

namespace {

FastString defaultStaticStateFolder()
{
    if (!gui::hasApplication())
        return FastString();
    const FastString resources = gui::application()->resourceFolder();
    return resources.empty() ? FastString() : filesystem::join(resources, FastString("comparisonStatePresets"));
}

// Looks at the text after the last dot and ignores case, so "a.op" and "a.OP" both pass. A path
// without a dot fails.
bool hasPresetExtension(const FastString& path)
{
    const std::string s = path.toStdString();
    const auto dot = s.rfind('.');
    if (dot == std::string::npos)
        return false;
    return FastString(s.substr(dot + 1)).toUpper() == "OP";
}

// Compares module ids place by place, so the same modules in another order do not match. Empty
// lists and null modules count as different, which makes applyComparisonState set a new list.
bool sameModuleNames(const ApplicationController::ModuleList& a, const ApplicationController::ModuleList& b)
{
    if (a.empty() || a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (!a[k] || !b[k] || !(a[k]->moduleInfo().id == b[k]->moduleInfo().id))
            return false;
    }
    return true;
}

} // namespace

BaseHistoryComparisonList::BaseHistoryComparisonList() : BaseHistoryComparisonList(defaultStaticStateFolder()) {}

BaseHistoryComparisonList::BaseHistoryComparisonList(const FastString& staticStateFolder)
{
    readStaticEntries(staticStateFolder);
}

BaseHistoryComparisonList::~BaseHistoryComparisonList() = default;

void BaseHistoryComparisonList::readStaticEntries(const FastString& folder)
{
    try {
        // Thrown to reach the handler below, so a missing folder gives the same warning and
        // fallback as one that cannot be read.
        if (folder.empty())
            throw filesystem::FSException("no resource folder");
        for (filesystem::DirectoryIterator it(folder), end; !(it == end); ++it) {
            const FastString path = it.path();
            if (filesystem::isDirectory(path) || !hasPresetExtension(path))
                continue;
            auto state = util::SharedPtr<FilterModuleXMLConfiguration>(new FilterModuleXMLConfiguration);
            // An unreadable file still counts as a state, so the slider rows stay where they were.
            state->load(path);
            _filterModuleStates.push_back(state);
        }
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogWarning, "Could not find the resource directory 'comparisonStatePresets' (%*).") %
            e.what();
    }
    // There is at least one static entry after this, even when reading failed. Entries read before
    // a failure stay in the list.
    if (_filterModuleStates.empty())
        _filterModuleStates.push_back(util::SharedPtr<FilterModuleXMLConfiguration>(new FilterModuleXMLConfiguration));
    _numberOfStaticEntries = _filterModuleStates.size();
}

void BaseHistoryComparisonList::initFirstEntry()
{
    storeFirstEntry(false);
}

void BaseHistoryComparisonList::replaceFirstEntry()
{
    storeFirstEntry(true);
}

// Both entry points end here; replacing only tells whether an initial state that is already stored
// is expected. Without a controller, a serializer or modules nothing is stored.
void BaseHistoryComparisonList::storeFirstEntry(bool replacing)
{
    auto controller = ApplicationController::instance();
    if (!controller || !controller->filterModuleSerializer)
        return;
    const ApplicationController::ModuleList modules = controller->filterModules.get();
    if (modules.empty())
        return;
    auto state = controller->filterModuleSerializer->serializeModuleList(modules, false);
    const size_t n = _filterModuleStates.size();
    const size_t staticCount = size_t(_numberOfStaticEntries);
    // The list holds just the static entries, so the push puts the initial state at index N, the
    // number of static entries.
    if (n == staticCount) {
        _filterModuleStates.push_back(state);
    } else if (n > staticCount) {
        if (!replacing)
            ORU_ASSERT_MSG(false, "initFirstEntry should be called exactly ONCE after setting "
                              "the initial appctrl->filterModuleList state. Coming here "
                              "means you called it multiple times.");
        _filterModuleStates[staticCount] = state;
        // States of commands the history no longer holds (it was cleared) would be shown as before
        // states of rows that are not there.
        const util::SharedPtr<undo::CommandManager> manager = controller->commandManager.get();
        // N static entries, the initial state and one state per command are kept: with 2 static
        // entries and 3 commands that is 6. The size check lets the resize shorten the list but
        // not lengthen it with null states.
        if (replacing && manager && _filterModuleStates.size() > staticCount + 1 + manager->count())
            _filterModuleStates.resize(staticCount + 1 + manager->count());
    } else {
        ORU_ASSERT_MSG(false, "If there are less entries in _filterModuleStates than "
                              "_numberOfStaticEntries, you did something wrong during "
                              "initialization of the static entries.");
        return;
    }
    // A name that is already set wins; otherwise the first module gives the initial row its
    // caption.
    if (controller->initialStateName.get().empty() && modules.front())
        controller->initialStateName.set(modules.front()->moduleInfo().displayName);
}

// The manager has to count the new command already when this runs. With 1 static entry and the
// third command just done, the list is cut to 4 (static, initial and two commands) and the new
// state lands at index 4, which is 1 + 3.
void BaseHistoryComparisonList::addCurrentState()
{
    auto controller = ApplicationController::instance();
    if (!controller)
        return;
    const util::SharedPtr<undo::CommandManager> manager = controller->commandManager.get();
    if (!manager)
        return;
    // Drops the states of undone commands that the newest one replaced, and of a merged command.
    _filterModuleStates.resize(size_t(manager->count()) + size_t(_numberOfStaticEntries));
    const ApplicationController::ModuleList modules = controller->filterModules.get();
    if (modules.empty() || !controller->filterModuleSerializer) {
        // An empty state still takes the place of this command, so later states keep their index.
        _filterModuleStates.push_back(util::SharedPtr<FilterModuleXMLConfiguration>(new FilterModuleXMLConfiguration));
        ORU_ASSERT(0);
        return;
    }
    _filterModuleStates.push_back(controller->filterModuleSerializer->serializeModuleList(modules, true));
}

// Turns a recorded state into the modules of the comparison image. The list is always built in
// full first, because its ids decide whether the current modules can be reused. An index out of
// range is asserted and ignored, and a null state leaves the comparison as it is.
void BaseHistoryComparisonList::applyComparisonState(int i)
{
    if (_filterModuleStates.empty())
        return;
    if (i < 0 || i >= int(_filterModuleStates.size())) {
        ORU_ASSERT(i >= 0 && i < (int)_filterModuleStates.size());
        return;
    }
    const auto& state = _filterModuleStates[size_t(i)];
    auto controller = ApplicationController::instance();
    if (!state || !controller || !controller->filterModuleSerializer)
        return;
    BaseFilterModuleSerializer& serializer = *controller->filterModuleSerializer;
    const ApplicationController::ModuleList built = serializer.deserializeModuleList(*state, true);
    const ApplicationController::ModuleList current = controller->comparisonFilterModules.get();
    // With matching ids the current modules take the new settings in place and the list property
    // is not set again.
    if (sameModuleNames(current, built)) {
        bool allApplied = true;
        // The call stands before the && so that each module is applied even after an earlier one
        // failed. One failure is enough to fall through to the freshly built list.
        for (const auto& module : current)
            allApplied = serializer.deserializeModule(module, *state, true, false) && allApplied;
        if (allApplied)
            return;
    }
    controller->comparisonFilterModules.set(built);
}

// Gives an empty name for a null state as well as for an index past the end. HistoryBrowser shows
// a numbered caption for a static entry without a name.
FastString BaseHistoryComparisonList::stateName(std::uint64_t index) const
{
    if (index >= _filterModuleStates.size()) {
        ORU_ASSERT(index < _filterModuleStates.size());
        return FastString();
    }
    const auto& state = _filterModuleStates[size_t(index)];
    return state ? state->presetName() : FastString();
}

} // namespace oru::plugin_common
