#pragma once
// "Image Output Settings": compression and layout of the TIFF files and the quality of the JPEG
// files that the plug-in writes itself. Offered only outside a host plug-in.

#include "plugin/common/gui/optionsdialog/EnumChoice.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogPage.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogPageFactory.h"

namespace oru::filtermodule {
class LabeledSlider;
}

namespace oru::plugin_common {

class OptionsDialogSaveSettingsPage : public OptionsDialogPage
{
public:
    explicit OptionsDialogSaveSettingsPage(const OptionsDialogContext& context);
    ~OptionsDialogSaveSettingsPage() override;

    void store() override;
    void load() override;
    void setDefaults() override;
    text::FastString title() const override;

    static EnumChoiceList compressionChoices();
    static EnumChoiceList saveTypeChoices();
    // Slider 0..100 against stored quality 10..100.
    static int qualityFromSlider(double sliderValue);
    static double sliderFromQuality(int quality);

    double sliderValue() const;
    void setSliderValue(double value);
    OptionsDialogItem* compressionItem() const { return _compression; }
    OptionsDialogItem* saveTypeItem() const { return _saveType; }

private:
    util::WeakPtr<Configuration> _configuration;
    gui::FrameLayout* _content;
    OptionsDialogItem* _compression;
    OptionsDialogItem* _saveType;
    filtermodule::LabeledSlider* _quality;
};

} // namespace oru::plugin_common
