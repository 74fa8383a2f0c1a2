/*
 * Gives tests a controller that records instead of acting: stateful elements enter and leave a
 * set, and dialog actions append a word to a list of calls. The fixture makes it the application's
 * instance, styles the viewport, then creates the folder before the configuration that is given a
 * path in it.
 */
#pragma once
// The editor shell in a fake viewport: a controller with the common factory (so the side panel gets
// the real loupe area, header and name plate), a registry of stateful elements, a fake style and a
// global configuration in a private folder.

#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/gui/BaseFactory.h"
#include "plugin/common/gui/PreviewMode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace oru::plugin_common::test {

struct ShellController : oru::test::NullController
{
    ShellController() { previewMode = PreviewMode::makeSinglePreviewMode(); }

    plugin_common::BaseFactory& factory() override { return commonFactory; }
    // insert reports false for an element already in the set, and the erase below counts 1 only
    // for one that was there, so double and unknown registrations both return false.
    bool registerStatefulUiElement(StatefulUiElement* e) override { return registered.insert(e).second; }
    bool unregisterStatefulUiElement(StatefulUiElement* e) override { return registered.erase(e) == 1; }
    void ok() override { calls.push_back("ok"); }
    void cancel() override { calls.push_back("cancel"); }
    // The recorded words here and in the next method differ from the method names; tests must
    // compare with "brush" and "settings".
    void applySelectively() override { calls.push_back("brush"); }
    void showOptionsDialog() override { calls.push_back("settings"); }
    void cycleBackgroundColor() override
    {
        // Steps through the values 0, 1, 2 and back to 0, as (2 + 1) % 3 is 0.
        backgroundColor = BackgroundColor((int(backgroundColor.value()) + 1) % 3);
    }

    plugin_common::BaseFactory commonFactory;
    std::set<StatefulUiElement*> registered;
    std::vector<std::string> calls;
};

struct ShellFixture : ::testing::Test
{
    explicit ShellFixture(gui::GuiVec2 size = gui::GuiVec2(1280, 800)) : viewport(size)
    {
        ApplicationController::setInstance(controller);
        viewport.setStyle(&style);
        // The process id keeps test processes that run side by side out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("oru_shell_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        configuration = util::SharedPtr<GlobalConfiguration>(
            new GlobalConfiguration(text::FastString((folder / "test.cfg").string())));
        GlobalConfiguration::Instance(configuration);
    }
    ~ShellFixture() override
    {
        configuration.reset();
        std::filesystem::remove_all(folder);
    }

    util::SharedPtr<ShellController> controller{new ShellController};
    // Declared before the viewport, which holds its address, so that the viewport is destroyed
    // first.
    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport viewport;
    std::filesystem::path folder;
    util::SharedPtr<GlobalConfiguration> configuration;
};

} // namespace oru::plugin_common::test
