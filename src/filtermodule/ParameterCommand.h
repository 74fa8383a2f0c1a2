#pragma once
// One change of a named module parameter, kept as the value texts before and after it, so one
// command class serves parameters of every type. Recorded commands also keep both values exactly,
// since a float's text is rounded: undo and redo put those back, a command read from XML the
// texts. The command refers to its parameter only while the model that owns it lives; afterwards
// undo and redo do nothing.

#include "filtermodule/ParameterText.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "undo/CommandXml.h"
#include "undo/ICommand.h"

namespace oru::filtermodule {
class ParameterBase;
class ParameterModel;
} // namespace oru::filtermodule

namespace oru::util {

class ParameterCommand : public undo::ICommand, public undo::ISerializableCommand
{
public:
    // The state that deserialize fills.
    ParameterCommand() = default;
    // The new value is the parameter's value now, after the change.
    ParameterCommand(
        filtermodule::ParameterBase* parameter, const WeakPtr<filtermodule::ParameterModel>& owner,
        const text::FastString& oldValue, const text::FastString& description,
        const filtermodule::ParameterValueSnapshot& exactOldValue = filtermodule::ParameterValueSnapshot());

    void execute() override {}
    void undo() override;
    void redo() override;
    bool canMerge(const undo::ICommand& other) const override;
    void mergeWith(const undo::ICommand& other) override;
    // Equal texts of values that differ beyond the text's digits are still a change.
    bool isNoOp() const override;
    text::FastString description() const override { return _description; }

    void serialize(xml::XmlDocument::NodeIterator element, SerializationContext& context,
                   undo::CommandFactory& factory) const override;
    // A "filterId" outside the context's module list is an XmlException.
    void deserialize(xml::XmlDocument::NodeIterator element, SerializationContext& context,
                     undo::CommandFactory& factory) override;

    const text::FastString& name() const { return _name; }
    const text::FastString& newValue() const { return _newValue; }
    const text::FastString& oldValue() const { return _oldValue; }
    // Null once the owning model is gone.
    filtermodule::ParameterBase* parameter() const;

private:
    void apply(const filtermodule::ParameterValueSnapshot& exact, const text::FastString& text);

    filtermodule::ParameterBase* _parameter = nullptr;
    WeakPtr<filtermodule::ParameterModel> _owner;
    text::FastString _name;
    text::FastString _newValue;
    text::FastString _oldValue;
    text::FastString _description;
    filtermodule::ParameterValueSnapshot _exactNewValue;
    filtermodule::ParameterValueSnapshot _exactOldValue;
};

} // namespace oru::util
