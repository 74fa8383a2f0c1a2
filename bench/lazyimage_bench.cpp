// The lazy multi-layered image as the preview uses it: a 6000 x 4000 photograph as a pyramid of
// three resolutions in a current and a fallback layer, shown whole in a 1500 x 1000 view (range 0)
// or drawn from the full resolution alone (range 1, the worst case of 384 visible tiles).
// - PaintFromCache: one paint when every tile is cached (the tile matching and coverage loop, the
//   request step that finds nothing missing), on a canvas that draws nothing.
// - PaintToTiles: the source outdated, one paint, the requests issued after it, and the GUI thread
//   pumped until every tile has arrived: the road of a parameter change to a finished preview.

#include <benchmark/benchmark.h>

#include "gui/Canvas.h"
#include "gui/LazyMultiLayeredImage.h"
#include "gui/testkit/MainThreadPump.h"
#include "gui/testkit/TestApplication.h"
#include "gui/testkit/TestImageSources.h"
#include "imaging/Image.h"

using namespace oru;
using namespace oru::gui;

namespace {

// Counts what it is asked to draw and draws nothing.
class NullCanvas : public Canvas
{
public:
    GuiVec2 size() const override { return GuiVec2(1500, 1000); }
    void pushTransform(const GuiTransform& t) override
    {
        _stack.push_back(_transform);
        _transform = _transform * t;
    }
    void popTransform() override
    {
        _transform = _stack.back();
        _stack.pop_back();
    }
    GuiTransform transform() const override { return _transform; }
    void clear(const ColorRGBAf&) override {}
    void drawTriangles(const std::vector<int>&, const CanvasPoints&, const ColorRGBAf&) override { ++calls; }
    void drawTile(const util::SharedPtr<imaging::ImageTile>&, const GuiRect&, const GuiRect&, const CornerColors&,
                  int) override
    {
        ++calls;
    }
    void drawPolygonOutline(const CanvasPoints&, const LineStyle&) override { ++calls; }
    void drawLine(const GuiVec2&, const GuiVec2&, const LineStyle&) override { ++calls; }
    void fillRect(const GuiRect&, const CornerColors&) override { ++calls; }
    void drawTexturedPolygon(const CanvasPoints&, const util::SharedPtr<imaging::Image>&, const GuiTransform&, bool,
                             const CanvasColors&) override
    {
        ++calls;
    }
    void doFillConvexPolygon(const CanvasPoints&, const ColorRGBAf&) override { ++calls; }

    std::int64_t calls = 0;

private:
    GuiTransform _transform;
    std::vector<GuiTransform> _stack;
};

struct Preview
{
    explicit Preview(bool fullOnly)
    {
        testkit::claimMainThread();
        std::vector<util::SharedPtr<imaging::Image>> images;
        for (int div : {4, 2, 1}) {
            if (fullOnly && div != 1)
                continue;
            auto s = testkit::ColorTileSource::create(math::Vec2i(6000 / div, 4000 / div), 256);
            sources.push_back(s);
            images.push_back(imaging::Image::create(s));
        }
        source = sources.front();
        full = images.back();
        pyramid = images;
        image = LazyMultiLayeredImage::create(math::Vec2i(6000, 4000));
        image->addLayer(images, util::SharedPtr<TileMatchingStrategy>(new VersionMatchingStrategy), false);
        image->addLayer(images, util::SharedPtr<TileMatchingStrategy>(new ClosestVersionMatchingStrategy), false);
        image->_onComputeFinished.connect(
            util::Function1<void, const LazyMultiLayeredImage::SourcePtr&>([this](const auto&) { ++finished; }));
        canvas.setClipRect(math::Recti(math::Vec2i(0, 0), math::Vec2i(1500, 1000)));
    }
    ~Preview() { image.reset(); }

    // One frame, then its requests; true when tiles were asked for.
    bool paint()
    {
        image->draw(&canvas, GuiRect(GuiVec2(0, 0), GuiVec2(1500, 1000)), nullptr, 0, nullptr);
        const int before = finished;
        image->_requestTrigger.emit();
        return image->isComputing(source) || finished != before;
    }
    void waitForTiles(int before)
    {
        testkit::pumpMainThreadUntil([&] { return finished > before; }, 600000);
    }

    testkit::ScopedTestApplication app;
    std::vector<util::SharedPtr<testkit::ColorTileSource>> sources;
    // The resolution the view asks for.
    util::SharedPtr<testkit::ColorTileSource> source;
    util::SharedPtr<imaging::Image> full;
    std::vector<util::SharedPtr<imaging::Image>> pyramid;
    util::SharedPtr<LazyMultiLayeredImage> image;
    NullCanvas canvas;
    int finished = 0;
};

void BM_PaintFromCache(benchmark::State& state)
{
    Preview p(state.range(0) != 0);
    const int before = p.finished;
    if (p.paint())
        p.waitForTiles(before);
    for (auto _ : state) {
        p.paint();
        benchmark::DoNotOptimize(p.canvas.calls);
    }
    state.counters["drawCallsPerPaint"] =
        benchmark::Counter(double(p.canvas.calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PaintFromCache)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PaintToTiles(benchmark::State& state)
{
    Preview p(state.range(0) != 0);
    const imaging::TileLayout layout = p.source->tileLayout();
    for (auto _ : state) {
        p.source->outdate();
        testkit::runPendingMainThreadCalls();
        const int before = p.finished;
        if (p.paint())
            p.waitForTiles(before);
    }
    state.SetItemsProcessed(state.iterations() * layout.tileCount.x * layout.tileCount.y);
}
BENCHMARK(BM_PaintToTiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
