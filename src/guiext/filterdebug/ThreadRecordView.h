#pragma once
// The thread records as a timeline: one row per thread, coloured spans for sleeps, joins, tasks and
// jobs, ticks for single events, and below the rows the interval's times, its length and where it
// lies within all recorded data. The control around it refreshes while shown, follows the present
// moment and turns the wheel into scrolling and zooming.

#include "guiext/filterdebug/ThreadRecord.h"

#include "gui/GuiGeometry.h"
#include "gui/IGenericViewport.h"
#include "gui/Widget.h"
#include "time/Timestamp.h"
#include "util/Function.h"
#include "util/Signal.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace oru::gui {
class ScrollBar;
}

namespace oru::guiext {

class ThreadRecordView : public gui::Widget
{
public:
    enum Marker : std::int32_t
    {
        MarkerNone = 1,
        MarkerTick = 4,
        MarkerBoxedTick = 8,
    };

    struct EventStyle
    {
        std::int32_t type = 0;
        gui::ColorRGBAf colour{0.0f, 0.0f, 0.0f, 1.0f};
        std::int32_t marker = MarkerTick;
        bool opensSpan = false;
    };

    struct SpanStyle
    {
        std::int32_t startType = 0;
        std::set<std::int32_t> endTypes;
        // The span also ends at the first event whose depth is below the start event's.
        bool nested = false;
        gui::ColorRGBAf colour{0.0f, 0.0f, 0.0f, 1.0f};
    };

    ThreadRecordView();
    ~ThreadRecordView() override;

    void paint(gui::Canvas& canvas) override;

    // New data: whole data shown, rows handed out afresh in thread-id order.
    void setRecords(const ThreadMapPtr& threads);
    // Newer data of the same threads: rows and interval stay; new threads get rows.
    void updateRecords(const ThreadMapPtr& threads);
    void refresh();
    bool setInterval(time::Timestamp start, time::Timestamp end);
    void setMinimumInterval(std::int64_t milliseconds);
    std::int64_t minimumInterval() const { return _minimumInterval; }

    time::Timestamp viewStart() const { return _viewStart; }
    time::Timestamp viewEnd() const { return _viewEnd; }
    std::int64_t viewLength() const { return _viewEnd - _viewStart; }
    time::Timestamp dataStart() const { return _dataStart; }
    time::Timestamp dataEnd() const { return _dataEnd; }
    std::int64_t dataLength() const { return _dataEnd - _dataStart; }
    bool hasNoData() const { return _noData; }
    std::uint64_t rowCount() const { return _rowCount; }
    // -1 for a thread without a row.
    std::int64_t rowOf(std::uint32_t threadId) const;

    void setEventColour(std::int32_t type, const gui::ColorRGBAf& colour);
    void setEventMarker(std::int32_t type, std::int32_t marker);
    void setSpanStyle(std::int32_t startType, const gui::ColorRGBAf& colour, bool nested);
    void addSpanEnd(std::int32_t startType, std::int32_t endType);
    const std::map<std::int32_t, EventStyle>& eventStyles() const { return _eventStyles; }
    const std::map<std::int32_t, SpanStyle>& spanStyles() const { return _spanStyles; }

    // The clock the interval is cut at; tests set a fixed one.
    using Clock = util::Function0<time::Timestamp>;
    void setClock(const Clock& clock) { _clock = clock; }
    time::Timestamp now() const;

    util::Signal<> OnIntervalChanged;

private:
    void updateDataRange();
    void assignNewRows();
    EventStyle& eventStyle(std::int32_t type);
    void drawRow(gui::Canvas& canvas, const ThreadRecord& record, const gui::GuiRect& rect, time::Timestamp a,
                 time::Timestamp b);
    double xOf(time::Timestamp t) const;

    time::Timestamp _viewStart, _viewEnd;
    time::Timestamp _dataStart, _dataEnd;
    std::int64_t _minimumInterval = 500;
    ThreadMapPtr _threads;
    std::map<std::int32_t, SpanStyle> _spanStyles;
    std::map<std::int32_t, EventStyle> _eventStyles;
    bool _noData = true;
    std::map<std::uint32_t, std::uint64_t> _rows;
    std::uint64_t _rowCount = 0;
    Clock _clock;
};

class ThreadRecordViewControl : public gui::Widget
{
public:
    // Hands newer records to the view at every refresh tick; null answers mean nothing new.
    using RecordFeed = util::Function0<ThreadMapPtr>;

    ThreadRecordViewControl();
    ~ThreadRecordViewControl() override;

    void paint(gui::Canvas& canvas) override;
    void onResized() override;
    bool mouseWheel(gui::MouseWheelEvent& e) override;
    void shownChanged(bool shown) override;
    void viewportChanged(gui::GenericViewport* newViewport) override;

    void shift(double fraction);
    void zoom(double amount);
    void followNow();
    void showDataEnd();
    bool isFollowing() const { return _following; }
    void setFollowOptions(bool followWhenReachingNow, bool stopWhenScrollingBack, bool stopWhenZooming);
    void setRecordFeed(const RecordFeed& feed) { _feed = feed; }
    ThreadRecordView& view() { return *_view; }
    bool isTimerArmed() const { return bool(_timer); }

    util::Signal<> OnPaint;

private:
    void tick();

    std::unique_ptr<ThreadRecordView> _view;
    std::unique_ptr<gui::ScrollBar> _scrollBar;
    gui::TimerHandle _timer;
    bool _following = true;
    bool _followWhenReachingNow = true;
    bool _stopWhenScrollingBack = true;
    bool _stopWhenZooming = false;
    RecordFeed _feed;
};

} // namespace oru::guiext
