#include "gui/LazyMultiLayeredImage.h"

#include "gui/Canvas.h"
#include "gui/RequestTracker.h"
#include "gui/testkit/MainThreadPump.h"
#include "gui/testkit/RecordingCanvas.h"
#include "gui/testkit/TestApplication.h"
#include "gui/testkit/TestImageSources.h"
#include "imaging/Image.h"
#include "imaging/TileRequestTaskMerger.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace oru;
using namespace oru::gui;
using imaging::Image;
using imaging::ImageTileParams;
using math::Recti;
using math::Vec2i;
using testkit::ColorTileSource;
using testkit::PlacedTilesSource;
using testkit::RecordingCanvas;
using util::SharedPtr;

namespace {

using LMLI = LazyMultiLayeredImage;

const ColorRGBAf kBackground(0.25f, 0.5f, 0.75f, 1.0f);

// What an image announced, in order.
struct Listener
{
    explicit Listener(LMLI& image)
    {
        image._onChanged.connect(util::Function0<void>([this] { ++changed; }));
        image._onAreaChanged.connect(
            util::Function1<void, const Recti&>([this](const Recti& r) { areas.push_back(RecordingCanvas::rectText(r)); }));
        image._onComputeStarted.connect(
            util::Function1<void, const LMLI::SourcePtr&>([this](const LMLI::SourcePtr&) { ++started; }));
        image._onComputeFinished.connect(
            util::Function1<void, const LMLI::SourcePtr&>([this](const LMLI::SourcePtr&) { ++finished; }));
    }
    bool sawArea(const std::string& r) const { return std::count(areas.begin(), areas.end(), r) > 0; }

    int changed = 0;
    std::vector<std::string> areas;
    int started = 0;
    int finished = 0;
};

SharedPtr<Image> placed(Vec2i size, bool cached = false)
{
    auto source = PlacedTilesSource::create(size, Vec2i(256, 256));
    if (cached)
        source->placeAll();
    return Image::create(source);
}

GuiRect rectOf(double x0, double y0, double x1, double y1)
{
    return GuiRect(GuiVec2(x0, y0), GuiVec2(x1, y1));
}

// Textured shapes of the image that cover the device point.
int texturedAt(const RecordingCanvas& canvas, const SharedPtr<Image>& image, GuiVec2 p)
{
    int n = 0;
    for (const auto& s : canvas.shapes) {
        if (s.kind != "texturedPolygon" || s.image.get() != image.get() || s.points.size() < 3)
            continue;
        GuiVec2 lo = s.points[0], hi = s.points[0];
        for (const GuiVec2& q : s.points) {
            lo = GuiVec2(std::min(lo.x, q.x), std::min(lo.y, q.y));
            hi = GuiVec2(std::max(hi.x, q.x), std::max(hi.y, q.y));
        }
        n += p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y;
    }
    return n;
}

class LazyMultiLayeredImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testkit::claimMainThread();
        canvas.setClipRect(Recti(Vec2i(0, 0), Vec2i(1000, 1000)));
        canvas.ops.clear();
    }
    void TearDown() override { testkit::runPendingMainThreadCalls(); }

    testkit::ScopedTestApplication app;
    RecordingCanvas canvas;
};

} // namespace

TEST_F(LazyMultiLayeredImageTest, OptimalSizeIsTheDevicePixelsCoveredUpToTheLogicalSize)
{
    auto image = LMLI::create(Vec2i(1000, 800));
    // Layers hold their images weakly: the test keeps them.
    SharedPtr<Image> full = placed({1000, 800});
    image->addLayer({full}, nullptr, false);
    canvas.pushTransform(GuiTransform(2, 0, 0, 2, GuiVec2(0, 0)));
    image->draw(&canvas, rectOf(0, 0, 250, 200), nullptr, 0, nullptr);
    image->draw(&canvas, rectOf(0, 0, 2000, 1600), nullptr, 0, nullptr);
    ASSERT_EQ(image->pendingRequestCount(), 2u);
    EXPECT_EQ(image->pendingRequests()[0].optimalSize, GuiVec2(500, 400));
    EXPECT_EQ(image->pendingRequests()[1].optimalSize, GuiVec2(1000, 800));
    canvas.popTransform();

    test::AssertionRecorder recorder;
    canvas.ops.clear();
    image->draw(&canvas, rectOf(10, 10, 10, 50), nullptr, 0, nullptr);
    EXPECT_EQ(recorder.countOf("\"optimalSize.x > 0 && optimalSize.y > 0\" \"Request to draw logical image of zero "
                               "optimal size ignored!\""),
              1u);
    EXPECT_TRUE(canvas.ops.empty());
    EXPECT_EQ(image->pendingRequestCount(), 2u);
}

