#pragma once
// "GPU": whether filters run on the graphics card (applied when stored), which card is active, and
// why the switch is off when the card cannot be used. A rasteriser on the processor (no graphics
// card) leaves the switch off unless a person turns it on.

#include "plugin/common/gui/optionsdialog/OptionsDialogPage.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogPageFactory.h"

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

    // The adapter as shown: the renderer's name and OpenGL version where the adapter has none, the
    // machine's memory for a rasteriser on the processor.
    static eos::GpuInfo completedGpu(eos::GpuInfo gpu, const std::vector<text::FastString>& rendererStrings,
                                     bool softwareRenderer, std::uint64_t systemMemory);
    // "Vendor, name", or the name alone when the vendor is not known.
    static text::FastString modelText(const eos::GpuInfo& gpu);

private:
    bool gpuUsable() const;
    bool softwareRenderer() const;

    OptionsDialogContext _context;
    gui::FrameLayout* _content;
    gui::Checkbox* _checkbox;
    gui::Label* _warning;
    gui::Label* _info;
};

} // namespace oru::plugin_common
