/*
 * Edits the application's stack of filter modules and applies presets to it. The list and the
 * active index live in the ApplicationController as observable values: methods here take a copy of
 * the list, change it and set it back, in several places with the index at -1 meanwhile so that
 * listeners do not pair an old index with a new list. Several edits pass through syncModuleList,
 * which keeps the live module objects when the ids already match and only transfers state into
 * them. While an image is available, changes to the list or index lead to onActiveFilterChanged,
 * which activates the current module on the image controls.
 */
#include "plugin/common/modules/FilterModuleListControllerBase.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filtermodule/FilterModel.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/IHistoryComparisonList.h"
#include "plugin/common/gui/BaseFactory.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"
#include "plugin/common/modules/BaseFilterModuleSerializer.h"
#include "plugin/common/modules/PluginFilterModule.h"
#include "util/ScopeGuard.h"
#include "undo/CommandManager.h"

#include <algorithm>

namespace oru::plugin_common {

using filtermodule::ParameterBase;
using text::FastString;

namespace {

// Order counts: A, B against B, A is false, while two empty lists are equal. A null entry matches
// nothing, not even another null, so after a true result syncModuleList can dereference the
// entries of both lists.
bool sameIds(const FilterModuleListControllerBase::ModuleList& a,
             const FilterModuleListControllerBase::ModuleList& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!a[i] || !b[i] || a[i]->moduleInfo().id != b[i]->moduleInfo().id)
            return false;
    return true;
}

// Either sign is enough, a combo box control or a list of entries. cloneFilterModules copies the
// parameters that pass this test ahead of the others.
bool isChoice(const ParameterBase& p)
{
    return dynamic_cast<const filtermodule::ComboBoxControlInfo*>(p.controlInfo()) != nullptr ||
           !p.description().entries.empty();
}

const FastString WholeFilterDeactivated("wholeFilterDeactivated");
const FastString BaseFill("baseFill");
const FastString ResetFilter(i18n::translatable("Reset Filter"));

} // namespace

FilterModuleListControllerBase::FilterModuleListControllerBase(const util::SharedPtr<ApplicationController>& owner)
    : _controller(owner)
{
    auto app_controller = controller();
    if (!app_controller)
        return;
    // Tracked: the controller may go first at shut-down, taking its signals with it.
    _permanentConnections.emplace_back(
        app_controller->imageAvailable.OnValueChange.connect(
            [this](const bool& available) { onImageAvailableChanged(available); }),
        app_controller);
    // The image may already be there when this object is made, and no change signal would tell of
    // it.
    onImageAvailableChanged(app_controller->imageAvailable.get());
}

FilterModuleListControllerBase::~FilterModuleListControllerBase()
{
    // The connected handlers capture this, so both sets of connections are cut before the object
    // goes away.
    _imageConnections.clear();
    _permanentConnections.clear();
}

util::SharedPtr<ApplicationController> FilterModuleListControllerBase::controller() const
{
    // Where the assertion lets execution go on, the result can be null, which is why the callers
    // still test it.
    auto app_controller = _controller.lock();
    ORU_ASSERT(app_controller);
    return app_controller;
}

FilterModuleListControllerBase::ModuleList FilterModuleListControllerBase::moduleList() const
{
    auto app = controller();
    // The vector is a copy, so editing it changes nothing until it is set on the controller. Its
    // elements are shared pointers to the live modules, though.
    return app ? app->filterModules.get() : ModuleList();
}

FilterModuleListControllerBase::ModulePtr
FilterModuleListControllerBase::createFilterModule(const FastString& id) const
{
    auto app = controller();
    ModulePtr module = app ? app->factory().createFilterModule(id) : ModulePtr();
    if (!module)
        ORU_LOG(debug::LogWarning, "Filter Module: %* can not be created.") % id;
    return module;
}

int FilterModuleListControllerBase::maxFilterCount() const
{
    int count = 15;
    if (auto configuration = GlobalConfiguration::Instance().lock())
        count = static_cast<int>(configuration->getUInt(FastString("INTERN"), FastString("MaxFilterCount"), 15));
    ORU_LOG(debug::LogDebug, "Using a filter stack limit of %*.") % count;
    return count;
}

