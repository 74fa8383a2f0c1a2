/*
 * Records one parameter change and replays it through the owning model. The constructor captures
 * the new value after the change has happened, while the caller supplies the old one. Undo and
 * redo both go through apply, which hands over the exact snapshot together with the text. The XML
 * form holds the name, both texts and the module's number, and reading it looks the parameter up
 * again by number and name.
 */
#include "filtermodule/ParameterCommand.h"

#include "filtermodule/FilterModuleSerializationContext.h"
#include "filtermodule/ParameterText.h"
#include "xml/XmlException.h"

#include <typeinfo>

namespace oru::util {

using text::FastString;

ParameterCommand::ParameterCommand(filtermodule::ParameterBase* parameter,
                                   const WeakPtr<filtermodule::ParameterModel>& owner,
                                   const FastString& oldValue, const FastString& description,
                                   const filtermodule::ParameterValueSnapshot& exactOldValue)
    : _parameter(parameter), _owner(owner), _oldValue(oldValue), _description(description),
      _exactOldValue(exactOldValue)
{
    // Without a parameter the name and new value stay empty, and apply will do nothing.
    if (_parameter) {
        _name = filtermodule::parameterName(*_parameter);
        _newValue = filtermodule::parameterValueText(*_parameter);
        _exactNewValue = filtermodule::snapshotParameterValue(*_parameter);
    }
}

bool ParameterCommand::isNoOp() const
{
    if (_oldValue != _newValue)
        return false;
    // With equal texts the exact values decide, provided both exist. If either snapshot is
    // missing, the texts are all there is to compare, and the command counts as no change.
    return !_exactOldValue || !_exactNewValue ||
           filtermodule::sameParameterValue(_exactOldValue, _exactNewValue);
}

filtermodule::ParameterBase* ParameterCommand::parameter() const
{
    // The model owns its parameters for its whole life, so a living model means a living parameter.
    return _parameter && !_owner.lock().isNull() ? _parameter : nullptr;
}

void ParameterCommand::apply(const filtermodule::ParameterValueSnapshot& exact, const FastString& text)
{
    // The locked pointer is held until the replay returns, so the model, and with it the
    // parameter, cannot go away in the middle.
    auto model = _owner.lock();
    if (_parameter && model)
        filtermodule::replayParameterValue(*model, *_parameter, exact, text);
}

void ParameterCommand::undo()
{
    apply(_exactOldValue, _oldValue);
}

void ParameterCommand::redo()
{
    apply(_exactNewValue, _newValue);
}

bool ParameterCommand::canMerge(const undo::ICommand& other) const
{
    // The exact type is compared, so a subclass never merges with this class. That makes the
    // static_cast below valid.
    if (typeid(other) != typeid(*this))
        return false;
    const auto& o = static_cast<const ParameterCommand&>(other);
    return o._parameter == _parameter && o._name == _name;
}

void ParameterCommand::mergeWith(const undo::ICommand& other)
{
    // The cast is unchecked, so canMerge must have returned true for this command.
    const auto& o = static_cast<const ParameterCommand&>(other);
    // The old value stays as it was: a change from 1 to 2 merged with one from 2 to 3 becomes a
    // single change from 1 to 3. Text and snapshot have to move together, since undo and redo pass
    // both on.
    _newValue = o._newValue;
    _exactNewValue = o._exactNewValue;
}

void ParameterCommand::serialize(xml::XmlDocument::NodeIterator element, SerializationContext& context,
                                 undo::CommandFactory&) const
{
    element.addAttribute(FastString("name"), _name);
    element.addAttribute(FastString("value"), _newValue);
    element.addAttribute(FastString("oldValue"), _oldValue);
    auto* moduleContext = dynamic_cast<filtermodule::FilterModuleSerializationContext*>(&context);
    // The module's number can only come from the filter-module context; any other context ends the
    // writing with an exception.
    if (!moduleContext)
        throw xml::XmlException("ParameterCommand::serialize: Cannot cast context");
    element.addAttribute(FastString("filterId"),
                         FastString::fromInt(moduleContext->idFromParam(parameter())));
}

void ParameterCommand::deserialize(xml::XmlDocument::NodeIterator element, SerializationContext& context,
                                   undo::CommandFactory&)
{
    // A missing attribute throws. Fields are filled one by one, so a failed read can leave the
    // command partly set.
    _name = element.requiredAttribute(FastString("name")).value();
    _newValue = element.requiredAttribute(FastString("value")).value();
    _oldValue = element.requiredAttribute(FastString("oldValue")).value();
    auto* moduleContext = dynamic_cast<filtermodule::FilterModuleSerializationContext*>(&context);
    if (!moduleContext)
        throw xml::XmlException("ParameterCommand::deserialize: Cannot cast context");
    const int filterId = element.requiredAttribute(FastString("filterId")).toInt();
    // The history comes from a file: a number outside the list is an error, not an index.
    if (filterId < 0 || static_cast<size_t>(filterId) >= moduleContext->moduleCount())
        throw xml::XmlException("ParameterCommand::deserialize: filterId " + std::to_string(filterId) +
                                " does not name a module of the list");
    // The lookup also receives _owner, which parameter() and apply need to tell whether the model
    // still lives. The snapshots stay empty, so replay of a command read this way has just the
    // texts.
    _parameter = filtermodule::findModuleParameter(moduleContext->moduleFromId(filterId), _name, &_owner);
}

} // namespace oru::util

namespace oru::filtermodule {

// The caller owns the returned command.
undo::ICommand* createParameterCommand(ParameterBase* parameter, const util::WeakPtr<ParameterModel>& owner,
                                       const text::FastString& oldValue, const text::FastString& description,
                                       const ParameterValueSnapshot& exactOldValue)
{
    return new util::ParameterCommand(parameter, owner, oldValue, description, exactOldValue);
}

} // namespace oru::filtermodule
