#pragma once
// The generic editor of a filter module: a column with one control per parameter, made by the
// property-control factory, with the up and down arrows moving the focus between controls.

#include "gui/FrameLayout.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <cstdint>
#include <vector>

namespace oru::filtermodule {

class ParameterBase;
class ParameterModel;
class PropertyControlFactory;

class ParameterListWidget : public gui::FrameLayout
{
public:
    ParameterListWidget(const util::SharedPtr<ParameterModel>& model, const std::vector<text::FastString>& excludedNames,
                        std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom,
                        std::int32_t alignment);
    ParameterListWidget(const util::SharedPtr<ParameterModel>& model,
                        const util::SharedPtr<PropertyControlFactory>& factory, std::int32_t left,
                        std::int32_t right, std::int32_t top, std::int32_t bottom, std::int32_t alignment);
    ParameterListWidget(const std::vector<ParameterBase*>& parameters, std::int32_t left, std::int32_t right,
                        std::int32_t top, std::int32_t bottom, std::int32_t alignment);
    ParameterListWidget(ParameterBase* parameter, std::int32_t left, std::int32_t right, std::int32_t top,
                        std::int32_t bottom, std::int32_t alignment);
    ~ParameterListWidget() override;

    // One entry per shown parameter; null where no creator made a control.
    const std::vector<util::SharedPtr<gui::Widget>>& controls() const { return _controls; }

    bool keyDown(gui::KeyEvent& e) override;

private:
    void build(const std::vector<ParameterBase*>& parameters, std::int32_t left, std::int32_t right,
               std::int32_t top, std::int32_t bottom, std::int32_t alignment);

    std::vector<util::SharedPtr<gui::Widget>> _controls;
    util::SharedPtr<ParameterModel> _model;
    std::vector<text::FastString> _excludedNames;
    util::SharedPtr<PropertyControlFactory> _ctrlFac;
};

// The default panel of a plug-in filter module: all parameters of the model but the named ones.
struct ParameterListWidgetOptions
{
    std::int32_t option[5] = {0, 0, 0, 0, 0};
};

gui::Widget* createParameterListWidget(const util::SharedPtr<ParameterModel>& model,
                                       const std::vector<text::FastString>& names,
                                       const ParameterListWidgetOptions& options);

} // namespace oru::filtermodule
