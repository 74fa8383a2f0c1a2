/*
 * Draws thread records as a timeline, one row per thread, and steers which stretch of time is
 * shown. The control ticks while it is shown: a tick takes records from the feed, lets the view
 * assign rows, moves the interval to now when following, and arms the next tick. Wheel input goes
 * through shift and zoom, and they, like following, hand their result to setInterval, which clamps
 * and stores it. Painting maps times to x through that interval and looks up event types in two
 * tables that the constructor fills, one for markers and one for spans.
 */
#include "guiext/filterdebug/ThreadRecordView.h"

#include "gui/Canvas.h"
#include "gui/Font.h"
#include "gui/GenericViewport.h"
#include "gui/ScrollBar.h"
#include "gui/Style.h"
#include "text/Format.h"
#include "time/Time.h"

#include <algorithm>
#include <cmath>

namespace oru::guiext {

using gui::ColorRGBAf;
using gui::GuiRect;
using gui::GuiVec2;
using time::Timestamp;

namespace {

// Delay between two ticks, so about 20 refreshes a second.
constexpr double kRefreshSeconds = 0.05;
// Canvas alignment words: left, right or centred, vertically centred; 0 is the canvas's default.
constexpr unsigned kAlignLeft = 13;
constexpr unsigned kAlignRight = 14;
constexpr unsigned kAlignCentre = 15;
constexpr unsigned kAlignDefault = 0;

const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

text::FastString timeText(Timestamp t)
{
    return text::FastString(time::Time(t, time::Time::Universal).toIsoString());
}

} // namespace

ThreadRecordView::ThreadRecordView() : gui::Widget(false, true)
{
    // Leaves opensSpan alone, so style and span can be called for a type in either order.
    const auto style = [this](std::int32_t type, const ColorRGBAf& c, std::int32_t marker) {
        setEventColour(type, c);
        setEventMarker(type, marker);
    };
    const auto span = [this](std::int32_t start, std::initializer_list<std::int32_t> ends, bool nested,
                             const ColorRGBAf& c) {
        setSpanStyle(start, c, nested);
        for (std::int32_t e : ends)
            addSpanEnd(start, e);
    };
    style(ThreadStarted, ColorRGBAf(1.0f, 1.0f, 0.75f, 1.0f), MarkerBoxedTick);
    style(ThreadEnded, ColorRGBAf(1.0f, 1.0f, 0.75f, 1.0f), MarkerBoxedTick);
    // Neither marker nor span: a naming event leaves no trace in the row.
    style(ThreadNamed, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), MarkerNone);
    style(ThreadMessage, ColorRGBAf(0.5f, 0.0f, 1.0f, 1.0f), MarkerBoxedTick);
    style(SleepStarted, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), MarkerNone);
    // Nested, so the bar also ends where the depth falls below that of the sleep's start, even
    // without an end event.
    span(SleepStarted, {SleepFinished, SleepInterrupted}, true, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    style(SleepFinished, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), MarkerNone);
    style(SleepInterrupted, ColorRGBAf(0.75f, 0.5f, 0.5f, 1.0f), MarkerBoxedTick);
    const ColorRGBAf join(1.0f, 0.25f, 0.25f, 1.0f);
    style(JoinStarted, join, MarkerTick);
    style(JoinFinished, join, MarkerTick);
    span(JoinStarted, {JoinFinished}, true, join);
    const ColorRGBAf task(0.0f, 0.1f, 1.0f, 1.0f);
    style(TaskBegun, task, MarkerTick);
    style(TaskEnded, task, MarkerTick);
    span(TaskBegun, {TaskEnded}, false, task);
    style(ThreadPoolIdle, ColorRGBAf(0.25f, 0.25f, 0.25f, 1.0f), MarkerTick);
    const ColorRGBAf gl(0.1f, 1.0f, 0.2f, 1.0f);
    style(GLJobStarted, gl, MarkerTick);
    style(GLJobFinished, gl, MarkerTick);
    span(GLJobStarted, {GLJobFinished}, false, gl);
    const ColorRGBAf pool(0.1f, 0.9f, 1.0f, 1.0f);
    style(PoolJobStarted, pool, MarkerTick);
    style(PoolJobFinished, pool, MarkerTick);
    span(PoolJobStarted, {PoolJobFinished}, false, pool);
    const ColorRGBAf inl(1.0f, 0.0f, 1.0f, 1.0f);
    style(InlineJobStarted, inl, MarkerTick);
    style(InlineJobFinished, inl, MarkerTick);
    span(InlineJobStarted, {InlineJobFinished}, false, inl);
    style(GLWorkRequested, ColorRGBAf(0.25f, 0.0f, 0.0f, 0.75f), MarkerTick);
    // Types no recorder produces yet.
    style(20, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), MarkerTick);
    span(20, {21, 22}, false, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
    style(21, ColorRGBAf(0.75f, 0.25f, 0.0f, 1.0f), MarkerTick);
    // Type 21 both ends a span of type 20 and opens one of its own that lasts until type 23.
    span(21, {23}, false, ColorRGBAf(0.75f, 0.25f, 0.0f, 1.0f));
    style(22, ColorRGBAf(1.0f, 0.75f, 0.25f, 1.0f), MarkerTick);
    style(23, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), MarkerTick);
}

