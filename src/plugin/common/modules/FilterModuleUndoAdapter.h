#pragma once
// Turns every parameter change of the editor's filter modules into an undoable step: each value
// change is a command group of its own, an edit framed by editBegin/editFinished one group of
// groups. Bound only while an image is available, and bound afresh whenever the module list changes.

#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <map>
#include <memory>
#include <vector>

namespace oru::filtermodule {
class IFilterModule;
class ParameterBase;
class ParameterModel;
} // namespace oru::filtermodule

namespace oru::undo {
class CommandManager;
}

namespace oru::plugin_common {

class ApplicationController;

// The label of a step in the history, then the parameter's display name and value text, tab-separated.
text::FastString commandDescription(const text::FastString& label,
                                    const filtermodule::ParameterBase& parameter);

class FilterModuleUndoAdapter
{
public:
    using ModuleList = std::vector<util::SharedPtr<filtermodule::IFilterModule>>;

    // The controller outlives the adapter (it owns it).
    explicit FilterModuleUndoAdapter(ApplicationController& controller);
    FilterModuleUndoAdapter(const FilterModuleUndoAdapter&) = delete;
    FilterModuleUndoAdapter& operator=(const FilterModuleUndoAdapter&) = delete;
    ~FilterModuleUndoAdapter();

    void onImageAvailableChanged(bool available);
    void rebind();
    void bind(const ModuleList& modules, const util::SharedPtr<undo::CommandManager>& commandManager);
    void disconnectAll();

private:
    struct ValueConnection
    {
        util::WeakPtr<filtermodule::ParameterModel> model;
        util::Connection connection;
    };

    void onBeforeValueChange(filtermodule::ParameterBase* parameter, undo::CommandManager* manager);
    void onValueChanged(filtermodule::ParameterBase* parameter,
                        const util::WeakPtr<filtermodule::ParameterModel>& model,
                        const text::FastString& label, undo::CommandManager* manager);

    ApplicationController& _controller;
    std::map<const filtermodule::ParameterBase*, text::FastString> _oldValues;
    // The same values exactly: the texts round floats.
    std::map<const filtermodule::ParameterBase*, std::shared_ptr<const filtermodule::ParameterBase>>
        _exactOldValues;
    std::vector<util::ScopedConnection> _modelConnections;
    std::vector<util::ScopedConnection> _listConnection;
    std::vector<util::ScopedConnection> _permanentConnection;
    std::vector<ValueConnection> _valueConnections;
};

} // namespace oru::plugin_common
