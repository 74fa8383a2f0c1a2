/*
 * Turns the state of live filter modules into entries of a FilterModuleXMLConfiguration and writes
 * such entries back into modules. Saving runs from serializeModuleList to serializeModule, which
 * collects the values and control points of one module. Loading runs from deserializeModuleList or
 * deserializeModule through deserializeModuleAt to deserializeParameters, which handles control
 * points before values. One index addresses a module's id, parameters and control points alike.
 * transferModuleState joins both directions through a temporary configuration.
 */
#include "plugin/common/modules/BaseFilterModuleSerializer.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filtermodule/FilterModel.h"
#include "filtermodule/FilterModuleManager.h"
#include "plugin/common/core/ApplicationController.h"
#include "xml/XmlDocument.h"

namespace oru::plugin_common {

using filtermodule::FilterModel;
using filtermodule::IFilterModule;
using filtermodule::ParameterBase;
using text::FastString;

namespace {

// Finds the type by trying one cast after another. The "int" text matters on loading, where
// deserializeParameters uses it to decide which values go first; a type outside these four is
// stored as "unknown" and restored with the rest.
FastString valueTypeOf(ParameterBase* p)
{
    if (filtermodule::parameterCast<float>(p))
        return FastString("float");
    if (filtermodule::parameterCast<int>(p))
        return FastString("int");
    if (filtermodule::parameterCast<bool>(p))
        return FastString("bool");
    if (filtermodule::parameterCast<FastString>(p))
        return FastString("utf8string");
    return FastString("unknown");
}

// Applied in both directions: a parameter that is not serializable is neither written nor changed
// by a stored entry of the same name.
bool isSaved(const ParameterBase& p)
{
    return p.description().serializable != 0;
}

} // namespace

BaseFilterModuleSerializer::~BaseFilterModuleSerializer() = default;

void BaseFilterModuleSerializer::deserializeControlPoints(FilterModel& model, const FastString& text,
                                                          bool apply, bool keepExisting)
{
    if (apply && !text.empty()) {
        xml::XmlDocument doc = xml::XmlDocument::fromString(text);
        // Thrown before the model is touched. deserializeParameters calls this method ahead of
        // setting values, so with unreadable text the parameters stay as they were, and the
        // exception passes through the callers here.
        if (doc.empty())
            throw xml::XmlException("The control points of the filter state are not readable XML");
        model.deserialize(doc.root());
        return;
    }
    if (keepExisting)
        return;
    // Takes the first point each time, so no index has to stay valid across a removal.
    while (model.numControlPoints() > 0)
        model.removeControlPoint(model.controlPoint(0));
}

FastString BaseFilterModuleSerializer::serializeControlPoints(const util::SharedPtr<IFilterModule>& module,
                                                              bool withControlPoints)
{
    if (!withControlPoints || !module)
        return FastString();
    auto model = module->filterModel();
    if (!model) {
        ORU_LOG(debug::LogError, "ControlPointOverlay for the module %* can not be serialized.!") %
            module->moduleInfo().id;
        return FastString();
    }
    // The element's name is only a wrapper: deserializeControlPoints passes the root to the model
    // without looking at what it is called.
    xml::XmlDocument doc(FastString("cp_serialization"));
    if (model->numControlPoints() > 0) {
        model->serialize(doc.root());
        return doc.root().toString();
    }
    // An empty text, not an empty root element, stands for "no points". On loading that counts as
    // nothing to apply, and keepExisting then decides whether the destination's points stay.
    ORU_LOG(debug::LogDebug, "No control points added to the filter %*.") % module->moduleInfo().id;
    return FastString();
}

ParameterEntryList
BaseFilterModuleSerializer::serializeParameters(const std::vector<ParameterBase*>& parameters)
{
    ParameterEntryList entries;
    for (ParameterBase* p : parameters) {
        if (!p || !isSaved(*p))
            continue;
        entries.push_back(util::makeShared<ParameterEntry>(
            ParameterEntry{p->name(), p->value().toString(), valueTypeOf(p)}));
    }
    return entries;
}

void BaseFilterModuleSerializer::serializeModule(const util::SharedPtr<IFilterModule>& module,
                                                 FilterModuleXMLConfiguration& configuration,
                                                 bool withControlPoints)
{
    // A null module adds no entry, so later ones move up: of three modules with the second null,
    // two entries remain, at indexes 0 and 1.
    if (!module) {
        ORU_LOG(debug::LogError, "Filter Module: %* can not be serialized.!") % "(none)";
        return;
    }
    const FastString cp = serializeControlPoints(module, withControlPoints);
    // A module without a parameter model still gets its entry, with an empty list, so its id keeps
    // its place in the configuration.
    ParameterEntryList entries;
    if (auto model = module->parameterModel())
        entries = serializeParameters(std::vector<ParameterBase*>(model->parameterList()));
    configuration.addFilter(module->moduleInfo().id, entries, cp);
}

util::SharedPtr<FilterModuleXMLConfiguration>
BaseFilterModuleSerializer::serializeModuleList(const ModuleList& modules, bool withControlPoints)
{
    auto configuration = util::makeShared<FilterModuleXMLConfiguration>();
    // The application's serializer may be a subclass that writes modules its own way.
    BaseFilterModuleSerializer* serializer = this;
    // Without a controller, or with none registered there, this object does the work itself.
    auto controller = ApplicationController::instance();
    if (controller && controller->filterModuleSerializer)
        serializer = controller->filterModuleSerializer.get();
    for (const auto& module : modules)
        serializer->serializeModule(module, *configuration, withControlPoints);
    return configuration;
}

bool BaseFilterModuleSerializer::setParameterValue(FilterModel& model, const ParameterEntry& entry)
{
    bool found = false;
    for (ParameterBase* p : model.parameterList()) {
        if (p->name() != entry.name)
            continue;
        // Where the assertion lets execution go on, the loop does too, and a second parameter of
        // the same name also takes the value.
        if (found)
            ORU_ASSERT_MSG(false, "Parameter found multiple times.");
        // Set before the check for being saved: a parameter that exists but is not saved counts as
        // found, so the caller does not report it as missing.
        found = true;
        if (isSaved(*p))
            p->value().fromString(entry.value);
    }
    return found;
}

bool BaseFilterModuleSerializer::setParameterValue(const util::SharedPtr<IFilterModule>& module,
                                                   const ParameterEntry& entry)
{
    auto model = module ? module->filterModel() : util::SharedPtr<FilterModel>();
    return model && setParameterValue(*model, entry);
}

bool BaseFilterModuleSerializer::deserializeParameters(FilterModel& model,
                                                       const FilterModuleXMLConfiguration& configuration,
                                                       size_t i, bool apply, bool keepExisting)
{
    const ParameterEntryList entries = configuration.filterParameters(i);
    const FastString controlPoints = configuration.filterControlPoints(i);
    deserializeControlPoints(model, controlPoints, apply, keepExisting);

    // Integer values first: the choices they make may decide what the others mean.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& entry : entries) {
            // With stored entries radius (float), mode (int) and name (utf8string), pass 0 sets
            // mode and pass 1 sets radius, then name. Within a pass the stored order is kept.
            const bool isInt = entry->valueType == "int";
            if (isInt != (pass == 0))
                continue;
            if (!setParameterValue(model, *entry)) {
                ORU_LOG(debug::LogWarning, "The parameter '%*' defined in the loaded XML config file '%*' "
                                           "was not found in the model.") %
                    entry->name % configuration.name();
                ORU_ASSERT(false);
            }
        }
    }
    // Entries that match no parameter are logged but do not change the result, so the remaining
    // values of such a configuration are still applied.
    return true;
}

