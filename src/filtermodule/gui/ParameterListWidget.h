#pragma once
// The parameter list widget (one control per parameter of a model, in list order) is made by the
// parameter controls module, which sits above the filter modules: it installs its maker here.
// Without a maker, modules create no widget.

#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <vector>

namespace oru::gui {
class Widget;
}

namespace oru::filtermodule {

class ParameterModel;

struct ParameterListWidgetOptions
{
    int option[5] = {0, 0, 0, 0, 0};
};

using ParameterListWidgetMaker = gui::Widget* (*)(const util::SharedPtr<ParameterModel>& model,
                                                  const std::vector<text::FastString>& names,
                                                  const ParameterListWidgetOptions& options);

inline ParameterListWidgetMaker& parameterListWidgetMaker()
{
    static ParameterListWidgetMaker maker = nullptr;
    return maker;
}

inline gui::Widget* createParameterListWidget(const util::SharedPtr<ParameterModel>& model,
                                              const std::vector<text::FastString>& names,
                                              const ParameterListWidgetOptions& options)
{
    ParameterListWidgetMaker maker = parameterListWidgetMaker();
    return maker ? maker(model, names, options) : nullptr;
}

} // namespace oru::filtermodule
