/*
 * Checks the button groups, the radio buttons and the checkbox: which buttons end up checked,
 * which signals report it, and how a group names and lays out its buttons. State is changed both
 * by program and by simulated clicks sent through the viewport, because the two paths may signal
 * differently. Widgets that are clicked must first be added to the viewport and given a size. They
 * live on the stack, so each test takes them out of the viewport again before they go out of
 * scope.
 */
#include "gui/Checkbox.h"
#include "gui/ToggleButtonGroup.h"

#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/TestApplication.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using testkit::FakeViewport;

namespace {

struct ToggleGroupTest : ::testing::Test
{
    testkit::ScopedTestApplication app;
    testkit::FakeStyle style;
    FakeViewport viewport{GuiVec2(1000, 1000)};

    ToggleGroupTest() { viewport.setStyle(&style); }

    // Presses and releases at the widget's centre in global coordinates, so the viewport itself
    // finds the target. A widget overlapping that point could take the click instead.
    void click(Widget* w)
    {
        const GuiVec2 p = w->mapToGlobal(GuiVec2(w->width() / 2.0, w->height() / 2.0));
        viewport.mouseDown(p);
        viewport.mouseUp(p);
    }
    static std::vector<bool> checkedStates(const ToggleButtonGroup& g)
    {
        std::vector<bool> states;
        for (size_t i = 0; i < g.count(); ++i)
            states.push_back(g.isChecked(i));
        return states;
    }
    static std::vector<std::string> names(const ToggleButtonGroup& g)
    {
        std::vector<std::string> list;
        for (size_t i = 0; i < g.count(); ++i)
            list.push_back(g.button(i)->styleName().c_str());
        return list;
    }
};

TEST_F(ToggleGroupTest, MultiGroupKeepsExactlyOneButtonChecked)
{
    MultiToggleButtonGroup group(4, "TopBarToggleGroupButton", true, "Button");
    viewport.root()->addChild(&group);
    group.resize(200, 20);
    std::vector<size_t> current;
    // Connected after construction, so the initial check of button 0 is not recorded.
    group.currentChanged.connect([&](const size_t& i) { current.push_back(i); });
    EXPECT_EQ(checkedStates(group), (std::vector<bool>{true, false, false, false}));

    click(group.button(2));
    EXPECT_EQ(checkedStates(group), (std::vector<bool>{false, false, true, false}));
    // The checked button stays checked when clicked again, and says so once more.
    click(group.button(2));
    EXPECT_EQ(checkedStates(group), (std::vector<bool>{false, false, true, false}));
    // Unchecking the checked button by program checks it again.
    group.setChecked(2, false);
    EXPECT_EQ(checkedStates(group), (std::vector<bool>{false, false, true, false}));
    group.setChecked(1, true);
    EXPECT_EQ(checkedStates(group), (std::vector<bool>{false, true, false, false}));
    // One entry per step: the first click on 2, the repeated click, the refused uncheck, then the
    // move to 1. Listeners therefore have to cope with being told the same index again.
    EXPECT_EQ(current, (std::vector<size_t>{2, 2, 2, 1}));
    viewport.root()->removeChild(&group);
}

TEST_F(ToggleGroupTest, PlainGroupTogglesButtonsOnTheirOwn)
{
    ToggleButtonGroup group(3, "Part", false, "Button");
    viewport.root()->addChild(&group);
    group.resize(90, 20);
    std::vector<std::pair<size_t, bool>> toggles;
    group.buttonToggled.connect([&](const ButtonToggle& t) { toggles.emplace_back(t.index, t.checked); });
    group.setChecked(0, true);
    click(group.button(2));
    EXPECT_EQ(checkedStates(group), (std::vector<bool>{true, false, true}));
    // Program changes and clicks are both reported, and checking button 2 leaves button 0 alone.
    EXPECT_EQ(toggles, (std::vector<std::pair<size_t, bool>>{{0, true}, {2, true}}));
    EXPECT_EQ(names(group), (std::vector<std::string>{"Part", "Part", "Part"}));
    viewport.root()->removeChild(&group);
}

TEST_F(ToggleGroupTest, ButtonsAreNamedByPosition)
{
    MultiToggleButtonGroup group(4, "TopBarToggleGroupButton", true, "Button");
    EXPECT_EQ(names(group), (std::vector<std::string>{"TopBarToggleGroupButtonLeft", "TopBarToggleGroupButtonCenter",
                                                      "TopBarToggleGroupButtonCenter", "TopBarToggleGroupButtonRight"}));
    // Names are worked out again after each removal: the new last button turns from Center into
    // Right. A single remaining button keeps Left, although it is also the last.
    group.removeButton(group.button(3));
    EXPECT_EQ(names(group)[2], "TopBarToggleGroupButtonRight");
    group.removeButton(group.button(2));
    EXPECT_EQ(names(group), (std::vector<std::string>{"TopBarToggleGroupButtonLeft", "TopBarToggleGroupButtonRight"}));
    group.removeButton(group.button(1));
    EXPECT_EQ(names(group), (std::vector<std::string>{"TopBarToggleGroupButtonLeft"}));
}

TEST_F(ToggleGroupTest, LaysButtonsOutInARowOrAGrid)
{
    ToggleButtonGroup group(3, "Part", true, "Button");
    group.resize(100, 20);
    for (size_t i = 0; i < 3; ++i) {
        // In a single row the cell width is a whole number: 100 / 3 gives 33, which leaves one
        // unit unused at the right.
        EXPECT_EQ(group.button(i)->size(), GuiVec2(33, 20)) << i;
        EXPECT_EQ(group.button(i)->position(), GuiVec2(33.0 * double(i), 0)) << i;
    }
    // Two columns: two rows, unrounded cells.
    group.setColumns(2);
    group.resize(101, 40);
    // 101 / 2 = 50.5 is kept as it is. Three buttons in two columns need two rows of 40 / 2 = 20,
    // so button 2 wraps to the start of the second.
    EXPECT_EQ(group.button(1)->size(), GuiVec2(50.5, 20));
    EXPECT_EQ(group.button(1)->position(), GuiVec2(50.5, 0));
    EXPECT_EQ(group.button(2)->position(), GuiVec2(0, 20));
}

TEST_F(ToggleGroupTest, ToolTipsBelongToTheButtons)
{
    test::AssertionRecorder asserts;
    MultiToggleButtonGroup group(2, "Part", true, "Button");
    group.setToolTip("group");
    EXPECT_TRUE(group.toolTip().empty());
    // Without an index the group refuses the text: it raises one assertion and stores nothing.
    EXPECT_EQ(asserts.count(), 1u);
    group.setToolTip("second", 1);
    EXPECT_EQ(group.button(1)->toolTip(), "second");
}

// A second kind of radio button: exclusivity holds per concrete class.
struct OtherRadio : RadioButton
{
    using RadioButton::RadioButton;
};

TEST_F(ToggleGroupTest, RadioButtonsAreExclusivePerClassUnderOneParent)
{
    Widget panel(false, true);
    viewport.root()->addChild(&panel);
    panel.resize(300, 30);
    RadioButton a("a", "Radio"), b("b", "Radio");
    OtherRadio other("c", "Radio");
    for (Pusher* p : std::initializer_list<Pusher*>{&a, &b, &other}) {
        panel.addChild(p);
        p->resize(40, 20);
    }
    // Shifts of 50 and 100 keep the 40 wide buttons from overlapping, so a click reaches only the
    // one meant.
    b.setTransform(GuiTransform::makeTranslation(GuiVec2(50, 0)));
    other.setTransform(GuiTransform::makeTranslation(GuiVec2(100, 0)));
    // Checked first, so that checking a afterwards would clear it if exclusivity ignored the
    // class.
    other.setChecked(true, false);
    a.setChecked(true, false);

    std::vector<std::string> events;
    a.OnUserChecked.connect([&](const bool& c) { events.push_back(c ? "user(true)" : "user(false)"); });
    a.OnCheckedChanged.connect([&](const bool& c) { events.push_back(c ? "changed(true)" : "changed(false)"); });
    a.OnClick.connect([&](const int&) { events.push_back("click"); });

    // Clicking the checked one keeps it checked and still reports the click in full.
    click(&a);
    EXPECT_TRUE(a.isChecked());
    EXPECT_EQ(events, (std::vector<std::string>{"user(true)", "changed(true)", "click"}));

    events.clear();
    click(&b);
    EXPECT_TRUE(b.isChecked());
    EXPECT_FALSE(a.isChecked());
    // Button a loses its check through its sibling, not the user, so neither the user signal nor a
    // click is reported.
    EXPECT_EQ(events, (std::vector<std::string>{"changed(false)"}));
    EXPECT_TRUE(other.isChecked());
    // The buttons are destroyed before the panel, being declared after it, so they are detached
    // first.
    panel.removeAllChildren();
    viewport.root()->removeChild(&panel);
}

TEST_F(ToggleGroupTest, CheckboxSignalsOnlyWhenAsked)
{
    Checkbox box("caption", "Checkbox", "Checkbox", false);
    int changes = 0;
    box.OnCheckedChanged.connect([&](const bool&) { ++changes; });
    box.setChecked(true, false);
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(box.stateName(), "activated");
    EXPECT_EQ(changes, 0);
    // The second argument decides whether a change is signalled. This call counts one and the
    // first check() another; the second check() changes nothing and stays silent, which makes 2.
    box.setChecked(false, true);
    box.check();
    box.check();
    EXPECT_EQ(changes, 2);
}

} // namespace