bool BaseFilterModuleSerializer::deserializeModuleAt(const util::SharedPtr<IFilterModule>& module,
                                                     const FilterModuleXMLConfiguration& configuration,
                                                     size_t i, bool apply, bool keepExisting)
{
    auto model = module ? module->filterModel() : util::SharedPtr<FilterModel>();
    // The only bounds check on the way in: deserializeParameters uses the index for both
    // parameters and control points without testing it again.
    if (!ORU_VERIFY(model) || !ORU_VERIFY(i < configuration.filterIds().size()))
        return false;
    return deserializeParameters(*model, configuration, i, apply, keepExisting);
}

bool BaseFilterModuleSerializer::deserializeModule(const util::SharedPtr<IFilterModule>& module,
                                                   const FilterModuleXMLConfiguration& configuration,
                                                   bool apply, bool keepExisting)
{
    if (!module)
        return false;
    const auto& ids = configuration.filterIds();
    size_t count = 0, index = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == module->moduleInfo().id) {
            ++count;
            index = i;
        }
    }
    // With the ids A, B, A, a module of id A matches twice and nothing tells which entry is meant,
    // so neither is applied. The index holds the last match and is therefore used only when that
    // is the sole one.
    if (count != 1)
        return false;
    return deserializeModuleAt(module, configuration, index, apply, keepExisting);
}

