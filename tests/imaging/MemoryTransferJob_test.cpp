/*
 * Checks the jobs that move tiles between plain memory and textures, and the jobs that assemble a
 * rectangle out of several tiles. The source image stores its own coordinates in its pixels, so
 * every expected value can be worked out by hand. Most tests fill in a job through the helpers and
 * then call precondition() or checkSourceTiles() and performComputation() themselves. The last
 * test lets a tile request create and run the jobs instead, with the assembly depending on the
 * jobs of the input tiles.
 */
#include "imaging/MemoryTransferJob.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include <gtest/gtest.h>

#include "AssertRecorder.h"
#include "FakeTextureStorage.h"
#include "imaging/ImageSource.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileCache.h"
#include "imaging/TileJobCreation.h"

namespace memory_transfer_job_test {

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::jobs::MemoryTransferJob;
using oru::jobs::TileAssemblyJob;
using oru::math::Recti;
using oru::math::Vec2i;
using oru::util::SharedPtr;

namespace {

Recti rect(int x0, int y0, int x1, int y1) { return Recti(Vec2i(x0, y0), Vec2i(x1, y1)); }

// Pixel (x, y) of the image has red x and green y; tiles are made on construction.
class PatternSource : public ImageSource {
public:
    // The layout starts at (0, 0) and spans the whole image. Red and green are single bytes, so
    // coordinates stay distinguishable only up to 255; the largest image used here is 100 by 60.
    PatternSource(Vec2i size, int tile) : ImageSource(size, PfRGBA8), _layout(size, Vec2i(tile, tile), Vec2i(0, 0), size)
    {
        tiles.resize(std::uint64_t(_layout.tileCount.x), std::uint64_t(_layout.tileCount.y));
        for (int r = 0; r < _layout.tileCount.y; ++r)
            for (int c = 0; c < _layout.tileCount.x; ++c) {
                // Tiles at the right and bottom border are cut to the image: with 100 by 60 pixels
                // and tile size 32, tile (3, 1) is only 4 by 28.
                const Recti tr = tileRect(c, r);
                ImageTile::Ptr t = ImageTile::create(Vec2i(tr.width(), tr.height()), PfRGBA8);
                auto v = t->getDataTargetRGBA8();
                for (int y = 0; y < tr.height(); ++y)
                    for (int x = 0; x < tr.width(); ++x) {
                        std::uint8_t* p = v->pixelAt(x, y);
                        // The values are image coordinates, not tile coordinates, so a pixel still
                        // tells where it came from after it has been copied into an assembled
                        // tile.
                        p[0] = std::uint8_t(tr.xmin() + x), p[1] = std::uint8_t(tr.ymin() + y), p[2] = 0, p[3] = 255;
                    }
                tiles(std::uint64_t(c), std::uint64_t(r)) = t;
            }
    }
    TileLayout tileLayout() const override { return _layout; }
    // Hands out the stored tile itself, which lets tests compare tile pointers and not just
    // pixels.
    ImageTile::Ptr computeTile(std::int32_t c, std::int32_t r) override { return tiles(c, r); }

    // Suppliers for every tile, the grid's cell (0, 0) being tile (0, 0).
    TileSupplierGrid suppliers() const
    {
        TileSupplierGrid g(tiles.columns(), tiles.rows());
        for (std::uint64_t r = 0; r < tiles.rows(); ++r)
            for (std::uint64_t c = 0; c < tiles.columns(); ++c) {
                ImageTile::Ptr t = tiles(c, r);
                // The lambda holds its own shared pointer, so the supplier keeps the tile alive
                // without the source.
                g(c, r) = TileSupplier([t] { return t; });
            }
        return g;
    }

