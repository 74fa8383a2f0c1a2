#pragma once
// The only writer of the editor's stack of filter modules (the application controller's
// filterModules and activeFilterModuleIndex): adds, replaces, moves and removes modules, applies
// presets, keeps the active index on the same module, enforces the stack limit and, while an image
// is available, activates the on-image controls of the active module.

#include "filtermodule/IFilterModule.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <vector>

namespace oru::plugin_common {

class ApplicationController;

class FilterModuleListControllerBase
{
public:
    using ModulePtr = util::SharedPtr<filtermodule::IFilterModule>;
    using ModuleList = std::vector<ModulePtr>;

    // Works on the stack of this controller, which owns it; it is not kept alive from here.
    explicit FilterModuleListControllerBase(const util::SharedPtr<ApplicationController>& controller);
    FilterModuleListControllerBase(const FilterModuleListControllerBase&) = delete;
    FilterModuleListControllerBase& operator=(const FilterModuleListControllerBase&) = delete;
    virtual ~FilterModuleListControllerBase();

    virtual void addFilterModule(const ModulePtr& module, bool append, bool transferState);
    virtual void addFilterModule(const text::FastString& id, bool append, bool transferState);
    virtual void applyPreset(const text::FastString& name, bool initial);
    virtual void setModuleList(const ModuleList& list, bool append);
    virtual void hook1() {}
    virtual void hook2() {}
    virtual void appendFilterModule(const text::FastString& id);
    virtual void appendFilterModule(const ModulePtr& module);
    virtual void insertFilterModule(const text::FastString& id, uint64_t index);
    virtual void removeLastFilterModule();
    virtual void removeFilterModules(const text::FastString& id);
    virtual void replaceFilterModule(const ModulePtr& module, uint64_t index, bool transferState);
    virtual void moveFilterModule(uint64_t from, uint64_t to);
    virtual void setAppliedPresetName(const text::FastString& name) { _appliedPresetName = name; }
    virtual void onActiveFilterChanged();

    void addFilterModule(const ModulePtr& module, bool append = false)
    {
        addFilterModule(module, append, true);
    }
    void addFilterModule(const text::FastString& id, bool append = false)
    {
        addFilterModule(id, append, true);
    }
    void setModuleList(const ModuleList& list) { setModuleList(list, false); }
    void removeFilterModule(const filtermodule::IFilterModule* module);
    void removeFilterModule(const ModulePtr& module) { removeFilterModule(module.get()); }
    text::FastString appliedPresetName() const { return _appliedPresetName; }

    ModuleList moduleList() const;
    ModulePtr createFilterModule(const text::FastString& id) const;
    int maxFilterCount() const;
    bool canAddFilterModules(size_t n) const;
    void setActiveFilterIndex(int32_t i);
    void replaceModuleList(const ModuleList& list);
    void syncModuleList(const ModuleList& list);
    // Resets every parameter but the filter switches, as one undo step.
    void resetFilter(const ModulePtr& module);
    void onImageAvailableChanged(bool available);

    // Fresh modules of the same ids with the same values; a clone never starts switched off.
    ModuleList cloneFilterModules(const ModuleList& list) const;

private:
    // Empty once the controller is gone.
    util::SharedPtr<ApplicationController> controller() const;

    util::WeakPtr<ApplicationController> _controller;
    text::FastString _appliedPresetName;
    std::vector<util::ScopedConnection> _imageConnections;
    std::vector<util::ScopedConnection> _permanentConnections;
};

util::SharedPtr<FilterModuleListControllerBase>
createFilterModuleListController(const util::SharedPtr<ApplicationController>& controller);

} // namespace oru::plugin_common
