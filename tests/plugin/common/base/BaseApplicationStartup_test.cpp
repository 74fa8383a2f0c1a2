// The application's start-up, window placement, Escape and the checks on what comes from outside.

#include "plugin/common/base/BaseApplication.h"

#include "debug/ILogWriter.h"
#include "debug/Log.h"
#include "filtering/GPUAutoSwitchFilter.h"
#include "gui/FontManager.h"
#include "gui/testkit/TestApplication.h"
#include "plugin/common/base/AppFakes.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/SharedConfigFile.h"
#include "util/AssertionRecorder.h"
#include "undo/CommandManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

namespace oru::plugin_common {
namespace {

using text::FastString;

struct LogRecorder : debug::ILogWriter
{
    LogRecorder() : previousLevel(debug::minimumLogLevel()) { debug::addLogWriter(this); }
    ~LogRecorder() override
    {
        debug::removeLogWriter(this);
        debug::setMinimumLogLevel(previousLevel);
    }
    void write(const char*, int, int level, const char* text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        records.emplace_back(level, text);
    }
    bool saw(const std::string& part)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& record : records)
            if (record.second.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> records;
    int previousLevel;
};

// Remembers where it was put.
struct RecordingWindow : gui::testkit::FakeWindow
{
    RecordingWindow() : FakeWindow(false) {}
    math::Vec2i size() const override { return _size; }
    math::Vec2i position() const override { return _position; }
    void setPosition(math::Vec2i p) override { _position = p; }
    void setSize(math::Vec2i s, bool) override { _size = s; }
    void setWindowState(int state, gui::MonitorHandle) override { _state = state; }
    int windowState() const override { return _state; }
    gui::MonitorHandle monitor() const override { return screen; }
    math::Vec2i _position, _size;
    int _state = gui::WindowNormal;
    gui::MonitorHandle screen = 1;
};

// One or more screens side by side, each with a 40-pixel task bar at the bottom.
struct PlacementApplication : test::FakeApplication
{
    PlacementApplication() { _window = util::SharedPtr<gui::Window>(window = new RecordingWindow); }
    ~PlacementApplication() override { _window.reset(); }
    ScreenArea primaryWorkArea() const override { return workAreaOfScreen(1); }
    ScreenArea workAreaOfScreen(std::uintptr_t screen) const override
    {
        const int left = static_cast<int>(screen - 1) * screenWidth;
        return {left, 0, left + screenWidth, screenHeight};
    }
    ScreenArea workAreaAtPoint(math::Vec2i point) const override
    {
        if (point.x < 0 || point.y < 0 || point.y >= screenHeight ||
            point.x >= static_cast<int>(screens) * screenWidth)
            return {};
        const ScreenArea area = workAreaOfScreen(static_cast<std::uintptr_t>(point.x / screenWidth + 1));
        return {area.left, area.top, area.left + area.right, area.top + area.bottom};
    }
    unsigned attachedDisplayCount() const override { return screens; }
    util::SharedPtr<const icc::ColorProfile> screenColorProfile(std::uintptr_t) const override { return {}; }

    RecordingWindow* window;
    unsigned screens = 1;
    int screenWidth = 1920;
    int screenHeight = 1040;
};

class Startup : public ::testing::Test
{
protected:
    void SetUp() override { configuration = GlobalConfiguration::create(); }
    void TearDown() override { configuration.reset(); }
    void setSticky(const char* key, int value) { configuration->setInt(FastString("Sticky UI States"), FastString(key), value, true); }

