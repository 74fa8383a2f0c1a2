/*
 * Supplies the common ground for the preset tests: helpers that write and read preset files, an
 * application that records errors, and a fixture that wires application and controller together.
 * SetUp() claims the thread, registers the application and then makes the controller; nothing is
 * loaded until a test calls load(). Tests may drop and remake the controller in between, and the
 * files under the data scope carry over.
 */
#pragma once
// A preset library in a fresh per-user folder: a test application (so loader results are queued to
// this thread), a registered application controller and the controller under test.

#include "gui/testkit/MainThreadPump.h"
#include "gui/testkit/TestApplication.h"
#include "plugin/common/modules/FakeApplication.h"
#include "plugin/common/base/FakeConstantsStore.h"
#include "plugin/common/io/Configuration.h"
#include "plugin/common/stylebrowser/PresetDataController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace oru::test {

inline std::string str(const text::FastString& s)
{
    return s.toStdString();
}

// A preset file as this program writes it.
inline void writePresetFile(const std::string& path, const std::string& name,
                            const std::vector<std::string>& tags = {}, const std::string& root = "Tonvale2_preset")
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" << root << ">\n <group name=\"general\">\n";
    out << "  <key name=\"name\" type=\"string\" value=\"" << name << "\"/>\n";
    // Without tags the key is left out entirely, which is a different input from an empty array.
    if (!tags.empty()) {
        out << "  <key name=\"tags\" type=\"string_array\">\n";
        for (const auto& t : tags)
            out << "   <string value=\"" << t << "\"/>\n";
        out << "  </key>\n";
    }
    out << " </group>\n</" << root << ">\n";
}

// A file that cannot be opened gives an empty string and no error.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Collects messages in order and never clears them itself, so a test that counts them must clear
// the list first.
struct RecordingController : FakeController
{
    void showError(const text::FastString& message) override { errors.push_back(message.toStdString()); }
    std::vector<std::string> errors;
};

class PresetFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before the controller exists, so the pump already belongs to this thread when
        // loader results are queued.
        gui::testkit::claimMainThread();
        app = util::makeShared<RecordingController>();
        plugin_common::ApplicationController::setInstance(app);
        makeController();
    }
    void TearDown() override
    {
        // The controller goes first, so calls still pending are run after the fixture has let go
        // of it.
        dropController();
        gui::testkit::runPendingMainThreadCalls();
    }

    void makeController()
    {
        controller = util::makeShared<plugin_common::PresetDataController>(app);
        // Has to be set before load(), which reads the built-in presets from below this folder.
        controller->setResourceFolder(text::FastString(resources()));
        app->presetDataController = controller;
    }
    void dropController()
    {
        // Clears the application's handle before the fixture's own, so the application is not left
        // pointing at a controller that is going away.
        app->presetDataController.reset();
        controller.reset();
    }
    // Loads and waits for presetsChanged on this thread.
    void load()
    {
        bool changed = false;
        util::ScopedConnection c(controller->presetsChanged.connect(util::Function0<void>([&] { changed = true; })));
        controller->startLoading();
        // A failed ASSERT leaves just this function; the calling test carries on.
        ASSERT_TRUE(gui::testkit::pumpMainThreadUntil([&] { return changed; }));
    }

    std::string resources() const { return data.root + "/resource"; }
    std::string product() const { return data.productFolder(); }
    std::string userFolder() const { return product() + "/UserPresets"; }
    std::string importedFolder() const { return product() + "/ImportedPresets"; }
    std::vector<std::string> names(const plugin_common::PresetList& list) const
    {
        std::vector<std::string> out;
        for (const auto& p : list)
            out.push_back(p->name().toStdString());
        return out;
    }
    std::vector<std::string> tagNames(const text::FastString& tag) const
    {
        auto t = controller->findTag(tag);
        // The placeholder keeps a missing tag apart from an existing tag without members.
        return t ? names(t->presets()) : std::vector<std::string>{"<no tag>"};
    }

    // Declared first and so destroyed last, after the controller and application that work in this
    // folder.
    DataHomeScope data;
    gui::testkit::ScopedTestApplication testApp;
    util::SharedPtr<RecordingController> app;
    util::SharedPtr<plugin_common::PresetDataController> controller;
};

} // namespace oru::test
