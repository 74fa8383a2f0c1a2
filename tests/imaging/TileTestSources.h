/*
 * Supplies the tile sources, the gate and the helpers with which the request tests control a
 * computation. Without an input a source leaves its jobs to the base class, which calls
 * computeTile; with one it builds a computation job that depends on the input's jobs and reads
 * their tile. Both ways end in makeTile, which counts the call, runs the hook and fills the tile.
 * The hook is where a test waits at a Gate or throws.
 */
#pragma once
// Small image sources for the tile-request tests: tiles of one constant value, optionally read
// from an input source, with hooks to block or fail the computation.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "imaging/ImageSource.h"
#include "imaging/ImageSourceJobs.h"
#include "imaging/TileJobCreation.h"

namespace oru::imaging::test {

// A latch a computation can wait on.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    bool entered = false;
    // Announces the arrival before blocking. One condition variable serves both flags, so every
    // change notifies all waiters and each checks its own flag.
    void wait()
    {
        std::unique_lock<std::mutex> l(m);
        entered = true;
        cv.notify_all();
        cv.wait(l, [this] { return open; });
    }
    void waitEntered()
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [this] { return entered; });
    }
    // The gate stays open for good: later calls to wait pass straight through.
    void release()
    {
        std::lock_guard<std::mutex> l(m);
        open = true;
        cv.notify_all();
    }
};

// Tile (c, r) holds the value base + c + 10 * r in every sample; a source with an input adds the
// input's value of the same tile.
class ConstantTileSource : public ImageSource {
public:
    ConstantTileSource(math::Vec2i size, int tile, int base, ImageSource::Ptr input = {})
        : ImageSource(size, PfRGBA8), _layout(size, math::Vec2i(tile, tile), math::Vec2i(0, 0), size), _base(base),
          _input(input)
    {
        // When the input asks who depends on it, this source adds itself and its own dependents,
        // which is how outdating the input reaches it. The handler holds a plain this, so the
        // destructor must disconnect it.
        if (_input)
            _connection = _input->dependentsQuery().connect(util::Function1<void, ImageSourceList* const&>(
                [this](ImageSourceList* const& l) { appendToDependents(l); }));
    }
    ~ConstantTileSource() override
    {
        if (_input)
            _connection.disconnect();
    }

    TileLayout tileLayout() const override { return _layout; }
    void collectInputSources(ImageSourceList& sources) override
    {
        if (_input)
            sources.push_back(_input);
    }

    // Without an input the base's jobs call computeTile; with one, the tile's computation job
    // waits for the input's jobs of the same tile and reads the input's tile from them.
    TileSupplier createTileJobs(std::int32_t c, std::int32_t r, thread::JobSet& requestJobs,
                                thread::JobQueue::Set& existingJobs) override
    {
        if (!_input)
            return ImageSource::createTileJobs(c, r, requestJobs, existingJobs);
        const math::Recti rect = tileLayout().tileRect(c, r);
        // A cached tile is handed over directly, and no job is created for it.
        if (ImageTile::Ptr cached = findCachedTileLocked(*this, rect))
            return TileSupplier([cached] { return cached; });
        util::SharedPtr<TileNotifyJob> finishJob;
        TileSupplier known = createFinishJob(*this, c, r, rect, "Constant", requestJobs, existingJobs, finishJob);
        // Without a finish job there is nothing to link a computation to, so the supplier already
        // obtained is the answer.
        if (!finishJob)
            return known;
        // Kept apart from requestJobs so that exactly the input's jobs become dependencies of the
        // computation.
        thread::JobSet inputJobs;
        const TileSupplier in = _input->createTileJobs(c, r, inputJobs, existingJobs);
        auto* comp = new TileComputationJob;
        comp->targetImage = sharedFromThis();
        comp->version = versionLocked(*this);
        comp->pos = math::Vec2i(c, r);
        comp->setName("Constant");
        // Calls in() when the job runs, not now: the input's tile is there once the dependencies
        // have finished.
        comp->computeTileFunction = TileComputationJob::ComputeFunction(
            [this, in](const math::Vec2i& p) { return makeTile(p.x, p.y, valueOf(in())); });
        for (const auto& j : inputJobs)
            comp->addDependency(j);
        // The result is taken from the job that insert returns, not from comp, as the two need not
        // be the same. If it is no TileComputationJob, the supplier yields an empty tile.
        thread::DependentJobPtr held = thread::JobQueue::insert(existingJobs, comp);
        auto heldComp = util::dynamicPointerCast<TileComputationJob>(held);
        const TileSupplier result([heldComp] { return heldComp ? heldComp->getResult() : ImageTile::Ptr(); });
        return linkFinishJob(finishJob, thread::JobSet{held}, result, requestJobs, existingJobs);
    }

    ImageTile::Ptr computeTile(std::int32_t c, std::int32_t r) override { return makeTile(c, r, 0); }

    // One sample is enough because makeTile fills the whole tile with one value. A missing tile
    // gives -1, which no real sample can be.
    static int valueOf(const ImageTile::Ptr& tile)
    {
        if (!tile)
            return -1;
        auto v = tile->getDataRGBA8();
        return v->pixelAt(0, 0)[0];
    }

    std::atomic<int> computed{0};
    std::function<void(int, int)> hook;

private:
    ImageTile::Ptr makeTile(std::int32_t c, std::int32_t r, int inputValue)
    {
        // Counted before the hook, so a computation that blocks or throws there is included. The
        // counter is atomic because jobs may run on several threads.
        ++computed;
        if (hook)
            hook(c, r);
        const int value = _base + c + 10 * r + inputValue;
        const math::Recti tr = tileRect(c, r);
        ImageTile::Ptr tile = ImageTile::create(math::Vec2i(tr.width(), tr.height()), PfRGBA8);
        auto v = tile->getDataTargetRGBA8();
        for (int y = 0; y < tr.height(); ++y)
            for (int x = 0; x < tr.width(); ++x) {
                std::uint8_t* p = v->pixelAt(x, y);
                // Values above 255 wrap in the 8-bit sample, so tests have to choose their bases
                // with that in mind.
                p[0] = p[1] = p[2] = p[3] = std::uint8_t(value);
            }
        return tile;
    }

    TileLayout _layout;
    int _base;
    ImageSource::Ptr _input;
    util::Connection _connection;
};

inline util::SharedPtr<ConstantTileSource> makeConstantSource(math::Vec2i size, int tile, int base,
                                                              ImageSource::Ptr input = {})
{
    return util::staticPointerCast<ConstantTileSource>((new ConstantTileSource(size, tile, base, input))->selfPointer());
}

// Lists the indices of the full layout, clipped edge tiles included.
inline TileIndexSet allTiles(const ImageSource& s)
{
    TileIndexSet set;
    const TileLayout l = s.tileLayout();
    for (int y = 0; y < l.tileCount.y; ++y)
        for (int x = 0; x < l.tileCount.x; ++x)
            set.insert(math::Vec2i(x, y));
    return set;
}

} // namespace oru::imaging::test