    test::DataHomeScope scope;
    gui::testkit::ScopedTestApplication gui;
    util::SharedPtr<GlobalConfiguration> configuration;
};

TEST_F(Startup, InitLogsTheBannerAndAppliesTheInternSwitches)
{
    configuration->setUInt(FastString("INTERN"), FastString("LogLevel"), 2, true);
    configuration->setBool(FastString("INTERN"), FastString("UseSafeMode"), true, true);
    configuration->setBool(FastString("GPU settings"), FastString("gpu"), false, true);
    LogRecorder log;
    debug::setMinimumLogLevel(0);
    {
        test::FakeApplication app;
        app.init();
        util::SharedPtr<ApplicationController> controller = ApplicationController::instance();
        EXPECT_TRUE(controller);
    }
    gui::releaseFontManager();
    EXPECT_TRUE(log.saw("Starting Tonvale 2 (Photoshop) Version 5.0.1.61 Revision 61, 64 bit mode, built on "));
    EXPECT_TRUE(log.saw("Running in safe mode using full software rendering."));
    EXPECT_EQ(debug::minimumLogLevel(), 2);
    EXPECT_FALSE(log.saw("Initializing the memory settings.")) << "trace records after the switch are dropped";
    EXPECT_TRUE(gui->safeMode);
    EXPECT_FALSE(filtering::GPUAutoSwitchFilter::isGlobalGPUFilteringOn());
    filtering::GPUAutoSwitchFilter::setGlobalGPUFiltering(true);
}

TEST_F(Startup, DestroyingWithoutShutDownReportsWhatIsLeft)
{
    struct Leaky : test::FakeApplication
    {
        Leaky() { _window = util::SharedPtr<gui::Window>(new RecordingWindow); }
    };
    test::AssertionRecorder assertions;
    delete new Leaky;
    EXPECT_TRUE(assertions.saw("!_window"));
    EXPECT_EQ(assertions.count(), 1u);
}

TEST_F(Startup, WithoutStoredKeysTheWindowTakesEightyPercentOfThePrimaryWorkArea)
{
    PlacementApplication app;
    app.loadStickyState();
    EXPECT_EQ(app.window->_size, math::Vec2i(1536, 832));
    EXPECT_EQ(app.window->_position, math::Vec2i(192, 69));
    EXPECT_EQ(app.window->_state, gui::WindowNormal);
}

TEST_F(Startup, AStoredPlacementIsUsedOnlyOnTheSameScreens)
{
    PlacementApplication app;
    app.window->_position = {2000, 10};
    app.window->_size = {800, 600};
    app.screens = 2;
    app.saveStickyState();
    setSticky("WindowMode", 3);

    app.loadStickyState();
    EXPECT_EQ(app.window->_position, math::Vec2i(2000, 10));
    EXPECT_EQ(app.window->_size, math::Vec2i(800, 600));
    EXPECT_EQ(app.window->_state, gui::WindowNormal) << "full screen is not restored";

    app.screens = 1;
    app.loadStickyState();
    EXPECT_EQ(app.window->_position, math::Vec2i(192, 69));
}

// The editor opens wholly on the screen: never below its minimum size (976 x 600), which 80 % of a
// 1024 x 768 screen does not give, and moved in, or made smaller down to that size, where a stored
// place lies past an edge.
TEST_F(Startup, TheWindowOpensWhollyOnASmallScreen)
{
    const struct
    {
        const char* name;
        std::optional<math::Vec2i> storedPosition, storedSize;
        math::Vec2i position, size;
    } cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, {24, 51}, {976, 614}},
        {"past the right and bottom edges",
         math::Vec2i(100, 200),
         math::Vec2i(976, 614),
         {48, 154},
         {976, 614}},
        {"larger than the screen", math::Vec2i(0, 0), math::Vec2i(1200, 900), {0, 0}, {1024, 768}},
        {"a little past the left edge", math::Vec2i(-5, 28), math::Vec2i(1000, 700), {0, 28}, {1000, 700}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configuration = GlobalConfiguration::create();
        PlacementApplication app;
        app.screenWidth = 1024;
        app.screenHeight = 768;
        if (c.storedPosition) {
            app.window->_position = *c.storedPosition;
            app.window->_size = *c.storedSize;
            app.saveStickyState();
        }
        app.loadStickyState();
        EXPECT_EQ(app.window->_position, c.position);
        EXPECT_EQ(app.window->_size, c.size);
    }
}

// A window dragged a little past the left or top edge (as some managers let a drag to the edge
// leave it) keeps its screen and its place: the screen stored is the one at its centre.
TEST_F(Startup, APlaceALittlePastTheEdgeIsKept)
{
    for (const math::Vec2i left : {math::Vec2i(-5, 28), math::Vec2i(300, -4)}) {
        SCOPED_TRACE(std::to_string(left.x) + "," + std::to_string(left.y));
        PlacementApplication app;
        app.window->_position = left;
        app.window->_size = {1000, 700};
        app.saveStickyState();
        EXPECT_EQ(
            configuration->getInt(FastString("Sticky UI States"), FastString("ScreenResolutionWidth"), 0),
            1920);
        EXPECT_EQ(
            configuration->getInt(FastString("Sticky UI States"), FastString("ScreenResolutionHeight"), 0),
            1040);
        app.window->_position = {};
        app.loadStickyState();
        EXPECT_EQ(app.window->_position, math::Vec2i(std::max(left.x, 0), std::max(left.y, 0)));
        EXPECT_EQ(app.window->_size, math::Vec2i(1000, 700));
    }
}

TEST_F(Startup, AMaximisedWindowStoresItsNormalPlacement)
{
    PlacementApplication app;
    app.window->_position = {100, 50};
    app.window->_size = {1000, 700};
    app.setMaximized(true);
    app.window->_position = {0, 0};
    app.window->_size = {1920, 1040};
    app.saveStickyState();
    EXPECT_EQ(configuration->getInt(FastString("Sticky UI States"), FastString("WindowWidth"), 0), 1000);
    EXPECT_EQ(configuration->getInt(FastString("Sticky UI States"), FastString("WindowMode"), 0), 2);
    app.toggleMaximized();
    EXPECT_FALSE(app.isMaximized());

    app.window->_state = gui::WindowNormal;
    app.loadStickyState();
    EXPECT_EQ(app.window->_state, gui::WindowMaximized);
    EXPECT_EQ(app.window->_position, math::Vec2i(100, 50));
}

TEST_F(Startup, MovingToALowerScreenShrinksTheWindow)
{
    PlacementApplication app;
    app.screens = 2;
    app.window->_position = {1000, -20};
    app.window->_size = {1200, 1100};
    app.window->screen = 2;
    app.onWindowMoved();
    EXPECT_EQ(app.window->_position, math::Vec2i(1000, 0));
    EXPECT_EQ(app.window->_size, math::Vec2i(1200, 1040));
}

TEST_F(Startup, EscapeLeavesThePlacingModesFirstAndCancelsWhenAllowed)
{
    test::FakeApplication app;
    util::SharedPtr<test::FakeController> controller(new test::FakeController(&app));
    app.adoptController(controller);
    controller->placeControlPointMode = true;
    controller->placeControlPointModeAlt = true;
    app.escapeAction();
    EXPECT_FALSE(controller->placeControlPointMode.get());
    EXPECT_TRUE(controller->placeControlPointModeAlt.get());
    app.escapeAction();
    EXPECT_FALSE(controller->placeControlPointModeAlt.get());
    EXPECT_EQ(gui->lastExitCode, 0);

    setSticky("unused", 0);
    configuration->setBool(FastString("Sticky UI States"), FastString("ShowWarningESCClose"), false, true);
    app.escapeAction();
    EXPECT_EQ(gui->lastExitCode, 2);
}

// Answers the question about dropping edits and counts how often it was asked.
struct AskingApplication : test::FakeApplication
{
    bool confirmDiscardingEdits() override
    {
        ++asked;
        return answer;
    }
    int asked = 0;
    bool answer = false;
};

struct NoteCommand : undo::ICommand
{
    void execute() override {}
    void undo() override {}
    void redo() override {}
};

TEST_F(Startup, CancelEscapeAndTheCloseBoxAskOnlyWhenSomethingChanged)
{
    const struct
    {
        const char* way;
        void (*run)(AskingApplication&, ApplicationController&);
    } ways[] = {
        {"Cancel button", [](AskingApplication&, ApplicationController& c) { c.requestCancel(); }},
        {"Escape", [](AskingApplication& app, ApplicationController&) { app.escapeAction(); }},
        {"close box", [](AskingApplication& app, ApplicationController&) { app.closeHandler(); }},
    };
    for (const auto& way : ways) {
        for (const bool edited : {false, true}) {
            for (const bool answer : {false, true}) {
                SCOPED_TRACE(std::string(way.way) + (edited ? ", edited" : ", unchanged") +
                             (answer ? ", yes" : ", no"));
                AskingApplication app;
                app.answer = answer;
                util::SharedPtr<test::FakeController> controller(new test::FakeController(&app));
                app.adoptController(controller);
                oru::test::setAsController(controller->commandManager,
                                           util::makeShared<undo::CommandManager>());
                if (edited)
                    controller->commandManager.get()->execute(new NoteCommand);
                gui->lastExitCode = 0;
                way.run(app, *controller);
                EXPECT_EQ(app.asked, edited ? 1 : 0);
                EXPECT_EQ(gui->lastExitCode, !edited || answer ? 2 : 0);
            }
        }
    }
}

TEST_F(Startup, TheCloseBoxCancels)
{
    test::FakeApplication app;
    EXPECT_EQ(app.closeHandler(), 3);
    EXPECT_EQ(gui->lastExitCode, 2);
}

// The licence rule: the dialog is due when the installed agreement is newer than the accepted one.
struct LicenceApplication : test::FakeApplication
{
    bool runLicenceDialog() override
    {
        ++shown;
        return accept;
    }
    int shown = 0;
    bool accept = false;
};

TEST_F(Startup, TheLicenceIsAskedForOnlyWhenANewerOneIsInstalled)
{
    const struct
    {
        const char* installed;
        const char* accepted;
        bool accept;
        int shown;
        int result;
        const char* acceptedAfter;
    } cases[] = {
        {nullptr, nullptr, false, 0, 0, ""}, {"2", "2", false, 0, 0, "2"}, {"3", "2", true, 1, 0, "3"},
        {"3", nullptr, false, 1, 1, ""},     {nullptr, "1", false, 0, 0, "1"},
    };
    for (const auto& c : cases) {
        {
            SharedConfigFile shared(1);
            shared.clear();
            if (c.installed)
                shared.setString(FastString("EULA"), FastString("Installed"), FastString(c.installed), true);
            if (c.accepted)
                shared.setString(FastString("EULA"), FastString("Accepted"), FastString(c.accepted), true);
        }
        LicenceApplication app;
        app.accept = c.accept;
        EXPECT_EQ(app.handleLicenseAgreement(), c.result) << c.installed << "/" << c.accepted;
        EXPECT_EQ(app.shown, c.shown);
        SharedConfigFile shared(0);
        EXPECT_EQ(shared.getString(FastString("EULA"), FastString("Accepted"), FastString()), FastString(c.acceptedAfter));
    }
}

struct UpdateApplication : test::FakeApplication
{
    void showUpdateScreen(const FastString& version, const FastString& address) override
    {
        shown.push_back(version.toStdString() + " " + address.toStdString());
    }
    std::vector<std::string> shown;
};

TEST_F(Startup, OnlyWebAddressesOfANewerVersionReachTheUpdateScreen)
{
    UpdateApplication app;
    app.onUpdateCheckFinished(true, FastString("5.1"), FastString("HTTPS://example.org/get"));
    app.onUpdateCheckFinished(true, FastString("5.1"), FastString("file:///usr/bin/xterm"));
    app.onUpdateCheckFinished(true, FastString("5.1"), FastString("javascript:alert(1)"));
    app.onUpdateCheckFinished(false, FastString("5.1"), FastString("https://example.org/"));
    app.onUpdateCheckFinished(true, FastString(""), FastString("https://example.org/"));
    EXPECT_EQ(app.shown, std::vector<std::string>{"5.1 HTTPS://example.org/get"});
}

TEST_F(Startup, HandedOverFilesMustBeExistingImagesOfASupportedType)
{
    test::FakeApplication app;
    util::SharedPtr<test::FakeController> controller(new test::FakeController(&app));
    app.adoptController(controller);
    const std::string image = scope.root + "/photo.JPG";
    std::ofstream(image) << "x";
    std::ofstream(scope.root + "/notes.txt") << "x";
    app.filesArrived({FastString(image.c_str()), FastString((scope.root + "/notes.txt").c_str()),
                      FastString((scope.root + "/gone.jpg").c_str()), FastString(scope.root.c_str())});
    EXPECT_EQ(controller->imageFileNames(), std::vector<FastString>{FastString(image.c_str())});
    EXPECT_EQ(controller->opened, std::vector<std::string>{image});
}

TEST_F(Startup, AFileHandedOverDuringAScriptRunIsNeverItsCurrentImage)
{
    test::FakeApplication app;
    util::SharedPtr<test::FakeController> controller(new test::FakeController(&app));
    app.adoptController(controller);
    const std::string script = scope.root + "/run.script";
    std::ofstream(script) << "SAVEANDQUIT()\n";
    ASSERT_TRUE(app.createScriptExecutor(FastString(script.c_str())));
    const std::string image = scope.root + "/theirs.jpg";
    std::ofstream(image) << "x";

    app.filesArrived({FastString(image.c_str())});

    EXPECT_EQ(controller->imageFileNames(), std::vector<FastString>{FastString(image.c_str())});
    EXPECT_TRUE(controller->opened.empty());
    EXPECT_EQ(controller->currentImageIndex.get(), BaseApplicationController::NoImage);
    // What SAVEANDQUIT would write leaves it out.
    EXPECT_TRUE(controller->scriptImageNames().empty());
}

} // namespace
} // namespace oru::plugin_common
