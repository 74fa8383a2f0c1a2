/*
 * Drives the base controller through the fake application and reads the outcome from recorded
 * names, progress texts, errors and the exit code. The fixture installs one controller as the
 * global instance and shares it with the application; assigning currentImageIndex is what opens an
 * image, so most tests set the file list first and the index second. The saving tests then call
 * ok() and compare what was saved, remembered and ended. Later tests cover image lists, view
 * state, presets, stateful elements and the parameter controls, and two at the end need no
 * controller at all.
 */
#include "plugin/common/base/BaseApplicationController.h"

#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "filtermodule/ParameterCenteredComboBox.h"
#include "filtermodule/ParameterLabelComboBox.h"
#include "filtermodule/PropertyControlFactory.h"
#include "filtermodule/gui/PropertyControls.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "plugin/common/base/AppFakes.h"
#include "plugin/common/base/ExitException.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/io/IStickyness.h"
#include "plugin/common/modules/BaseFilterModuleSerializer.h"
#include "plugin/common/stylebrowser/Preset.h"
#include "plugin/common/stylebrowser/PresetDataController.h"
#include "util/AssertionRecorder.h"
#include "undo/CommandManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace oru::plugin_common {
namespace {

using text::FastString;

// Records its calls; its XML text names how many modules it was given.
struct FakeSerializer : BaseFilterModuleSerializer
{
    // The state holds a count even for an empty list, so its text is never empty and a test can
    // store a remembered state that has no modules.
    util::SharedPtr<FilterModuleXMLConfiguration> serializeModuleList(const ModuleList& modules,
                                                                      bool withControlPoints) override
    {
        util::SharedPtr<FilterModuleXMLConfiguration> state(new FilterModuleXMLConfiguration);
        state->setInt(FastString("Modules"), FastString("count"), static_cast<int32_t>(modules.size()), true);
        lastWithControlPoints = withControlPoints;
        return state;
    }
    bool deserializeModule(const util::SharedPtr<filtermodule::IFilterModule>&, const FilterModuleXMLConfiguration&,
                           bool, bool) override
    {
        // Counts modules rather than calls for a whole list, since the controller hands them over
        // one at a time.
        ++applied;
        return true;
    }
    bool lastWithControlPoints = false;
    int applied = 0;
};

// Creating a probe is enough to have it saved: no test registers it, yet ok() reaches it. It has
// to exist before ok() is called.
struct StickyProbe : IStickyness
{
    void loadStickyState() override {}
    void saveStickyState() override { ++saves; }
    int saves = 0;
};

class Controller : public ::testing::Test
{
protected:
    // The configuration comes first so that the controller finds one from the start. The
    // controller needs the address of app, and app then takes its share of the controller.
    void SetUp() override
    {
        configuration = GlobalConfiguration::create();
        controller = util::SharedPtr<test::FakeController>(new test::FakeController(&app));
        ApplicationController::setInstance(controller);
        app.adoptController(controller);
    }
    // This gives up the fixture's own references; the application releases its share of the
    // controller when it is destroyed.
    void TearDown() override
    {
        controller.reset();
        configuration.reset();
    }

    // Leaves four images in the list with the one at the given index opened and shown.
    void openFour(uint64_t current)
    {
        controller->setImageFiles({FastString("a.jpg"), FastString("b.jpg"), FastString("c.jpg"), FastString("d.jpg")});
        // The assignment does the loading: the controller reacts to the new index by opening that
        // file.
        controller->currentImageIndex = current;
    }
    FastString currentName() const
    {
        return controller->imageFiles()[controller->currentImageIndex.get()]->_fileName;
    }

