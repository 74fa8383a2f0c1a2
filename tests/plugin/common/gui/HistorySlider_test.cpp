/*
 * Checks how the history slider turns a pixel position into a row, and how a history row shows its
 * state and takes clicks. A position sets a value from 0 to 1000, and the knob then settles within
 * the allowed rows, clear of the header rows. Rows are 18 pixels high in these checks.
 */
#include "plugin/common/gui/HistorySlider.h"

#include "plugin/common/gui/HistoryItem.h"

#include <gtest/gtest.h>

#include <vector>

namespace oru::plugin_common {
namespace {

TEST(HistorySlider, KnobSnapsToRowsUpToTheLastAllowedRow)
{
    HistorySlider slider;
    slider.resize(35.0, 200.0);
    std::vector<int> rows;
    auto c = slider.rowChanged.connect([&](const int& r) { rows.push_back(r); });

    // With 18 pixels taken off the height of 200, the travel is 182, so 36 gives a value of about
    // 197.8. The value keeps this raw position even while the knob is held at a lower row.
    slider.setKnobPosition(36.0);
    EXPECT_DOUBLE_EQ(slider.value(), 1000.0 * 36.0 / 182.0);
    // Still limited by the initial maximum of one row.
    EXPECT_EQ(slider.knobTop(), 18.0);
    slider.setMaxRow(2);
    slider.setValue(0.0);
    slider.setKnobPosition(36.0);
    EXPECT_EQ(slider.knobTop(), 34.0);
    EXPECT_EQ(rows.back(), 2);
    const size_t emitted = rows.size();
    slider.setKnobPosition(36.0);
    EXPECT_EQ(rows.size(), emitted);

    // Value and knob have separate limits: 5000 stops the value at 1000, but the knob at row 2,
    // which is 2 * 18 = 36.
    slider.setKnobPosition(5000.0);
    EXPECT_EQ(slider.value(), 1000.0);
    EXPECT_EQ(slider.knobTop(), 36.0);
    EXPECT_EQ(rows.back(), 2);
    slider.setKnobPosition(-5.0);
    EXPECT_EQ(slider.value(), 0.0);
    // The slot refers to rows, which is destroyed before the slider, so the connection is cut
    // while both still exist.
    c.disconnect();
}

TEST(HistorySlider, TheKnobNeverRestsOnAHeaderRow)
{
    HistorySlider slider;
    slider.resize(35.0, 200.0);
    slider.setMaxRow(8);
    // Adding row 1 twice keeps one entry, and removing row 7, which was not added, does no harm.
    slider.addHeaderRow(1);
    slider.addHeaderRow(1);
    slider.addHeaderRow(3);
    EXPECT_EQ(slider.headerRows(), (std::vector<int>{1, 3}));
    slider.removeHeaderRow(7);
    // 144 is the top of row 8, the maximum set above.
    for (double y = 0.0; y <= 144.0; y += 3.0) {
        slider.setKnobPosition(y);
        const int row = int(slider.knobTop() / 18.0 + 0.5);
        EXPECT_TRUE(row != 1 && row != 3) << y;
    }
}

TEST(HistoryItem, CaptionSplitsAtTheTabAndColoursFollowTheState)
{
    const gui::ColorRGBAf base{0.62f, 0.62f, 0.62f, 1.0f};
    HistoryItem state(text::FastString("Filter\tBrightness"), 4, true, "Bold", base);
    EXPECT_EQ(state._text.toStdString(), "Filter");
    EXPECT_EQ(state.secondText().toStdString(), "Brightness");
    EXPECT_EQ(state.toolTip().toStdString(), "Filter: Brightness");
    EXPECT_EQ(state.size(), gui::GuiVec2(248.0, 18.0));
    HistoryItem header(text::FastString("Filter\tBrightness"), 3, false, "Bold", base);
    EXPECT_TRUE(header.toolTip().empty());

    // Becoming current clears the greyed state, so the order of these two calls matters.
    state.setGreyed(true);
    state.setCurrent(true);
    EXPECT_FALSE(state.isGreyed());
    EXPECT_EQ(state.colour().r, 0.96f);
    gui::MouseEvent e(gui::GuiVec2(1.0, 1.0));
    state.mouseEnter(e);
    EXPECT_EQ(state.colour().r, 0.96f);

    int clicks = 0;
    auto c = state.clicked.connect([&] { ++clicks; });
    gui::MouseButtonEvent right(gui::GuiVec2(1.0, 1.0), gui::ButtonRight);
    EXPECT_FALSE(state.mouseDown(right));
    gui::MouseButtonEvent left(gui::GuiVec2(1.0, 1.0), gui::ButtonLeft);
    EXPECT_TRUE(state.mouseDown(left));
    EXPECT_FALSE(header.mouseDown(left));
    EXPECT_EQ(clicks, 1);
    c.disconnect();
}

} // namespace
} // namespace oru::plugin_common
