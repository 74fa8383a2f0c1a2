#pragma once
// The plug-in's filter module: a filter model, the parameter list widget over it and a registry
// of on-image controls. The product's module derives from it, sets its model and information
// record and registers its controls.

#include "filtermodule/FilterModel.h"
#include "filtermodule/IFilterModule.h"
#include "plugin/common/gui/overlay/OverlayManager.h"
#include "text/FastString.h"
#include "util/Function.h"

#include <vector>

namespace oru::plugin_common {

class OICInterface;

class PluginFilterModule : public filtermodule::IFilterModule
{
public:
    using OicFactory = util::Function0<OICInterface*>;

    PluginFilterModule();
    explicit PluginFilterModule(const filtermodule::FilterModuleInfo& info);
    ~PluginFilterModule() override;

    gui::Widget* createWidget() override;
    util::SharedPtr<void> hook2() override { return util::SharedPtr<void>(); }
    int hook3() override { return 0; }
    Widgets createWidgets() override;
    const filtermodule::FilterModuleInfo& moduleInfo() const override { return info_; }
    util::SharedPtr<filtermodule::ParameterModel> parameterModel() const override;
    util::SharedPtr<filtermodule::FilterModel> filterModel() const override { return model_; }
    // Called by the module list controller when the module becomes the active one.
    virtual void activateOnImageControls();

    void setModel(const util::SharedPtr<filtermodule::FilterModel>& model) { model_ = model; }
    void setInfo(const filtermodule::FilterModuleInfo& info) { info_ = info; }

    bool registerOnImageControl(const text::FastString& id, OicFactory factory);
    // Created on first request; null when not registered.
    OICInterface* onImageControl(const text::FastString& id);
    bool showOnImageControl(const text::FastString& id);
    bool addStandardOnImageControl(const text::FastString& id);

protected:
    struct Registration
    {
        text::FastString id;
        OverlayListId stack_id = 0;
        bool standard = false;
        OicFactory factory;
        OICInterface* object = nullptr;
    };

    Registration* findRegistration(const text::FastString& id);

    util::SharedPtr<filtermodule::FilterModel> model_;
    filtermodule::FilterModuleInfo info_;
    OverlayListId dummy_stack_id_ = 0;
    OverlayListId standard_stack_id_ = 0;
    OICInterface* dummy_control_ = nullptr;
    std::vector<Registration> registered_oics_;
    bool use_dummy_control_ = true;
};

} // namespace oru::plugin_common