ThreadRecordView::~ThreadRecordView() = default;

// A clock that was set replaces the system time, for setInterval here and for the control's
// shifting and following.
Timestamp ThreadRecordView::now() const
{
    return _clock.empty() ? Timestamp::now() : _clock();
}

// Creates the entry on first use. drawRow skips types that have none, so setting a colour or a
// marker is what makes a type eligible for drawing.
ThreadRecordView::EventStyle& ThreadRecordView::eventStyle(std::int32_t type)
{
    auto it = _eventStyles.find(type);
    if (it == _eventStyles.end()) {
        EventStyle s;
        s.type = type;
        it = _eventStyles.emplace(type, s).first;
    }
    return it->second;
}

void ThreadRecordView::setEventColour(std::int32_t type, const ColorRGBAf& colour)
{
    eventStyle(type).colour = colour;
}

void ThreadRecordView::setEventMarker(std::int32_t type, std::int32_t marker)
{
    eventStyle(type).marker = marker;
}

// End types added earlier stay. The flag on the event style is needed as well: drawRow looks for a
// span only where it is set.
void ThreadRecordView::setSpanStyle(std::int32_t startType, const ColorRGBAf& colour, bool nested)
{
    SpanStyle& s = _spanStyles[startType];
    s.startType = startType;
    s.colour = colour;
    s.nested = nested;
    eventStyle(startType).opensSpan = true;
}

void ThreadRecordView::addSpanEnd(std::int32_t startType, std::int32_t endType)
{
    auto it = _spanStyles.find(startType);
    if (it == _spanStyles.end()) {
        // An end may be named before its span is styled. The span is then black and not nested
        // until a later setSpanStyle changes that, which keeps the end.
        setSpanStyle(startType, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), false);
        it = _spanStyles.find(startType);
    }
    it->second.endTypes.insert(endType);
}

std::int64_t ThreadRecordView::rowOf(std::uint32_t threadId) const
{
    const auto it = _rows.find(threadId);
    return it == _rows.end() ? -1 : std::int64_t(it->second);
}

// Without records the old range stays as it was. Running threads end at now, so the range has to
// be computed again as time passes.
void ThreadRecordView::updateDataRange()
{
    _noData = !_threads || _threads->empty();
    if (_noData)
        return;
    bool first = true;
    for (const auto& [id, record] : *_threads) {
        const Timestamp s = record.startTime(), e = record.endTime();
        if (first || s < _dataStart)
            _dataStart = s;
        if (first || e > _dataEnd)
            _dataEnd = e;
        first = false;
    }
}

void ThreadRecordView::assignNewRows()
{
    if (!_threads)
        return;
    for (const auto& [id, record] : *_threads)
        if (_rows.emplace(id, _rowCount).second)
            ++_rowCount;
}

// Starts over: the interval goes to the range of the new records and the rows are numbered from 0
// in id order. The range must be updated first because its ends are passed to setInterval.
void ThreadRecordView::setRecords(const ThreadMapPtr& threads)
{
    _threads = threads;
    updateDataRange();
    setInterval(_dataStart, _dataEnd);
    _rows.clear();
    _rowCount = 0;
    assignNewRows();
    update();
}

// Keeps the interval and the rows, so the display does not jump. Ids missing from the new map keep
// their rows as empty space.
void ThreadRecordView::updateRecords(const ThreadMapPtr& threads)
{
    _threads = threads;
    updateDataRange();
    assignNewRows();
    update();
}

void ThreadRecordView::refresh()
{
    // Looks again on each refresh until there is data: a map that is filled in place later is then
    // found, and the interval jumps to its range.
    if (_noData) {
        updateDataRange();
        setInterval(_dataStart, _dataEnd);
    }
    assignNewRows();
}

