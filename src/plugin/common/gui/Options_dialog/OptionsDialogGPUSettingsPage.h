#pragma once
// "GPU": whether filters run on the graphics card (from the next start), which card is active, and
// why the switch is off when the card cannot be used.

#include "plugin/common/gui/Options_dialog/OptionsDialogPage.h"
#include "plugin/common/gui/Options_dialog/OptionsDialogPageFactory.h"

namespace oru::gui {
class Checkbox;
class Label;
} // namespace oru::gui

namespace oru::plugin_common {

class OptionsDialogGPUSettingsPage : public OptionsDialogPage
{
public:
    explicit OptionsDialogGPUSettingsPage(const OptionsDialogContext& context);
    ~OptionsDialogGPUSettingsPage() override;

    void store() override;
    void load() override;
    void setDefaults() override;
    text::FastString title() const override;

    gui::Checkbox* checkbox() const { return _checkbox; }
    gui::Label* warningLabel() const { return _warning; }
    gui::Label* infoLabel() const { return _info; }

private:
    bool gpuUsable() const;

    OptionsDialogContext _context;
    gui::FrameLayout* _content;
    gui::Checkbox* _checkbox;
    gui::Label* _warning;
    gui::Label* _info;
};

} // namespace oru::plugin_common
