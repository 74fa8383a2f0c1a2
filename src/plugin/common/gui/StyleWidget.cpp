/*
 * Stores texts, metrics and margins in three separate maps, so one key may exist in each of them
 * independently. Adding a key is what declares it: readFromStyle visits the keys already present,
 * so the add calls must come before it. The getters then return copies of whatever the maps hold,
 * whether default or sheet value.
 */
#include "plugin/common/gui/StyleWidget.h"

#include "assert/Assert.h"
#include "debug/Log.h"

namespace oru::plugin_common {

using text::FastString;

StyleWidget::StyleWidget(const FastString& name) : _name(name) {}

StyleWidget::~StyleWidget() = default;

FastString& StyleWidget::addString(const FastString& key, const FastString& defaultValue)
{
    // Creates the entry if the key is new. Map nodes do not move, so references handed out earlier
    // survive later additions.
    FastString& value = _strings[key];
    value = defaultValue;
    return value;
}

double& StyleWidget::addMetric(const FastString& key, double defaultValue)
{
    double& value = _metrics[key];
    value = defaultValue;
    return value;
}

gui::Margins& StyleWidget::addMargins(const FastString& key, const gui::Margins& defaultValue)
{
    gui::Margins& value = _margins[key];
    value = defaultValue;
    return value;
}

FastString StyleWidget::getString(const FastString& key) const
{
    // A find instead of the index operator, so that asking for an unknown key does not declare it.
    const auto it = _strings.find(key);
    if (it != _strings.end())
        return it->second;
    ORU_LOG(debug::LogError, "The <string> field '%*' was not added to the style widget '%*'") % key % _name;
    return FastString();
}

double StyleWidget::getMetric(const FastString& key) const
{
    const auto it = _metrics.find(key);
    if (it != _metrics.end())
        return it->second;
    ORU_LOG(debug::LogError, "The <metric> field '%*' was not added to the style widget '%*'") % key % _name;
    return 0.0;
}

gui::Margins StyleWidget::getMargins(const FastString& key) const
{
    const auto it = _margins.find(key);
    if (it != _margins.end())
        return it->second;
    ORU_LOG(debug::LogError, "The <margins> field '%*' was not added to the style widget '%*'") % key % _name;
    return gui::Margins();
}

void StyleWidget::readFromStyle(const gui::Style* style)
{
    ORU_ASSERT_MSG(style, "Must provide a valid pointer to a style object for reading a style widget.");
    if (!style)
        return;
    // Assigns in place, so references returned by the add methods show the new values too.
    for (auto& [key, value] : _strings)
        value = style->string(_name, key);
    // The fallback is a literal 0.0, not the declared default: a metric added with 4.0 that the
    // sheet lacks becomes 0.0.
    for (auto& [key, value] : _metrics)
        value = style->metric(_name, key, 0.0);
    for (auto& [key, value] : _margins)
        value = style->margins(_name, key, gui::Margins());
}

} // namespace oru::plugin_common