bool ThreadRecordView::setInterval(Timestamp start, Timestamp end)
{
    if (end < start)
        return false;
    const Timestamp n = now();
    if (start.value() < 0)
        start = Timestamp(0);
    // If start lies after now too, end is now the earlier one; the minimum-length step below puts
    // start back.
    if (end > n)
        end = n;
    // Running threads may have moved the end of the data since it was last computed.
    if (end > _dataEnd)
        updateDataRange();
    // An interval that is too short grows backwards from its end, or forwards from 0 when there is
    // no room. With a minimum of 100, 950 to 980 becomes 880 to 980, and 30 to 60 becomes 0 to
    // 100.
    if (end - start < _minimumInterval) {
        start = end - _minimumInterval;
        if (start.value() < 0) {
            start = Timestamp(0);
            end = start + _minimumInterval;
        }
    }
    _viewStart = start;
    _viewEnd = end;
    // Comes after both ends are stored, so listeners read a complete interval. It is emitted even
    // when nothing moved, so a listener must not answer it by calling setInterval unconditionally.
    OnIntervalChanged.emit();
    update();
    return true;
}

void ThreadRecordView::setMinimumInterval(std::int64_t milliseconds)
{
    _minimumInterval = milliseconds;
    // Applies the current interval again so that the new minimum takes effect at once.
    setInterval(_viewStart, _viewEnd);
}

// Not clipped: with a view of 1000 to 1500 and a width of 200, time 1250 gives 100 and time 900
// gives -40. A view without length gives 0 instead of dividing by it.
double ThreadRecordView::xOf(Timestamp t) const
{
    const double length = double(viewLength());
    return length > 0.0 ? double(t - _viewStart) * width() / length : 0.0;
}

void ThreadRecordView::paint(gui::Canvas& canvas)
{
    const double W = width(), H = height();
    canvas.fillRect(GuiRect(0, 0, W, H), gui::CornerColors(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.9f)));
    if (_rowCount == 0)
        return;
    gui::Style* st = style();
    const util::SharedPtr<gui::Font> font = st ? st->font("Default") : util::SharedPtr<gui::Font>();
    const text::FastString startText = timeText(_viewStart);
    const text::FastString endText = timeText(_viewEnd);
    const text::FastString lengthText = (text::FormatStream("%*ms") % std::int64_t(viewLength())).str();
    // Without a font the height is 0: the band vanishes and the rows take the whole widget.
    const double th = font ? font->boundingBox(startText).height() : 0.0;
    const GuiRect band(GuiVec2(0.0, H - th), GuiVec2(W, H));
    canvas.fillRect(band, gui::CornerColors(ColorRGBAf(0.0f, 0.25f, 0.0f, 0.9f)));
    // Where the interval lies within all data.
    const double dataLen = double(dataLength());
    // Data from 0 to 1000, a view of 250 to 500 and a width of 400 give 100 to 200. Ends outside
    // the data are cut at the widget's edges below; data without length lights the whole band.
    const double xs = dataLen > 0.0 ? double(_viewStart - _dataStart) * W / dataLen : 0.0;
    const double xe = dataLen > 0.0 ? double(_viewEnd - _dataStart) * W / dataLen : W;
    canvas.fillRect(GuiRect(GuiVec2(std::max(0.0, xs), H - th), GuiVec2(std::min(W, xe), H)),
                    gui::CornerColors(ColorRGBAf(0.0f, 0.5f, 0.0f, 0.9f)));
    if (font) {
        canvas.drawText(band, startText, gui::TextStyle(font, kWhite, kAlignLeft));
        canvas.drawText(band, lengthText, gui::TextStyle(font, kWhite, kAlignCentre));
        canvas.drawText(band, endText, gui::TextStyle(font, kWhite, kAlignRight));
    }

    const std::vector<const ThreadRecord*> active =
        _threads ? ThreadEventRecorder::activeThreads(*_threads, _viewStart, _viewEnd)
                 : std::vector<const ThreadRecord*>();
    const GuiRect rowsArea(GuiVec2(0.0, 0.0), GuiVec2(W, H - th));
    if (active.empty()) {
        if (font)
            canvas.drawText(rowsArea, text::FastString("no active threads found in interval"),
                            gui::TextStyle(font, kWhite, kAlignDefault));
        return;
    }
    // Divides by all rows handed out, not by the active ones, so a thread keeps its place while
    // others leave the interval. With a height of 120 for 4 rows, rh is 30 and the gap of a
    // twelfth is 2.5, so row 1 reaches from 32.5 to 57.5.
    const double rh = (H - th) / double(_rowCount);
    for (const ThreadRecord* record : active) {
        const std::int64_t r = rowOf(record->threadId());
        // A map that is filled in place can hold a thread newer than the last assignNewRows; it is
        // left out until it has a row.
        if (r < 0)
            continue;
        const Timestamp start = record->startTime();
        const Timestamp end = record->endTime();
        const bool startedInside = start >= _viewStart;
        // Only a thread that has ended stops short; a running one reaches the right edge.
        const bool endedInside = record->hasEnded() && end <= _viewEnd;
        const Timestamp a = startedInside ? start : _viewStart;
        const Timestamp b = endedInside ? end : _viewEnd;
        const GuiRect rect(GuiVec2(startedInside ? xOf(start) : 0.0, double(r) * rh + rh / 12.0),
                           GuiVec2(endedInside ? xOf(end) : W, double(r + 1) * rh - rh / 12.0));
        drawRow(canvas, *record, rect, a, b);
    }
}