TEST_F(LazyMultiLayeredImageTest, UncoveredPartsShowTheBackgroundAndTheBestImageIsRequested)
{
    auto image = LMLI::create(Vec2i(512, 384));
    image->setBackgroundColor(kBackground, false);
    image->draw(&canvas, rectOf(100, 50, 612, 434), nullptr, 0, nullptr);
    EXPECT_EQ(canvas.ops, std::vector<std::string>{"fillRect 100,50,612,434 " + RecordingCanvas::colorText(kBackground)});
    EXPECT_EQ(image->pendingRequestCount(), 0u);

    SharedPtr<Image> full = placed({1024, 768}), quarter = placed({256, 192});
    image->addLayer({quarter, full}, nullptr, false);
    canvas.ops.clear();
    image->draw(&canvas, rectOf(100, 50, 612, 434), nullptr, 0, nullptr);
    EXPECT_EQ(canvas.ops, std::vector<std::string>{"fillRect 100,50,612,434 " + RecordingCanvas::colorText(kBackground)});
    ASSERT_EQ(image->pendingRequestCount(), 1u);
    EXPECT_EQ(image->pendingRequests()[0].image->source().get(), full->source().get());
    EXPECT_EQ(image->pendingRequests()[0].image->subrect(), Recti(Vec2i(0, 0), Vec2i(1024, 768)));
}

TEST_F(LazyMultiLayeredImageTest, TheBestImageIsTheSmallestAtLeastAsLargeElseTheClosest)
{
    auto image = LMLI::create(Vec2i(2000, 1333));
    SharedPtr<Image> small = placed({500, 333}), middle = placed({1000, 667}), large = placed({2000, 1333});
    image->addLayer({small, middle, large}, nullptr, false);
    EXPECT_EQ(image->bestImage(GuiVec2(600, 400)).get(), middle.get());
    EXPECT_EQ(image->bestImage(GuiVec2(2500, 1667)).get(), large.get());
    EXPECT_EQ(image->bestImage(GuiVec2(1000, 667)).get(), middle.get());
}

TEST_F(LazyMultiLayeredImageTest, ChangesAreCoalescedIntoOneWholeImageNotification)
{
    auto image = LMLI::create(Vec2i(512, 384));
    auto source = ColorTileSource::create(Vec2i(1024, 768), 256);
    SharedPtr<Image> full = Image::create(source);
    image->addLayer({full}, nullptr, false);
    Listener heard(*image);

    source->outdate();
    std::thread([&] { source->outdate(); }).join();
    EXPECT_EQ(heard.changed, 0);
    testkit::runPendingMainThreadCalls();
    EXPECT_EQ(heard.changed, 1);
    EXPECT_EQ(heard.areas, std::vector<std::string>{"0,0,512,384"});

    image->setBackgroundColor(ColorRGBAf(0, 0, 0, 0), true);
    testkit::runPendingMainThreadCalls();
    EXPECT_EQ(heard.changed, 1);
    image->setBackgroundColor(kBackground, true);
    testkit::runPendingMainThreadCalls();
    EXPECT_EQ(heard.changed, 2);
}

// Drawing consulted every layer's strategy, and clearLayer leaves a layer without one.
TEST_F(LazyMultiLayeredImageTest, ALayerEmptiedByClearLayerIsSkippedWhenDrawing)
{
    auto image = LMLI::create(Vec2i(512, 512));
    SharedPtr<Image> fallback = placed({512, 512}, true), current = placed({512, 512});
    image->addLayer({current}, nullptr, false);
    image->addLayer({fallback}, nullptr, false);
    image->clearLayer(0, false);
    EXPECT_EQ(image->layerCount(), 2u);

    image->draw(&canvas, rectOf(0, 0, 512, 512), nullptr, 0, nullptr);
    EXPECT_TRUE(canvas.opsStartingWith("fillRect").empty());
    EXPECT_EQ(texturedAt(canvas, fallback, GuiVec2(300, 300)), 1);

    canvas.shapes.clear();
    image->drawPolygon(&canvas, {GuiVec2(0, 0), GuiVec2(0, 512), GuiVec2(512, 512), GuiVec2(512, 0)},
                       GuiTransform(512, 0, 0, 512, GuiVec2(0, 0)), false, nullptr);
    EXPECT_EQ(texturedAt(canvas, fallback, GuiVec2(300, 300)), 1);
}

