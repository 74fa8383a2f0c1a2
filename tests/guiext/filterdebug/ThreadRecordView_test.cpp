/*
 * Checks how the timeline view chooses its time interval, hands out rows to threads and paints
 * them, and how the control around it zooms, scrolls, follows the current time and refreshes.
 * Thread maps come from buildThreadMap fed with hand-written events. The view reads the time
 * through setClock, which is called before an interval is set because the interval is cut at that
 * clock's now. Painting goes to a recording canvas whose operations are compared as text. The
 * control tests also need a fake viewport, whose advanceTime runs the refresh timer.
 */
#include "guiext/filterdebug/ThreadRecordView.h"

#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace oru::guiext {
namespace {

using gui::GuiVec2;
using time::Timestamp;

// Times are written as offsets from this now. The largest offset back, 5000, stays far from 0, the
// lower limit of an interval.
constexpr std::int64_t kNow = 1000000;

ThreadEvent ev(std::uint32_t id, std::int64_t t, std::int32_t type, std::int32_t depthChange)
{
    return ThreadEvent{id, Timestamp(t), type, depthChange, ""};
}

struct Interval
{
    std::int64_t start, end;
    bool operator==(const Interval&) const = default;
};

Interval intervalOf(const ThreadRecordView& v)
{
    return {v.viewStart().value(), v.viewEnd().value()};
}

TEST(ThreadRecordView, IntervalIsAtLeastTheMinimumAndNeverPastNow)
{
    ThreadRecordView view;
    view.setClock([] { return Timestamp(kNow); });
    struct Case
    {
        std::int64_t start, end;
        Interval expected;
    };
    // The minimum length is 500 until it is set. The end is limited to now before the minimum
    // applies, so kNow - 100 to kNow + 50 becomes kNow - 500 to kNow. In the last case the start
    // cannot go below 0, so the end moves up from 100 to 500 instead.
    const Case cases[] = {
        {kNow - 2000, kNow - 1000, {kNow - 2000, kNow - 1000}},
        {kNow - 1200, kNow - 1100, {kNow - 1600, kNow - 1100}}, // grows back from the requested end
        {kNow - 5000, kNow + 9000, {kNow - 5000, kNow}},        // cut at now
        {kNow - 100, kNow + 50, {kNow - 500, kNow}},
        {-300, 100, {0, 500}}, // never before 0, and still the minimum long
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(view.setInterval(Timestamp(c.start), Timestamp(c.end)));
        EXPECT_EQ(intervalOf(view), c.expected) << c.start << ".." << c.end;
    }
    int emitted = 0;
    view.OnIntervalChanged.connect([&] { ++emitted; });
    // A reversed interval is refused as a whole: no signal, and the last case's interval stays.
    EXPECT_FALSE(view.setInterval(Timestamp(kNow - 10), Timestamp(kNow - 20)));
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(intervalOf(view), (Interval{0, 500}));

    // These 100 ms are grown to 500. Lowering the minimum to 50 does not shrink them back, while
    // raising it to 2000 grows the shown interval at once, with its end kept.
    view.setInterval(Timestamp(kNow - 1000), Timestamp(kNow - 900));
    view.setMinimumInterval(50);
    EXPECT_EQ(intervalOf(view), (Interval{kNow - 1400, kNow - 900}));
    view.setMinimumInterval(2000);
    EXPECT_EQ(intervalOf(view), (Interval{kNow - 2900, kNow - 900}));
}

TEST(ThreadRecordView, RowsFollowThreadIdsAndStayOnceHandedOut)
{
    ThreadRecordView view;
    view.setClock([] { return Timestamp(kNow); });
    // Thread 9 comes first in the list and started earlier, yet gets row 1: the first rows go by
    // id, not by time.
    view.setRecords(ThreadEventRecorder::buildThreadMap({ev(9, kNow - 3000, ThreadStarted, DepthReset),
                                                         ev(4, kNow - 2000, ThreadStarted, DepthReset),
                                                         ev(4, kNow - 1000, ThreadEnded, DepthReset)}));
    EXPECT_FALSE(view.hasNoData());
    EXPECT_EQ(view.dataStart(), Timestamp(kNow - 3000));
    EXPECT_EQ(view.rowOf(4), 0);
    EXPECT_EQ(view.rowOf(9), 1);
    // The whole data is shown: thread 9 still runs, so up to now.
    EXPECT_EQ(intervalOf(view), (Interval{kNow - 3000, kNow}));

    // Thread 1 has the lowest id but arrives after rows were handed out, so it is appended as row
    // 2 and does not push 4 and 9 down.
    view.updateRecords(ThreadEventRecorder::buildThreadMap({ev(1, kNow - 500, ThreadStarted, DepthReset),
                                                            ev(9, kNow - 3000, ThreadStarted, DepthReset),
                                                            ev(4, kNow - 2000, ThreadStarted, DepthReset)}));
    EXPECT_EQ(view.rowOf(4), 0);
    EXPECT_EQ(view.rowOf(9), 1);
    EXPECT_EQ(view.rowOf(1), 2);
    EXPECT_EQ(view.rowCount(), 3u);
}

// Paints the view, 1000 px for the 1000 ms interval, and returns the canvas's record.
std::vector<std::string> paintRows(ThreadRecordView& view, std::int64_t start, std::int64_t end)
{
    // The viewport is local while the view belongs to the caller, so the view must leave the root
    // before the viewport is destroyed.
    gui::testkit::FakeViewport vp(GuiVec2(1000, 200));
    vp.root()->addChild(&view);
    view.resize(1000, 200);
    view.setInterval(Timestamp(start), Timestamp(end));
    gui::testkit::RecordingCanvas canvas;
    view.paint(canvas);
    vp.root()->removeChild(&view);
    return canvas.ops;
}

bool hasOp(const std::vector<std::string>& ops, const std::string& prefix)
{
    // With position 0, rfind can match only at the start of the string. Whatever an operation
    // holds after the prefix is not compared.
    for (const std::string& o : ops)
        if (o.rfind(prefix, 0) == 0)
            return true;
    return false;
}

TEST(ThreadRecordView, RowSegmentsSpansAndTicksLieAtTheirTimes)
{
    ThreadRecordView view;
    view.setClock([] { return Timestamp(kNow); });
    // One thread starts and ends inside the interval with a task in it; one runs throughout with a
    // join whose end lies after the interval.
    view.setRecords(ThreadEventRecorder::buildThreadMap({
        ev(1, kNow - 900, ThreadStarted, DepthReset),
        ev(1, kNow - 800, TaskBegun, DepthOpen),
        ev(1, kNow - 600, TaskEnded, DepthClose),
        ev(1, kNow - 300, ThreadEnded, DepthReset),
        ev(2, kNow - 5000, ThreadStarted, DepthReset),
        ev(2, kNow - 400, JoinStarted, DepthOpen),
        ev(2, kNow - 50, JoinFinished, DepthClose),
    }));
    // That is 1.25 px per ms: thread 1 starts 100 ms in, at 125 px, and ends 700 ms in, at 875 px.
    // The join ends 150 ms past the interval and is cut at 1000 px.
    const std::vector<std::string> ops = paintRows(view, kNow - 1000, kNow - 200);
    // 800 ms over 1000 px; two rows of (200 - 0) / 2 = 100 px, inset by 100 / 12.
    const double y0 = 100.0 / 12.0, y1 = 100.0 - 100.0 / 12.0;
    const auto rect = [](double x0, double ya, double x1, double yb) {
        return gui::testkit::RecordingCanvas::rectText(gui::GuiRect(GuiVec2(x0, ya), GuiVec2(x1, yb)));
    };
    // Thread 1 from its start (125 px) to its end (875 px), its task span 250..500 in blue.
    EXPECT_TRUE(hasOp(ops, "fillRect " + rect(125, y0, 875, y1))) << ::testing::PrintToString(ops);
    EXPECT_TRUE(hasOp(ops, "fillRect " + rect(250, y0, 500, y1)));
    // Thread 2 over the whole width; its join runs from 750 to the right edge.
    EXPECT_TRUE(hasOp(ops, "fillRect " + rect(0, 100 + y0, 1000, 100 + y1)));
    EXPECT_TRUE(hasOp(ops, "fillRect " + rect(750, 100 + y0, 1000, 100 + y1)));
}

TEST(ThreadRecordView, WithoutRowsOnlyTheBackgroundIsPainted)
{
    ThreadRecordView view;
    view.setClock([] { return Timestamp(kNow); });
    const std::vector<std::string> ops = paintRows(view, kNow - 1000, kNow);
    EXPECT_EQ(ops.size(), 1u) << ::testing::PrintToString(ops);
}

class ThreadRecordViewControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda reads the member at each call, so a test moves the view's now by changing it.
        control.view().setClock([this] { return Timestamp(now); });
        vp.root()->addChild(&control);
        control.resize(1000, 200);
        // Becoming shown starts the refresh, as when the window opens.
        control.hide();
        control.show();
        control.view().setInterval(Timestamp(now - 1000), Timestamp(now));
    }
    void TearDown() override { vp.root()->removeChild(&control); }

    std::int64_t now = kNow;
    gui::testkit::FakeViewport vp{GuiVec2(1000, 200)};
    ThreadRecordViewControl control;
};

