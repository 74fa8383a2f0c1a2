/*
 * Drives the product's application controller from image selection through pre-processing to the
 * filter module and the history. The fixture replaces file loading with a generated photograph,
 * while the textures and the pre-processing are real. Assigning currentImageIndex starts the whole
 * chain, and the tests then read the controller's properties, the performer's records and the fake
 * application's errors. The last test builds the controller through its creation function instead.
 */
#include "plugin/varnel/app/VarnelApplicationController.h"

#include "PreprocessingFixture.h"
#include "filtermodule/IFilterModule.h"
#include "i18n/Translate.h"
#include "plugin/common/base/AppFakes.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/gui/HistoryItem.h"
#include "plugin/common/gui/HistorySlider.h"
#include "plugin/common/historybrowser/BaseHistoryComparisonList.h"
#include "plugin/common/historybrowser/HistoryBrowser.h"
#include "plugin/common/modules/FilterModuleListControllerBase.h"
#include "plugin/common/stylebrowser/PresetDataController.h"
#include "plugin/varnel/app/Factory.h"
#include "plugin/varnel/app/FilterModuleSerializer.h"
#include "plugin/varnel/app/VarnelFilterModuleManager.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace oru::varnel {

namespace varnel_application_controller_test {
namespace {

using text::FastString;

// Opens every name as the same 640 x 480 photograph.
struct PhotoController : VarnelApplicationController
{
    using VarnelApplicationController::VarnelApplicationController;
    // Each call makes a new image and keeps the requested name, so names such as "a.jpg" need no
    // file on disk.
    LoadedImage loadImageWithProgress(const FastString& fileName) override
    {
        plugin_common::ImageFileAbstraction::Ptr file(new plugin_common::ImageFileAbstraction);
        file->fileName = fileName;
        file->image = test::photo(640, 480);
        return file;
    }
};

class ControllerTest : public test::PreprocessingFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because it installs the performer and textures used during loading.
        // It also registers a plain controller, which the one created below then replaces as the
        // global instance.
        PreprocessingFixture::SetUp();
        configuration = plugin_common::GlobalConfiguration::create();
        controller = util::SharedPtr<PhotoController>(new PhotoController(&app));
        plugin_common::ApplicationController::setInstance(controller);
        installFilterModuleServices(controller);
        app.adoptController(controller);
    }
    void TearDown() override
    {
        // Lets go of the controller before the configuration and the base's global state, the
        // reverse of SetUp().
        controller.reset();
        configuration.reset();
        PreprocessingFixture::TearDown();
    }

    oru::test::DataHomeScope scope;
    util::SharedPtr<plugin_common::GlobalConfiguration> configuration;
    // Hides the base fixture's member of the same name: inside these tests "app" is the fake
    // application. The controller is given its address, so it is declared before the controller
    // and outlives that member.
    oru::test::FakeApplication app;
    util::SharedPtr<PhotoController> controller;
};

TEST_F(ControllerTest, TheFirstImageIsPreProcessedAndGetsTheOneModule)
{
    // Created after SetUp(), so the count below covers only what the selection logs.
    oru::test::TestLogWriter log;
    controller->setImageFiles({FastString("a.jpg"), FastString("b.jpg")});
    // This assignment loads and pre-processes the image. The performer runs its jobs inline, so
    // everything checked below is ready when it returns.
    controller->currentImageIndex = 0;

    ASSERT_TRUE(controller->imageAvailable.get());
    EXPECT_EQ(log.countContaining("Starting loadImagePostProcessing"), 1u);
    EXPECT_EQ(std::count(performer->titles.begin(), performer->titles.end(), "Pre-processing image"), 1);
    ASSERT_FALSE(performer->progress.empty());
    EXPECT_NEAR(performer->progress.back(), 1.0, 1e-9);
    EXPECT_EQ(performer->texts.back(), "Pre-processing image");
    const auto handler = controller->imageHandler.get();
    const auto sizes = inputSizes(handler);
    const auto data = handler->getInputImageData();
    using SizeSet = std::set<math::Vec2i, plugin_common::BaseImageHandler::SizeOrder>;
    // The data is keyed by size, so pyramids of equal size share an entry. If two of three sizes
    // were the same, two entries would be expected, hence the comparison with the set of distinct
    // sizes.
    ASSERT_EQ(data.size(), SizeSet(sizes.begin(), sizes.end()).size());
    for (const auto& entry : data) {
        EXPECT_EQ(entry.second.size(), 13u); // twelve inputs and the photograph
    }

    const auto modules = controller->filterModules.get();
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(modules[0]->moduleInfo().id, FastString("VarnelFilter"));
    // The before view compares with states the image's own history list records.
    const auto history = controller->historyComparisonList.get();
    ASSERT_TRUE(dynamic_cast<plugin_common::BaseHistoryComparisonList*>(history.get()));
    EXPECT_GE(history->numberOfStaticEntries(), 1u);

    // Other images start from a copy; coming back gives the first image its own module again.
    controller->currentImageIndex = 1;
    controller->currentImageIndex = 0;
    ASSERT_EQ(controller->filterModules.get().size(), 1u);
    // The same object is expected, not an equal one. The list copied above keeps the first module
    // alive, so a new module cannot turn up at its address and pass by chance.
    EXPECT_EQ(controller->filterModules.get()[0].get(), modules[0].get());
}