TEST_F(LazyMultiLayeredImageTest, PolygonPiecesFromTwoImagesAreWeldedAndHolesShowTheBackground)
{
    auto image = LMLI::create(Vec2i(512, 512));
    image->setBackgroundColor(kBackground, false);
    auto leftSource = PlacedTilesSource::create(Vec2i(512, 512), Vec2i(256, 256));
    leftSource->place(Vec2i(0, 0));
    leftSource->place(Vec2i(0, 1));
    auto rightSource = PlacedTilesSource::create(Vec2i(512, 512), Vec2i(256, 256));
    rightSource->place(Vec2i(1, 0));
    SharedPtr<Image> left = Image::create(leftSource), right = Image::create(rightSource);
    image->addLayer({left}, nullptr, false);
    image->addLayer({right}, nullptr, false);

    const std::vector<GuiVec2> square{GuiVec2(0, 0), GuiVec2(0, 512), GuiVec2(512, 512), GuiVec2(512, 0)};
    image->drawPolygon(&canvas, square, GuiTransform(512, 0, 0, 512, GuiVec2(0, 0)), false, nullptr);
    // Tile (1, 1) is in neither layer: the background goes under everything first.
    ASSERT_FALSE(canvas.ops.empty());
    EXPECT_EQ(canvas.ops[0], "fillConvexPolygon 4 " + RecordingCanvas::colorText(kBackground));
    EXPECT_EQ(texturedAt(canvas, left, GuiVec2(100, 400)), 1);
    EXPECT_EQ(texturedAt(canvas, right, GuiVec2(400, 100)), 1);
    EXPECT_EQ(texturedAt(canvas, right, GuiVec2(400, 400)) + texturedAt(canvas, left, GuiVec2(400, 400)), 0);
    // Each piece carries the image transform moved to its own corner.
    for (const auto& s : canvas.shapes) {
        if (s.image.get() == right.get()) {
            EXPECT_EQ(s.imageTransform.map(GuiVec2(1, 1)), GuiVec2(256, 512));
        }
    }
}

