/*
 * Checks where a SnapPanel puts its header band and client, and how it collapses and expands.
 * Tests build a panel with make(), drive it by calls, mouse events or viewport ticks, and compare
 * geometry, visibility and the signal log. Tests that alter the style metrics do so before make(),
 * so the panel is laid out with them from the start. The fixture's eight margins all differ, so a
 * swapped pair shows in the numbers.
 */
#include "gui/SnapPanel.h"

#include "CaptionTestStyle.h"
#include "gui/FrameLayout.h"
#include "gui/WidgetAnimation.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/TestApplication.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;
using text::FastString;

namespace {

// A widget whose hints ignore the space offered, so expected geometry can be worked out by hand.
// The optional flag is set on destruction to reveal ownership, and must outlive the box.
struct Box : Widget
{
    explicit Box(GuiVec2 h, bool* deleted = nullptr) : Widget(false, true), hint(h), deletedFlag(deleted)
    {
        setAutoSize(true);
    }
    ~Box() override
    {
        if (deletedFlag)
            *deletedFlag = true;
    }
    GuiVec2 sizeHintFor(GuiVec2) override { return hint; }
    GuiVec2 sizeHint() override { return hint; }
    GuiVec2 hint;
    bool* deletedFlag;
};

GuiRect geometryOf(const Widget& w)
{
    return GuiRect(w.position(), w.position() + w.size());
}

GuiRect rect(double x, double y, double w, double h)
{
    return GuiRect(GuiVec2(x, y), GuiVec2(x + w, y + h));
}

struct SnapPanelTest : ::testing::Test
{
    SnapPanelTest()
    {
        style.metrics = {{"Panel/ButtonSize", 20},       {"Panel/ButtonLeftMargin", 1},
                         {"Panel/ButtonTopMargin", 2},   {"Panel/ButtonRightMargin", 3},
                         {"Panel/ButtonBottomMargin", 4}, {"Panel/ClientLeftMargin", 5},
                         {"Panel/ClientTopMargin", 6},   {"Panel/ClientRightMargin", 7},
                         {"Panel/ClientBottomMargin", 8}};
        viewport.setStyle(&style);
    }

    // A panel with the given header side and a 50 x 40 client, in the viewport.
    SnapPanel& make(std::int32_t side)
    {
        // The new panel is built before reset() destroys the old one, so a reference from an
        // earlier make() dangles afterwards. The shared client then moves to the new panel.
        panel.reset(new SnapPanel(side, FastString("PanelBack"), FastString("PanelButton"), FastString("Panel")));
        viewport.root()->addChild(panel.get());
        panel->setClient(&client);
        panel->OnExpandedChanged.connect([this](const bool& e) { log.push_back(e ? "expanded 1" : "expanded 0"); });
        panel->OnExpanded.connect([this] { log.push_back("expanded"); });
        return *panel;
    }

    testkit::ScopedTestApplication app;
    testkit::CaptionTestStyle style;
    FakeViewport viewport{GuiVec2(1000, 1000)};
    Box client{GuiVec2(50, 40)};
    std::unique_ptr<SnapPanel> panel;
    std::vector<std::string> log;
};

} // namespace

TEST_F(SnapPanelTest, HeaderAndClientArePlacedByTheMarginsOfEachSide)
{
    struct Case
    {
        std::int32_t side;
        GuiVec2 size;
        GuiRect header, client;
    };
    // With the header on top, the width is 5 + 50 + 7 = 62 and the height is 2 + 20 + 4 for the
    // band plus 6 + 40 + 8 for the client, 80 in all. The client starts at 26 + 6 = 32. A band at
    // the side adds 1 + 20 + 3 = 24 to the width instead.
    const Case cases[] = {
        {SnapPanel::HeaderTop, GuiVec2(62, 80), rect(1, 2, 58, 20), rect(5, 32, 50, 40)},
        {SnapPanel::HeaderBottom, GuiVec2(62, 80), rect(1, 56, 58, 20), rect(5, 6, 50, 40)},
        {SnapPanel::HeaderLeft, GuiVec2(86, 54), rect(1, 2, 20, 48), rect(29, 6, 50, 40)},
        {SnapPanel::HeaderRight, GuiVec2(86, 54), rect(63, 2, 20, 48), rect(5, 6, 50, 40)},
    };
    for (const Case& c : cases) {
        SnapPanel& p = make(c.side);
        EXPECT_EQ(p.size(), c.size) << c.side;
        EXPECT_EQ(geometryOf(*p.headerWidget()), c.header) << c.side;
        EXPECT_EQ(geometryOf(client), c.client) << c.side;
        EXPECT_TRUE(p.button()->isChecked());
    }
}

