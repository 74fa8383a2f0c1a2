#include "plugin/common/modules/PluginFilterModule.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filtermodule/gui/ParameterListWidget.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/BaseFactory.h"
#include "plugin/common/gui/overlay/DummyOverlay.h"
#include "plugin/common/gui/overlay/OICInterface.h"
#include "plugin/common/gui/overlay/OicUtil.h"

#include <algorithm>
#include <memory>

namespace oru::plugin_common {

namespace {

filtermodule::FilterModuleInfo defaultInfo()
{
    return filtermodule::FilterModuleInfo{text::FastString("Default"), text::FastString("Default")};
}

} // namespace

PluginFilterModule::PluginFilterModule() : info_(defaultInfo()) {}

PluginFilterModule::PluginFilterModule(const filtermodule::FilterModuleInfo& info) : info_(info) {}

PluginFilterModule::~PluginFilterModule()
{
    if (auto controller = ApplicationController::instance()) {
        if (auto overlays = controller->overlayManager) {
            if (dummy_stack_id_ != 0)
                overlays->RemoveOverlayList(dummy_stack_id_);
            if (standard_stack_id_ != 0)
                overlays->RemoveOverlayList(standard_stack_id_);
            for (const Registration& r : registered_oics_)
                if (r.stack_id != 0)
                    overlays->RemoveOverlayList(r.stack_id);
        }
    }
    for (Registration& r : registered_oics_) {
        delete r.object;
        r.object = nullptr;
    }
    registered_oics_.clear();
    delete dummy_control_;
}

gui::Widget* PluginFilterModule::createWidget()
{
    return filtermodule::createParameterListWidget(parameterModel(), std::vector<text::FastString>(),
                                                   filtermodule::ParameterListWidgetOptions());
}

filtermodule::IFilterModule::Widgets PluginFilterModule::createWidgets()
{
    return Widgets(createWidget(), std::vector<gui::Widget*>());
}

util::SharedPtr<filtermodule::ParameterModel> PluginFilterModule::parameterModel() const
{
    return util::staticPointerCast<filtermodule::ParameterModel>(model_);
}

PluginFilterModule::Registration* PluginFilterModule::findRegistration(const text::FastString& id)
{
    auto it = std::find_if(registered_oics_.begin(), registered_oics_.end(),
                           [&](const Registration& r) { return r.id == id; });
    return it == registered_oics_.end() ? nullptr : &*it;
}

bool PluginFilterModule::registerOnImageControl(const text::FastString& id, OicFactory factory)
{
    if (findRegistration(id)) {
        ORU_LOG(debug::LogError,
                "On-image control '%*' can not be registered with the module '%*' because there is "
                "already a control registered under the same id.") %
            id % info_.id;
        return false;
    }
    Registration r;
    r.id = id;
    r.factory = std::move(factory);
    registered_oics_.push_back(std::move(r));
    ORU_LOG(debug::LogTrace, "Registered on-image control '%*' in filter module '%*'.") % id % info_.id;
    return true;
}

OICInterface* PluginFilterModule::onImageControl(const text::FastString& id)
{
    Registration* r = findRegistration(id);
    if (!r) {
        ORU_LOG(debug::LogError,
                "Can not retrieve on-image control '%*' from filter module '%*' because it was not "
                "registered with this filter module.") %
            id % info_.id;
        return nullptr;
    }
    if (r->object)
        return r->object;
    ORU_LOG(debug::LogTrace, "Filter module '%*' creates the registered on-image control '%*'...") %
        info_.id % id;
    r->object = r->factory.empty() ? nullptr : r->factory();
    return r->object;
}

bool PluginFilterModule::showOnImageControl(const text::FastString& id)
{
    Registration* r = findRegistration(id);
    if (!r) {
        ORU_LOG(
            debug::LogError,
            "Filter module '%*' can not show OIC '%*' because the OIC was not registered with the module.") %
            info_.id % id;
        return false;
    }
    ORU_LOG(debug::LogTrace, "Filter module '%*' shows registered OIC '%*'") % info_.id % id;

    auto controller = ApplicationController::instance();
    if (controller && controller->overlayManager) {
        if (r->stack_id != 0) {
            controller->overlayManager->PushOverlayListToFront(r->stack_id);
        } else {
            OICInterface* control = onImageControl(id);
            r = findRegistration(id);
            if (control)
                r->stack_id = controller->overlayManager->AddOverlayList(OverlayList{control});
        }
    }
    OICInterface* oic_object = r->object;
    ORU_ASSERT_MSG(oic_object, "When showing a registred OIC, the OIC must be created.");
    if (oic_object)
        oic_object->setActive(true);
    return true;
}

bool PluginFilterModule::addStandardOnImageControl(const text::FastString& id)
{
    auto it = std::find_if(registered_oics_.begin(), registered_oics_.end(),
                           [&](const Registration& r) { return r.id == id; });
    if (it == registered_oics_.end()) {
        ORU_LOG(debug::LogError,
                "On-image control '%*' can not be added as standard behavior OIC to module '%*' "
                "because is was not registered with this module.") %
            id % info_.id;
        return false;
    }
    if (it->standard) {
        ORU_LOG(debug::LogError,
                "On-image control '%*' can not be added as standard behavior OIC to module '%*' "
                "because an OIC was already added under the same id.") %
            id % info_.id;
        return false;
    }
    it->standard = true;
    use_dummy_control_ = false;
    std::rotate(it, it + 1, registered_oics_.end());

    if (standard_stack_id_ != 0) {
        ORU_LOG(debug::LogWarning,
                "Adding standard behavior oic '%*' to the filter module '%*' will have no effect, "
                "because this filter module already placed its  on-image controls on the control "
                "stack.") %
            id % info_.id;
        return false;
    }
    ORU_LOG(debug::LogTrace,
            "Added on-image control '%*' as standard behavior control to filter module '%*'.") %
        id % info_.id;
    return true;
}

void PluginFilterModule::activateOnImageControls()
{
    auto controller = ApplicationController::instance();
    if (!ORU_VERIFY(controller) || !ORU_VERIFY(controller->overlayManager))
        return;
    OverlayManager& overlays = *controller->overlayManager;

    if (use_dummy_control_) {
        if (!dummy_control_)
            dummy_control_ = createTypedControl<DummyOverlay>(controller->factory().createOnImageControlFactory(),
                                                              text::FastString("DummyControl"));
        if (dummy_stack_id_ != 0)
            overlays.PushOverlayListToFront(dummy_stack_id_);
        else if (dummy_control_)
            dummy_stack_id_ = overlays.AddOverlayList(OverlayList{dummy_control_});
        return;
    }
    if (registered_oics_.empty())
        return;

    if (standard_stack_id_ != 0) {
        overlays.PushOverlayListToFront(standard_stack_id_);
    } else {
        OverlayList list;
        for (size_t i = 0; i < registered_oics_.size(); ++i)
            if (registered_oics_[i].standard)
                if (OICInterface* control = onImageControl(registered_oics_[i].id))
                    list.push_back(control);
        standard_stack_id_ = overlays.AddOverlayList(list);
    }
    for (size_t i = 0; i < registered_oics_.size(); ++i) {
        if (!registered_oics_[i].standard)
            continue;
        ORU_ASSERT_MSG(registered_oics_[i].object,
                       "OIC marked as standard OIC must have been created when all standard OICs are shown.");
        if (registered_oics_[i].object)
            registered_oics_[i].object->setActive(i + 1 == registered_oics_.size());
    }
}

} // namespace oru::plugin_common
