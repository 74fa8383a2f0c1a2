/*
 * Edits the TIFF compression, the TIFF layout and the JPEG quality, and moves them between the
 * controls and the "Save Settings" group of the configuration. The constructor fills the choice
 * lists before load() selects from them; store() writes back what the controls show. The quality
 * is kept on a different scale from the slider, so it passes through a pair of conversions on the
 * way in and out. The configuration is held weakly and locked for each transfer.
 */
#include "plugin/common/gui/optionsdialog/OptionsDialogSaveSettingsPage.h"

#include "filtermodule/gui/LabeledSlider.h"
#include "i18n/Translate.h"
#include "plugin/common/io/file/ImageSaving.h"

#include <cmath>

namespace oru::plugin_common {

using text::FastString;

namespace {

const FastString SaveSettings("Save Settings");
const FastString CompressionKey("Compression");
// Holds the chosen layout, stripes or tiles, written by storeChoice() and not as a boolean.
const FastString SaveTypeKey("TiffSaveTiled");
const FastString QualityKey("JPG Quality");
// What the page shows without a stored quality; the saving itself writes 80 then.
constexpr int DefaultStoredQuality = 82;
// The slider position of the stored 82: (82 - 10) * 1.111... = 80. With both in step,
// setDefaults() and a load() without a stored quality show the same value; change them together.
constexpr double DefaultSliderValue = 80;

} // namespace

EnumChoiceList OptionsDialogSaveSettingsPage::compressionChoices()
{
    // The list is built anew at each call, and choices are selected by their text. The texts given
    // to the combo box and those looked up later must therefore come from the same list.
    return {EnumChoice{&TiffCompressionSetting::NONE, i18n::translate(FastString("No Compression"))},
            EnumChoice{&TiffCompressionSetting::LZW, FastString("LZW")},
            EnumChoice{&TiffCompressionSetting::ZIP, FastString("ZIP")}};
}

EnumChoiceList OptionsDialogSaveSettingsPage::saveTypeChoices()
{
    return {EnumChoice{&TiffSaveType::STRIPE, i18n::translate(FastString("Stripes"))},
            EnumChoice{&TiffSaveType::TILE, i18n::translate(FastString("Tiles"))}};
}

int OptionsDialogSaveSettingsPage::qualityFromSlider(double sliderValue)
{
    // Maps 0..100 linearly onto 10..100 and drops the fraction: 0 gives 10, 80 gives 82, and 33
    // gives 39.7, stored as 39.
    return int(std::trunc(sliderValue * 0.9 + 10));
}

double OptionsDialogSaveSettingsPage::sliderFromQuality(int quality)
{
    // Inverse of qualityFromSlider() apart from its truncation; the factor is 1 / 0.9. Only
    // 10..100 lands on the slider's scale: 10 gives 0, 100 gives 100, but 5 would give about -5.6.
    return (quality - 10) * 1.1111111111111112;
}

OptionsDialogSaveSettingsPage::OptionsDialogSaveSettingsPage(const OptionsDialogContext& context)
    : _configuration(context.configuration),
      _content(new gui::FrameLayout()),
      _compression(new OptionsDialogItem(FastString("Tiff Compression Setting"))),
      _saveType(new OptionsDialogItem(FastString("Tiff Save Type"))),
      _quality(new filtermodule::LabeledSlider(FastString("ZuSliderLight"), FastString("ZuSliderThumb"), FastString(),
                                               0.0f, 1.0f, 0.0f, 0, FastString("%"), FastString()))
{
    _quality->setCaption(i18n::translate(FastString("JPEG Quality")));
    // The range is set before the default and before load() supplies a value, so that 80 and the
    // loaded position are judged against 0..100.
    _quality->setRange(0, 100);
    _quality->setPrecision(0);
    _quality->setDefaultValue(DefaultSliderValue);

    _compression->setCaption(i18n::translate(FastString("TIFF Compression:")));
    _compression->addChoices(choiceTexts(compressionChoices()));
    _saveType->setCaption(i18n::translate(FastString("TIFF Save Type:")));
    _saveType->addChoices(choiceTexts(saveTypeChoices()));

    _content->addOwned(_compression, Top, 14, 14, 22, 2, 0);
    _content->addOwned(_saveType, Top, 14, 14, 7, 2, 0);
    _content->addOwned(_quality, Top, 14, 14, 5, 2, 0);
    setOwnedClient(_content);
    // Must follow the addChoices() calls, since a choice can be selected only once it is in the
    // list. Called from the constructor, this runs the load() of this class, not an override
    // further down.
    load();
    setAutoSize(false);
}

OptionsDialogSaveSettingsPage::~OptionsDialogSaveSettingsPage() = default;

FastString OptionsDialogSaveSettingsPage::title() const
{
    return i18n::translate(FastString("Image Output Settings"));
}

double OptionsDialogSaveSettingsPage::sliderValue() const
{
    return _quality->value();
}

void OptionsDialogSaveSettingsPage::setSliderValue(double value)
{
    _quality->setValue(value, true);
}

void OptionsDialogSaveSettingsPage::store()
{
    const util::SharedPtr<Configuration> configuration = _configuration.lock();
    // Once the configuration is gone, the shown values are dropped without a message.
    if (!configuration)
        return;
    storeChoice(*configuration, SaveSettings, CompressionKey, compressionChoices(), *_compression);
    storeChoice(*configuration, SaveSettings, SaveTypeKey, saveTypeChoices(), *_saveType);
    configuration->setInt(SaveSettings, QualityKey, qualityFromSlider(_quality->value()), false);
}

void OptionsDialogSaveSettingsPage::load()
{
    const util::SharedPtr<Configuration> configuration = _configuration.lock();
    if (!configuration)
        return;
    // NONE here and STRIPE below are the fallbacks, the same values setDefaults() selects.
    loadChoice<TiffCompressionSetting>(*configuration, SaveSettings, CompressionKey, TiffCompressionSetting::NONE,
                                       compressionChoices(), *_compression);
    loadChoice<TiffSaveType>(*configuration, SaveSettings, SaveTypeKey, TiffSaveType::STRIPE, saveTypeChoices(),
                             *_saveType);
    _quality->setValue(sliderFromQuality(configuration->getInt(SaveSettings, QualityKey, DefaultStoredQuality)), true);
}

void OptionsDialogSaveSettingsPage::setDefaults()
{
    _compression->selectChoice(choiceText(compressionChoices(), TiffCompressionSetting::NONE));
    _saveType->selectChoice(choiceText(saveTypeChoices(), TiffSaveType::STRIPE));
    _quality->setValue(DefaultSliderValue, true);
}

} // namespace oru::plugin_common