    test::DataHomeScope scope;
    gui::testkit::ScopedTestApplication gui;
    util::SharedPtr<GlobalConfiguration> configuration;
    test::FakeApplication app;
    util::SharedPtr<test::FakeController> controller;
};

TEST_F(Controller, OkSavesTheCurrentImageFirstThenEveryStickyObjectAndQuits)
{
    util::SharedPtr<FakeSerializer> serializer(new FakeSerializer);
    controller->filterModuleSerializer = serializer;
    // With index 2 current, the files are saved as c, b, a, d. The progress texts count in that
    // order, so c.jpg is 1 / 4 although it is third in the list.
    openFour(2);
    // One empty module is enough, as the fake serializer takes just the size of the list.
    controller->filterModules = ApplicationController::ModuleList(1);
    StickyProbe probe;

    controller->ok();

    EXPECT_EQ(controller->saved, (std::vector<std::string>{"c.jpg", "b.jpg", "a.jpg", "d.jpg"}));
    EXPECT_EQ(controller->progressTexts,
              (std::vector<std::string>{"Saving image ( 1 / 4 )", "Saving image ( 2 / 4 )", "Saving image ( 3 / 4 )",
                                        "Saving image ( 4 / 4 )"}));
    EXPECT_TRUE(serializer->lastWithControlPoints);
    // The empty default makes a missing entry fail the check, so this proves that a filter state
    // was written.
    EXPECT_FALSE(configuration->getString(FastString("Sticky Filter State"), FastString("filterConfig"), FastString())
                     .empty());
    EXPECT_EQ(probe.saves, 1);
    // The exit code tells how the editor ended: 1 after OK, 2 after a cancel, and 0 as long as
    // nothing has ended it.
    EXPECT_EQ(gui->lastExitCode, 1);
    EXPECT_FALSE(controller->imageAvailable.get());
}

// The failure of b.jpg does not stop the run: c.jpg and d.jpg are still saved. Afterwards no
// sticky object is saved and no exit is asked for, so the user can try again.
TEST_F(Controller, AFailedSaveIsShownAndKeepsTheEditorOpenAfterTryingEveryImage)
{
    openFour(0);
    controller->failing = {"b.jpg"};
    StickyProbe probe;

    controller->ok();

    EXPECT_EQ(controller->saved, (std::vector<std::string>{"a.jpg", "c.jpg", "d.jpg"}));
    EXPECT_EQ(app.errors, (std::vector<std::string>{"The disk is full."}));
    EXPECT_EQ(probe.saves, 0);
    EXPECT_EQ(gui->lastExitCode, 0);
}

// A file another process handed over is a document of its own: OK does not write the edited
// photograph's conversion over it unless it was shown here.
TEST_F(Controller, OkLeavesAHandedOverFileThatWasNeverShownAsItIs)
{
    openFour(1);
    // The list grows from four to five and not six, because b.jpg is already in it. That file also
    // stays among those OK saves, while e.jpg, new and not shown, is left out.
    controller->addHandedOverImageFiles({FastString("e.jpg"), FastString("b.jpg")});
    EXPECT_EQ(controller->imageFiles().size(), 5u);

    controller->ok();

    EXPECT_EQ(controller->saved, (std::vector<std::string>{"b.jpg", "a.jpg", "c.jpg", "d.jpg"}));
    EXPECT_EQ(gui->lastExitCode, 1);
}

// No file list is set, so OK has nothing to save and must neither store sticky state nor end the
// editor.
TEST_F(Controller, OkWithoutImagesDoesNothing)
{
    StickyProbe probe;
    controller->ok();
    EXPECT_EQ(probe.saves, 0);
    EXPECT_EQ(gui->lastExitCode, 0);
}

// OK pressed as the editor appears, before its photograph is shown: nothing is saved or ended, and
// the photograph's own load is not disturbed by a second one.
TEST_F(Controller, OkBeforeThePhotographIsShownDoesNothing)
{
    StickyProbe probe;
    // Setting the list opens nothing by itself; until an index is chosen, imageAvailable stays
    // false.
    controller->setImageFiles({FastString("a.jpg")});
    ASSERT_FALSE(controller->imageAvailable.get());

    controller->ok();
    EXPECT_FALSE(controller->saveAndQuit()) << "a script's save of nothing is no success";

    EXPECT_TRUE(controller->saved.empty());
    EXPECT_EQ(probe.saves, 0);
    EXPECT_EQ(gui->lastExitCode, 0);

    // The refused OK leaves no trace: once the image is shown, the same controller saves it and
    // ends as usual.
    controller->currentImageIndex = 0;
    controller->ok();
    EXPECT_EQ(controller->saved, std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(gui->lastExitCode, 1);
}

TEST_F(Controller, SavingOutsideTheOkRoadShowsThePlainProgressText)
{
    controller->setImageFiles({FastString("a.jpg")});
    controller->currentImageIndex = 0;
    // The new name applies to saving alone: the image is still the one opened as a.jpg, but it is
    // recorded as out.tif.
    controller->setSaveFileName(0, FastString("out.tif"));
    EXPECT_TRUE(controller->saveImageUnpositioned(0));
    // Index 7 is beyond the list of one. The call returns false before any progress is shown,
    // which is why a single text is expected below.
    EXPECT_FALSE(controller->saveImage(7, 0));
    EXPECT_EQ(controller->progressTexts, std::vector<std::string>{"Saving image"});
    EXPECT_EQ(controller->saved, std::vector<std::string>{"out.tif"});
}

TEST_F(Controller, AFailedOpenFallsBackToTheImageTheUserCameFrom)
{
    openFour(3);
    controller->unreadable = {"b.jpg"};
    // The failed open is handled within this assignment: b.jpg leaves the list and the index goes
    // back to the image shown before.
    controller->currentImageIndex = 1;

    // "d.jpg" moved from index 3 to 2 with the removal of "b.jpg".
    EXPECT_EQ(controller->imageCount.get(), 3u);
    EXPECT_EQ(currentName(), FastString("d.jpg"));
    EXPECT_TRUE(controller->imageAvailable.get());
}

TEST_F(Controller, AFailedOpenWithoutAPreviousImageLoadsTheNextOne)
{
    // The name has to be marked before selectFirstImage opens it. Once a.jpg is removed, b.jpg
    // moves to index 0 and is opened in its place.
    controller->unreadable = {"a.jpg"};
    controller->setImageFiles({FastString("a.jpg"), FastString("b.jpg")});
    controller->selectFirstImage();
    EXPECT_EQ(controller->imageCount.get(), 1u);
    EXPECT_EQ(currentName(), FastString("b.jpg"));
    EXPECT_TRUE(controller->imageAvailable.get());
}

// With the last image removed there is nothing to fall back to, so the editor ends with the cancel
// code 2 and not with the 1 of OK.
TEST_F(Controller, WhenTheOnlyImageCannotBeOpenedTheEditorCancels)
{
    controller->unreadable = {"a.jpg"};
    controller->setImageFiles({FastString("a.jpg")});
    controller->selectFirstImage();
    EXPECT_EQ(gui->lastExitCode, 2);
    EXPECT_TRUE(controller->imageFiles().empty());
}

TEST_F(Controller, EachImageKeepsItsOwnUndoHistory)
{
    openFour(0);
    // The manager is held here by the test, so the later comparison is with the same object and
    // not with a new one at a reused address.
    auto first = controller->commandManager.get();
    controller->currentImageIndex = 1;
    EXPECT_NE(controller->commandManager.get(), first);
    controller->currentImageIndex = 0;
    EXPECT_EQ(controller->commandManager.get(), first);
    // The history works on indexes: after 0, 1, 0 the previous image is 1.
    EXPECT_EQ(controller->previousImageIndex(), 1u);
}

TEST_F(Controller, ImageListOperations)
{
    controller->setImageFiles({FastString("a.jpg")});
    // The exact duplicate a.jpg is skipped, while A.jpg counts as another file because names are
    // compared with regard to case.
    controller->addImageFiles({FastString("a.jpg"), FastString("A.jpg"), FastString("b.jpg")});
    EXPECT_EQ(controller->imageFileNames(),
              (std::vector<FastString>{FastString("a.jpg"), FastString("A.jpg"), FastString("b.jpg")}));
    EXPECT_EQ(controller->imageCount.get(), 3u);

    controller->selectFirstImage();
    // Selecting the first image again opens it again, although the index is already 0; this is
    // what the two entries in opened show.
    controller->selectFirstImage();
    EXPECT_EQ(controller->opened, (std::vector<std::string>{"a.jpg", "a.jpg"}));
    // Does nothing here because an image is already selected, so the number of opened files stays
    // at two.
    controller->selectFirstImageIfNone();
    EXPECT_EQ(controller->opened.size(), 2u);
    // An index beyond the list gives an empty name and no failure.
    EXPECT_EQ(controller->saveFileName(9), FastString());
}

TEST_F(Controller, OpenImagesReplacesTheListAndShowsTheFirst)
{
    openFour(1);
    // These are the names the open dialog will answer with; they replace the four files, and the
    // index goes from 1 back to the first of the new ones.
    app.openNames = {FastString("x.tif"), FastString("y.tif")};
    controller->openImages();
    EXPECT_EQ(controller->imageFileNames(), (std::vector<FastString>{FastString("x.tif"), FastString("y.tif")}));
    EXPECT_EQ(currentName(), FastString("x.tif"));
}

TEST_F(Controller, CancelAndPanelAndBackgroundActions)
{
    // One panel is collapsed and the other is not. The first toggle collapses both, and the second
    // opens both, so the mixed state is not brought back.
    controller->leftPanelCollapsed = true;
    controller->toggleSidePanels();
    EXPECT_TRUE(controller->leftPanelCollapsed.get() && controller->rightPanelCollapsed.get());
    controller->toggleSidePanels();
    EXPECT_FALSE(controller->leftPanelCollapsed.get() || controller->rightPanelCollapsed.get());

    EXPECT_EQ(controller->backgroundColor.get(), ApplicationController::Gray);
    controller->cycleBackgroundColor();
    EXPECT_EQ(controller->backgroundColor.get(), ApplicationController::Black);
    controller->cycleBackgroundColor();
    EXPECT_EQ(controller->backgroundColor.get(), ApplicationController::White);

    // An empty argument has no last index, which is answered with -1.
    EXPECT_EQ(controller->lastIndex({}), -1);
    controller->cancel();
    EXPECT_EQ(gui->lastExitCode, 2);
}

TEST_F(Controller, TheViewIsRememberedAndANamedDefaultWins)
{
    // With nothing stored yet, loading gives the defaults: gray, preview family 0 and a visible
    // help panel.
    controller->loadStickyState();
    EXPECT_EQ(controller->backgroundColor.get(), ApplicationController::Gray);
    EXPECT_EQ(controller->previewMode.get()->family(), 0);
    EXPECT_TRUE(controller->showHelpPanel.get());

    controller->backgroundColor = ApplicationController::White;
    controller->previewMode = controller->previewMode.get()->modeOfFamily(2);
    controller->leftPanelCollapsed = true;
    controller->saveStickyState();
    configuration->setString(FastString("General Settings"), FastString("def_backgroundColorMode"), FastString("BLACK"),
                             true);
    // The three values are moved away from what was saved, so the checks after the load cannot
    // pass on values that merely stayed.
    controller->backgroundColor = ApplicationController::Gray;
    controller->previewMode = controller->previewMode.get()->modeOfFamily(0);
    controller->leftPanelCollapsed = false;

    controller->loadStickyState();
    // White was saved, but the default named in the general settings wins. The preview mode and
    // the panel have no such entry and come back as saved.
    EXPECT_EQ(controller->backgroundColor.get(), ApplicationController::Black);
    EXPECT_EQ(controller->previewMode.get()->family(), 2);
    EXPECT_TRUE(controller->leftPanelCollapsed.get());
    // The stored number is still White's 0: the named default wins on loading without overwriting
    // what was remembered.
    EXPECT_EQ(configuration->getInt(FastString("Sticky UI States"), FastString("backgroundColorMode"), -1), 0);

    // Neither source is usable now, as 7 is no known color and PURPLE no known name, so the color
    // falls back to gray.
    configuration->setInt(FastString("Sticky UI States"), FastString("backgroundColorMode"), 7, true);
    configuration->setString(FastString("General Settings"), FastString("def_backgroundColorMode"),
                             FastString("PURPLE"), true);
    controller->loadStickyState();
    EXPECT_EQ(controller->backgroundColor.get(), ApplicationController::Gray);
}

TEST_F(Controller, RememberedFilterStateIsAppliedAsOneUndoStep)
{
    util::SharedPtr<FakeSerializer> serializer(new FakeSerializer);
    controller->filterModuleSerializer = serializer;
    auto commands = controller->commandManager.get();

    // Nothing remembered, or no module to apply it to: nothing happens, no step is opened.
    controller->applyStickyFilterState();
    // The stored state is a real one, made from an empty list, so it is the lack of modules that
    // keeps it from being applied.
    configuration->setString(FastString("Sticky Filter State"), FastString("filterConfig"),
                             serializer->serializeModuleList({}, true)->toXmlText(), true);
    controller->applyStickyFilterState();
    EXPECT_EQ(serializer->applied, 0);
    EXPECT_EQ(commands->count(), 0u);

    // The same stored state is now applied once, to the single module in the list.
    controller->filterModules = ApplicationController::ModuleList(1);
    controller->applyStickyFilterState();
    EXPECT_EQ(serializer->applied, 1);
}

TEST_F(Controller, APresetThatCannotBeWrittenIsReported)
{
    controller->filterModuleSerializer = util::SharedPtr<FakeSerializer>(new FakeSerializer);
    controller->filterModules = ApplicationController::ModuleList(1);
    // The folder does not exist, so writing fails. The error has to name the file, which the user
    // needs to see what was not saved.
    app.saveName = FastString((scope.root + "/missing/folder/look.OP").c_str());
    controller->saveFilterStateAsPreset();
    ASSERT_EQ(app.errors.size(), 1u);
    EXPECT_NE(app.errors[0].find("look.OP"), std::string::npos);

    app.errors.clear();
    // The same file name in a folder that exists, so that the folder is the one difference between
    // failure and success.
    app.saveName = FastString((scope.root + "/look.OP").c_str());
    controller->saveFilterStateAsPreset();
    EXPECT_TRUE(app.errors.empty());
}

// A preset library that knows two presets: one with a module stack, one whose stored state is none.
struct NamedPresets : PresetDataController
{
    // The base class is given no controller; the lookup below works from the two members alone.
    NamedPresets() : PresetDataController(util::SharedPtr<ApplicationController>()) {}
    util::SharedPtr<Preset> findPreset(const FastString& name) override
    {
        if (name == FastString("Dark"))
            return dark;
        return name == FastString("Odd") ? odd : util::SharedPtr<Preset>();
    }
    util::SharedPtr<Preset> dark;
    util::SharedPtr<Preset> odd;
};

TEST_F(Controller, PresetsAreFoundByNameInThePresetLibrary)
{
    util::SharedPtr<FilterModuleXMLConfiguration> found;
    // No preset library is set yet, which counts as not found.
    EXPECT_FALSE(controller->findPresetConfiguration(FastString("Dark"), found));

    auto presets = util::makeShared<NamedPresets>();
    auto stored = util::makeShared<FilterModuleXMLConfiguration>();
    presets->dark = util::makeShared<TypedPreset<Preset::Custom>>(stored);
    // This preset holds a plain Configuration and not the XML kind the lookup hands out.
    presets->odd = util::makeShared<TypedPreset<Preset::Custom>>(util::makeShared<Configuration>());
    controller->presetDataController = presets;
    EXPECT_FALSE(controller->findPresetConfiguration(FastString("Unknown"), found));
    ASSERT_TRUE(controller->findPresetConfiguration(FastString("Dark"), found));
    EXPECT_TRUE(found == stored);
    // The result tells whether the name is known, not whether it has a usable state. The pointer
    // still held the state of "Dark" from the lookup before, so finding it empty shows that it was
    // cleared.
    EXPECT_TRUE(controller->findPresetConfiguration(FastString("Odd"), found));
    EXPECT_FALSE(found);
}

// Writes 42 on saving and keeps what it is given on restoring, so the number can be followed
// through a capture and an apply.
struct ElementProbe : StatefulUiElement
{
    void restoreUiState(const UiStateFlags& flags) override { restored = flags.zoomFactor; }
    void saveUiState(UiStateFlags* flags) override { flags->zoomFactor = 42; }
    int restored = 0;
};

TEST_F(Controller, StatefulElementsAreRegisteredOnceAndSeeEveryCaptureAndApply)
{
    // Counts the assertions raised by refused calls. Three are expected: the second registration
    // of the element, its second removal and the registration of null.
    test::AssertionRecorder assertions;
    ElementProbe element;
    EXPECT_TRUE(controller->registerStatefulUiElement(&element));
    EXPECT_FALSE(controller->registerStatefulUiElement(&element));
    // The controller is a stateful element too, and has to be registered like the others for its
    // panels and colors to be part of the record.
    EXPECT_TRUE(controller->registerStatefulUiElement(controller.get()));
    EXPECT_EQ(controller->statefulUiElementCount(), 2u);

    controller->leftPanelCollapsed = true;
    // One record passes through both elements: the probe fills in the zoom factor, the controller
    // its own fields, where gray is number 1.
    UiStateFlags flags = controller->captureUiState();
    EXPECT_EQ(flags.zoomFactor, 42);
    EXPECT_TRUE(flags.collapseLeftPanel);
    EXPECT_EQ(flags.backgroundColorMode, 1);

    // A color number out of range is not taken over: applying the record gives gray, while its
    // other fields still take effect.
    flags.backgroundColorMode = 7;
    flags.collapseLeftPanel = false;
    flags.previewMode = 1;
    controller->applyUiState(flags);
    EXPECT_EQ(element.restored, 42);
    EXPECT_FALSE(controller->leftPanelCollapsed.get());
    EXPECT_EQ(controller->backgroundColor.get(), ApplicationController::Gray);
    EXPECT_EQ(controller->previewMode.get()->family(), 1);

    EXPECT_TRUE(controller->unregisterStatefulUiElement(&element));
    EXPECT_FALSE(controller->unregisterStatefulUiElement(&element));
    EXPECT_FALSE(controller->registerStatefulUiElement(nullptr));
    EXPECT_EQ(assertions.count(), 3u);
}

// The editor's panels ask the shared control factory; once a controller exists, choice
// parameters get its combo boxes and other parameters still get the built-in controls.
TEST_F(Controller, ChoiceParametersGetTheEditorsComboBoxes)
{
    using namespace filtermodule;
    // Declared before the viewport that is given its address, so that it is destroyed after it.
    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport viewport;
    viewport.setStyle(&style);
    // Builds a description with one entry per option; the other entry fields stay at zero or
    // empty.
    auto description = [](int controlType, std::vector<const char*> options, const char* caption) {
        ParameterDescription d;
        d.controlType = controlType;
        d.displayName = caption;
        for (const char* o : options)
            d.entries.push_back({FastString(o), 0.0f, FastString(), FastString()});
        return d;
    };
    // Both choice parameters have two options and differ in caption: "Toning" leads to the combo
    // box with a label, the empty caption to the centered one.
    Parameter<int> labelled(FastString("toning"), description(3, {"Sepia", "Selenium"}, "Toning"), 0);
    Parameter<int> bare(FastString("paper"), description(0, {"Matte", "Glossy"}, ""), 0);
    Parameter<bool> flag(FastString("flag"), description(5, {}, "Flag"), false);
    auto control = [](ParameterBase& p) {
        // The factory hands back a raw pointer that the caller owns, so it is wrapped at once. In
        // the checks below the control lives until the end of the statement, long enough for the
        // cast.
        return std::unique_ptr<gui::Widget>(PropertyControlFactory::instance()->create(&p));
    };

    EXPECT_TRUE(dynamic_cast<ParameterLabelComboBox*>(control(labelled).get()));
    EXPECT_TRUE(dynamic_cast<ParameterCenteredComboBox*>(control(bare).get()));
    std::unique_ptr<gui::Widget> box = control(flag);
    // The test for null comes first because a missing control would pass both negated casts.
    EXPECT_TRUE(box && !dynamic_cast<ParameterLabelComboBox*>(box.get()) &&
                !dynamic_cast<ParameterCenteredComboBox*>(box.get()));
}

TEST(ExitException, ACloneRethrowsAsItself)
{
    const ExitException original;
    std::unique_ptr<Exception> clone(original.clone());
    // The clone is held through a pointer to the base class. A plain throw of the dereferenced
    // pointer would throw a copy of the base part, so rethrow has to throw the actual type.
    EXPECT_THROW(clone->rethrow(), ExitException);
    EXPECT_STREQ(original.what(), "");
}

TEST(UiStateFlags, TextFormOfAFreshRecord)
{
    const std::string text = toText(UiStateFlags()).toStdString();
    // Searching backwards from position 0 can match at the very start or nowhere, so this checks a
    // prefix. A fresh record has the left panel open.
    EXPECT_EQ(text.rfind("= Begin UI State Flags =\ncollapse left panel: no\n", 0), 0u);
    // The newlines on both sides pin the whole line, so that -1 cannot be the start of a longer
    // number.
    EXPECT_NE(text.find("\nzoom factor: -1\n"), std::string::npos);
    EXPECT_NE(text.find("\nloup histogram mode: show loupe\n"), std::string::npos);
    EXPECT_NE(text.find("\ncorvid camera kit active: no\n= End UI State Flags="), std::string::npos);
}

} // namespace
} // namespace oru::plugin_common
