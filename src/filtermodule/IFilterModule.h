#pragma once
// One entry of the editor's filter stack: a filter model, the widgets that edit it and the on-image
// controls it shows. Module lists compare modules by the id of their information record.

#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <utility>
#include <vector>

namespace oru::gui {
class Widget;
}

namespace oru::filtermodule {

class FilterModel;
class ParameterModel;

struct FilterModuleInfo
{
    text::FastString id;
    text::FastString displayName;
};

class IFilterModule
{
public:
    using Widgets = std::pair<gui::Widget*, std::vector<gui::Widget*>>;

    IFilterModule() = default;
    IFilterModule(const IFilterModule&) = delete;
    IFilterModule& operator=(const IFilterModule&) = delete;
    virtual ~IFilterModule() = default;

    // The caller owns the widgets it gets.
    virtual gui::Widget* createWidget() = 0;
    virtual util::SharedPtr<void> hook2() = 0;
    virtual int hook3() = 0;
    virtual Widgets createWidgets() = 0;
    virtual const FilterModuleInfo& moduleInfo() const = 0;
    virtual util::SharedPtr<ParameterModel> parameterModel() const = 0;
    virtual util::SharedPtr<FilterModel> filterModel() const = 0;
};

using FilterModulePtr = util::SharedPtr<IFilterModule>;
using FilterModuleList = std::vector<FilterModulePtr>;

} // namespace oru::filtermodule
