#include "gui/ComboBox.h"

#include "CaptionTestStyle.h"
#include "gui/Font.h"
#include "gui/GenericMenu.h"
#include "gui/Label.h"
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

struct ComboBoxTest : ::testing::Test
{
    testkit::ScopedTestApplication app;
    testkit::CaptionTestStyle style;
    FakeViewport viewport{GuiVec2(400, 300)};
    ComboBox combo{false, "ComboBox"};
    std::vector<std::string> log;

    ComboBoxTest()
    {
        viewport.setStyle(&style);
        GenericMenu::resetMostRecentlyOpened();
        viewport.root()->addChild(&combo);
        combo.resize(100, 20);
        combo.setTransform(GuiTransform::makeTranslation(GuiVec2(50, 40)));
        combo.indexSet.connect([this](const int& i) { log.push_back("set " + std::to_string(i)); });
        combo.indexChanged.connect([this](const int& i) { log.push_back("changed " + std::to_string(i)); });
        combo.userSelected.connect([this](const int& i) { log.push_back("user " + std::to_string(i)); });
        combo.aboutToShowList.connect([this] { log.push_back("about to show"); });
    }
    ~ComboBoxTest() override
    {
        viewport.root()->removeChild(&combo);
        GenericMenu::resetMostRecentlyOpened();
    }

    void click(Widget* w)
    {
        const GuiVec2 p = w->mapToGlobal(GuiVec2(w->width() / 2.0, w->height() / 2.0));
        viewport.mouseMove(p);
        viewport.mouseDown(p);
        viewport.mouseUp(p);
    }
    GenericMenuItem* listItem(std::uint32_t i) { return combo.genericMenu()->genericItem(i); }
};

TEST_F(ComboBoxTest, FirstEntryIsSelectedAtOnce)
{
    EXPECT_EQ(combo.currentIndex(), -1);
    combo.setNoSelectionText("none");
    EXPECT_EQ(combo.currentText(), "none");
    EXPECT_EQ(combo.addEntry("one"), 0);
    EXPECT_EQ(combo.addEntry("two"), 1);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.currentText(), "one");
    combo.setNoSelectionText("ignored");
    combo.setCurrentIndex(0);
    combo.setCurrentEntry("two");
    EXPECT_EQ(log, (std::vector<std::string>{"set 0", "changed 0", "set 0", "set 1", "changed 1"}));
}

TEST_F(ComboBoxTest, PickingFromTheListSelectsByEntryText)
{
    combo.addEntry("same");
    combo.addEntry("other", "Alias");
    combo.addEntry("same");
    combo.setCurrentIndex(1);
    log.clear();

    click(&combo);
    GenericMenu* list = combo.genericMenu();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->visible());
    EXPECT_EQ(log, (std::vector<std::string>{"about to show"}));
    // Below the button, at least as wide as it.
    EXPECT_EQ(list->position(), GuiVec2(50, 60));
    EXPECT_GE(list->width(), 100);
    EXPECT_EQ(list->count(), 3u);
    EXPECT_EQ(listItem(1)->text(), "Alias");
    EXPECT_TRUE(listItem(1)->isChecked());
    EXPECT_EQ(combo.currentText(), "other");

    log.clear();
    click(listItem(2));
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"set 0", "changed 0", "user 0"}));
    EXPECT_FALSE(list->visible());
}

TEST_F(ComboBoxTest, DisabledEntriesAreGreyAndCannotBePicked)
{
    combo.addEntry("a");
    combo.addEntry("b");
    combo.addEntry("c");
    combo.setEntryEnabled(1, false);
    combo.addSeparatorAfter(0);
    click(&combo);
    GenericMenu* list = combo.genericMenu();
    ASSERT_EQ(list->count(), 4u);
    EXPECT_TRUE(listItem(1)->isSeparator());
    GenericMenuItem* b = listItem(2);
    EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(b->textColor(), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(b->label()->textColor(), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    click(b);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_TRUE(list->visible());

    // Enabled again on the next opening; the list is rebuilt each time.
    combo.setEntryEnabled(1, true);
    click(&combo);
    EXPECT_EQ(combo.genericMenu(), list);
    EXPECT_TRUE(listItem(2)->isEnabled());
}

TEST_F(ComboBoxTest, OpensAboveWhenThereIsNoRoomBelow)
{
    for (const char* e : {"1", "2", "3", "4", "5", "6", "7", "8"})
        combo.addEntry(e);
    combo.setTransform(GuiTransform::makeTranslation(GuiVec2(50, 250)));
    click(&combo);
    GenericMenu* list = combo.genericMenu();
    ASSERT_GT(list->height(), 30);
    EXPECT_EQ(list->position().y + list->height(), 250);
    EXPECT_EQ(list->position().x, 50);
}

TEST_F(ComboBoxTest, RemovingTheSelectedLastEntryKeepsItsCaption)
{
    EXPECT_FALSE(combo.removeLastEntry());
    combo.addEntry("a");
    combo.addEntry("b");
    combo.setCurrentIndex(1);
    EXPECT_TRUE(combo.removeLastEntry());
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.currentText(), "b");

    test::AssertionRecorder asserts;
    combo.addEntry("c");
    combo.setCurrentIndex(9);
    EXPECT_EQ(combo.currentIndex(), 1);
    combo.setCurrentEntry("missing");
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(asserts.count(), 2u);
    combo.clear();
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.count(), 0u);
}

TEST_F(ComboBoxTest, HintFitsTheWidestEntry)
{
    style.metrics = {{"ComboBox/LeftMargin", 4}, {"ComboBox/RightMargin", 16}, {"ComboBox/TopMargin", 2},
                     {"ComboBox/BottomMargin", 2}};
    combo.setMetricsName("ComboBox");
    combo.addEntry("ab");
    combo.addEntry("abcdef");
    const GuiRect wide = combo.font()->boundingBox(FastString("abcdef"));
    EXPECT_EQ(combo.sizeHint(), GuiVec2(wide.width() + 20, std::max(5.0, wide.height()) + 4));
}

} // namespace