TEST_F(SnapPanelTest, ClientFillsThePanelOnlyWhenAskedTo)
{
    SnapPanel& p = make(SnapPanel::HeaderTop);
    p.setAutoSize(false);
    p.resize(100, 120);
    // The width follows the panel, 100 - 5 - 7 = 88, but the height stays at the client's hint.
    // Filling makes it 120 - 26 - 6 - 8 = 80.
    EXPECT_EQ(geometryOf(client), rect(5, 32, 88, 40));
    p.setClientFillsPanel(true);
    p.relayout();
    EXPECT_EQ(geometryOf(client), rect(5, 32, 88, 80));
}

TEST_F(SnapPanelTest, CollapsingWithoutAnimationShrinksToTheHeaderBandAtOnce)
{
    SnapPanel& p = make(SnapPanel::HeaderTop);
    p.setAnimated(false);
    p.collapse();
    EXPECT_TRUE(p.isCollapsed());
    EXPECT_FALSE(client.targetState().visible);
    // The band is 2 + 20 + 4 high; the width stays that of the client with its margins.
    EXPECT_EQ(p.size(), GuiVec2(62, 26));
    EXPECT_EQ(p.sizeHint(), GuiVec2(62, 26));

    // The panel is already collapsed, so this adds nothing to the log. The expand() after it
    // reports both signals, OnExpandedChanged first.
    p.setCollapsed(true, false);
    p.expand();
    EXPECT_TRUE(client.targetState().visible);
    EXPECT_EQ(p.size(), GuiVec2(62, 80));
    EXPECT_EQ(log, (std::vector<std::string>{"expanded 0", "expanded 1", "expanded"}));
}

TEST_F(SnapPanelTest, AnimatedCollapseHidesTheClientWhenTheFadeEnds)
{
    SnapPanel& p = make(SnapPanel::HeaderTop);
    p.collapse();
    EXPECT_EQ(log, (std::vector<std::string>{"expanded 0"}));
    EXPECT_TRUE(p.isAnimating());
    viewport.tick(0.15);
    EXPECT_TRUE(client.targetState().visible);
    EXPECT_GT(p.height(), 26);
    EXPECT_LT(p.height(), 80);
    viewport.tick(0.2);
    EXPECT_FALSE(p.isAnimating());
    EXPECT_FALSE(client.targetState().visible);
    EXPECT_EQ(p.size(), GuiVec2(62, 26));

    // Expanding shows the client first, then grows.
    p.expand();
    EXPECT_TRUE(client.targetState().visible);
    EXPECT_EQ(p.height(), 26);
    viewport.tick(0.4);
    EXPECT_EQ(p.height(), 80);
}

TEST_F(SnapPanelTest, ReplacedAnimationLeavesTheClientAlone)
{
    SnapPanel& p = make(SnapPanel::HeaderTop);
    p.collapse();
    viewport.tick(0.1);
    // This replaces the collapse animation midway. Replacing it must not hide the client on the
    // spot; the client is hidden by the time the new 0.5 animation has run out.
    p.resize(GuiVec2(62, 30), new LinearFadeAnimation(0.5));
    EXPECT_TRUE(client.targetState().visible);
    viewport.tick(0.6);
    EXPECT_FALSE(client.targetState().visible);
}