bool FilterModuleListControllerBase::canAddFilterModules(size_t n) const
{
    // A negative limit counts as 0. With a limit of 15 and 14 modules, n = 1 passes (15 <= 15) and
    // n = 2 does not.
    return moduleList().size() + n <= static_cast<size_t>(std::max(0, maxFilterCount()));
}

void FilterModuleListControllerBase::setActiveFilterIndex(int32_t i)
{
    if (auto app = controller())
        app->activeFilterModuleIndex.set(i);
}

void FilterModuleListControllerBase::replaceModuleList(const ModuleList& list)
{
    auto app = controller();
    if (!app)
        return;
    // Listeners of the index never see an index of the old list with the new one.
    setActiveFilterIndex(-1);
    app->filterModules.set(list);
    setActiveFilterIndex(app->lastIndex(list));
}

void FilterModuleListControllerBase::syncModuleList(const ModuleList& list)
{
    auto app = controller();
    if (!app)
        return;
    const ModuleList current = app->filterModules.get();
    // With equal ids in equal order the live modules stay in place, so pointers to them remain
    // valid, and only their state is brought over. Otherwise the whole list is exchanged, which
    // also moves the active index.
    if (!sameIds(current, list)) {
        replaceModuleList(list);
        return;
    }
    util::SharedPtr<ScreenScaledImage> screen;
    if (auto handler = app->imageHandler.get())
        screen = handler->getScreenScaledImage();
    // The modules take over their state one after another; requests stay suspended meanwhile so
    // that none is made from a half-transferred stack.
    if (screen)
        screen->suspendRequests();
    // Resumes on each way out of the scope: the normal end, the return after a failed transfer and
    // an exception, such as one for unreadable control points.
    util::ScopeGuard resume([&] {
        if (screen)
            screen->resumeRequests();
    });
    auto serializer =
        app->filterModuleSerializer ? app->filterModuleSerializer : createFilterModuleSerializer();
    for (size_t i = 0; i < list.size(); ++i) {
        // The given list is the source and the live module the destination; swapped arguments
        // would overwrite the new state with the old.
        if (!serializer->transferModuleState(list[i], current[i])) {
            ORU_ASSERT(false);
            ORU_LOG(debug::LogError, "Synching filter module '%*' failed, replacing wholelist instead.") %
                list[i]->moduleInfo().id;
            replaceModuleList(list);
            return;
        }
    }
}

void FilterModuleListControllerBase::addFilterModule(const ModulePtr& module, bool append, bool transferState)
{
    if (!module)
        return;
    auto app = controller();
    if (!app)
        return;
    const int32_t active = app->activeFilterModuleIndex.get();
    const ModuleList list = app->filterModules.get();
    // Without an active module, or with an empty list, the module is appended even if append is
    // not set, and at the stack limit nothing happens. Otherwise the active slot is reused: with
    // three modules and index 1 the count stays at 3, so the limit need not be asked.
    if (active < 0 || list.empty() || append) {
        if (canAddFilterModules(1))
            appendFilterModule(module);
        return;
    }
    if (static_cast<size_t>(active) < list.size()) {
        replaceFilterModule(module, static_cast<uint64_t>(active), transferState);
        return;
    }
    ORU_ASSERT(false);
}

void FilterModuleListControllerBase::addFilterModule(const FastString& id, bool append, bool transferState)
{
    if (ModulePtr module = createFilterModule(id))
        addFilterModule(module, append, transferState);
}