TEST_F(LazyMultiLayeredImageTest, DefaultTileParameters)
{
    struct Case
    {
        GuiVec2 optimal, logical, image;
        ImageTileParams expected;
    };
    const Case cases[] = {
        {{1000, 800}, {1000, 800}, {1000, 800}, {0, 1, 0}},
        {{1000, 800}, {1000, 800}, {500, 400}, {0, 1, 1}},
        {{200, 200}, {1000, 1000}, {1000, 1000}, {1, 1, 0}},
        {{1000, 1000}, {1000, 1000}, {500, 500}, {0, 1, 1}},
        {{750, 750}, {750, 750}, {500, 500}, {0, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LMLI::defaultTileParams(c.optimal, c.logical, c.image, ImageTileParams(2, 0, 0)), c.expected)
            << c.optimal.x << " " << c.image.x;
    // A whole magnification of a full-size image stays sharp.
    EXPECT_EQ(LMLI::defaultTileParams({1000, 1000}, {500, 500}, {500, 500}, {}), ImageTileParams(0, 1, 0));
}

TEST_F(LazyMultiLayeredImageTest, RequestsFollowWhatIsVisibleAndCanBeSwitchedOff)
{
    auto image = LMLI::create(Vec2i(1024, 768));
    SharedPtr<Image> full = placed({1024, 768});
    image->addLayer({full}, nullptr, false);

    // Without a canvas the whole image is asked for.
    image->draw(nullptr, rectOf(0, 0, 1024, 768), nullptr, 0, nullptr);
    ASSERT_EQ(image->pendingRequestCount(), 1u);
    EXPECT_EQ(image->pendingRequests()[0].image->subrect(), Recti(Vec2i(0, 0), Vec2i(1024, 768)));

    // Half outside the clip: only the visible half, rounded outward.
    RecordingCanvas small(GuiVec2(500, 500));
    small.setClipRect(Recti(Vec2i(0, 0), Vec2i(500, 500)));
    image->draw(&small, rectOf(-11.5, 0, 1012.5, 768), nullptr, 0, nullptr);
    ASSERT_EQ(image->pendingRequestCount(), 2u);
    EXPECT_EQ(image->pendingRequests()[1].image->subrect(), Recti(Vec2i(11, 0), Vec2i(512, 500)));
    EXPECT_EQ(image->pendingRequests()[1].center, Vec2i(261, 250));

    image->setRequestsEnabled(false);
    image->draw(&canvas, rectOf(0, 0, 1024, 768), nullptr, 0, nullptr);
    EXPECT_EQ(image->pendingRequestCount(), 2u);
    image->setRequestsEnabled(true);
    image->suspendRequests(full->source());
    image->draw(&canvas, rectOf(0, 0, 1024, 768), nullptr, 0, nullptr);
    EXPECT_EQ(image->pendingRequestCount(), 2u);
    image->resumeRequests(full->source());
    image->draw(&canvas, rectOf(0, 0, 1024, 768), nullptr, 0, nullptr);
    EXPECT_EQ(image->pendingRequestCount(), 3u);
}

TEST_F(LazyMultiLayeredImageTest, CachedTilesAreHandedToTheTrackerWithoutARequest)
{
    auto image = LMLI::create(Vec2i(512, 512));
    SharedPtr<Image> full = placed({512, 512}, true);
    image->addLayer({full}, nullptr, false);
    Listener heard(*image);
    auto tracker = SharedPtr<RequestTracker>(new RequestTracker);
    image->draw(&canvas, rectOf(0, 0, 512, 512), nullptr, 0, tracker);
    image->_requestTrigger.emit();
    EXPECT_EQ(image->pendingRequestCount(), 0u);
    EXPECT_EQ(tracker->tiles().size(), 4u);
    EXPECT_TRUE(tracker->tiles().at(Vec2i(1, 1)));
    EXPECT_TRUE(tracker->handles().empty());
    testkit::pumpMainThreadFor(20);
    EXPECT_EQ(heard.started, 0);
    EXPECT_EQ(heard.changed, 0);
}

// The preview's road: a paint shows the background and records a request, the finished frame
// issues it, tiles come back through the GUI thread, and the next paint shows them.
TEST_F(LazyMultiLayeredImageTest, ArrivingTilesAnnounceTheirAreaAndShowInTheNextPaint)
{
    auto source = ColorTileSource::create(Vec2i(1024, 768), 256);
    SharedPtr<Image> full = Image::create(source);
    auto image = LMLI::create(Vec2i(512, 384));
    image->setBackgroundColor(kBackground, false);
    image->addLayer({full}, SharedPtr<TileMatchingStrategy>(new VersionMatchingStrategy), false);
    Listener heard(*image);
    util::Connection trigger =
        app->OnPaintFinished.connect(util::Function0<void>([&image] { image->_requestTrigger.emit(); }));
    auto tracker = SharedPtr<RequestTracker>(new RequestTracker);

    RecordingCanvas first(GuiVec2(512, 384));
    first.setClipRect(Recti(Vec2i(0, 0), Vec2i(512, 384)));
    image->draw(&first, rectOf(0, 0, 512, 384), nullptr, 0, tracker);
    EXPECT_EQ(first.opsStartingWith("fillRect"),
              std::vector<std::string>{"fillRect 0,0,512,384 " + RecordingCanvas::colorText(kBackground)});
    EXPECT_EQ(image->pendingRequestCount(), 1u);
    // A second paint before the frame ends misses the same tiles: it is not issued twice.
    image->draw(&first, rectOf(0, 0, 512, 384), nullptr, 0, nullptr);

    app->OnPaintFinished.emit();
    EXPECT_EQ(image->pendingRequestCount(), 0u);
    EXPECT_TRUE(image->isComputing(source));
    EXPECT_EQ(heard.started, 1);
    EXPECT_EQ(tracker->handles().size(), 1u);

    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return heard.finished == 1; }));
    EXPECT_TRUE(heard.sawArea("128,0,256,128"));
    std::string heardAreas;
    for (const std::string& a : heard.areas)
        heardAreas += a + " ";
    EXPECT_EQ(heard.areas.size(), 12u) << heardAreas;
    EXPECT_EQ(heard.changed, 12);
    EXPECT_EQ(heard.started, 1);
    EXPECT_FALSE(image->isComputing(source));
    EXPECT_EQ(source->computed.load(), 12);
    EXPECT_TRUE(tracker->tiles().at(Vec2i(1, 0)));
    // The worker that delivered the end notice may still hold the request for a moment.
    EXPECT_TRUE(testkit::pumpMainThreadUntil([&] {
        return std::all_of(tracker->handles().begin(), tracker->handles().end(),
                           [](const util::WeakPtr<imaging::RequestHandle>& h) { return h.expired(); });
    }));

    RecordingCanvas next(GuiVec2(512, 384));
    next.setClipRect(Recti(Vec2i(0, 0), Vec2i(512, 384)));
    image->draw(&next, rectOf(0, 0, 512, 384), nullptr, 0, nullptr);
    EXPECT_TRUE(next.opsStartingWith("fillRect").empty());
    EXPECT_EQ(texturedAt(next, full, GuiVec2(192, 64)), 1);
    app->OnPaintFinished.emit();
    EXPECT_EQ(heard.started, 1);
    trigger.disconnect();
}

