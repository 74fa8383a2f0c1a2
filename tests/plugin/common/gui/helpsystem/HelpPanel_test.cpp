/*
 * Tests the help panel on two levels: the container that scrolls one piece of content, and the
 * whole panel fed by the controller's show and hide signals. Time is moved by hand: advanceTime
 * runs down the wait before scrolling, and tick moves the animation that follows. Content objects
 * belong to the test and create widgets on request; the container takes over those widgets and
 * deletes them when they are replaced. Tests that load a second style put the fixture's style back
 * before the local one is destroyed.
 */
#include "plugin/common/gui/helpsystem/HelpPanel.h"

#include "gui/FrameLayout.h"
#include "gui/Label.h"
#include "gui/Pusher.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/helpsystem/HelpIds.h"
#include "plugin/common/gui/helpsystem/HelpTestController.h"
#include "plugin/common/gui/helpsystem/UserInfoProvider.h"

#include <gtest/gtest.h>

namespace oru::plugin_common {

namespace help_panel_test {
namespace test = oru::test;
namespace {

using gui::GuiVec2;
using text::FastString;

// Content of a fixed height at any width.
struct TallWidget : gui::Widget
{
    // The optional counter follows the number of living instances, which shows a test when the
    // container deletes a widget.
    explicit TallWidget(double h, int* alive = nullptr) : gui::Widget(false, true), height(h), alive(alive)
    {
        if (alive)
            ++*alive;
    }
    ~TallWidget() override
    {
        if (alive)
            --*alive;
    }
    // Takes whatever width is offered and ignores the offered height, so the overflow in a
    // container is simply the difference of the two heights.
    GuiVec2 sizeHintFor(GuiVec2 available) override { return GuiVec2(available.x, height); }
    GuiVec2 sizeHint() override { return sizeHintFor(size()); }
    double height;
    int* alive;
};

struct TallContent : UserInfoContainer
{
    explicit TallContent(double h) : height(h) {}
    gui::Widget* createWidget() override { return new TallWidget(height); }
    // Keeps the last format received, so a test can check which style part the panel chose for the
    // caption and which for the body.
    void applyTextFormat(const InfoTextFormat& f) override { format = f; }
    double height;
    InfoTextFormat format;
};

struct ContentContainerTest : ::testing::Test
{
    ContentContainerTest()
    {
        // The visible height of 100 is the base for the scroll tests: a body of 170 overflows by
        // 70, one of 80 fits.
        container.resize(GuiVec2(200, 100));
        viewport.root()->addChild(&container);
    }
    ~ContentContainerTest() override { viewport.root()->removeChild(&container); }

    double contentY() const { return container.content()->position().y; }