TEST_F(ControllerTest, EverySelectedImageStartsItsHistoryAtTheNeutralStateAndComparesWithIt)
{
    // Expected labels go through the same translation as the product's, so the test does not
    // depend on the language in use.
    const FastString title = i18n::translate(FastString("INITIAL STATE"));
    const FastString neutral = i18n::translate(FastString("000 Neutral"));
    controller->setImageFiles({FastString("a.jpg"), FastString("b.jpg")});
    controller->currentImageIndex = 0;
    ASSERT_TRUE(controller->imageAvailable.get());
    {
        plugin_common::HistoryBrowser browser(controller);
        // As tall as the rows, as the panel's layout makes it.
        browser.slider()->resize(35.0, double(browser.rowCount()) * 18.0);
        // Rebuilds the rows after the resize, so that what is read below reflects the slider's new
        // height.
        browser.rebuild();
        ASSERT_FALSE(browser.headerRows().empty());
        ASSERT_EQ(browser.stateRows().size(), 1u);
        EXPECT_EQ(browser.headerRows().back()->_text, title);
        EXPECT_EQ(browser.stateRows().front()->_text, neutral);
        // The before view shows the initial state: its row follows the static entries and the header.
        const auto statics = int(controller->historyComparisonList.get()->numberOfStaticEntries());
        // Rows count from 0: with one static entry in row 0, the header is row 1 and the initial
        // state row 2.
        EXPECT_EQ(browser.stateRows().front()->_row, statics + 1);
        EXPECT_EQ(browser.lastSliderRow(), statics + 1);
    }

    // Relabelled in between (a recorded state applied), the next selection labels it again.
    controller->initialStateName = FastString("Tonvale 2");
    controller->currentImageIndex = 1;
    ASSERT_TRUE(controller->imageAvailable.get());
    EXPECT_EQ(controller->initialStateName.get(), neutral);
    EXPECT_EQ(controller->initialStateTitle.get(), title);
    // The new image starts at the same place: row 2, after one static entry and the header.
    EXPECT_EQ(controller->initialBeforeStateRow, 2);
}

TEST_F(ControllerTest, AFailedPreProcessingGivesTheImageUp)
{
    // SetUp() wrote this texture, and removing it before the selection makes the pre-processing
    // fail although the photograph itself loads.
    std::remove(textures.file("tex3.jpg").c_str());
    controller->setImageFiles({FastString("a.jpg")});
    controller->currentImageIndex = 0;

    EXPECT_FALSE(controller->imageAvailable.get());
    EXPECT_TRUE(controller->imageFiles().empty());
    // The user gets one general message; the cause stays available through preprocessingError(),
    // where only the fixed part of the text is compared.
    EXPECT_EQ(app.errors, std::vector<std::string>{"Could not load Image"});
    EXPECT_NE(controller->preprocessingError().toStdString().find("failed to open file "), std::string::npos);
}

TEST_F(ControllerTest, CreationRegistersTheControllerAndInstallsTheProductServices)
{
    // The fixture's controller is dropped and the global instance cleared, so the instance found
    // below can only have been registered by the creation function.
    controller.reset();
    plugin_common::ApplicationController::setInstance({});
    const auto created = createVarnelApplicationController(&app);
    app.adoptController(created);
    EXPECT_EQ(plugin_common::ApplicationController::instance().get(), created.get());
    EXPECT_TRUE(created->filterModuleListController);
    EXPECT_TRUE(dynamic_cast<VarnelFilterModuleManager*>(created->filterModuleManager.get()));
    EXPECT_TRUE(dynamic_cast<FilterModuleSerializer*>(created->filterModuleSerializer.get()));
    EXPECT_TRUE(dynamic_cast<Factory*>(&created->factory()));
    // The preset library follows this controller (the base asks the factory before it is shared).
    ASSERT_TRUE(created->presetDataController);
    // Without a controller the factory returns nothing, so the library found above must have been
    // created once the controller could be passed in.
    EXPECT_FALSE(created->factory().createPresetDataController({}));

    // Two modules from the manager share its one collapse state.
    auto* manager = static_cast<VarnelFilterModuleManager*>(created->filterModuleManager.get());
    EXPECT_TRUE(manager->createFilterModule(FastString("VarnelFilter")));
    // Both temporaries live until the comparison is done, so different addresses really mean two
    // separate modules.
    EXPECT_NE(manager->createFilterModule(FastString("VarnelFilter")).get(),
              manager->createFilterModule(FastString("VarnelFilter")).get());
}

} // namespace
} // namespace varnel_application_controller_test

} // namespace oru::varnel
