/*
 * Keeps a module's parameters in two containers over the same pointers: a map for lookup by name,
 * and a vector that fixes the order and through which they are deleted. Registration ties each
 * parameter's signals to the model's, so one connection to the model hears every registered
 * parameter. cloneParameters and setValues go by position in the vector, not by name.
 */
#include "filtermodule/ParameterModel.h"

#include "assert/Assert.h"
#include "debug/Log.h"

namespace oru::filtermodule {

ParameterModel::~ParameterModel()
{
    for (ParameterBase* p : _parameterList)
        delete p;
}

void ParameterModel::registerParameter(const text::FastString& name, ParameterBase* parameter)
{
    const text::FastString& parameter_name = name;
    ORU_ASSERT(_parameters.count(parameter_name) == 0);
    _parameters[name] = parameter;
    _parameterList.push_back(parameter);

    // The slots capture this, so the model must stay at one address while its parameters live;
    // copying is deleted for the class.
    parameter->editBegin.connect([this] { editBegin.emit(); });
    parameter->editFinished.connect([this](ParameterBase* const& p) { editFinished.emit(p); });
    parameter->editCancelled.connect([this] { editCancelled.emit(); });
    // One slot for both relays keeps "parameterChanged before changed" whatever order the signal
    // calls its slots in.
    parameter->valueChanged.connect([this, name] {
        // The captured name is the map key, so a listener can pass it to findParameter; it does
        // not follow a later setName.
        parameterChanged.emit(name);
        changed.emit();
    });
}

void ParameterModel::registerParameter(ParameterBase* parameter) { registerParameter(parameter->name(), parameter); }

bool ParameterModel::hasParameter(const text::FastString& name) const { return _parameters.count(name) != 0; }

ParameterBase* ParameterModel::findParameter(const text::FastString& name) const
{
    auto it = _parameters.find(name);
    return it == _parameters.end() ? nullptr : it->second;
}

util::ValueBase* ParameterModel::findValue(const text::FastString& name) const
{
    ParameterBase* p = findParameter(name);
    if (!p) {
        ORU_LOG(debug::LogDebug, "Value object for the parameter: %* does not exist") % name;
        return nullptr;
    }
    return &p->value();
}

std::vector<ParameterBase*> ParameterModel::cloneParameters() const
{
    std::vector<ParameterBase*> clones;
    clones.reserve(_parameterList.size());
    for (const ParameterBase* p : _parameterList)
        clones.push_back(p->clone());
    return clones;
}

bool ParameterModel::setValues(const std::vector<ParameterBase*>& paramList)
{
    // Checked before any assignment, so a length mismatch leaves all values as they were.
    if (paramList.size() != _parameterList.size()) {
        ORU_ASSERT(paramList.size() == _parameterList.size());
        return false;
    }
    for (size_t i = 0; i < paramList.size(); ++i) {
        // Stops at the first refusal without undoing earlier steps: with three parameters and a
        // mismatch at index 1, index 0 has its new value and index 2 keeps the old one.
        bool success = _parameterList[i]->value().assign(paramList[i]->value());
        if (!success) {
            ORU_ASSERT(success);
            return false;
        }
    }
    return true;
}

namespace {
// The value goes last because assigning it can fire OnChange, whose slot copies back; by then the
// other fields already agree.
void copyParameter(const ParameterBase& from, ParameterBase& to)
{
    to.description() = from.description();
    to.setName(from.name());
    to.setValueText(from.valueText());
    to.value().assign(from.value());
}
} // namespace

ParameterBase* ParameterModel::addLinkedParameter(ParameterBase* source, const text::FastString& name,
                                                  const ParameterDescription& description)
{
    // Name, value and description are set before registerParameter, which takes the map key from
    // the clone's name and then connects the relays.
    ParameterBase* clone = source->clone();
    clone->setName(name);
    clone->value().fromString(source->value().toString());
    clone->description() = description;
    registerParameter(clone->name(), clone);
    // Both directions: the copy back stops at once because the values are already equal.
    source->value().OnChange.connect([source, clone] { copyParameter(*source, *clone); });
    // Both slots keep raw pointers, so neither parameter may change its value after the other has
    // been deleted.
    clone->value().OnChange.connect([source, clone] { copyParameter(*clone, *source); });
    return clone;
}

} // namespace oru::filtermodule