void FilterModuleListControllerBase::applyPreset(const FastString& name, bool initial)
{
    auto app = controller();
    if (!app || !app->imageAvailable.get() || !app->presetDataController)
        return;
    util::SharedPtr<FilterModuleXMLConfiguration> configuration;
    if (!app->findPresetConfiguration(name, configuration))
        return;
    auto serializer =
        app->filterModuleSerializer ? app->filterModuleSerializer : createFilterModuleSerializer();
    // A preset that is found but carries no configuration gives an empty list, and syncing to that
    // empties the stack.
    const ModuleList modules =
        configuration ? serializer->deserializeModuleList(*configuration, true) : ModuleList();
    if (initial)
        app->beginImageLoad();
    syncModuleList(modules);
    // The first history entry is set up after the sync, when the preset's modules are in place,
    // and before endImageLoad closes what beginImageLoad opened.
    if (initial) {
        if (auto history = app->historyComparisonList.get())
            history->initFirstEntry();
        app->endImageLoad();
    }
    setAppliedPresetName(name);
}

void FilterModuleListControllerBase::setModuleList(const ModuleList& list, bool append)
{
    if (!append) {
        syncModuleList(list);
        return;
    }
    // All or nothing: with a limit of 15 and 12 modules present, appending 4 changes nothing
    // instead of adding the first 3.
    if (!canAddFilterModules(list.size()))
        return;
    ModuleList combined = moduleList();
    combined.insert(combined.end(), list.begin(), list.end());
    syncModuleList(combined);
}

void FilterModuleListControllerBase::appendFilterModule(const FastString& id)
{
    appendFilterModule(createFilterModule(id));
}

void FilterModuleListControllerBase::appendFilterModule(const ModulePtr& module)
{
    if (!module)
        return;
    ModuleList list = moduleList();
    list.push_back(module);
    // One entry longer than the current list, it cannot match by ids, so syncModuleList takes its
    // replacing path and this very module object joins the stack.
    syncModuleList(list);
}

void FilterModuleListControllerBase::insertFilterModule(const FastString& id, uint64_t index)
{
    ModulePtr module = createFilterModule(id);
    auto app = controller();
    if (!module || !app)
        return;
    ModuleList list = moduleList();
    // An index past the end means appending: 9 in a list of two becomes 2. The clamped value also
    // becomes the active index below.
    index = std::min<uint64_t>(index, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), module);
    setActiveFilterIndex(-1);
    app->filterModules.set(list);
    setActiveFilterIndex(static_cast<int32_t>(index));
}

void FilterModuleListControllerBase::removeLastFilterModule()
{
    ModuleList list = moduleList();
    if (list.empty()) {
        ORU_LOG(debug::LogWarning, "Filter module list is empty.");
        return;
    }
    ORU_LOG(debug::LogWarning, "Removing the last filter module '%*'.") % list.back()->moduleInfo().id;
    list.pop_back();
    syncModuleList(list);
}

void FilterModuleListControllerBase::removeFilterModules(const FastString& id)
{
    // The loop runs over a copy because each removal sets a new list on the controller. The copy's
    // shared pointers also keep the removed modules alive until the loop is over.
    const ModuleList list = moduleList();
    for (const ModulePtr& m : list)
        if (m && m->moduleInfo().id == id)
            removeFilterModule(m);
}

void FilterModuleListControllerBase::removeFilterModule(const filtermodule::IFilterModule* module)
{
    auto app = controller();
    if (!module || !app)
        return;
    ModuleList list = app->filterModules.get();
    // Compares objects, not ids, so of two modules with the same id just the one meant is removed.
    auto it = std::find_if(list.begin(), list.end(), [&](const ModulePtr& m) { return m.get() == module; });
    if (it == list.end())
        return;
    const int32_t p = static_cast<int32_t>(it - list.begin());
    int32_t a = app->activeFilterModuleIndex.get();
    // Removing an earlier module shifts the active one down: with active 2, removing 0 gives 1.
    if (p < a)
        --a;
    list.erase(it);
    setActiveFilterIndex(-1);
    app->filterModules.set(list);
    // When the active module itself is removed, its successor takes over the index. For the last
    // one the minimum steps back: three modules, active 2, removing 2 gives min(2, 1) = 1. An
    // emptied list ends at -1.
    setActiveFilterIndex(std::min(a, static_cast<int32_t>(list.size()) - 1));
}

