/*
 * Checks the instant help: which text is shown as the mouse moves over nested widgets, and what
 * the common help content consists of. In the first part a fake viewport turns mouse positions
 * into enter and leave events, the provider finds a widget's content through its registered id,
 * and the resulting show and hide signals land in the test controller. The second part fills a
 * provider without a viewport and reads the texts back through info. Texts are compared by
 * building the label a container creates and reading its caption.
 */
#include "plugin/common/gui/helpsystem/UserInfoProvider.h"

#include "gui/Label.h"
#include "gui/testkit/FakeViewport.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/helpsystem/HelpIds.h"
#include "plugin/common/gui/helpsystem/HelpTestController.h"
#include "plugin/common/gui/helpsystem/UserInfoContainer.h"

#include <gtest/gtest.h>

#include <memory>

namespace oru::plugin_common {

namespace user_info_provider_test {
namespace test = oru::test;
namespace {

using gui::GuiVec2;
using text::FastString;

// createWidget hands over a new widget, so it is deleted here; the cast is unchecked and needs a
// container that creates a gui::Label.
std::string textOf(UserInfoContainer* container)
{
    std::unique_ptr<gui::Widget> w(container->createWidget());
    return static_cast<gui::Label*>(w.get())->caption().toStdString();
}

// Adds the new widget to its parent but leaves deleting it to the caller, so the fixture puts each
// result in a unique_ptr.
gui::Widget* placed(gui::Widget* parent, double x, double y, double w, double h)
{
    auto* widget = new gui::Widget(false, true);
    widget->resize(GuiVec2(w, h));
    widget->setTransform(gui::GuiTransform::makeTranslation(GuiVec2(x, y)));
    parent->addChild(widget);
    return widget;
}

// A panel with a button inside it and a widget beside it, in a viewport the provider follows.
struct InstantHelpTest : ::testing::Test
{
    InstantHelpTest()
    {
        panel.reset(placed(viewport.root(), 0, 0, 200, 200));
        // The button covers x 20 to 70 and y 20 to 40 of the panel, so (30, 25) hits both and (5,
        // 5) the panel alone.
        buttonOwner.reset(button = placed(panel.get(), 20, 20, 50, 20));
        // Gets neither an id nor a text, unlike the widget outside, which has an id but no text.
        plainOwner.reset(plain = placed(panel.get(), 100, 100, 50, 20));
        outside.reset(placed(viewport.root(), 300, 300, 50, 50));
        registry().registerWidget(panel.get(), FastString("PanelId"));
        registry().registerWidget(button, FastString("ButtonId"));
        registry().registerWidget(outside.get(), FastString(helpids::CommonPresetBrowserArea));
        addInfoText(&provider, FastString("PanelId"), FastString("Panel"), FastString("About the panel"));
        addInfoText(&provider, FastString("ButtonId"), FastString("Button"), FastString("About the button"));
        provider.initialize(&viewport);
    }
    ~InstantHelpTest() override
    {
        for (const char* id : {"PanelId", "ButtonId", helpids::CommonPresetBrowserArea})
            registry().unregisterWidget(FastString(id));
        provider.detach();
    }

    WidgetRegistry& registry() { return static_cast<WidgetRegistry&>(*controller->widgetRegistry); }
    std::vector<std::string> shownCaptions()
    {
        std::vector<std::string> captions;
        for (const UserInfoContent& c : controller->shown)
            captions.push_back(textOf(c.caption));
        return captions;
    }

