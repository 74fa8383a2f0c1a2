/*
 * Checks how BoxLayout places, stretches and reorders its children, and how BottomPanel draws its
 * lines. Each layout test puts a box on the stack into the fake viewport's root, fills it with
 * blocks of known size and compares positions and sizes with sums worked out by hand. The blocks
 * belong to the fixture and outlive the box, so each test takes the box out of the root and the
 * blocks out of the box before it ends.
 */
#include "gui/BoxLayout.h"
#include "gui/BottomPanel.h"

#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;

namespace {

// A child that sizes itself to a fixed hint.
struct Block : Widget
{
    explicit Block(GuiVec2 h) : Widget(false, true), hint(h) { setAutoSize(true); }
    GuiVec2 sizeHint() override { return hint; }
    GuiVec2 hint;
};

struct BoxLayoutTest : ::testing::Test
{
    testkit::ScopedTestApplication app;
    FakeViewport viewport{GuiVec2(1000, 1000)};
    // Each block has its own allocation, so the pointers block() hands out stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<Block>> blocks;

    Block* block(double w, double h)
    {
        blocks.push_back(std::make_unique<Block>(GuiVec2(w, h)));
        return blocks.back().get();
    }
    // The body runs before the members are destroyed, so a block that still has a parent is
    // detached before it is freed.
    ~BoxLayoutTest() override
    {
        for (auto& b : blocks)
            if (b->parent())
                b->parent()->removeChild(b.get());
    }
};

TEST_F(BoxLayoutTest, StacksInEachDirectionWithoutSpacing)
{
    struct Case
    {
        std::int32_t direction;
        std::vector<double> expected; // the varying coordinate of each child
    };
    // Children 10, 20, 30 long in a 200 x 100 layout.
    const Case cases[] = {
        {BoxLayout::TopToBottom, {0, 10, 30}},
        {BoxLayout::BottomToTop, {90, 70, 40}},
        {BoxLayout::LeftToRight, {0, 10, 30}},
        {BoxLayout::RightToLeft, {190, 170, 140}},
    };
    // The reversed directions count back from the far edge: in a height of 100 the children start
    // at 100 - 10 = 90, 90 - 20 = 70 and 70 - 30 = 40.
    for (const Case& c : cases) {
        BoxLayout box(c.direction);
        viewport.root()->addChild(&box);
        box.resize(200, 100);
        std::vector<Block*> kids;
        for (double len : {10.0, 20.0, 30.0}) {
            kids.push_back(box.isHorizontal() ? block(len, 5) : block(5, len));
            box.add(kids.back());
        }
        for (size_t i = 0; i < kids.size(); ++i) {
            const GuiVec2 p = kids[i]->position();
            EXPECT_EQ(box.isHorizontal() ? p.x : p.y, c.expected[i]) << "direction " << c.direction << " child " << i;
            EXPECT_EQ(box.isHorizontal() ? p.y : p.x, 0.0);
        }
        const GuiVec2 hint = box.sizeHint();
        // Vertical hints are swapped so that one value fits all directions: 10 + 20 + 30 = 60
        // along the stack and 5 across it.
        EXPECT_EQ(box.isHorizontal() ? hint : GuiVec2(hint.y, hint.x), GuiVec2(60, 5)) << c.direction;
        viewport.root()->removeChild(&box);
        for (Block* k : kids)
            box.removeChild(k);
    }
}

TEST_F(BoxLayoutTest, StretchedEntriesSpanTheCrossExtent)
{
    BoxLayout box;
    viewport.root()->addChild(&box);
    box.resize(120, 300);
    Block* plain = block(40, 10);
    Block* stretched = block(40, 10);
    box.add(plain);
    box.addStretched(stretched);
    EXPECT_EQ(plain->size(), GuiVec2(40, 10));
    EXPECT_EQ(stretched->size(), GuiVec2(120, 10));
    // The stretch is a lasting property of the entry: it must follow a later change of the box's
    // width.
    box.resize(150, 300);
    EXPECT_EQ(stretched->size(), GuiVec2(150, 10));

    // A plain addChild stretches a child that sizes itself.
    Block* added = block(30, 10);
    box.addChild(added);
    EXPECT_EQ(added->size(), GuiVec2(150, 10));
    // Two entries of height 10 lie above it.
    EXPECT_EQ(added->position(), GuiVec2(0, 20));
    viewport.root()->removeChild(&box);
    box.removeAllChildren();
}

TEST_F(BoxLayoutTest, MovingEntriesRotatesTheOrder)
{
    BoxLayout box;
    viewport.root()->addChild(&box);
    box.resize(100, 100);
    Block* a = block(5, 10);
    Block* b = block(5, 20);
    Block* c = block(5, 30);
    Block* stranger = block(5, 5);
    box.add(a);
    box.add(b);
    box.add(c);

    // Moving the entry that is already in front changes nothing.
    box.moveToFront(a);
    EXPECT_EQ(box.entries(), (std::vector<Widget*>{a, b, c}));
    box.moveToFront(c);
    EXPECT_EQ(box.entries(), (std::vector<Widget*>{c, a, b}));
    EXPECT_EQ(c->position().y, 0);
    EXPECT_EQ(a->position().y, 30);
    // Several entries moved together keep the order of the list, not their order in the box.
    box.moveToBack(std::vector<Widget*>{c, a});
    EXPECT_EQ(box.entries(), (std::vector<Widget*>{b, c, a}));
    // A widget that is not in the box is ignored and does not get added.
    box.moveToBack(stranger);
    EXPECT_EQ(box.entries(), (std::vector<Widget*>{b, c, a}));
    // Below b and c: 20 + 30 = 50. Once c is removed, a moves up to 20.
    EXPECT_EQ(a->position().y, 50);

    box.removeChild(c);
    EXPECT_EQ(box.entries(), (std::vector<Widget*>{b, a}));
    EXPECT_EQ(a->position().y, 20);
    viewport.root()->removeChild(&box);
    box.removeAllChildren();
}

TEST_F(BoxLayoutTest, BottomPanelStacksItsLinesFromTheTop)
{
    BottomPanel panel;
    EXPECT_EQ(panel.margin(0), 15);
    EXPECT_EQ(panel.margin(2), 5);
    EXPECT_EQ(panel.horizontalSpacing(), 10);
    panel.resize(200, 40);
    panel._lines = {LineStyle(ColorRGBAf(1, 0, 0, 1), 1.0), LineStyle(ColorRGBAf(0, 1, 0, 1), 2.0)};
    testkit::RecordingCanvas canvas;
    panel.paint(canvas);
    // A line is drawn along its centre: the first covers 0 to 1, so y is 0.5; the second starts at
    // 1 with width 2, so y is 1 + 1 = 2.
    EXPECT_EQ(canvas.opsStartingWith("drawLine"),
              (std::vector<std::string>{"drawLine 0,0.5 200,0.5 1,0,0,1 width 1", "drawLine 0,2 200,2 0,1,0,1 width 2"}));
}

} // namespace