void ThreadRecordView::drawRow(gui::Canvas& canvas, const ThreadRecord& record, const GuiRect& R, Timestamp a,
                               Timestamp b)
{
    gui::Style* st = style();
    const util::SharedPtr<gui::Font> font = st ? st->font("Default") : util::SharedPtr<gui::Font>();
    if (a == b) {
        if (font)
            canvas.drawText(R, text::FastString("interval too small"),
                            gui::TextStyle(font, ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), kAlignDefault));
        return;
    }
    // The range can take in one event before a, so a span opened by that event is still drawn.
    const ThreadRecord::Range range = record.eventRange(a, b);
    if (!range)
        return;
    canvas.fillRect(R, gui::CornerColors(ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f)));
    const auto [first, last] = *range;
    // Going in event order paints a later, inner span over the outer one it lies in.
    for (std::uint64_t i = first; i < last; ++i) {
        const ThreadEvent& e = record.eventAt(i);
        const auto es = _eventStyles.find(e.type);
        if (es == _eventStyles.end())
            continue;
        const double x = xOf(e.time);
        if (es->second.opensSpan) {
            const auto ss = _spanStyles.find(e.type);
            if (ss != _spanStyles.end()) {
                // Stays at the right edge when no end turns up in the range.
                double endX = R.maxs.x;
                for (std::uint64_t j = i + 1; j < last; ++j) {
                    const ThreadEvent& f = record.eventAt(j);
                    // The first event of an end type closes the span at whatever depth. A nested
                    // span also closes when the depth falls below its start's: from a start at
                    // depth 2, an inner open and close at 3 and 2 leave it open, and the first
                    // event at 1 ends it.
                    if (ss->second.endTypes.count(f.type) ||
                        (ss->second.nested && record.depthAt(j) < record.depthAt(i))) {
                        endX = xOf(f.time);
                        break;
                    }
                }
                // A span that began before the row's visible start begins at its edge.
                const double x0 = std::max(x, R.mins.x);
                const double x1 = std::min(endX, R.maxs.x);
                // Drops spans that have no width or lie wholly outside the row.
                if (x1 > x0)
                    canvas.fillRect(GuiRect(GuiVec2(x0, R.mins.y), GuiVec2(x1, R.maxs.y)),
                                    gui::CornerColors(ss->second.colour));
            }
        }
        // Markers come after the event's own span, so that the tick is not covered by it.
        const std::int32_t marker = es->second.marker;
        if (marker == MarkerNone)
            continue;
        if (marker == MarkerBoxedTick)
            canvas.drawRect(GuiRect(GuiVec2(x - 1.0, R.mins.y - 1.0), GuiVec2(x + 1.0, R.maxs.y + 1.0)),
                            gui::LineStyle(ColorRGBAf(1.0f, 0.0f, 0.0f, 0.5f), 1.0));
        canvas.drawLine(GuiVec2(x, R.maxs.y), GuiVec2(x, R.mins.y), gui::LineStyle(es->second.colour, 1.0));
    }
}

ThreadRecordViewControl::ThreadRecordViewControl()
    : gui::Widget(false, true), _view(new ThreadRecordView),
      _scrollBar(new gui::ScrollBar(gui::ScrollBar::Horizontal))
{
    addChild(_view.get());
    const Timestamp n = _view->now();
    _view->setInterval(n - 500, n);
}

ThreadRecordViewControl::~ThreadRecordViewControl()
{
    // The timer's callback captures this, so it must be cut off before the object goes.
    if (_timer)
        _timer->disconnect();
    _timer.reset();
    if (_view->parent())
        removeChild(_view.get());
}

void ThreadRecordViewControl::paint(gui::Canvas& canvas)
{
    OnPaint.emit();
    canvas.fillRect(GuiRect(GuiVec2(0.0, 0.0), size()),
                    gui::CornerColors(ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f), ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f),
                                      ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f),
                                      ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f)));
}