TEST_F(SnapPanelTest, ClickOnTheHeaderToggles)
{
    SnapPanel& p = make(SnapPanel::HeaderTop);
    p.setAnimated(false);
    viewport.mouseDown(GuiVec2(10, 10));
    viewport.mouseUp(GuiVec2(10, 10));
    EXPECT_TRUE(p.isCollapsed());
    EXPECT_EQ(log, (std::vector<std::string>{"expanded 0"}));
}

TEST_F(SnapPanelTest, HeaderBandFollowsButtonSize)
{
    // No "ButtonSize": no band, and the toggle is hidden.
    style.metrics.erase("Panel/ButtonSize");
    SnapPanel& p = make(SnapPanel::HeaderTop);
    EXPECT_FALSE(p.button()->targetState().visible);
    // The button margins vanish with the band: 6 + 40 + 8 = 54, without the extra 2 + 4.
    EXPECT_EQ(p.size(), GuiVec2(62, 54));
    EXPECT_EQ(geometryOf(client), rect(5, 6, 50, 40));

    // Negative: the header's own hint decides.
    style.metrics["Panel/ButtonSize"] = -1;
    // This destroys the panel behind p, so only q may be used from here on.
    SnapPanel& q = make(SnapPanel::HeaderTop);
    q.setCaption("Section");
    const double band = q.button()->sizeHint().y;
    EXPECT_GT(band, 5);
    EXPECT_TRUE(q.button()->targetState().visible);
    EXPECT_EQ(q.headerWidget()->height(), band);
    EXPECT_EQ(q.size().y, 2 + band + 4 + 54);
}

TEST_F(SnapPanelTest, CustomHeaderReplacesTheToggleUntilReset)
{
    SnapPanel& p = make(SnapPanel::HeaderTop);
    bool deleted = false;
    Box* header = new Box(GuiVec2(10, 10), &deleted);
    p.setOwnedHeaderWidget(header);
    EXPECT_EQ(p.headerWidget(), header);
    EXPECT_FALSE(p.button()->targetState().visible);
    EXPECT_EQ(geometryOf(*header), rect(1, 2, 58, 20));

    // Null brings the toggle back and deletes the owned header, so the header pointer is dead
    // after this call.
    p.setHeaderWidget(nullptr);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(p.headerWidget(), p.button());
    EXPECT_TRUE(p.button()->targetState().visible);

    // A custom header taken away elsewhere leaves no dangling header behind.
    Box loose(GuiVec2(10, 10));
    // The panel does not own this one: it lives on the stack and has to leave before the scope
    // ends.
    p.setHeaderWidget(&loose);
    p.removeChild(&loose);
    EXPECT_EQ(p.headerWidget(), p.button());
    EXPECT_EQ(p.button()->parent(), &p);
}

TEST_F(SnapPanelTest, OwnedClientLayoutIsReplacedNotRemoved)
{
    SnapPanel& p = make(SnapPanel::HeaderTop);
    FrameLayout* layout = new FrameLayout;
    p.setClientLayout(layout);
    EXPECT_EQ(p.client(), layout);
    EXPECT_EQ(client.parent(), nullptr);

    // Has to exist before removeChild() to record the failed check. The layout is still dropped as
    // client, and a new client is accepted afterwards.
    test::AssertionRecorder asserts;
    p.removeChild(layout);
    EXPECT_TRUE(asserts.saw("!_ownedClient"));
    EXPECT_EQ(p.client(), nullptr);
    p.setClient(&client);
    EXPECT_EQ(p.client(), &client);
}

TEST_F(SnapPanelTest, AnimatedCollapseWithoutASizeChangeStillHidesTheClient)
{
    for (const char* key : {"ClientTopMargin", "ClientBottomMargin"})
        style.metrics[std::string("Panel/") + key] = 0;
    // Without client height or vertical margins, the expanded and collapsed heights are both 2 +
    // 20 + 4 = 26. There is no size change to animate, so the client has to be hidden at once,
    // without a tick.
    client.hint = GuiVec2(50, 0);
    SnapPanel& p = make(SnapPanel::HeaderTop);
    const GuiVec2 before = p.size();
    p.collapse();
    EXPECT_EQ(p.size(), before);
    EXPECT_FALSE(client.targetState().visible);
}