BaseFilterModuleSerializer::ModuleList
BaseFilterModuleSerializer::deserializeModuleList(const FilterModuleXMLConfiguration& configuration,
                                                  bool withControlPoints)
{
    ModuleList modules;
    const auto& ids = configuration.filterIds();
    if (ids.empty()) {
        ORU_LOG(debug::LogWarning, "Filter list is empty!");
        return modules;
    }
    auto appctrl = ApplicationController::instance();
    ORU_ASSERT(appctrl);
    if (!appctrl || !appctrl->filterModuleManager)
        return modules;
    for (size_t i = 0; i < ids.size(); ++i) {
        // Asking knowsId first turns an unknown id into a null module, handled below, without an
        // attempt to create it.
        auto module = appctrl->filterModuleManager->knowsId(ids[i])
                          ? appctrl->filterModuleManager->createFilterModule(ids[i])
                          : util::SharedPtr<filtermodule::IFilterModule>();
        if (!module) {
            ORU_LOG(debug::LogWarning, "Can not create filter module '%*'!") % ids[i];
            return modules;
        }
        // withControlPoints is passed as apply, and keepExisting is false: when the entry has no
        // points or they are not wanted, any that the new module came with are removed.
        if (!deserializeModuleAt(module, configuration, i, withControlPoints, false)) {
            ORU_LOG(debug::LogWarning, "Could not deserialze conf to filter module '%*'!") % ids[i];
            return modules;
        }
        // Pushed only after a successful read, so each position in the result matches the same
        // index in filterIds(), even when the list ends early.
        modules.push_back(module);
    }
    return modules;
}

BaseFilterModuleSerializer::ModuleList
BaseFilterModuleSerializer::deserializeModuleList(const util::SharedPtr<Configuration>& configuration,
                                                  bool withControlPoints)
{
    // The cast gives null for a null configuration as well as for one of another kind, so a single
    // test covers both.
    auto* moduleConfiguration = dynamic_cast<FilterModuleXMLConfiguration*>(configuration.get());
    if (!moduleConfiguration)
        return ModuleList();
    return deserializeModuleList(*moduleConfiguration, withControlPoints);
}

bool BaseFilterModuleSerializer::transferModuleState(const util::SharedPtr<IFilterModule>& source,
                                                     const util::SharedPtr<IFilterModule>& destination)
{
    if (!source || !destination || source->moduleInfo().id != destination->moduleInfo().id)
        return false;
    FilterModuleXMLConfiguration temporary;
    serializeModule(source, temporary, true);
    // keepExisting is set because a source without points yields an empty text, which would
    // otherwise make the reader remove the destination's points. The equal ids checked above are
    // what let deserializeModule find the entry.
    deserializeModule(destination, temporary, true, true);
    return true;
}

util::SharedPtr<BaseFilterModuleSerializer> createFilterModuleSerializer()
{
    return util::makeShared<BaseFilterModuleSerializer>();
}

} // namespace oru::plugin_common