    ImageTileGrid tiles;

private:
    TileLayout _layout;
};

SharedPtr<PatternSource> makePattern(Vec2i size, int tile)
{
    // The new object is owned through the pointer that selfPointer() returns, so nothing here
    // deletes it. The cast gives the tests access to the tiles member.
    return oru::util::staticPointerCast<PatternSource>((new PatternSource(size, tile))->selfPointer());
}

TileSupplier supplierOf(const ImageTile::Ptr& t) { return TileSupplier([t] { return t; }); }

// Builds a job for the rectangle r in image coordinates, which may reach beyond the image. The
// grid covers all tiles starting at (0, 0), so sourceTilesOffset keeps its default; compare
// createTileJobs() below, which passes a partial grid and has to set it.
SharedPtr<TileAssemblyJob> assemblyJob(const SharedPtr<PatternSource>& s, const Recti& r, bool gpu = false)
{
    SharedPtr<TileAssemblyJob> job(new TileAssemblyJob);
    job->setDestinationMemoryType(gpu);
    job->targetImage = s;
    job->version = s->version();
    job->layout = s->tileLayout();
    job->pixelFormat = s->pixelFormat();
    job->rect = r;
    job->sourceTileGrid = s->suppliers();
    return job;
}

} // namespace

class MemoryTransferJobTest : public StorageTest {
protected:
    void TearDown() override
    {
        // Assembled tiles are cached under the address of their source, so the entries are removed
        // while the vector still keeps the sources alive.
        for (auto& s : sources)
            TileCache::removeSource(s.get());
        StorageTest::TearDown();
    }
    // Remembers each source so that TearDown() can remove its cache entries; tests should create
    // sources through this method and not through makePattern().
    SharedPtr<PatternSource> pattern(Vec2i size, int tile)
    {
        sources.push_back(makePattern(size, tile));
        return sources.back();
    }
    std::vector<SharedPtr<PatternSource>> sources;
};

TEST_F(MemoryTransferJobTest, TransferRunsOnlyWhenATileLacksTheDestinationStorage)
{
    auto s = pattern(Vec2i(64, 32), 32);
    MemoryTransferJob inPlace;
    inPlace.setDestinationMemoryType(false);
    inPlace.sourceTiles[Vec2i(0, 0)] = supplierOf(s->tiles(0, 0));
    inPlace.sourceTiles[Vec2i(1, 0)] = supplierOf(s->tiles(1, 0));
    // Both tiles already have plain memory, so there is nothing to run. The call still fills
    // sourceTilesCopy and heldStorages, which is what makes the lookups below possible.
    EXPECT_EQ(inPlace.precondition(), oru::thread::DependentJob::NoRun);
    EXPECT_EQ(inPlace.sourceTilesCopy.size(), 2u);
    EXPECT_EQ(inPlace.heldStorages.size(), 2u);
    // transferredTile() takes a shared pointer, which the job on the stack cannot provide. The
    // clone carries the collected tiles along, as the lookup succeeds without another
    // precondition() call.
    auto held = SharedPtr<MemoryTransferJob>(static_cast<MemoryTransferJob*>(inPlace.clone()));
    EXPECT_EQ(MemoryTransferJob::transferredTile(held, Vec2i(1, 0)).get(), s->tiles(1, 0).get());
    AssertRecorder asserts;
    // An index that was never requested gives a null tile and one assertion report.
    EXPECT_FALSE(MemoryTransferJob::transferredTile(held, Vec2i(5, 0)));
    EXPECT_EQ(asserts.count("sourceTilesCopy.end()"), 1);

    // A tile held only as a texture is read back on the GL thread.
    ImageTile::Ptr gpuOnly = ImageTile::create(Vec2i(16, 16), PfRGBA8);
    // The tile gets a texture storage and no plain one. The 9 passed here is the red value
    // expected after the read-back.
    gpuOnly->setDataGeneric(FakeTextureStorage::make(Vec2i(16, 16), PfRGBA8, gpuOnly, 9));
    MemoryTransferJob readBack;
    readBack.setDestinationMemoryType(false);
    readBack.sourceTiles[Vec2i(0, 0)] = supplierOf(s->tiles(0, 0));
    readBack.sourceTiles[Vec2i(1, 0)] = supplierOf(gpuOnly);
    // One tile without the wanted storage is enough to make the job run, although the other tile
    // is ready. The result is 1 here, where plain memory is missing, and 2 below, where a texture
    // is missing.
    EXPECT_EQ(readBack.checkSourceTiles(), 1);
    EXPECT_EQ(readBack.precondition(), oru::thread::DependentJob::Gpu);
    ASSERT_TRUE(readBack.performComputation());
    {
        // The mutex is held just for the query; the scope releases it before getDataRGBA8() is
        // called on the same tile.
        oru::sync::ScopedLock lock(gpuOnly->mutex());
        EXPECT_TRUE(gpuOnly->hasDataGeneric(RawImageStorage::typeName(), false));
    }
    EXPECT_EQ(gpuOnly->getDataRGBA8()->pixelAt(3, 3)[0], 9);

    // Uploads go the other way.
    MemoryTransferJob upload;
    upload.setDestinationMemoryType(true);
    upload.sourceTiles[Vec2i(0, 0)] = supplierOf(s->tiles(0, 0));
    EXPECT_EQ(upload.checkSourceTiles(), 2);
    ASSERT_TRUE(upload.performComputation());
    // Taken after the job has run, so the upload does not meet a mutex held by this test. Being
    // declared last, the lock is also released before the jobs are destroyed.
    oru::sync::ScopedLock lock(s->tiles(0, 0)->mutex());
    EXPECT_TRUE(s->tiles(0, 0)->hasDataGeneric(TextureStorageTypeName, false));
}

TEST_F(MemoryTransferJobTest, EqualityIgnoresSuppliersAndPutsGpuFirst)
{
    auto s = pattern(Vec2i(64, 32), 32);
    MemoryTransferJob a, b;
    for (MemoryTransferJob* j : {&a, &b}) {
        j->setDestinationMemoryType(false);
        j->targetImage = s;
        j->version = 3;
    }
    a.sourceTiles[Vec2i(0, 0)] = supplierOf(s->tiles(0, 0));
    // Same index (0, 0) as in a but a different tile behind it: the comparison looks at the index
    // and not at what the supplier would return.
    b.sourceTiles[Vec2i(0, 0)] = supplierOf(s->tiles(1, 0));
    EXPECT_EQ(a.compare(b), 0);
    b.sourceTiles[Vec2i(1, 0)] = supplierOf(s->tiles(1, 0));
    // With target and version equal, the job with fewer tiles sorts first.
    EXPECT_LT(a.compare(b), 0);
    EXPECT_GT(b.compare(a), 0);

    auto cpu = assemblyJob(s, rect(0, 0, 10, 10), false), gpu = assemblyJob(s, rect(0, 0, 10, 10), true);
    EXPECT_LT(gpu->compare(*cpu), 0);
    EXPECT_GT(cpu->compare(*gpu), 0);
    EXPECT_EQ(cpu->compare(*assemblyJob(s, rect(0, 0, 10, 10), false)), 0);
    EXPECT_LT(cpu->compare(*assemblyJob(s, rect(0, 1, 10, 10), false)), 0);
    // Against other classes the order is consistent both ways.
    TileComputationJob comp;
    // Which class sorts first is left open; the test just demands that both directions agree. The
    // result must not be 0 either, because an ordered set using this comparison would then take
    // two unrelated jobs for one.
    EXPECT_EQ(comp.compare(*cpu) < 0, cpu->compare(comp) > 0);
    EXPECT_EQ(a.compare(*cpu) < 0, cpu->compare(a) > 0);
    EXPECT_NE(a.compare(*cpu), 0);
}

TEST_F(MemoryTransferJobTest, AssemblyOfOneTileIsThatTileOtherwiseCopiedAndMirrored)
{
    auto s = pattern(Vec2i(100, 60), 32);
    // Exactly one tile: the tile itself, nothing cached.
    auto one = assemblyJob(s, rect(32, 32, 64, 60));
    // The rectangle is exactly tile (1, 1), which ends at row 60 with the image. The job still has
    // to run, but its result is the same tile object and not a copy.
    EXPECT_EQ(one->precondition(), oru::thread::DependentJob::Cpu);
    ASSERT_TRUE(one->performComputation());
    EXPECT_EQ(one->getResult().get(), s->tiles(1, 1).get());

    // Inside, across four tiles.
    auto four = assemblyJob(s, rect(20, 20, 50, 40));
    // Called for what it prepares in the job; performComputation() comes after it.
    four->precondition();
    ASSERT_TRUE(four->performComputation());
    ImageTile::Ptr t = four->getResult();
    ASSERT_EQ(t->size(), Vec2i(30, 20));
    auto v = t->getDataRGBA8();
    // Besides two corners, the probes sit on both sides of the tile border: (12, 12) is image
    // pixel (32, 32), the first of tile (1, 1), and (11, 11) is (31, 31), the last of tile (0, 0).
    for (Vec2i p : {Vec2i(0, 0), Vec2i(29, 19), Vec2i(12, 12), Vec2i(11, 11)}) {
        EXPECT_EQ(v->pixelAt(p.x, p.y)[0], 20 + p.x);
        EXPECT_EQ(v->pixelAt(p.x, p.y)[1], 20 + p.y);
    }
    // The inputs are let go once the result exists; the result stays.
    EXPECT_EQ(four->sourceTileGrid.size(), Vec2i(0, 0));
    EXPECT_TRUE(four->sourceTiles.empty());
    EXPECT_TRUE(four->sourceTilesCopy.empty());
    EXPECT_TRUE(four->heldStorages.empty());
    EXPECT_TRUE(four->resultStorage);
    // Assembled tiles are cached under the rectangle.
    std::uint64_t cachedVersion = 99;
    // The lookup needs the exact rectangle and must return the very tile that getResult() gave. It
    // also has to replace the 99 in cachedVersion.
    EXPECT_EQ(TileCache::findAnyVersion(s.get(), rect(20, 20, 50, 40), &cachedVersion).get(), t.get());
    EXPECT_EQ(cachedVersion, s->version());

    // Beyond the left and the bottom border the image is mirrored, the edge pixel shown twice.
    auto edge = assemblyJob(s, rect(-8, 50, 24, 63));
    edge->precondition();
    // Created after precondition(), so the count covers the computation alone: reading beyond the
    // border must not raise any assertion.
    AssertRecorder asserts;
    ASSERT_TRUE(edge->performComputation());
    EXPECT_EQ(asserts.count(), 0u);
    auto e = edge->getResult()->getDataRGBA8();
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(e->pixelAt(x, 0)[0], 7 - x);
    // Result column 8 is image column 0. Column 7 before it is image column -1 and shows 0 as
    // well.
    EXPECT_EQ(e->pixelAt(8, 0)[0], 0);
    // The rectangle starts at row 50, so result row 10 + k is image row 60 + k, mirrored to 59 -
    // k.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(e->pixelAt(0, 10 + k)[1], 59 - k);

    // Beyond the right border: column W shows W - 1.
    auto right = assemblyJob(s, rect(90, 0, 104, 10));
    right->precondition();
    ASSERT_TRUE(right->performComputation());
    auto rv = right->getResult()->getDataRGBA8();
    // Result column x is image column 90 + x: 9 is the last real column 99, 10 is column 100 and
    // mirrors to 99, and 13 is column 103 and mirrors to 200 - 103 - 1 = 96.
    EXPECT_EQ(rv->pixelAt(9, 0)[0], 99);
    EXPECT_EQ(rv->pixelAt(10, 0)[0], 99);
    EXPECT_EQ(rv->pixelAt(13, 0)[0], 96);
}

namespace {

// Each tile is its input's tile rectangle widened by 8 pixels on every side, assembled by a job
// that waits for the input's tile jobs.
class MarginSource : public ImageSource {
public:
    explicit MarginSource(const ImageSource::Ptr& input) : ImageSource(input->size(), PfRGBA8), _input(input)
    {
        _useTileCache = false;
    }
    TileLayout tileLayout() const override { return _input->tileLayout(); }
    void collectInputSources(ImageSourceList& sources) override { sources.push_back(_input); }
    // Builds the assembly job for one widened tile, makes it depend on the jobs of the input tiles
    // it reads, and puts a finish job behind it. The returned supplier yields the tile.
    TileSupplier createTileJobs(std::int32_t c, std::int32_t r, oru::thread::JobSet& requestJobs,
                                oru::thread::JobQueue::Set& existingJobs) override
    {
        const TileLayout L = _input->tileLayout();
        const Recti tr = L.tileRect(c, r);
        const Recti wide(tr.mins - Vec2i(8, 8), tr.maxs + Vec2i(8, 8));
        TileIndexSet needed;
        L.tilesInRect(wide, needed, true);
        // Bounding box of the needed indices, both ends inclusive. The set cannot be empty here,
        // since the widened rectangle contains tile (c, r) itself. For tile (3, 1) the rectangle
        // is (88, 24)-(108, 68), which gives lo = (2, 0) and hi = (3, 1).
        Vec2i lo = *needed.begin(), hi = lo;
        for (const Vec2i& t : needed)
            lo = Vec2i(std::min(lo.x, t.x), std::min(lo.y, t.y)), hi = Vec2i(std::max(hi.x, t.x), std::max(hi.y, t.y));
        auto* job = new TileAssemblyJob; // the job set takes it over
        job->setDestinationMemoryType(false);
        job->targetImage = _input;
        job->version = versionLocked(*_input);
        job->layout = L;
        job->pixelFormat = PfRGBA8;
        job->rect = wide;
        // Tells the job that grid cell (0, 0) stands for tile lo; the cells filled below are
        // shifted by the same amount.
        job->sourceTilesOffset = lo;
        job->sourceTileGrid.resize(std::uint64_t(hi.x - lo.x + 1), std::uint64_t(hi.y - lo.y + 1));
        for (const Vec2i& t : needed) {
            // A separate set per input tile, so that its jobs become dependencies of the assembly
            // and are not added to requestJobs here.
            oru::thread::JobSet inputJobs;
            job->sourceTileGrid(std::uint64_t(t.x - lo.x), std::uint64_t(t.y - lo.y)) =
                _input->createTileJobs(t.x, t.y, inputJobs, existingJobs);
            for (const auto& j : inputJobs)
                job->addDependency(j);
        }
        ++assemblies;
        // From here on the code uses the pointer returned by insert() and not job, so it works
        // with whichever job the set holds.
        oru::thread::DependentJobPtr held = oru::thread::JobQueue::insert(existingJobs, job);
        auto heldJob = oru::util::dynamicPointerCast<TileAssemblyJob>(held);
        SharedPtr<TileNotifyJob> finishJob;
        // If no finish job comes back, the returned supplier already covers this tile and there is
        // nothing to link.
        TileSupplier known = createFinishJob(*this, c, r, tr, "Margin", requestJobs, existingJobs, finishJob);
        if (!finishJob)
            return known;
        // The finish job waits for the assembly. The lambda shares ownership of the assembly job,
        // so its result can still be fetched later.
        return linkFinishJob(finishJob, oru::thread::JobSet{held},
                             TileSupplier([heldJob] { return heldJob->getResult(); }), requestJobs, existingJobs);
    }
    std::atomic<int> assemblies{0};

private:
    ImageSource::Ptr _input;
};

} // namespace

TEST_F(MemoryTransferJobTest, AssemblyJobsRunInsideARequestAfterTheInputsJobs)
{
    auto input = pattern(Vec2i(100, 60), 32);
    input->setTileCaching(false);
    // The pattern's tiles are ready-made, but the request still makes computation jobs for them.
    ImageSource::Ptr margin((new MarginSource(input))->selfPointer());
    ImageTileGrid grid;
    // The grid is read right after this call, so the request has to be complete when it returns.
    margin->requestTiles(grid, TileIndexSet{Vec2i(0, 0), Vec2i(3, 1)}, false, nullptr, {});
    ASSERT_TRUE(grid(0, 0));
    ASSERT_EQ(grid(0, 0)->size(), Vec2i(48, 48));
    auto v = grid(0, 0)->getDataRGBA8();
    EXPECT_EQ(v->pixelAt(0, 8)[0], 7); // input column -8 mirrors column 7
    EXPECT_EQ(v->pixelAt(8, 0)[1], 7);
    EXPECT_EQ(v->pixelAt(20, 20)[0], 12);
    ASSERT_TRUE(grid(3, 1));
    auto last = grid(3, 1)->getDataRGBA8();
    // Tile (3, 1) is (96, 32)-(100, 60): 8 columns on the left, 4 inside, then the mirror.
    EXPECT_EQ(grid(3, 1)->size(), Vec2i(20, 44));
    // The widened tile starts at image (88, 24). Column 12 is therefore image column 100, mirrored
    // to 99, and column 15 is 103, mirrored to 96. Row 43 is image row 67, mirrored to 120 - 67 -
    // 1 = 52.
    EXPECT_EQ(last->pixelAt(12, 8)[0], 99);
    EXPECT_EQ(last->pixelAt(15, 8)[0], 96);
    EXPECT_EQ(last->pixelAt(8, 43)[1], 52);
}

} // namespace memory_transfer_job_test
