#include "plugin/common/historybrowser/HistoryBrowser.h"

#include "HistoryFixture.h"
#include "plugin/common/gui/HistoryItem.h"
#include "plugin/common/gui/HistorySlider.h"
#include "plugin/common/gui/PreviewMode.h"
#include "plugin/common/historybrowser/BaseHistoryComparisonList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oru::plugin_common {
namespace {

using text::FastString;

struct BrowserTest : ::testing::Test
{
    BrowserTest()
    {
        ApplicationController::setInstance(controller);
        controller->previewMode.set(PreviewMode::makeSinglePreviewMode());
        controller->initialStateName.set(FastString("000 Neutral"));
        controller->initialBeforeStateRow = 2;
        list = util::SharedPtr<BaseHistoryComparisonList>(new BaseHistoryComparisonList(FastString("/nonexistent")));
        oru::test::setAsController(controller->historyComparisonList, list);
        recording = controller->commands().commandExecuted.connect([this] { list->addCurrentState(); });
        list->initFirstEntry();
    }
    ~BrowserTest() override { recording.disconnect(); }

    void run(const char* description) { controller->commands().execute(new test::Step(description)); }

    // Captions top to bottom, "*" marking the current state and "~" greyed rows.
    std::vector<std::string> rows(const HistoryBrowser& b) const
    {
        std::vector<std::string> out(size_t(b.rowCount()));
        for (const auto& group : {b.headerRows(), b.stateRows()})
            for (const auto& r : group)
                out[size_t(r->_row)] = (r->isCurrent() ? "*" : r->isGreyed() ? "~" : "") + r->_text.toStdString();
        return out;
    }

    util::SharedPtr<test::HistoryController> controller{new test::HistoryController};
    util::SharedPtr<BaseHistoryComparisonList> list;
    util::Connection recording;
};

TEST_F(BrowserTest, RowsFollowTheHistoryWithGroupHeaders)
{
    HistoryBrowser browser(controller);
    EXPECT_EQ(rows(browser), (std::vector<std::string>{"Static Entry 0", "INITIAL STATE", "*000 Neutral"}));

    run("Filter\tBrightness");
    run("Filter\tContrast");
    run("Grain");
    EXPECT_EQ(list->size(), 5u);
    EXPECT_EQ(rows(browser), (std::vector<std::string>{"Static Entry 0", "INITIAL STATE", "000 Neutral", "Filter",
                                                       "Brightness", "Contrast", "Grain", "*Grain"}));

    // A click on state 1 while at state 3 undoes twice, and greys what follows.
    browser.stateRows()[1]->clicked.emit();
    EXPECT_EQ(controller->commands().doneCount(), 1u);
    EXPECT_EQ(rows(browser), (std::vector<std::string>{"Static Entry 0", "INITIAL STATE", "000 Neutral", "Filter",
                                                       "*Brightness", "~Contrast", "~Grain", "~Grain"}));
    browser.goToState(3);
    EXPECT_EQ(controller->commands().doneCount(), 3u);
    browser.goToState(1);

    // A new command replaces the undone ones and their headers.
    run("Toning\tSepia");
    EXPECT_EQ(list->size(), 4u);
    EXPECT_EQ(rows(browser), (std::vector<std::string>{"Static Entry 0", "INITIAL STATE", "000 Neutral", "Filter",
                                                       "Brightness", "Toning", "*Sepia"}));
}

// A history cleared under a state set from outside (a recorded setting) starts again there: no rows
// of the commands that went, and no before states for them.
TEST_F(BrowserTest, AClearedHistoryStartsAgainAtTheInitialState)
{
    HistoryBrowser browser(controller);
    run("Filter\tBrightness");
    run("Grain");
    controller->commands().clear();
    list->replaceFirstEntry();
    EXPECT_EQ(rows(browser), (std::vector<std::string>{"Static Entry 0", "INITIAL STATE", "*000 Neutral"}));
    EXPECT_EQ(list->size(), 2u);

    run("Toning\tSepia");
    EXPECT_EQ(rows(browser), (std::vector<std::string>{"Static Entry 0", "INITIAL STATE", "000 Neutral",
                                                       "Toning", "*Sepia"}));
    EXPECT_EQ(list->size(), 3u);
}

TEST_F(BrowserTest, SliderRowsMapToComparisonIndicesSkippingHeaders)
{
    HistoryBrowser browser(controller);
    run("Filter\tBrightness");
    run("Filter\tContrast");
    // As tall as the rows, as the panel's layout makes it.
    browser.slider()->resize(35.0, 6 * 18.0);
    browser.rebuild();
    std::vector<int> indices;
    auto c = browser.beforeStateChanged.connect([&](const int& i) { indices.push_back(i); });
    // The knob rests on the initial state after a rebuild.
    EXPECT_EQ(browser.lastSliderRow(), 2);
    // Rows: 0 static, 1 header, 2 state 0, 3 header, 4 state 1, 5 state 2.
    for (int row : {0, 4, 5, 2})
        browser.setSliderRow(row);
    EXPECT_EQ(indices, (std::vector<int>{0, 2, 3, 1}));
    // Header rows are never chosen.
    browser.setSliderRow(3);
    EXPECT_NE(browser.lastSliderRow(), 3);
    // The slider cannot go below the current state.
    browser.goToState(1);
    browser.setSliderRow(5);
    EXPECT_LE(browser.lastSliderRow(), 4);
    c.disconnect();
}

} // namespace
} // namespace oru::plugin_common