    gui::testkit::FakeViewport viewport{GuiVec2(400, 400)};
    HelpPanel::ContentContainer container;
};

TEST_F(ContentContainerTest, ATallBodyScrollsFromThreePointFiveToFivePointFiveSeconds)
{
    container.setContent(new TallWidget(170));
    container.startAutoScroll();
    // At 3.4 s the wait of 3.5 s is still running; the next 0.1 s completes it and starts the
    // animation.
    viewport.advanceTime(3.4);
    EXPECT_FALSE(container.content()->isAnimating());
    viewport.advanceTime(0.1);
    ASSERT_TRUE(container.content()->isAnimating());
    // The scroll covers 170 - 100 = 70 in two seconds, so after one second the content stands at
    // -35 and after two at -70, with its end at the container's lower edge.
    viewport.tick(1.0);
    EXPECT_NEAR(contentY(), -35.0, 1e-9);
    viewport.tick(1.0);
    EXPECT_NEAR(contentY(), -70.0, 1e-9);
    EXPECT_FALSE(container.content()->isAnimating());
    EXPECT_TRUE(container.isScrolled());
    // Later layouts keep the end in view.
    container.layoutContent();
    EXPECT_NEAR(contentY(), -70.0, 1e-9);
}

TEST_F(ContentContainerTest, NewContentRestartsTheWaitAndClearingCancelsIt)
{
    container.setContent(new TallWidget(170));
    container.startAutoScroll();
    viewport.advanceTime(3.0);
    // New content after 3.0 s starts the wait afresh. Another 3.0 s makes 6.0 s since the first
    // start and still nothing moves; the last 0.5 s completes the new 3.5 s.
    container.setContent(new TallWidget(170));
    container.startAutoScroll();
    viewport.advanceTime(3.0);
    EXPECT_FALSE(container.content()->isAnimating());
    viewport.advanceTime(0.5);
    EXPECT_TRUE(container.content()->isAnimating());

    container.setContent(new TallWidget(170));
    container.startAutoScroll();
    // The wait has to end together with the content, or it would run out with nothing left to
    // scroll.
    container.clear();
    EXPECT_FALSE(container.isScrollPending());
    EXPECT_EQ(viewport.advanceTime(5.0), 0);
}

TEST_F(ContentContainerTest, AShortBodyNeverScrolls)
{
    container.setContent(new TallWidget(80));
    container.startAutoScroll();
    // Far beyond the 3.5 s wait, so the body stays put because 80 fits into 100 and not because it
    // is too early.
    viewport.advanceTime(10.0);
    EXPECT_FALSE(container.content()->isAnimating());
    EXPECT_EQ(contentY(), 0.0);
    EXPECT_FALSE(container.isScrolled());
}

TEST_F(ContentContainerTest, ContentReplacedUnderThePointerLivesUntilThePointerLeaves)
{
    int alive = 0;
    container.setContent(new TallWidget(50, &alive));
    // The point lies inside the container's 200 x 100. From here on a replaced widget is kept
    // beside the new one, hence the count of 2.
    viewport.mouseMove(GuiVec2(10, 10));
    ASSERT_TRUE(container.isPointerInside());
    container.setContent(new TallWidget(50, &alive));
    EXPECT_EQ(alive, 2);
    // Moves to a point outside the container but within the viewport; leaving is what deletes the
    // widget that was held back.
    viewport.mouseMove(GuiVec2(300, 300));
    EXPECT_EQ(alive, 1);
    // Without the pointer over it, replaced content goes at once.
    container.setContent(new TallWidget(50, &alive));
    EXPECT_EQ(alive, 1);
}

struct HelpPanelTest : ::testing::Test
{
    HelpPanelTest()
    {
        // The style parts named here are what the content objects later receive as format. They
        // are set before the panel joins the viewport, which is when it reads its style.
        style.metrics["HelpPanel/PanelHeight"] = 150;
        style.metrics["HelpPanel/HeaderHeight"] = 20;
        style.strings["HelpPanel/BodyTextPart"] = "HelpBody";
        style.strings["HelpPanel/CaptionTextPart"] = "HelpCaption";
        viewport.setStyle(&style);
        viewport.root()->addChild(&panel);
        controller->showHelpPanel = true;
    }
    ~HelpPanelTest() override { viewport.root()->removeChild(&panel); }

    test::HelpControllerScope controller;
    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport viewport{GuiVec2(300, 600)};
    HelpPanel panel{FastString("HelpPanel"), controller.controller};
};

TEST_F(HelpPanelTest, ShowsAnnouncedContentWithThePanelsFormats)
{
    TallContent caption(20), body(400);
    // The signal passes only the addresses of the two local objects; the panel formats them and
    // asks each for a widget.
    controller->OnShowUserInfo.emit(UserInfoContent{&caption, &body});
    EXPECT_EQ(caption.format.styleName, FastString("HelpCaption"));
    EXPECT_EQ(caption.format.wrapMode, 2);
    EXPECT_EQ(body.format.styleName, FastString("HelpBody"));
    ASSERT_NE(panel.bodyContainer()->content(), nullptr);
    // Automatic scrolling is for the body alone; the caption never waits for it.
    EXPECT_TRUE(panel.bodyContainer()->isScrollPending());
    EXPECT_FALSE(panel.captionContainer()->isScrollPending());

    // No help content of the panel's own is installed in this test, so hiding leaves both
    // containers empty.
    controller->OnHideUserInfo.emit();
    EXPECT_EQ(panel.captionContainer()->content(), nullptr);
    EXPECT_EQ(panel.bodyContainer()->content(), nullptr);
    EXPECT_FALSE(panel.bodyContainer()->isScrollPending());
}

// Wrapped text: no line fits a zero width, one line fits any other.
struct WrappedContent : UserInfoContainer
{
    struct Text : gui::Widget
    {
        Text() : gui::Widget(false, true) {}
        GuiVec2 sizeHintFor(GuiVec2 available) override
        {
            // Measured at width 0 the text has height 0, so a caption laid out before it has a
            // width must be measured again once it gets one.
            return available.x > 0 ? GuiVec2(available.x, 16) : GuiVec2(0, 0);
        }
        GuiVec2 sizeHint() override { return sizeHintFor(size()); }
    };
    gui::Widget* createWidget() override { return new Text; }
    void applyTextFormat(const InfoTextFormat&) override {}
};

// As in the left panel: the panel at the foot of a column that gives it its width. The caption
// line was laid out while empty and kept a height of 0 for every later text.
TEST_F(HelpPanelTest, TheCaptionGetsTheHeightOfItsWrappedText)
{
    // The fixture has already put the panel under the root, so it is taken out before the column
    // becomes its parent.
    viewport.root()->removeChild(&panel);
    gui::FrameLayout column;
    column.setAutoSize(false);
    viewport.root()->addChild(&column);
    column.add(&panel, gui::FrameLayout::Bottom);
    // The column gets its size after the panel was added, so the panel's width of 250 arrives
    // through a later layout.
    column.resize(GuiVec2(250, 600));
    panel.setCollapsed(false, false);
    WrappedContent caption, body;
    controller->OnShowUserInfo.emit(UserInfoContent{&caption, &body});
    ASSERT_NE(panel.captionContainer()->content(), nullptr);
    EXPECT_GT(panel.captionContainer()->width(), 200);
    EXPECT_GE(panel.captionContainer()->height(), 16);
    EXPECT_GE(panel.captionContainer()->content()->height(), 16);
    EXPECT_GE(panel.bodyContainer()->content()->height(), 16);
    // The column is local while the panel belongs to the fixture. The panel is released first and
    // then returned to the root, where the fixture's destructor expects it.
    column.removeAllChildren();
    viewport.root()->removeChild(&column);
    viewport.root()->addChild(&panel);
}

// With the product's help content the open panel shows its own text whenever no control's text
// is on show: after a style change and after the pointer left the last control.
TEST_F(HelpPanelTest, WithoutAHoveredControlThePanelExplainsItself)
{
    util::SharedPtr<UserInfoProvider> provider(new UserInfoProvider);
    addInfoText(provider.get(), FastString(helpids::CommonInstantHelpPanel), FastString("INSTANT HELP"),
                FastString("Hover over a control."));
    oru::test::setAsController(controller->userInfoProvider, provider);
    gui::testkit::FakeStyle reloaded;
    // Loading a style rebuilds the panel's content, and with a provider present that brings up its
    // own text without any hovering.
    viewport.setStyle(&reloaded);
    auto* shown = dynamic_cast<gui::Label*>(panel.bodyContainer()->content());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->caption(), FastString("Hover over a control."));