// A paint of a part of what the frame already asks for, or a part still missing once the rest has
// arrived, asks for nothing more: each tile comes and is announced once.
TEST_F(LazyMultiLayeredImageTest, APaintOfAPartOfTheAskedAreaAsksNothingMore)
{
    auto source = ColorTileSource::create(Vec2i(1024, 768), 256);
    SharedPtr<Image> full = Image::create(source);
    auto image = LMLI::create(Vec2i(512, 384));
    image->addLayer({full}, SharedPtr<TileMatchingStrategy>(new VersionMatchingStrategy), false);
    Listener heard(*image);
    RecordingCanvas frame(GuiVec2(512, 384));
    frame.setClipRect(Recti(Vec2i(0, 0), Vec2i(512, 384)));
    image->draw(&frame, rectOf(0, 0, 512, 384), nullptr, 0, nullptr);
    // Its left half, as a repaint of that part draws it.
    frame.setClipRect(Recti(Vec2i(0, 0), Vec2i(256, 384)));
    image->draw(&frame, rectOf(0, 0, 512, 384), nullptr, 0, nullptr);
    image->_requestTrigger.emit();
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return heard.finished == 1; }));
    std::string heardAreas;
    for (const std::string& a : heard.areas)
        heardAreas += a + " ";
    EXPECT_EQ(heard.areas.size(), 12u) << heardAreas;
    EXPECT_EQ(source->computed.load(), 12);
}

// The order that once announced a tile twice: the part's look into the cache misses the corner
// tile, and the whole image's request brings it and ends before the part is weighed against the
// running requests. The part asks for nothing, and each tile is announced once.
TEST_F(LazyMultiLayeredImageTest, APartWhoseTilesArriveWhileItIsWeighedAsksNothing)
{
    auto source = ColorTileSource::create(Vec2i(1024, 768), 256);
    SharedPtr<Image> full = Image::create(source);
    auto image = LMLI::create(Vec2i(512, 384));
    image->addLayer({full}, SharedPtr<TileMatchingStrategy>(new VersionMatchingStrategy), false);
    Listener heard(*image);
    std::promise<void> gate;
    const std::shared_future<void> opened = gate.get_future().share();
    // Bounded: a gate that never opens fails the test, not the run.
    source->hook = [opened](int col, int row) {
        if (col == 0 && row == 0)
            opened.wait_for(std::chrono::seconds(20));
    };
    const auto whole = SharedPtr<RequestTracker>(new RequestTracker);
    const auto part = SharedPtr<RequestTracker>(new RequestTracker);
    RecordingCanvas frame(GuiVec2(512, 384));
    frame.setClipRect(Recti(Vec2i(0, 0), Vec2i(512, 384)));
    image->draw(&frame, rectOf(0, 0, 512, 384), nullptr, 0, whole);
    frame.setClipRect(Recti(Vec2i(0, 0), Vec2i(256, 384)));
    image->draw(&frame, rectOf(0, 0, 512, 384), nullptr, 0, part);

    const std::thread::id gui = std::this_thread::get_id();
    bool held = false, ended = false;
    source->lookedUp = [&](const imaging::TileIndexSet& tiles) {
        // The part's look: its 2 x 3 tiles.
        if (held || std::this_thread::get_id() != gui || tiles.size() != 6)
            return;
        held = true;
        gate.set_value();
        const SharedPtr<imaging::RequestHandle> handle =
            whole->handles().empty() ? SharedPtr<imaging::RequestHandle>() : whole->handles().front().lock();
        const imaging::TileIndexSet corner{Vec2i(0, 0)};
        for (int ms = 0; ms < 20000 && !ended; ++ms) {
            ended = !handle || !handle->covers(source, corner, source->version());
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    image->_requestTrigger.emit();
    source->lookedUp = nullptr;
    ASSERT_TRUE(held && ended);
    // A request of the part would be listed here, even once it has ended.
    EXPECT_TRUE(part->handles().empty());
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return heard.finished == 1; }));
    std::sort(heard.areas.begin(), heard.areas.end());
    EXPECT_EQ(std::adjacent_find(heard.areas.begin(), heard.areas.end()), heard.areas.end());
    EXPECT_EQ(heard.areas.size(), 12u);
    EXPECT_EQ(source->computed.load(), 12);
}