    test::HelpControllerScope controller;
    gui::testkit::FakeViewport viewport{GuiVec2(400, 400)};
    std::unique_ptr<gui::Widget> panel;
    // Children outlive their parent's destruction: the test owns them.
    std::unique_ptr<gui::Widget> buttonOwner, plainOwner;
    gui::Widget* button = nullptr;
    gui::Widget* plain = nullptr;
    std::unique_ptr<gui::Widget> outside;
    UserInfoProvider provider;
};

TEST_F(InstantHelpTest, PanelThenChildThenBackThenOutside)
{
    viewport.mouseMove(GuiVec2(5, 5));
    viewport.mouseMove(GuiVec2(30, 25));
    // Going back from the button signals the panel's text again with no hide in between; the hide
    // comes with the move to the widget outside, which has no text.
    viewport.mouseMove(GuiVec2(5, 5));
    viewport.mouseMove(GuiVec2(320, 320));
    EXPECT_EQ(controller->events, (std::vector<std::string>{"show", "show", "show", "hide"}));
    EXPECT_EQ(shownCaptions(), (std::vector<std::string>{"Panel", "Button", "Panel"}));
    EXPECT_EQ(provider.currentWidget(), nullptr);
}

TEST_F(InstantHelpTest, ChildWithoutContentKeepsTheAncestorsText)
{
    // Straight onto the child without text: the panel is entered too and its text shows.
    viewport.mouseMove(GuiVec2(110, 105));
    EXPECT_EQ(shownCaptions(), (std::vector<std::string>{"Panel"}));
    // The panel's text is already on show, so moving from the child onto the panel itself signals
    // nothing new.
    viewport.mouseMove(GuiVec2(5, 5));
    EXPECT_EQ(controller->events, (std::vector<std::string>{"show"}));
}

TEST_F(InstantHelpTest, EnteringTheChildDirectlyShowsTheChild)
{
    // The viewport enters the button, then the panel: the innermost stays on show.
    viewport.mouseMove(GuiVec2(30, 25));
    EXPECT_EQ(shownCaptions(), (std::vector<std::string>{"Button"}));
    EXPECT_EQ(provider.currentWidget(), button);
}

TEST_F(InstantHelpTest, RemovingTheHoveredWidgetLetsGoOfIt)
{
    viewport.mouseMove(GuiVec2(30, 25));
    // No mouse move follows before the first checks: taking the hovered child out is by itself
    // enough to bring the panel's text back.
    panel->removeChild(button);
    buttonOwner.reset();
    button = nullptr;
    // The panel's text came back; nothing points at the dead button.
    EXPECT_EQ(shownCaptions().back(), "Panel");
    EXPECT_EQ(provider.currentWidget(), panel.get());
    viewport.mouseMove(GuiVec2(320, 320));
    EXPECT_EQ(controller->events.back(), "hide");
}

TEST_F(InstantHelpTest, AFirstContentStaysForItsId)
{
    // The id got its text in the fixture's constructor, and this later one does not replace it.
    addInfoText(&provider, FastString("PanelId"), FastString("Other"), FastString("Other body"));
    viewport.mouseMove(GuiVec2(5, 5));
    EXPECT_EQ(shownCaptions(), (std::vector<std::string>{"Panel"}));
}

TEST(UserInfoProviderTest, NullViewportIsRefused)
{
    UserInfoProvider provider;
    EXPECT_FALSE(provider.initialize(nullptr));
}

// Lower case for every text, so a translation shows.
struct LowerTranslator : i18n::ITranslator
{
    FastString translate(const FastString& key) const override
    {
        std::string s = key.toStdString();
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return FastString(s.c_str());
    }
};

// info returns null for an id without content, so the id must be one that has a text.
std::string caption(const UserInfoProvider& provider, const char* id)
{
    return textOf(provider.info(FastString(id))->caption);
}
std::string body(const UserInfoProvider& provider, const char* id)
{
    return textOf(provider.info(FastString(id))->body);
}

TEST(CommonHelpContentTest, CaptionsInCapitalsAndTheProductNameInTheBodies)
{
    UserInfoProvider provider;
    addCommonHelpContent(&provider, FastString("Tonvale 2"));
    // Adding or removing a common help text changes this count, so the two have to be changed
    // together.
    EXPECT_EQ(provider.infoCount(), 31u);
    EXPECT_EQ(caption(provider, helpids::CommonOkButton), "SAVE/SAVE ALL BUTTON");
    // In a host the button reads OK, and so does its help.
    UserInfoProvider inHost;
    addCommonHelpContent(&inHost, FastString("Tonvale 2"), true);
    EXPECT_EQ(caption(inHost, helpids::CommonOkButton), "OK BUTTON");
    EXPECT_EQ(caption(inHost, helpids::CommonCancelButton), "CANCEL BUTTON");
    EXPECT_EQ(body(provider, helpids::CommonHelpButton), "Opens the online help of Tonvale 2.");
    EXPECT_NE(body(provider, helpids::CommonSettingsButton).find("settings of Tonvale 2:"), std::string::npos);
    EXPECT_NE(body(provider, helpids::CommonInstantHelpPanel).find("control of Tonvale 2 to"), std::string::npos);
    EXPECT_EQ(provider.info(FastString(helpids::CommonPresetBrowserArea)), nullptr);
    // Rows that share their texts still have containers of their own.
    EXPECT_NE(provider.info(FastString(helpids::CommonLoupeArea))->caption,
              provider.info(FastString(helpids::CommonLoupeButton))->caption);
}

TEST(CommonHelpContentTest, ZoomAndPanIsNeverTranslated)
{
    LowerTranslator translator;
    i18n::setTranslator(&translator);
    UserInfoProvider provider;
    addCommonHelpContent(&provider, FastString("Tonvale 2"));
    // The translator is a local object, so its address is taken back before the test ends. The
    // texts were translated when they were added: the checks below still see lower case although
    // the translator is gone.
    i18n::setTranslator(nullptr);
    EXPECT_EQ(caption(provider, helpids::CommonZoomPanControl), "ZOOM AND PAN");
    // The capital S shows that this body bypassed the translator, which would have given "select
    // one"; the capitals of the caption alone would not prove it.
    EXPECT_EQ(body(provider, helpids::CommonZoomPanControl).substr(0, 10), "Select one");
    // A lower-case translation still shows in capitals; the body is the translation.
    EXPECT_EQ(caption(provider, helpids::CommonCancelButton), "CANCEL BUTTON");
    EXPECT_EQ(body(provider, helpids::CommonCancelButton), "closes the editor and leaves the image unchanged.");
}

} // namespace
} // namespace user_info_provider_test

} // namespace oru::plugin_common
