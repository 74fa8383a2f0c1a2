#pragma once
// One page of the settings dialog: a panel that shows, stores and resets its own values and names
// itself. Every page calls its own load() at the end of its constructor and then switches its
// auto-size off, so the dialog receives it filled in.

#include "gui/FrameLayout.h"
#include "text/FastString.h"

namespace oru::plugin_common {

class OptionsDialogPage : public gui::FrameLayout
{
public:
    OptionsDialogPage();
    ~OptionsDialogPage() override;

    // Writes the shown values into the configuration; called once, after OK.
    virtual void store() = 0;
    // Shows the values of the configuration.
    virtual void load() = 0;
    // Shows the default values; writes nothing.
    virtual void setDefaults() = 0;
    // The translated caption of the page's section.
    virtual text::FastString title() const = 0;
};

} // namespace oru::plugin_common