// Requests that overlap: the whole image is asked for while the left column's request still runs,
// so the whole image's request begins once that one has ended and finds its tiles cached. They are
// announced once all the same.
TEST_F(LazyMultiLayeredImageTest, TilesOneRequestBroughtAreNotAnnouncedAgainByAnOverlappingOne)
{
    auto source = ColorTileSource::create(Vec2i(1024, 768), 256);
    SharedPtr<Image> full = Image::create(source);
    auto image = LMLI::create(Vec2i(1024, 768));
    image->addLayer({full}, SharedPtr<TileMatchingStrategy>(new VersionMatchingStrategy), false);
    Listener heard(*image);
    std::promise<void> gate;
    const std::shared_future<void> opened = gate.get_future().share();
    source->hook = [opened](int col, int row) {
        if (col == 0 && row == 0)
            opened.wait_for(std::chrono::seconds(20));
    };
    RecordingCanvas left(GuiVec2(1024, 768));
    left.setClipRect(Recti(Vec2i(0, 0), Vec2i(256, 768)));
    image->draw(&left, rectOf(0, 0, 1024, 768), nullptr, 0, nullptr);
    image->_requestTrigger.emit();
    image->draw(&canvas, rectOf(0, 0, 1024, 768), nullptr, 0, nullptr);
    image->_requestTrigger.emit();
    gate.set_value();

    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return heard.finished == 1; }));
    std::sort(heard.areas.begin(), heard.areas.end());
    EXPECT_EQ(std::adjacent_find(heard.areas.begin(), heard.areas.end()), heard.areas.end());
    EXPECT_EQ(heard.areas.size(), 12u);
    EXPECT_EQ(source->computed.load(), 12);
}

// Every announcement makes the views paint, on the GUI thread and on the processors the remaining
// tiles need: a request's tiles are announced together, once all of them are computed.
TEST_F(LazyMultiLayeredImageTest, ARequestsTilesAreAnnouncedTogetherWhenItEnds)
{
    auto source = ColorTileSource::create(Vec2i(1024, 768), 256);
    SharedPtr<Image> full = Image::create(source);
    auto image = LMLI::create(Vec2i(1024, 768));
    image->addLayer({full}, SharedPtr<TileMatchingStrategy>(new VersionMatchingStrategy), false);
    image->setArrivalBatchSeconds(3600);
    Listener heard(*image);
    std::vector<int> computedWhenHeard;
    image->_onAreaChanged.connect(
        util::Function1<void, const Recti&>([&](const Recti&) { computedWhenHeard.push_back(source->computed.load()); }));

    image->draw(&canvas, rectOf(0, 0, 1024, 768), nullptr, 0, nullptr);
    image->_requestTrigger.emit();
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return heard.finished == 1; }));
    EXPECT_EQ(heard.areas.size(), 12u);
    EXPECT_TRUE(heard.sawArea("768,512,1024,768"));
    EXPECT_EQ(computedWhenHeard, std::vector<int>(12, 12));
}