void FilterModuleListControllerBase::replaceFilterModule(const ModulePtr& module, uint64_t index,
                                                         bool transferState)
{
    auto app = controller();
    if (!module || !app)
        return;
    ModuleList module_list = app->filterModules.get();
    if (!ORU_VERIFY(index < module_list.size()))
        return;
    // Works on the local copy and publishes it. The paths that keep the existing module do not
    // call this, so the list on the controller is then not set at all.
    auto replace = [&] {
        module_list[index] = module;
        setActiveFilterIndex(-1);
        app->filterModules.set(module_list);
    };
    if (transferState) {
        auto serializer =
            app->filterModuleSerializer ? app->filterModuleSerializer : createFilterModuleSerializer();
        // The state goes into the module already in the slot, and the passed one serves only as
        // its source. If the transfer is refused, as with differing ids, the passed module takes
        // the slot itself.
        if (!serializer->transferModuleState(module, module_list[index]))
            replace();
    } else if (module_list[index]->moduleInfo().id == module->moduleInfo().id) {
        // Same kind of filter without transfer: the existing object stays and returns to its
        // defaults, and the values of the passed module are not used.
        resetFilter(module_list[index]);
    } else {
        replace();
    }
    setActiveFilterIndex(static_cast<int32_t>(index));
}

void FilterModuleListControllerBase::moveFilterModule(uint64_t from, uint64_t to)
{
    auto app = controller();
    if (!app)
        return;
    ModuleList list = app->filterModules.get();
    if (from >= list.size() || to >= list.size() || from == to)
        return;
    const auto f = static_cast<std::ptrdiff_t>(from), t = static_cast<std::ptrdiff_t>(to);
    // For the list A B C D, moving 0 to 2 gives B C A D, and moving 2 to 0 gives C A B D. Only the
    // stretch between the two positions changes.
    if (from < to)
        std::rotate(list.begin() + f, list.begin() + f + 1, list.begin() + t + 1);
    else
        std::rotate(list.begin() + t, list.begin() + f, list.begin() + f + 1);
    int64_t a = app->activeFilterModuleIndex.get();
    // The active index follows its module. With active 1, moving 0 to 2 gives 0 and moving 2 to 0
    // gives 2; an index outside the stretch, including -1, stays as it is.
    if (a == static_cast<int64_t>(from))
        a = static_cast<int64_t>(to);
    else if (a >= static_cast<int64_t>(std::min(from, to)) && a <= static_cast<int64_t>(std::max(from, to)))
        a += from < to ? -1 : 1;
    // The number of modules does not change, so the old index stays within the list until the new
    // one is set.
    app->filterModules.set(list);
    setActiveFilterIndex(static_cast<int32_t>(a));
}

void FilterModuleListControllerBase::onActiveFilterChanged()
{
    auto app = controller();
    if (!app)
        return;
    const ModuleList list = app->filterModules.get();
    const int32_t active = app->activeFilterModuleIndex.get();
    // Also catches the -1 set while a list is being exchanged, so that the steps in between
    // activate nothing.
    if (active < 0 || static_cast<size_t>(active) >= list.size())
        return;
    auto* plugin_module = dynamic_cast<PluginFilterModule*>(list[static_cast<size_t>(active)].get());
    ORU_ASSERT_MSG(plugin_module,
                   "Every filter module of a plug-in must derive from PluginFilterModule, or a plug-in "
                   "specific list controller must override onActiveFilterChanged.");
    if (plugin_module)
        plugin_module->activateOnImageControls();
}