    TallContent caption(20), body(40);
    controller->OnShowUserInfo.emit(UserInfoContent{&caption, &body});
    // The control's body is a TallWidget, so a failed cast to Label shows that the panel's own
    // text has given way.
    EXPECT_FALSE(dynamic_cast<gui::Label*>(panel.bodyContainer()->content()));
    controller->OnHideUserInfo.emit();
    shown = dynamic_cast<gui::Label*>(panel.bodyContainer()->content());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->caption(), FastString("Hover over a control."));
    viewport.setStyle(&style);
    oru::test::setAsController(controller->userInfoProvider, {});
}

TEST_F(HelpPanelTest, AStyleChangeEmptiesTheContainers)
{
    TallContent caption(20), body(40);
    // Calls the handler directly instead of going through the controller's signal.
    panel.onShowUserInfo(UserInfoContent{&caption, &body});
    ASSERT_NE(panel.bodyContainer()->content(), nullptr);
    gui::testkit::FakeStyle reloaded;
    viewport.setStyle(&reloaded);
    // With no provider installed there is no text of the panel's own to take the place of the
    // removed content.
    EXPECT_EQ(panel.bodyContainer()->content(), nullptr);
    viewport.setStyle(&style);
}

TEST_F(HelpPanelTest, CloseButtonClosesOnce)
{
    int changes = 0;
    // The connection is declared after the counter it refers to, so it is cut before the counter
    // goes out of scope.
    util::ScopedConnection c(controller->showHelpPanel.OnValueChange.connect([&](const bool&) { ++changes; }));
    panel.onCloseClicked();
    EXPECT_FALSE(controller->showHelpPanel.get());
    // The value is already false, so this second click changes nothing and sends no signal; the
    // count stays at 1.
    panel.onCloseClicked();
    EXPECT_EQ(changes, 1);
}

struct LowerTranslator : i18n::ITranslator
{
    // Answers with "hilfe" for whatever key is asked, so this test checks the capitals and not the
    // key.
    FastString translate(const FastString&) const override { return FastString("hilfe"); }
};

TEST(HelpPanelTitleTest, TitleIsTheTranslationInCapitals)
{
    LowerTranslator translator;
    i18n::setTranslator(&translator);
    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport viewport{GuiVec2(300, 600)};
    viewport.setStyle(&style);
    HelpPanel panel{FastString("HelpPanel"), util::SharedPtr<ApplicationController>()};
    viewport.root()->addChild(&panel);
    // The translator is cleared only after the panel has read its style in the viewport, and
    // before the local object it points to is destroyed. The title keeps its translated text.
    i18n::setTranslator(nullptr);
    ASSERT_NE(panel.titleButton(), nullptr);
    EXPECT_EQ(panel.titleButton()->caption(), FastString("HILFE"));
    viewport.root()->removeChild(&panel);
}

} // namespace
} // namespace help_panel_test

} // namespace oru::plugin_common