void ThreadRecordViewControl::onResized()
{
    _view->resize(size());
}

// One event can both shift and zoom. A delta.x of 1 moves the interval back by a twentieth of its
// length; a delta.y of 1 makes it 1.1 times as long, and -1 divides it by 1.1.
bool ThreadRecordViewControl::mouseWheel(gui::MouseWheelEvent& e)
{
    if (e.delta.x != 0.0)
        shift(-0.05 * e.delta.x);
    if (e.delta.y != 0.0)
        zoom(0.1 * e.delta.y);
    return true;
}

void ThreadRecordViewControl::shownChanged(bool shown)
{
    if (shown) {
        // tick arms the timer itself; the check keeps a repeated call from starting a second chain
        // of ticks.
        if (!_timer)
            tick();
    } else if (_timer) {
        _timer->disconnect();
        _timer.reset();
    }
}

void ThreadRecordViewControl::viewportChanged(gui::GenericViewport* newViewport)
{
    // A timer of the old viewport must not outlive it.
    if (_timer) {
        _timer->disconnect();
        _timer.reset();
    }
    // The timer is not armed again here; shownChanged starts the next chain of ticks.
    gui::Widget::viewportChanged(newViewport);
}

void ThreadRecordViewControl::tick()
{
    // New records come first, so that the refresh and the following below work on them. A null
    // from the feed keeps the present ones.
    if (!_feed.empty())
        if (const ThreadMapPtr fresh = _feed())
            _view->updateRecords(fresh);
    _view->refresh();
    if (_following)
        followNow();
    // Without a viewport no timer is armed and the ticking stops.
    if (gui::GenericViewport* vp = viewport())
        _timer = vp->addTimer(kRefreshSeconds, [this] {
            // Clears the spent handle before tick stores a new one, so _timer is set only while a
            // tick is waiting.
            _timer.reset();
            tick();
        });
    update();
}

// Puts the end at now and keeps the length. With the option off this is a single jump that does
// not switch following on.
void ThreadRecordViewControl::followNow()
{
    const Timestamp n = _view->now();
    _view->setInterval(n - _view->viewLength(), n);
    if (_followWhenReachingNow)
        _following = true;
}

// Leaves _following alone: while it is on, the next tick moves the interval to now again.
void ThreadRecordViewControl::showDataEnd()
{
    _view->setInterval(_view->dataEnd() - _view->viewLength(), _view->dataEnd());
}

// Stores the options without touching _following; they take effect at the next shift, zoom or
// followNow.
void ThreadRecordViewControl::setFollowOptions(bool followWhenReachingNow, bool stopWhenScrollingBack,
                                               bool stopWhenZooming)
{
    _followWhenReachingNow = followWhenReachingNow;
    _stopWhenScrollingBack = stopWhenScrollingBack;
    _stopWhenZooming = stopWhenZooming;
}

// The fraction is of the current length: 0.1 moves 1000 to 1500 on to 1050 to 1550. If now is
// 1520, the result is 1020 to 1520.
void ThreadRecordViewControl::shift(double fraction)
{
    const std::int64_t L = _view->viewLength();
    Timestamp start = _view->viewStart() + std::int64_t(double(L) * fraction);
    Timestamp end = start + L;
    const Timestamp n = _view->now();
    // The second branch also takes forward shifts that do not reach now, and those that do reach
    // it while the follow option is off.
    if (end >= n && _followWhenReachingNow)
        _following = true;
    else if (_stopWhenScrollingBack)
        _following = false;
    // Moves both ends, because setInterval would cut only the end and so shorten the interval.
    if (end > n) {
        end = n;
        start = n - L;
    }
    _view->setInterval(start, end);
}

void ThreadRecordViewControl::zoom(double amount)
{
    // Positive amounts lengthen the interval and negative ones shorten it by the inverse factor: 1
    // gives 2, -1 gives 1/2 and 0 gives 1, so opposite steps cancel out.
    const double factor = amount > 0.0 ? amount + 1.0 : 1.0 / (1.0 - amount);
    const double length = double(_view->viewLength()) * factor;
    const double oldStart = double(_view->viewStart().value());
    // Centred on the old start, not the old middle.
    const Timestamp start(std::int64_t(std::floor(oldStart - length / 2.0 + 0.5)));
    const Timestamp end(std::int64_t(std::floor(oldStart - length / 2.0 + length + 0.5)));
    _view->setInterval(start, end);
    // With the option off a running follow goes on, and the next tick puts the end at now with the
    // new length.
    if (_stopWhenZooming)
        _following = false;
}

} // namespace oru::guiext