TEST_F(ThreadRecordViewControlTest, ZoomCentresOnTheOldStartOrKeepsFollowingNow)
{
    // With the third option true, a zoom ends following and centres on the old start: 500 ms
    // around kNow - 1000 is kNow - 1250 to kNow - 750.
    control.setFollowOptions(true, true, true);
    control.zoom(-1.0); // half the length
    EXPECT_FALSE(control.isFollowing());
    EXPECT_EQ(intervalOf(control.view()), (Interval{kNow - 1250, kNow - 750}));
    control.zoom(1.0); // twice the length, centred on the start again
    EXPECT_EQ(intervalOf(control.view()), (Interval{kNow - 1750, kNow - 750}));

    // Following survives zooming by default, and the next tick puts the end back at now.
    control.setFollowOptions(true, true, false);
    control.followNow();
    EXPECT_TRUE(control.isFollowing());
    control.zoom(-1.0);
    // The two times are separate: this moves the now that the view reads, and advanceTime only
    // lets the refresh run that picks it up.
    now += 30;
    vp.advanceTime(0.05);
    EXPECT_EQ(intervalOf(control.view()), (Interval{now - 500, now}));
}

TEST_F(ThreadRecordViewControlTest, ScrollingBackStopsFollowingAndScrollingPastNowResumesIt)
{
    EXPECT_TRUE(control.isFollowing());
    gui::MouseWheelEvent back(GuiVec2(10, 10), GuiVec2(2.0, 0.0)); // -0.1 of the length
    control.mouseWheel(back);
    EXPECT_FALSE(control.isFollowing());
    EXPECT_EQ(intervalOf(control.view()), (Interval{kNow - 1100, kNow - 100}));
    // Half a length forward would be kNow - 600 to kNow + 400. The length is kept at 1000 ms,
    // where setInterval with those times would cut it to 600.
    control.shift(0.5);
    EXPECT_TRUE(control.isFollowing());
    EXPECT_EQ(intervalOf(control.view()), (Interval{kNow - 1000, kNow}));
}

TEST_F(ThreadRecordViewControlTest, RefreshesOnlyWhileShownAndFeedsTheView)
{
    int fed = 0;
    control.setRecordFeed([&]() -> ThreadMapPtr {
        ++fed;
        return ThreadEventRecorder::buildThreadMap({ev(3, now - 200, ThreadStarted, DepthReset)});
    });
    control.hide();
    EXPECT_FALSE(control.isTimerArmed());
    EXPECT_EQ(vp.advanceTime(0.2), 0);
    control.show();
    EXPECT_TRUE(control.isTimerArmed());
    // The row is there before any time has passed, so the feed has already run without the timer.
    // The count below is therefore taken relative to this point.
    EXPECT_EQ(control.view().rowOf(3), 0);
    const int before = fed;
    vp.advanceTime(0.05);
    EXPECT_EQ(fed, before + 1);
    control.hide();
    EXPECT_FALSE(control.isTimerArmed());
}

} // namespace
} // namespace oru::guiext
