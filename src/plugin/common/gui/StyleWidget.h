#pragma once
// A named set of style values (texts, metrics, margins) that a screen declares once with defaults
// and then reads from the style sheet under its own name.

#include "gui/Style.h"
#include "text/FastString.h"

#include <map>

namespace oru::plugin_common {

class StyleWidget
{
public:
    explicit StyleWidget(const text::FastString& name);
    StyleWidget(const StyleWidget&) = delete;
    StyleWidget& operator=(const StyleWidget&) = delete;
    virtual ~StyleWidget();

    // A key added twice takes the newer value. The reference stays valid while the key exists.
    virtual text::FastString& addString(const text::FastString& key,
                                        const text::FastString& defaultValue = text::FastString());
    virtual double& addMetric(const text::FastString& key, double defaultValue = 0.0);
    virtual gui::Margins& addMargins(const text::FastString& key, const gui::Margins& defaultValue = gui::Margins());
    // A key never added is logged and gives an empty text, 0.0 or zero margins.
    virtual text::FastString getString(const text::FastString& key) const;
    virtual double getMetric(const text::FastString& key) const;
    virtual gui::Margins getMargins(const text::FastString& key) const;
    // Replaces every value by the style sheet's; entries the sheet lacks become empty or zero.
    virtual void readFromStyle(const gui::Style* style);

    const text::FastString& name() const { return _name; }

private:
    text::FastString _name;
    std::map<text::FastString, text::FastString> _strings;
    std::map<text::FastString, gui::Margins> _margins;
    std::map<text::FastString, double> _metrics;
};

} // namespace oru::plugin_common