// The views keep showing the previous version's tiles until the new ones arrive: a change whose
// shown area is asked again at once repaints where tiles arrive, never the whole image. The same
// image in a fallback layer changes nothing about that. When the change cannot be asked for
// without a paint, the whole image is announced.
TEST_F(LazyMultiLayeredImageTest, AChangeAskedAgainAtOnceRepaintsOnlyWhereItsTilesArrive)
{
    auto source = ColorTileSource::create(Vec2i(1024, 768), 256);
    SharedPtr<Image> full = Image::create(source);
    auto image = LMLI::create(Vec2i(1024, 768));
    image->addLayer({full}, SharedPtr<TileMatchingStrategy>(new VersionMatchingStrategy), false);
    image->addLayer({full}, SharedPtr<TileMatchingStrategy>(new ClosestVersionMatchingStrategy), false);
    Listener heard(*image);
    RecordingCanvas left(GuiVec2(1024, 768));
    left.setClipRect(Recti(Vec2i(0, 0), Vec2i(256, 768)));
    image->draw(&left, rectOf(0, 0, 1024, 768), nullptr, 0, nullptr);
    image->_requestTrigger.emit();
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return heard.finished == 1; }));

    heard.areas.clear();
    heard.changed = 0;
    source->outdate();
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return heard.finished == 2; }));
    std::sort(heard.areas.begin(), heard.areas.end());
    EXPECT_EQ(heard.areas, (std::vector<std::string>{"0,0,256,256", "0,256,256,512", "0,512,256,768"}));
    EXPECT_EQ(heard.changed, 3);

    heard.areas.clear();
    image->setRequestsEnabled(false);
    source->outdate();
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return !heard.areas.empty(); }));
    EXPECT_EQ(heard.areas, std::vector<std::string>{"0,0,1024,768"});
    EXPECT_EQ(heard.started, 2);
}

TEST_F(LazyMultiLayeredImageTest, TilesOfAResolutionThatIsNoLongerTheBestChangeNothing)
{
    auto source = ColorTileSource::create(Vec2i(1000, 667), 256);
    auto image = LMLI::create(Vec2i(1000, 667));
    SharedPtr<Image> full = Image::create(source), fitting = placed({600, 400});
    image->addLayer({full}, nullptr, false);
    Listener heard(*image);
    image->draw(&canvas, rectOf(0, 0, 600, 400), nullptr, 0, nullptr);
    image->_requestTrigger.emit();
    image->addImage(0, fitting, false);
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return heard.finished == 1; }));
    EXPECT_EQ(heard.changed, 0);
    EXPECT_TRUE(heard.areas.empty());
}

TEST_F(LazyMultiLayeredImageTest, DestructionWhileTilesAreComputedEmitsNothingAfterwards)
{
    auto source = ColorTileSource::create(Vec2i(1024, 768), 256);
    auto image = LMLI::create(Vec2i(512, 384));
    // The first tile comes through; the others are held until the image's destruction has begun,
    // which cancels the request and waits for them: they finish while it does.
    const auto entered = std::make_shared<std::atomic<int>>(0);
    source->hook = [entered, weakImage = util::WeakPtr<LMLI>(image)](int, int) {
        if ((*entered)++ == 0)
            return;
        // Bounded: a destruction that never comes fails the test, not the run.
        for (int ms = 0; ms < 20000 && !weakImage.expired(); ++ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // Every tile announced as it arrives: the first announcement comes while the others compute.
    image->setArrivalBatchSeconds(0);
    SharedPtr<Image> full = Image::create(source);
    // What holds the source while no request runs: a request's tasks hold it until they are freed.
    const int32_t idleHolders = source.refCount();
    image->addLayer({full}, nullptr, false);
    std::atomic<int> emissions{0};
    image->_onAreaChanged.connect(util::Function1<void, const Recti&>([&](const Recti&) { ++emissions; }));
    image->_onChanged.connect(util::Function0<void>([&] { ++emissions; }));
    image->_onComputeFinished.connect(util::Function1<void, const LMLI::SourcePtr&>([&](const LMLI::SourcePtr&) { ++emissions; }));
    image->draw(&canvas, rectOf(0, 0, 512, 384), nullptr, 0, nullptr);
    image->_requestTrigger.emit();
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return emissions.load() > 0; }));

    EXPECT_TRUE(image->isComputing(source));
    image.reset();
    const int atDestruction = emissions.load();
    // Whatever the held tiles reported has been handed on once the request's tasks let go of the source.
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return source.refCount() == idleHolders; }));
    testkit::runPendingMainThreadCalls();
    EXPECT_EQ(emissions.load(), atDestruction);
}

