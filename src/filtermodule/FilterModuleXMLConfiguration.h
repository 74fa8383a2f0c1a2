#pragma once
// The stored form of a filter-module stack: per module its id, the text of each saved parameter
// value with the value's type name, and its control points as XML text; besides that the
// configuration's own groups. Presets, history states and the host's recorded state use it.

#include "plugin/common/io/Configuration.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <vector>

namespace oru::plugin_common {

struct ParameterEntry
{
    text::FastString name;
    text::FastString value;
    // "float", "int", "bool", "utf8string" or "unknown".
    text::FastString valueType;
};

using ParameterEntryList = std::vector<util::SharedPtr<ParameterEntry>>;

struct FilterEntry
{
    text::FastString id;
    ParameterEntryList parameters;
    text::FastString controlPoints;
};

class FilterModuleXMLConfiguration : public Configuration
{
public:
    FilterModuleXMLConfiguration() = default;
    // An empty pointer is reported and gives an empty configuration.
    explicit FilterModuleXMLConfiguration(const util::SharedPtr<FilterModuleXMLConfiguration>& other);
    ~FilterModuleXMLConfiguration() override;

    void clear() override;
    xml::XmlDocument toXmlDocument() const override;
    void writeGroups(xml::XmlDocument::NodeIterator node) const override;
    // Appends to what the configuration already holds.
    void readGroups(const xml::XmlDocument::NodeIterator& node) override;

    void addFilter(const text::FastString& id, const ParameterEntryList& parameters,
                   const text::FastString& controlPoints);
    const std::vector<text::FastString>& filterIds() const { return _filterIds; }
    const ParameterEntryList& filterParameters(size_t i) const { return _filters[i].parameters; }
    const text::FastString& filterControlPoints(size_t i) const { return _filters[i].controlPoints; }
    const text::FastString& presetName() const { return _presetName; }
    // Removes the first parameter of that name among the entries with the id.
    bool deleteFilterParameter(const text::FastString& id, const text::FastString& parameterName);

private:
    std::vector<text::FastString> _filterIds;
    text::FastString _presetName;
    std::vector<FilterEntry> _filters;
};

} // namespace oru::plugin_common
