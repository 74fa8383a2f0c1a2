#include "plugin/common/gui/optionsdialog/OptionsDialogGPUSettingsPage.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogGeneralSettingsPage.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogSaveSettingsPage.h"

#include "gui/Application.h"
#include "gui/Checkbox.h"
#include "gui/Label.h"
#include "gui/testkit/FakeViewport.h"
#include "plugin/common/gui/optionsdialog/GeneralSettingsIds.h"
#include "plugin/common/gui/optionsdialog/LanguageOptionsDialogItem.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogFixture.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

namespace oru::plugin_common {
namespace {

using text::FastString;

TEST(OptionsDialogItem, SeparatorsAddNoChoiceAndTheFirstChoiceIsSelected)
{
    OptionsDialogItem item("Default Zoom State");
    std::vector<int> changes;
    item.OnChoiceChanged.connect([&](const int& index) { changes.push_back(index); });
    item.addChoices({"---", "400 %", "---", "200 %", "100 %"});
    EXPECT_EQ(item.choices(), (std::vector<FastString>{"400 %", "200 %", "100 %"}));
    EXPECT_EQ(item.selectedText().toStdString(), "400 %");
    item.selectChoice("100 %");
    item.selectChoice("100 %");
    item.selectIndex(1);
    EXPECT_EQ(changes, (std::vector<int>{0, 2, 1}));

    oru::test::AssertionRecorder asserts;
    item.selectChoice("100%");
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_EQ(item.selectedText().toStdString(), "200 %");
}

TEST(EnumChoice, LoadFallsBackToTheDefaultAndStoreWritesTheConstantsName)
{
    const EnumChoiceList zoom = OptionsDialogGeneralSettingsPage::zoomStateChoices();
    OptionsDialogItem item("Default Zoom State");
    item.addChoices(choiceTexts(zoom));
    Configuration configuration;
    const auto load = [&] {
        loadChoice<DefaultZoomState>(configuration, "General Settings", "def_zoom_state", DefaultZoomState::Z_100,
                                     zoom, item);
        return item.selectedText().toStdString();
    };
    EXPECT_EQ(load(), "100 %");
    for (const char* stored : {"Z_012", "LAST_SETTING", "z_012", "WHITE", ""}) {
        configuration.setString("General Settings", "def_zoom_state", stored, true);
        const std::string expected = std::string(stored) == "Z_012"          ? "12.5 %"
                                     : std::string(stored) == "LAST_SETTING" ? "Use Last Settings"
                                                                              : "100 %";
        EXPECT_EQ(load(), expected) << stored;
    }
    item.selectChoice("6.25 %");
    storeChoice(configuration, "Saved", "zoom", zoom, item);
    EXPECT_EQ(configuration.getString("Saved", "zoom", "").toStdString(), "Z_006");

    // A text that no entry has writes nothing.
    OptionsDialogItem other("x");
    other.addChoice("elsewhere");
    storeChoice(configuration, "Saved", "other", zoom, other);
    EXPECT_FALSE(configuration.hasKey("Saved", "other"));
}

using GeneralSettingsPageTest = test::SettingsFixture;

TEST_F(GeneralSettingsPageTest, ShowsStoredNamesAndStoresThemBack)
{
    configuration->setString("General Settings", "Language", "de", true);
    configuration->setString("General Settings", "def_zoom_state", "Z_006", true);
    configuration->setString("General Settings", "def_preview_mode", "SPLIT_VIEW", true);
    // A display text is no name: it shows the default.
    configuration->setString("General Settings", "def_backgroundColorMode", "Gray", true);
    OptionsDialogGeneralSettingsPage page(context);
    EXPECT_EQ(page.title().toStdString(), "Interface Settings");
    EXPECT_TRUE(page.languageShown());
    EXPECT_EQ(page.languageItem()->selectedText().toStdString(), "Deutsch");
    EXPECT_EQ(page.zoomStateItem()->selectedText().toStdString(), "6.25 %");
    EXPECT_EQ(page.previewModeItem()->selectedText().toStdString(), "Split preview");
    EXPECT_EQ(page.backgroundColorItem()->selectedText().toStdString(), "Use Last Settings");

    page.languageItem()->selectChoice("Fran\xC3\xA7" "ais");
    page.backgroundColorItem()->selectChoice("Gray");
    page.store();
    EXPECT_EQ(configuration->getString("General Settings", "Language", "").toStdString(), "fr");
    EXPECT_EQ(configuration->getString("General Settings", "def_backgroundColorMode", "").toStdString(), "GRAY");
    EXPECT_EQ(configuration->getString("General Settings", "def_zoom_state", "").toStdString(), "Z_006");
    EXPECT_EQ(configuration->getString("General Settings", "def_preview_mode", "").toStdString(), "SPLIT_VIEW");
}

TEST_F(GeneralSettingsPageTest, ResetShowsLastSettingsAndTheInstallersLanguage)
{
    configuration->setString("Language", "Language", "de", true);
    configuration->setString("General Settings", "Language", "fr", true);
    configuration->setString("General Settings", "def_zoom_state", "Z_050", true);
    OptionsDialogGeneralSettingsPage page(context);
    page.setDefaults();
    // Reset writes nothing by itself.
    EXPECT_EQ(configuration->getString("General Settings", "def_zoom_state", "").toStdString(), "Z_050");
    page.store();
    for (const char* key : {"def_zoom_state", "def_preview_mode", "def_backgroundColorMode"})
        EXPECT_EQ(configuration->getString("General Settings", key, "").toStdString(), "LAST_SETTING") << key;
    EXPECT_EQ(configuration->getString("General Settings", "Language", "").toStdString(), "de");
}

TEST_F(GeneralSettingsPageTest, ASingleLanguageIsNotOfferedButStored)
{
    writeLanguages("ja\nJapanese\n");
    OptionsDialogGeneralSettingsPage page(context);
    EXPECT_FALSE(page.languageShown());
    EXPECT_EQ(page.content()->itemWidget(0), page.previewModeItem());
    page.store();
    EXPECT_EQ(configuration->getString("General Settings", "Language", "").toStdString(), "ja");
}

TEST_F(GeneralSettingsPageTest, WithoutAConfigurationTheFirstChoicesShowAndNothingIsStored)
{
    configuration.reset();
    OptionsDialogGeneralSettingsPage page(context);
    EXPECT_EQ(page.previewModeItem()->selectedText().toStdString(), "Single image view");
    EXPECT_EQ(page.backgroundColorItem()->selectedText().toStdString(), "White");
    EXPECT_EQ(page.zoomStateItem()->selectedText().toStdString(), "400 %");
    page.store();
}

struct GpuSettingsPageTest : test::SettingsFixture
{
    bool checked(OptionsDialogGPUSettingsPage& page) { return page.checkbox()->isChecked(); }
};

TEST_F(GpuSettingsPageTest, AUsableCardIsOnUnlessSwitchedOffAndOkStoresTheSwitch)
{
    {
        gui::testkit::FakeViewport viewport;
        OptionsDialogGPUSettingsPage page(context);
        viewport.root()->addChild(&page);
        EXPECT_EQ(page.title().toStdString(), "GPU");
        EXPECT_TRUE(checked(page));
        EXPECT_TRUE(page.checkbox()->isEnabled());
        EXPECT_FALSE(page.warningLabel()->visible());
        page.store();
        EXPECT_TRUE(configuration->getBool("GPU settings", "gpu", false));
    }
    configuration->setBool("GPU settings", "gpu", false, true);
    OptionsDialogGPUSettingsPage page(context);
    EXPECT_FALSE(checked(page));
    page.setDefaults();
    EXPECT_TRUE(checked(page));
    EXPECT_FALSE(configuration->getBool("GPU settings", "gpu", true));
}

TEST_F(GpuSettingsPageTest, AnUnusableCardDisablesTheSwitchAndStoresOff)
{
    gpuUsable = false;
    configuration->setBool("GPU settings", "gpu", true, true);
    gui::testkit::FakeViewport viewport;
    OptionsDialogGPUSettingsPage page(context);
    viewport.root()->addChild(&page);
    EXPECT_FALSE(checked(page));
    EXPECT_FALSE(page.checkbox()->isEnabled());
    EXPECT_TRUE(page.warningLabel()->visible());
    EXPECT_NE(page.warningLabel()->caption().toStdString().find("Tonvale 2 will process the images using the CPU."),
              std::string::npos);
    page.setDefaults();
    EXPECT_FALSE(checked(page));
    page.store();
    EXPECT_FALSE(configuration->getBool("GPU settings", "gpu", true));
}

TEST_F(GpuSettingsPageTest, NoRendererIsReportedAndDefaultsOff)
{
    rendererPresent = false;
    oru::test::TestLogWriter log;
    OptionsDialogGPUSettingsPage page(context);
    EXPECT_EQ(log.countContaining("Unable to aquire Renderer object to get system description."), 1u);
    EXPECT_FALSE(checked(page));
    // A stored choice still wins over the default.
    configuration->setBool("GPU settings", "gpu", true, true);
    page.load();
    EXPECT_TRUE(checked(page));
}

TEST_F(GpuSettingsPageTest, TellsTheActiveCardAndSafeMode)
{
    {
        OptionsDialogGPUSettingsPage page(context);
        EXPECT_EQ(page.infoLabel()->caption().toStdString(),
                  "Info about the active GPU\n\tModel: Nvidia, Test Adapter\n\tMemory: 4096 MB\n\tDriver: 1.2.3");
    }
    gpu.vendorId = 0;
    app->safeMode = true;
    OptionsDialogGPUSettingsPage page(context);
    app->safeMode = false;
    const std::string info = page.infoLabel()->caption().toStdString();
    EXPECT_EQ(info.rfind("Attention! Running in safe mode\n\nInfo about the active GPU\n\tModel: Test Adapter\n", 0), 0u)
        << info;
}

TEST_F(GpuSettingsPageTest, ARasteriserOnTheProcessorIsOffUnlessTurnedOnAndTheSwitchAppliesAtOnce)
{
    software = true;
    std::vector<bool> applied;
    context.applyGpuFiltering = [&applied](bool on) { applied.push_back(on); };
    {
        OptionsDialogGPUSettingsPage page(context);
        EXPECT_FALSE(checked(page)) << "no stored choice: the CPU filters";
        EXPECT_TRUE(page.checkbox()->isEnabled()) << "a person may still force the GPU";
        page.store();
        EXPECT_FALSE(configuration->getBool("GPU settings", "gpu", true));
        page.checkbox()->setChecked(true, true);
        page.store();
        EXPECT_TRUE(configuration->getBool("GPU settings", "gpu", false));
        page.setDefaults();
        EXPECT_FALSE(checked(page));
    }
    EXPECT_EQ(applied, (std::vector<bool>{false, true}));
    OptionsDialogGPUSettingsPage page(context);
    EXPECT_TRUE(checked(page)) << "the stored choice wins";
}

TEST_F(GpuSettingsPageTest, TellsTheRenderersNameAndMemoryWhereTheAdapterIsUnknown)
{
    software = true;
    gpu = eos::GpuInfo();
    gpu.vendorId = -1;
    context.rendererStrings = [] {
        return std::vector<text::FastString>{"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)",
                                             "4.5 (Compatibility Profile) Mesa 22.3.6"};
    };
    context.systemMemory = [] { return std::uint64_t(24) << 30; };
    OptionsDialogGPUSettingsPage page(context);
    EXPECT_EQ(page.infoLabel()->caption().toStdString(),
              "Info about the active GPU\n\tModel: llvmpipe (LLVM 15.0.6, 256 bits)\n\tMemory: 24576 MB\n"
              "\tDriver: 4.5 (Compatibility Profile) Mesa 22.3.6");

    // A card's own answers stay; its memory is not replaced by the machine's.
    eos::GpuInfo card;
    card.vendorId = 0x1002;
    card.description = "Radeon";
    const eos::GpuInfo shown = OptionsDialogGPUSettingsPage::completedGpu(card, {"AMD", "AMD Radeon", "4.6"}, false, 99);
    EXPECT_EQ(OptionsDialogGPUSettingsPage::modelText(shown).toStdString(), "ATI, Radeon");
    EXPECT_EQ(shown.videoMemory, 0u);
    EXPECT_EQ(shown.driverVersion.toStdString(), "4.6");
    EXPECT_EQ(OptionsDialogGPUSettingsPage::modelText(eos::GpuInfo()).toStdString(), "Unknown");
}

using SaveSettingsPageTest = test::SettingsFixture;

TEST_F(SaveSettingsPageTest, SliderAndStoredQualityConvertBothWays)
{
    const struct
    {
        double slider;
        int quality;
    } toQuality[] = {{80, 82}, {0, 10}, {100, 100}, {50, 55}, {33, 39}};
    for (const auto& c : toQuality)
        EXPECT_EQ(OptionsDialogSaveSettingsPage::qualityFromSlider(c.slider), c.quality) << c.slider;
    EXPECT_DOUBLE_EQ(OptionsDialogSaveSettingsPage::sliderFromQuality(82), 80.00000000000001);
    EXPECT_NEAR(OptionsDialogSaveSettingsPage::sliderFromQuality(10), 0, 1e-12);
    EXPECT_NEAR(OptionsDialogSaveSettingsPage::sliderFromQuality(55), 50, 1e-9);
    // Storing and loading do not always give back the slider value.
    EXPECT_NEAR(OptionsDialogSaveSettingsPage::sliderFromQuality(39), 32.2, 0.03);
}

TEST_F(SaveSettingsPageTest, ShowsAndStoresTheTiffChoicesAndTheQuality)
{
    {
        OptionsDialogSaveSettingsPage page(context);
        EXPECT_EQ(page.title().toStdString(), "Image Output Settings");
        EXPECT_EQ(page.compressionItem()->selectedText().toStdString(), "No Compression");
        EXPECT_EQ(page.saveTypeItem()->selectedText().toStdString(), "Stripes");
        EXPECT_NEAR(page.sliderValue(), 80, 1e-9);
        page.compressionItem()->selectChoice("ZIP");
        page.saveTypeItem()->selectChoice("Tiles");
        page.setSliderValue(50);
        page.store();
    }
    EXPECT_EQ(configuration->getString("Save Settings", "Compression", "").toStdString(), "ZIP");
    EXPECT_EQ(configuration->getString("Save Settings", "TiffSaveTiled", "").toStdString(), "TILE");
    EXPECT_EQ(configuration->getInt("Save Settings", "JPG Quality", 0), 55);

    configuration->setString("Save Settings", "Compression", "zip", true);
    OptionsDialogSaveSettingsPage page(context);
    EXPECT_EQ(page.compressionItem()->selectedText().toStdString(), "No Compression");
    EXPECT_EQ(page.saveTypeItem()->selectedText().toStdString(), "Tiles");
    EXPECT_NEAR(page.sliderValue(), 50, 1e-9);
    page.setDefaults();
    page.store();
    EXPECT_EQ(configuration->getString("Save Settings", "Compression", "").toStdString(), "NONE");
    EXPECT_EQ(configuration->getString("Save Settings", "TiffSaveTiled", "").toStdString(), "STRIPE");
    EXPECT_EQ(configuration->getInt("Save Settings", "JPG Quality", 0), 82);
}

} // namespace
} // namespace oru::plugin_common