void FilterModuleListControllerBase::resetFilter(const ModulePtr& module)
{
    auto app_controller = controller();
    auto model = module ? module->filterModel() : util::SharedPtr<filtermodule::FilterModel>();
    if (!app_controller || !model)
        return;
    // The resets go into one command group so that they can be undone together; without a manager
    // they are still carried out.
    util::SharedPtr<undo::CommandManager> manager = app_controller->commandManager.get();
    if (manager)
        manager->beginCommandGroup();
    const std::vector<ParameterBase*> parameters = model->parameterList();
    for (ParameterBase* p : parameters)
        if (p->name() != BaseFill && p->name() != WholeFilterDeactivated)
            p->resetToDefault();
    // Asked first because findValue logs a missing name: a module without these curves would
    // otherwise log one message for each of the five.
    if (model->hasParameter(FastString("lacdataRGB"))) {
        for (const char* name :
             {"lacdataRGB", "lacdataSmartBrightness", "lacdataR", "lacdataG", "lacdataB"}) {
            // A curve parameter's reset is its value's default curve; findValue logs a missing one.
            if (model->findValue(FastString(name)))
                model->ParameterModel::findParameter(FastString(name))->resetToDefault();
        }
    }
    // A module shown as "Sharpen" gives a group name of "SHARPEN", a tab and the translated "Reset
    // Filter".
    if (manager)
        manager->endCommandGroup(module->moduleInfo().displayName.toUpper() + "\t" +
                                 i18n::translate(ResetFilter));
}

void FilterModuleListControllerBase::onImageAvailableChanged(bool available)
{
    auto app = controller();
    if (!app)
        return;
    if (!available) {
        _imageConnections.clear();
        return;
    }
    // Cleared before connecting, so that a second notice of an available image does not leave each
    // handler connected twice.
    _imageConnections.clear();
    _imageConnections.emplace_back(
        app->activeFilterModuleIndex.OnChange.connect([this] { onActiveFilterChanged(); }), app);
    _imageConnections.emplace_back(
        app->filterModules.OnAfterChange.connect([this] { onActiveFilterChanged(); }), app);
    // A module may already be active at this point, and the new connections report only later
    // changes.
    onActiveFilterChanged();
}

FilterModuleListControllerBase::ModuleList
FilterModuleListControllerBase::cloneFilterModules(const ModuleList& list) const
{
    ModuleList result;
    // Locks the pointer directly, not through controller(), so a missing application gives an
    // empty list without an assertion.
    auto app = _controller.lock();
    if (!app)
        return result;
    for (const ModulePtr& source : list) {
        // Null sources, and ids the factory cannot create, are left out, so the result can be
        // shorter than the list and its indexes need not match.
        if (!source)
            continue;
        ModulePtr fresh = app->factory().createFilterModule(source->moduleInfo().id);
        if (!fresh)
            continue;
        auto s = source->filterModel();
        auto d = fresh->filterModel();
        if (s && d) {
            const bool hasSwitch = d->hasParameter(WholeFilterDeactivated);
            int switchDefault = 0;
            auto* dSwitch =
                filtermodule::parameterCast<int>(d->ParameterModel::findParameter(WholeFilterDeactivated));
            if (hasSwitch) {
                if (dSwitch) {
                    // The clone's own initial value of the switch is remembered here and put back
                    // after the copying, which would otherwise bring over the source's.
                    switchDefault = dSwitch->typedValue().get();
                } else {
                    ORU_LOG(debug::LogError, "Parameter not found: %*") % WholeFilterDeactivated;
                    ORU_ASSERT(false);
                }
            }
            // Choices first: they may decide what the other values mean.
            std::vector<FastString> choices, others;
            // Names are collected from the source and looked up again on both sides below, where a
            // parameter that the new module lacks is skipped.
            for (const ParameterBase* p : s->parameterList())
                (isChoice(*p) ? choices : others).push_back(p->name());
            for (const auto* names : {&choices, &others}) {
                for (const FastString& name : *names) {
                    ParameterBase* from = s->ParameterModel::findParameter(name);
                    ParameterBase* to = d->ParameterModel::findParameter(name);
                    if (from && to)
                        to->value().assign(from->value());
                }
            }
            if (hasSwitch) {
                if (dSwitch) {
                    dSwitch->typedValue().set(switchDefault);
                } else {
                    ORU_LOG(debug::LogError, "Parameter not found: %*") % WholeFilterDeactivated;
                    ORU_ASSERT(false);
                }
            }
        }
        result.push_back(fresh);
    }
    return result;
}

util::SharedPtr<FilterModuleListControllerBase>
createFilterModuleListController(const util::SharedPtr<ApplicationController>& controller)
{
    return util::makeShared<FilterModuleListControllerBase>(controller);
}

} // namespace oru::plugin_common
