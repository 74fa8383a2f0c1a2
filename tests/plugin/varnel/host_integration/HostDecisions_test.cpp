// The host integration's decisions that need no window: the Prepare buffer space, the after-OK
// setting, where BRUSH is offered and when the host's two warnings are shown.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HostCore.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/host_integration/photoshop/PSPluginApplication.h"
#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterInterface.h"
#include "plugin/varnel/host_integration/photoshop/common/ApplicationControllerPhotoshop.h"
#include "plugin/varnel/host_integration/photoshop/common/WindowFormPhotoshop.h"
#include "plugin/varnel/host_integration/photoshop/filter/BasePluginConstantsStore.h"
#include "plugin/varnel/host_integration/photoshop/filter/PhotoshopVarnel.h"
#include "util/AssertionRecorder.h"

namespace oru::test {
namespace {

using text::FastString;
namespace host = platform::host;

// A registered global configuration in a file of its own, gone with the fixture.
class ConfigurationFixture : public ::testing::Test
{
protected:
    // Makes the configuration and registers it as the global instance, since the functions under
    // test take no configuration argument and look it up themselves.
    void SetUp() override
    {
        // The process id keeps test processes running side by side from sharing a file. Tests
        // within one process reuse the path one after another, which is why TearDown has to delete
        // it.
        _path = "/tmp/oru_host_decisions_" + std::to_string(::getpid()) + ".cfg";
        _configuration = util::SharedPtr<plugin_common::GlobalConfiguration>(
            new plugin_common::GlobalConfiguration(FastString(_path)));
        plugin_common::GlobalConfiguration::Instance(_configuration);
    }
    void TearDown() override
    {
        // Released before the file is removed; in the other order, a write made on release would
        // leave the file behind.
        _configuration.reset();
        std::remove(_path.c_str());
    }
    // Valid only between SetUp and TearDown, as it dereferences the pointer unchecked.
    plugin_common::GlobalConfiguration& configuration() { return *_configuration; }

private:
    std::string _path;
    util::SharedPtr<plugin_common::GlobalConfiguration> _configuration;
};

using BufferSpace = ConfigurationFixture;

TEST_F(BufferSpace, FollowsTheConfiguredLimit)
{
    // Has to come before the loop, which stores a value under the key.
    EXPECT_EQ(varnel::configuredBufferSpace(0x3000000), 0) << "unset";
    struct Case
    {
        std::int32_t configured;
        std::int64_t maxSpace;
        std::int64_t expected;
    };
    // A positive limit is used as it is, but at most 0xA00000 below the maximum: 0x4000000 against
    // 0x3000000 gives 0x2600000. A negative one counts back from the maximum, with -1 meaning all
    // of it, so -0x100001 leaves 0x100000 unused. With a maximum of 0x800000 the margin alone is
    // larger than the space, and the result is 0 rather than negative.
    const Case cases[] = {
        {0x1400000, 0x3000000, 0x1400000}, {0x4000000, 0x3000000, 0x3000000 - 0xA00000},
        {-1, 0x3000000, 0x3000000},        {-0x100001, 0x3000000, 0x3000000 - 0x100000},
        {0x100000, 0x800000, 0},           {0, 0x3000000, 0},
    };
    for (const Case& c : cases) {
        configuration().setInt(FastString("INTERN"), FastString("maxMemPS"), c.configured, true);
        EXPECT_EQ(varnel::configuredBufferSpace(c.maxSpace), c.expected) << c.configured << " " << c.maxSpace;
    }
}

using AfterOk = ConfigurationFixture;

TEST_F(AfterOk, StoredNamesAndTheDefault)
{
    using Controller = varnel::ApplicationControllerPhotoshop;
    // Asked while the file is still empty; the loop below stores a text on each pass.
    EXPECT_EQ(Controller::afterOkAction(), Controller::FilterToSeparateLayer) << "missing";
    // Both spellings of the separate layer are accepted. Names are compared with case, so the
    // lower-case text counts as unknown and falls back to the separate layer, as the empty one
    // does. The current layer comes first, so the second case also shows that the setting is read
    // anew on each call.
    const std::pair<const char*, Controller::AfterOkAction> cases[] = {
        {"FILTER_TO_CURRENT_LAYER", Controller::FilterToCurrentLayer},
        {"FILTER_TO_SEPERATE_LAYER", Controller::FilterToSeparateLayer},
        {"FILTER_TO_SEPARATE_LAYER", Controller::FilterToSeparateLayer},
        {"filter_to_current_layer", Controller::FilterToSeparateLayer},
        {"", Controller::FilterToSeparateLayer},
    };
    for (const auto& [text, expected] : cases) {
        configuration().setString(FastString("AfterOKClick Settings"), FastString("action_after_ok"),
                                  FastString(text), true);
        EXPECT_EQ(Controller::afterOkAction(), expected) << text;
    }
}

// The smallest concrete filter: the run methods are stubs that report 0, and the tests use it only
// as the object whose host state is asked.
class Filter : public photoshop::PhotoshopFilterInterface
{
public:
    using PhotoshopFilterInterface::PhotoshopFilterInterface;
    std::int32_t runAbout() override { return 0; }
    std::int32_t runWithDialog() override { return 0; }
    std::int32_t runWithoutDialog() override { return 0; }
};

// A simulated host with a filter attached. The members are destroyed in reverse order, filter,
// record, core, so the core outlives the record made from it; keep the declaration order.
struct Host
{
    Host(bool photoshop, bool smart, std::int32_t incoming, bool dialog)
    {
        hostapp::HostCore::Options options;
        options.photoshopHost = photoshop;
        core = std::make_unique<hostapp::HostCore>(32, 32, 1, false, options);
        core->setSmartObject(smart);
        // The recorded state and the dialog flag are set only for the image editor; for another
        // host, incoming and dialog have no effect. An incoming value of 0 sets no descriptor at
        // all, which stands for "nothing recorded".
        if (photoshop) {
            if (incoming)
                core->setDescriptor({hostapp::DescriptorEntry::integer(host::fourCC("dRes"), incoming)});
            core->setPlayInfo(dialog ? host::kPlayShowDialog : 0);
        }
        // Made after the core has been filled, so the filter meets the finished host state from
        // the start.
        record = photoshop::PhotoshopFilterRecord::Ptr(new photoshop::PhotoshopFilterRecord(core->record()));
        filter = std::make_unique<Filter>(record, nullptr, nullptr);
    }
    std::unique_ptr<hostapp::HostCore> core;
    photoshop::PhotoshopFilterRecord::Ptr record;
    std::unique_ptr<Filter> filter;
};

TEST(WindowFormPhotoshop, BrushOnlyWhereTheHostCanApplyIt)
{
    struct Case
    {
        bool photoshop, smart;
        std::int32_t incoming;
        bool brush;
    };
    // The smart object outweighs a recorded state: with state 2 it still gets no BRUSH, while a
    // normal layer with state 1 does.
    const Case cases[] = {
        {true, false, 0, true},                           // the image editor proper, a normal layer
        {true, true, 0, false},                           // a smart object never
        {true, true, 2, false},   {true, false, 1, true}, // a recorded result state
        {false, false, 0, false},                         // another host without a recorded state
    };
    for (const Case& c : cases) {
        Host h(c.photoshop, c.smart, c.incoming, true);
        EXPECT_EQ(varnel::WindowFormPhotoshop::brushWanted(*h.filter), c.brush)
            << c.photoshop << c.smart << c.incoming;
    }
}

// Replaces the warning window with a log, so the decision whether to warn can be tested without a
// user interface.
class Warnings : public photoshop::PSPluginApplication
{
public:
    using PSPluginApplication::PSPluginApplication;
    // One "key: message" entry for each warning that would have appeared.
    std::vector<std::string> shown;
    // The simulated user's answer, returned from runWarning.
    bool tickDoNotShowAgain = false;

protected:
    // The parent window is ignored here, which lets the tests pass a made-up, non-null pointer.
    bool runWarning(gui::Window*, const char* stickyKey, const char* message) override
    {
        shown.push_back(std::string(stickyKey) + ": " + message);
        return tickDoNotShowAgain;
    }
};

using HostWarnings = ConfigurationFixture;

TEST_F(HostWarnings, SmartObjectWarningOncePerApplicationAndOnlyWithTheEditor)
{
    AssertionRecorder assertions;
    // The window stands for the editor's main window; only its presence matters here.
    auto* window = reinterpret_cast<gui::Window*>(0x1);
    {
        Host h(true, true, 0, true);
        Warnings app(h.filter.get());
        app.tickDoNotShowAgain = true;
        app.showSmartObjectWarning(window);
        app.showSmartObjectWarning(window);
        // Two calls, one entry. ASSERT is needed because the next line indexes the list.
        ASSERT_EQ(app.shown.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this is a "begins
        // with" check.
        EXPECT_EQ(app.shown[0].rfind("ShowWarningSmartObject: ", 0), 0u);
        // The tick is stored as false under the warning's key, and the next block depends on
        // finding it there.
        EXPECT_FALSE(configuration().getBool(FastString("Sticky UI States"),
                                             FastString("ShowWarningSmartObject"), true));
    }
    {
        // Ticked "Do not show again" earlier: nothing any more.
        Host h(true, true, 0, true);
        // A new application has no memory of earlier warnings, so its silence can come only from
        // the stored flag.
        Warnings app(h.filter.get());
        app.showSmartObjectWarning(window);
        EXPECT_TRUE(app.shown.empty());
    }
    // Switched on again; otherwise the stored false would silence the cases below whatever the
    // host state.
    configuration().setBool(FastString("Sticky UI States"), FastString("ShowWarningSmartObject"), true, true);
    // Each pair lacks one condition: first the smart object, then the dialog.
    for (const auto& [smart, dialog] : {std::pair{false, true}, std::pair{true, false}}) {
        Host h(true, smart, 0, dialog);
        Warnings app(h.filter.get());
        app.showSmartObjectWarning(window);
        EXPECT_TRUE(app.shown.empty()) << smart << dialog;
        // The first call decided for the application, even though it showed nothing.
        h.core->setSmartObject(true);
        app.showSmartObjectWarning(window);
        EXPECT_TRUE(app.shown.empty()) << smart << dialog;
    }
    // Warnings with a parent window raise no assertion, unlike the null parent in the next test.
    EXPECT_EQ(assertions.count(), 0u);
}

TEST_F(HostWarnings, CreateLayerWarningNamesTheProductTwice)
{
    AssertionRecorder assertions;
    util::SharedPtr<plugin_common::PluginConstantsStore> store(new varnel::BasePluginConstantsStore());
    // Installed before the warning is built, since its text takes the product name from this
    // store.
    plugin_common::PluginConstantsStore::setInstance(store);
    Host h(false, false, 0, true);
    Warnings app(h.filter.get());
    // A null parent is reported by an assertion, but the warning is still shown.
    app.showCreateLayerWarning(nullptr);
    EXPECT_EQ(assertions.count(), 1u) << "a warning without a parent window is reported";
    ASSERT_EQ(app.shown.size(), 1u);
    const std::string& text = app.shown[0];
    EXPECT_EQ(text.rfind("ShowWarningCreateLayer: Tonvale 2 was not able", 0), 0u) << text;
    EXPECT_NE(text.find("apply Tonvale 2 to a separate layer"), std::string::npos) << text;
    configuration().setBool(FastString("Sticky UI States"), FastString("ShowWarningCreateLayer"), false,
                            true);
    app.showCreateLayerWarning(reinterpret_cast<gui::Window*>(0x1));
    // With the flag stored as false the second call adds nothing, though this time it has a
    // window.
    EXPECT_EQ(app.shown.size(), 1u);
}

} // namespace
} // namespace oru::test