// A changed source is asked again at once for what the paints of its previous version asked, and
// for no more: the tiles are computed while the GUI paints the change. With requests off nothing is
// asked before a paint, and after a zoom only what the new zoom's paints asked.
TEST_F(LazyMultiLayeredImageTest, AChangedSourceIsAskedAgainForWhatWasVisibleBeforeAnyPaint)
{
    auto source = ColorTileSource::create(Vec2i(1024, 768), 256);
    SharedPtr<Image> full = Image::create(source);
    auto image = LMLI::create(Vec2i(1024, 768));
    image->addLayer({full}, SharedPtr<TileMatchingStrategy>(new VersionMatchingStrategy), false);
    Listener heard(*image);

    // Two partial paints of one version: the left column of tiles, then the tile right of its top.
    RecordingCanvas left(GuiVec2(1024, 768));
    left.setClipRect(Recti(Vec2i(0, 0), Vec2i(256, 768)));
    image->draw(&left, rectOf(0, 0, 1024, 768), nullptr, 0, nullptr);
    RecordingCanvas top(GuiVec2(1024, 768));
    top.setClipRect(Recti(Vec2i(256, 0), Vec2i(512, 256)));
    image->draw(&top, rectOf(0, 0, 1024, 768), nullptr, 0, nullptr);
    image->_requestTrigger.emit();
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return heard.finished == 1; }));
    EXPECT_EQ(source->computed.load(), 4);

    // The union of both, 2 x 3 tiles, without a draw.
    source->outdate();
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return heard.finished == 2; }));
    EXPECT_EQ(heard.started, 2);
    EXPECT_EQ(source->computed.load(), 4 + 6);
    // The paint after the change finds them computed and asks nothing.
    image->draw(&left, rectOf(0, 0, 1024, 768), nullptr, 0, nullptr);
    image->_requestTrigger.emit();
    EXPECT_EQ(heard.started, 2);

    image->setRequestsEnabled(false);
    source->outdate();
    testkit::pumpMainThreadFor(100);
    EXPECT_EQ(heard.started, 2);
    image->setRequestsEnabled(true);

    // Zoomed out to half: the top clip shows the image's upper right quarter, 2 x 2 tiles.
    image->draw(&top, rectOf(0, 0, 512, 384), nullptr, 0, nullptr);
    image->_requestTrigger.emit();
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return heard.finished == 3; }));
    EXPECT_EQ(source->computed.load(), 10 + 4);
    source->outdate();
    ASSERT_TRUE(testkit::pumpMainThreadUntil([&] { return heard.finished == 4; }));
    EXPECT_EQ(source->computed.load(), 14 + 4);
}

// A paint of a small area (one arrived tile) draws the tiles under its clip only, and still covers it.
TEST_F(LazyMultiLayeredImageTest, DrawingLooksUpAndDrawsOnlyTheTilesTheClipShows)
{
    auto image = LMLI::create(Vec2i(1024, 768));
    image->setBackgroundColor(kBackground, false);
    SharedPtr<Image> full = placed({1024, 768}, true);
    image->addLayer({full}, nullptr, false);
    const auto drawWithClip = [&](const Recti& clip) {
        canvas.setClipRect(clip);
        canvas.shapes.clear();
        canvas.ops.clear();
        image->draw(&canvas, rectOf(0, 0, 1024, 768), nullptr, 0, nullptr);
    };
    const auto textured = [&] {
        return std::count_if(canvas.shapes.begin(), canvas.shapes.end(),
                             [](const auto& s) { return s.kind == "texturedPolygon"; });
    };

    drawWithClip(Recti(Vec2i(0, 0), Vec2i(1000, 1000)));
    EXPECT_EQ(textured(), 12);
    // Inside tile (1, 1), and across the corner where four tiles meet.
    drawWithClip(Recti(Vec2i(300, 300), Vec2i(400, 400)));
    EXPECT_EQ(textured(), 1);
    EXPECT_EQ(texturedAt(canvas, full, GuiVec2(350, 350)), 1);
    drawWithClip(Recti(Vec2i(500, 500), Vec2i(520, 520)));
    EXPECT_EQ(textured(), 4);
    EXPECT_EQ(texturedAt(canvas, full, GuiVec2(510, 510)), 1);
    for (const std::string& op : canvas.ops)
        EXPECT_EQ(op.find("fillRect"), std::string::npos) << op;
}
