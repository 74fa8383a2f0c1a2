/*
 * Holds a filter stack as text and converts it to and from XML. Entries come in through addFilter
 * or readGroups, and writeGroups turns them into "filter" elements with "parameter" children and a
 * control-point element named after the module id. The id list and the entry list grow together,
 * so one index serves filterIds, filterParameters and filterControlPoints. Reading and writing
 * both end with the base class's groups on the same node.
 */
#include "filtermodule/FilterModuleXMLConfiguration.h"

#include "assert/Assert.h"
#include "debug/Log.h"

#include <cstring>

namespace oru::plugin_common {

using text::FastString;

namespace {

// A missing attribute gives an empty text.
FastString attributeText(const xml::XmlDocument::NodeIterator& node, const char* name)
{
    // The result is a copy, so it does not depend on the node. A missing attribute and an empty
    // one look the same to the caller.
    auto a = node.attribute(FastString(name));
    return a.valid() ? a.value() : FastString();
}

// Whether the XML parser reads the text back as the name of an element: the control points of
// a module whose id makes no such name could never be found again, and would break the document.
bool readsBackAsElementName(const FastString& name)
{
    // A leading '!' or a character that ends a tag name would make the parser see something else.
    // For example, the id "soft blur" gives "soft blur_cp", which is refused because of the space.
    if (name.empty() || name.data()[0] == '!')
        return false;
    for (size_t i = 0; i < name.length(); ++i)
        if (std::strchr(" \t\n\r/>?", name.data()[i]) || name.data()[i] == '\0')
            return false;
    return true;
}

} // namespace

FilterModuleXMLConfiguration::FilterModuleXMLConfiguration(
    const util::SharedPtr<FilterModuleXMLConfiguration>& other)
{
    if (!other) {
        ORU_ASSERT(false);
        return;
    }
    copyFrom(*other);
    _filterIds = other->_filterIds;
    _presetName = other->_presetName;
    // This copies the lists but shares the ParameterEntry objects. Deleting a parameter from one
    // configuration leaves the other's list alone, while changing an entry's text in place would
    // show in both.
    _filters = other->_filters;
}

FilterModuleXMLConfiguration::~FilterModuleXMLConfiguration() = default;

void FilterModuleXMLConfiguration::clear()
{
    _filterIds.clear();
    _filters.clear();
    _presetName = FastString();
    Configuration::clear();
}

xml::XmlDocument FilterModuleXMLConfiguration::toXmlDocument() const
{
    // The root gets its children through the virtual writeGroups, so a subclass that overrides it
    // changes this document too.
    xml::XmlDocument doc(rootName());
    writeGroups(doc.root());
    return doc;
}

void FilterModuleXMLConfiguration::addFilter(const FastString& id, const ParameterEntryList& parameters,
                                             const FastString& controlPoints)
{
    // Both lists must get an element here, even for an id already present: duplicates stay
    // separate entries in stack order.
    _filterIds.push_back(id);
    _filters.push_back(FilterEntry{id, parameters, controlPoints});
}

bool FilterModuleXMLConfiguration::deleteFilterParameter(const FastString& id,
                                                         const FastString& parameterName)
{
    // Several entries may carry the same id. An entry without the parameter does not end the
    // search; the next one with that id is tried. Returning straight after the erase means the
    // invalidated iterator is never used again.
    for (FilterEntry& f : _filters) {
        if (f.id != id)
            continue;
        for (auto it = f.parameters.begin(); it != f.parameters.end(); ++it) {
            if ((*it)->name == parameterName) {
                f.parameters.erase(it);
                return true;
            }
        }
    }
    ORU_LOG(debug::LogWarning, "FilterModuleXMLConfiguration::deleteFilterParameter:  filter: %* does not "
                               "have the parameter : %* ") %
        id % parameterName;
    return false;
}

void FilterModuleXMLConfiguration::writeGroups(xml::XmlDocument::NodeIterator node) const
{
    for (const FilterEntry& f : _filters) {
        auto filter = node.addChild(FastString("filter"));
        filter.addAttribute(FastString("name"), f.id);
        for (const auto& p : f.parameters) {
            auto parameter = filter.addChild(FastString("parameter"));
            parameter.addAttribute(FastString("name"), p->name);
            parameter.addAttribute(FastString("value"), p->value);
            parameter.addAttribute(FastString("valueType"), p->valueType);
        }
        // The suffix must match the one readGroups builds: the id "blur" is stored in an element
        // "blur_cp".
        const FastString cpName = f.id + FastString("_cp");
        // Control points that cannot be stored are logged and left out, while the filter and its
        // parameters are still written. Empty control points produce no element and read back as
        // empty text.
        if (!f.controlPoints.empty() && readsBackAsElementName(cpName)) {
            auto cp = filter.addChild(cpName);
            cp.addAttribute(FastString("cp"), f.controlPoints);
        } else if (!f.controlPoints.empty()) {
            ORU_LOG(debug::LogError, "Control points of filter '%*' cannot be stored under that name.") % f.id;
        }
    }
    Configuration::writeGroups(node);
}

void FilterModuleXMLConfiguration::readGroups(const xml::XmlDocument::NodeIterator& node)
{
    for (auto child = node.firstChild(); child.valid(); ++child) {
        const FastString element = child.name();
        if (element == "filter") {
            FilterEntry entry;
            try {
                entry.id = child.requiredAttribute(FastString("name")).value();
            } catch (const xml::XmlException&) {
                // No module matches an empty id.
            }
            // The id is needed before the children are visited, since the control-point element's
            // name is made from it. A filter without a name keeps its place in both lists with an
            // empty id.
            _filterIds.push_back(entry.id);
            const FastString cpName = entry.id + FastString("_cp");
            for (auto item = child.firstChild(); item.valid(); ++item) {
                const FastString name = item.name();
                if (name == "parameter") {
                    entry.parameters.push_back(util::makeShared<ParameterEntry>(
                        ParameterEntry{attributeText(item, "name"), attributeText(item, "value"),
                                       attributeText(item, "valueType")}));
                } else if (name == cpName) {
                    // If the element occurs more than once, the last one wins.
                    entry.controlPoints = attributeText(item, "cp");
                }
            }
            _filters.push_back(std::move(entry));
        } else if (element == "group") {
            // The preset name is taken from a key called "name" in whichever group holds one, and
            // a later match replaces an earlier one.
            for (auto key = child.firstChild(); key.valid(); ++key)
                if (key.name() == "key" && attributeText(key, "name") == "name")
                    _presetName = attributeText(key, "value");
        }
    }
    Configuration::readGroups(node);
}

} // namespace oru::plugin_common
