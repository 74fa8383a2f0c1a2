#pragma once
// Reading the filter state that the host plays back ('conf'): a setting that cannot be read is
// refused with one line that says why, never played as the default look; a number out of a
// parameter's range is clamped, as the editor's sliders clamp it.

#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "xml/XmlDocument.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace oru::filtermodule {
class IFilterModule;
}
namespace oru::plugin_common {
class Configuration;
class FilterModuleXMLConfiguration;
}

namespace oru::photoshop {

// A played-back setting that cannot be used; what() is the one-line cause.
class RecordedSettingError : public std::runtime_error
{
public:
    explicit RecordedSettingError(const std::string& cause) : std::runtime_error(cause) {}
};

// The recorded text as one complete XML document. Throws RecordedSettingError for a text cut
// short, one that is not XML, or one whose head is not an element (a CDATA section, say).
xml::XmlDocument parseRecordedSetting(const text::FastString& text);

using ModuleFactory =
    util::Function1<util::SharedPtr<filtermodule::IFilterModule>, const text::FastString&>;

// Checks the filter state against the modules the factory makes. An unknown module, a parameter
// value that is not a finite number, or a state without modules throws RecordedSettingError.
// Numbers beyond a parameter's range are clamped in place; one note per clamp comes back.
std::vector<std::string> checkRecordedFilterState(plugin_common::FilterModuleXMLConfiguration& configuration,
                                                  const ModuleFactory& factory);

// The older layout keeps a setting's values as typed configuration values: a float or float list
// item that is not a finite number throws RecordedSettingError.
void checkRecordedValues(const plugin_common::Configuration& configuration);

} // namespace oru::photoshop
