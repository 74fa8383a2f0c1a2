/*
 * Brings source tiles into CPU or GPU memory and builds single tiles for arbitrary rectangles from
 * them. A job's precondition calls the tile suppliers, keeps what they return and decides whether
 * and on which thread compute must run. The plain transfer then sends its tiles through
 * transferFunction, while the assembly first builds its result with assembleTile, transfers that
 * and drops its inputs. setDestinationMemoryType has to come before either step, because it
 * selects the storage looked for and installs the function. The compare methods share compareHead
 * and then look at destination and tile indices, or at the rectangle.
 */
#include "imaging/MemoryTransferJob.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <typeinfo>

#include "assert/Assert.h"
#include "imaging/ImageSource.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileCache.h"
#include "text/Format.h"
#include "thread/JobClassMemo.h"

namespace oru::jobs {

using imaging::ImageSource;
using imaging::ImageStorage;
using imaging::ImageTile;
using imaging::RawImageStorage;
using math::Recti;
using math::Vec2i;

namespace {

// There is no result for equality, so callers must have found the two values different first.
std::int32_t order(bool less) { return less ? -1 : 1; }

// The tile jobs of the imaging layer rank their own classes before every other class; answering
// in the same sense keeps the order of a job set consistent in both directions.
bool isRankedTileJob(const thread::DependentJob& job)
{
    // The answer depends only on the job's dynamic type, so it can be remembered by typeid. One
    // memo per thread needs no lock.
    thread_local thread::JobClassMemo<bool> memo;
    return memo.get(typeid(job), [&job] {
        return dynamic_cast<const imaging::TileComputationJob*>(&job) || dynamic_cast<const imaging::TileNotifyJob*>(&job) ||
               dynamic_cast<const imaging::TerminatorJob*>(&job);
    });
}

std::int32_t compareClasses(const thread::DependentJob& self, const thread::DependentJob& other)
{
    // Zero is returned only for identical dynamic types, and compareHead relies on that for its
    // static_cast.
    if (typeid(self) == typeid(other))
        return 0;
    if (isRankedTileJob(other))
        return 1;
    return order(std::strcmp(typeid(self).name(), typeid(other).name()) < 0);
}

std::int32_t compareIndex(const Vec2i& a, const Vec2i& b)
{
    // Column decides before row: (1, 5) sorts ahead of (2, 0).
    if (a.x != b.x)
        return order(a.x < b.x);
    if (a.y != b.y)
        return order(a.y < b.y);
    return 0;
}

// typeid on a dereferenced null pointer throws std::bad_typeid, so a null source gets an empty
// name instead.
const char* typeNameOf(const ImageSource* source) { return source ? typeid(*source).name() : ""; }

// Fetches the texture storage under the tile's mutex for the GPU, or the raw storage for the CPU.
// A null or invalid tile ends in std::runtime_error.
ImageStorage::Ptr defaultTransfer(bool gpu, const ImageTile::Ptr& tile)
{
    const bool ok = tile && tile->valid();
    ORU_ASSERT_MSG(ok, "tile && tile->valid()");
    if (!ok)
        throw std::runtime_error("TileAssemblyJob::compute() invalid tile!");
    if (gpu) {
        sync::ScopedLock lock(tile->mutex());
        return tile->getDataGeneric(text::FastString(imaging::TextureStorageTypeName), lock, true);
    }
    return util::staticPointerCast<ImageStorage>(tile->getRawImageStorage());
}

} // namespace

// ---------------------------------------------------------------------------------------------

MemoryTransferJob::MemoryTransferJob() { setTag(text::FastString("MemTrans", text::FastString::Borrow)); }
MemoryTransferJob::~MemoryTransferJob() = default;

void MemoryTransferJob::setDestinationMemoryType(bool gpu)
{
    _destinationIsGpu = gpu;
    // Overwrites transferFunction, so a creator wanting its own function must assign it after this
    // call. The destination is captured by value, which lets a cloned job carry the function
    // without referring to the job it came from.
    transferFunction = TransferFunction([gpu](const ImageTile::Ptr& tile) { return defaultTransfer(gpu, tile); });
}

ImageStorage::Ptr MemoryTransferJob::transfer(const ImageTile::Ptr& tile)
{
    // An unset function gives an empty storage after the assertion rather than a call through
    // nothing.
    ORU_ASSERT_MSG(!transferFunction.empty(), "mem_type_transfer_callback_");
    if (transferFunction.empty())
        return {};
    return transferFunction(tile);
}

// Asks the suppliers for their tiles and looks for the destination's storage in each tile it gets.
// One tile without it is enough for a non-zero status. Entries with an empty supplier are skipped
// and do not count as missing.
std::int32_t MemoryTransferJob::checkSourceTiles()
{
    const text::FastString wanted(_destinationIsGpu ? imaging::TextureStorageTypeName : RawImageStorage::typeName());
    bool missing = false;
    for (const auto& [index, supplier] : sourceTiles) {
        ORU_ASSERT_MSG(!supplier.empty(), "it->second");
        if (supplier.empty())
            continue;
        const ImageTile::Ptr tile = supplier();
        // A null tile is recorded too, so transferredTile finds the index and returns an empty
        // tile without asserting. If the index is already present, emplace keeps the earlier tile.
        sourceTilesCopy.emplace(index, tile);
        if (!tile) {
            // Nothing to move; compute reports the empty tile.
            missing = true;
            continue;
        }
        bool has;
        {
            // Looked at without a touch: the job that reads the tile touches it right after, and a
            // touch takes the storage manager's lock, which the workers hold most of the time, on
            // the loop that hands out every job of the request.
            sync::ScopedLock lock(tile->mutex());
            // The test and the fetch happen under the same hold of the tile's mutex. Holding the
            // CPU storage in the job keeps it alive for the consumers even if the tile lets go of
            // it.
            has = tile->hasDataGeneric(wanted, false);
            if (has && !_destinationIsGpu)
                heldStorages.push_back(
                    util::staticPointerCast<RawImageStorage>(tile->getDataGeneric(wanted, lock, false)));
        }
        missing = missing || !has;
    }
    if (!missing)
        return 0;
    return _destinationIsGpu ? 2 : 1;
}

std::int32_t MemoryTransferJob::precondition()
{
    // Both non-zero statuses lead to the same thread, so a transfer towards CPU memory runs there
    // as well.
    const std::int32_t status = checkSourceTiles();
    if (status == 0)
        return NoRun;
    if (status == 1 || status == 2)
        return Gpu;
    ORU_ASSERT(false);
    return NoRun;
}

void MemoryTransferJob::compute()
{
    for (const auto& entry : sourceTiles) {
        ORU_ASSERT_MSG(!entry.second.empty(), "it->second");
        if (entry.second.empty())
            continue;
        // The supplier is called again here instead of reading sourceTilesCopy. With the default
        // function, a null tile makes this throw.
        const ImageStorage::Ptr storage = transfer(entry.second());
        // The cast gives null for storage that is not raw, so only CPU storages are held.
        if (auto raw = util::dynamicPointerCast<RawImageStorage>(storage))
            heldStorages.push_back(raw);
    }
}

// Looks up what checkSourceTiles stored, so the job's precondition must have run before a consumer
// asks.
ImageTile::Ptr MemoryTransferJob::transferredTile(const util::SharedPtr<MemoryTransferJob>& job, const Vec2i& index)
{
    if (!ORU_VERIFY(job))
        return {};
    const auto it = job->sourceTilesCopy.find(index);
    ORU_ASSERT_MSG(it != job->sourceTilesCopy.end(), "it != sourceTilesCopy.end()");
    return it != job->sourceTilesCopy.end() ? it->second : ImageTile::Ptr();
}

// Sets decided to false only when class, target and version all agree. The callers may then cast
// the other job to their own class and compare the remaining fields.
std::int32_t MemoryTransferJob::compareHead(const thread::DependentJob& other, bool* decided) const
{
    *decided = true;
    if (std::int32_t c = compareClasses(*this, other))
        return c;
    const auto& o = static_cast<const MemoryTransferJob&>(other);
    // std::less gives a total order even for pointers to unrelated objects, which the built-in
    // operator does not promise.
    if (targetImage.get() != o.targetImage.get())
        return order(std::less<const ImageSource*>()(targetImage.get(), o.targetImage.get()));
    if (version != o.version)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(version - o.version));
    *decided = false;
    return 0;
}

std::int32_t MemoryTransferJob::compare(const thread::DependentJob& other) const
{
    bool decided = false;
    const std::int32_t head = compareHead(other, &decided);
    if (decided)
        return head;
    const auto& o = static_cast<const MemoryTransferJob&>(other);
    if (_destinationIsGpu != o._destinationIsGpu)
        return order(_destinationIsGpu);
    // Equal sizes let the loop below advance both iterators while testing only one for the end. A
    // job with two tiles sorts ahead of one with four.
    if (sourceTiles.size() != o.sourceTiles.size())
        return order(sourceTiles.size() < o.sourceTiles.size());
    for (auto l = sourceTiles.begin(), r = o.sourceTiles.begin(); l != sourceTiles.end(); ++l, ++r) {
        ORU_ASSERT_MSG(!r->second.empty() && !l->second.empty(), "itright->second && itleft->second");
        // Only the indices count, not the suppliers: jobs with the same head, destination and
        // indices compare as equal.
        if (std::int32_t c = compareIndex(l->first, r->first))
            return c;
    }
    return 0;
}

text::FastString MemoryTransferJob::description() const
{
    text::FormatStream f = text::makeStringBufferFormat("Generic memory transfer: (jobId:%*)((%*)%*,%*) (dest mem type %*)");
    const ImageSource* target = targetImage.get();
    f = f % id() % typeNameOf(target) % target % static_cast<unsigned long long>(version) %
        (_destinationIsGpu ? "GPU" : "CPU");
    return f.str();
}

// ---------------------------------------------------------------------------------------------

TileAssemblyJob::TileAssemblyJob() { setTag(text::FastString("TAsmb", text::FastString::Borrow)); }
TileAssemblyJob::~TileAssemblyJob() = default;

std::int32_t TileAssemblyJob::precondition()
{
    // Flattens the grid into the map that checkSourceTiles walks, keyed by absolute tile index.
    // With offset (3, 4), the cell in column 2 and row 1 is stored under (5, 5).
    for (std::uint64_t r = 0; r < sourceTileGrid.rows(); ++r)
        for (std::uint64_t c = 0; c < sourceTileGrid.columns(); ++c)
            sourceTiles.emplace(sourceTilesOffset + Vec2i(std::int32_t(c), std::int32_t(r)), sourceTileGrid(c, r));
    const std::int32_t status = checkSourceTiles();
    // Unlike a plain transfer, the job still has to run when nothing is missing, because its
    // result has yet to be built. The destination then picks the thread.
    if (status == 0)
        return _destinationIsGpu ? Gpu : Cpu;
    if (status == 1 || status == 2)
        return Gpu;
    ORU_ASSERT(false);
    return NoRun;
}

// Reports 0 until compute has produced the tile.
std::uint64_t TileAssemblyJob::resultMemorySize() const { return result ? result->memorySize() : 0; }

void TileAssemblyJob::compute()
{
    ORU_ASSERT_MSG(!result, "!result");
    // A result that is already set is kept and only transferred.
    if (!result)
        result = assembleTile(targetImage, layout, pixelFormat, rect, sourceTileGrid, sourceTilesOffset, version);
    const bool ok = result && result->valid();
    ORU_ASSERT_MSG(ok, "result && result->valid()");
    if (!ok)
        throw std::runtime_error("TileAssemblyJob::compute() invalid result tile!");
    // resultStorage stays empty when the transfer returns something other than raw storage, as a
    // texture does.
    resultStorage = util::dynamicPointerCast<RawImageStorage>(transfer(result));
    // The inputs are no longer needed once the result exists.
    sourceTiles.clear();
    // Drops the job's own references to tiles, storages and suppliers, so finished jobs do not
    // keep their inputs in memory.
    sourceTilesCopy.clear();
    heldStorages.clear();
    sourceTileGrid.resize(0, 0);
}

ImageTile::Ptr TileAssemblyJob::getResult() const
{
    ORU_ASSERT_MSG(result, "result");
    return result;
}

std::int32_t TileAssemblyJob::compare(const thread::DependentJob& other) const
{
    bool decided = false;
    const std::int32_t head = compareHead(other, &decided);
    if (decided)
        return head;
    const auto& o = static_cast<const TileAssemblyJob&>(other);
    // The corners are compared in the order left, top, right, bottom, and the first difference
    // decides. Layout, pixel format and supplier grid take no part, so jobs that agree in head,
    // rectangle and destination are equal.
    const std::int32_t a[4] = {rect.mins.x, rect.mins.y, rect.maxs.x, rect.maxs.y};
    const std::int32_t b[4] = {o.rect.mins.x, o.rect.mins.y, o.rect.maxs.x, o.rect.maxs.y};
    for (int i = 0; i < 4; ++i)
        if (a[i] != b[i])
            return order(a[i] < b[i]);
    if (_destinationIsGpu == o._destinationIsGpu)
        return 0;
    return order(_destinationIsGpu);
}

text::FastString TileAssemblyJob::description() const
{
    text::FormatStream f =
        text::makeStringBufferFormat("Tile assembly: (jobId:%*)((%*)%*,%*) (%*, %*, %*, %*) (dest mem type %*)");
    const ImageSource* target = targetImage.get();
    f = f % id() % typeNameOf(target) % target % static_cast<unsigned long long>(version) % rect.mins.x % rect.mins.y %
        rect.width() % rect.height() % (_destinationIsGpu ? "GPU" : "CPU");
    return f.str();
}

// ---------------------------------------------------------------------------------------------

ImageTile::Ptr assembleTile(const util::SharedPtr<ImageSource>& source, const imaging::TileLayout& L,
                            imaging::PixelFormat pixelFormat, const Recti& R, const imaging::TileSupplierGrid& G,
                            const Vec2i& O, std::uint64_t V)
{
    if (!ORU_VERIFY(source))
        return {};
    const bool useCache = source->tileCaching();
    bool cachedFound = false;
    std::uint64_t cachedVersion = 0;
    if (useCache) {
        // A cached tile is returned only for exactly the requested version. Another version is
        // remembered, because it decides at the end whether the new tile may be stored.
        if (ImageTile::Ptr cached = imaging::TileCache::findAnyVersion(source.get(), R, &cachedVersion)) {
            cachedFound = true;
            if (cachedVersion == V)
                return cached;
        }
    }
    // Rounding has to go downwards: x = -10 with tiles 256 wide belongs to column -1, while C++
    // division would give 0.
    const Vec2i c(imaging::floor_div(R.mins.x - L.origin.x, L.tileSize.x),
                  imaging::floor_div(R.mins.y - L.origin.y, L.tileSize.y));
    // A rectangle that is exactly one tile of the layout needs no copy. The supplier's own tile is
    // handed out and not added to the cache; without a usable supplier the result is null after
    // the assertion.
    if (L.tileRect(c.x, c.y) == R) {
        const Vec2i g = c - O;
        ImageTile::Ptr tile;
        if (G.contains(g.x, g.y) && !G(std::uint64_t(g.x), std::uint64_t(g.y)).empty())
            tile = G(std::uint64_t(g.x), std::uint64_t(g.y))();
        ORU_ASSERT_MSG(tile && tile->valid(), "tile && tile->valid()");
        return tile;
    }
    ImageTile::Ptr N = ImageTile::createTile(Vec2i(R.width(), R.height()), pixelFormat, source->tileParams());
    const Vec2i size = L.imageSize;
    const Recti image(Vec2i(0, 0), size);
    // A rectangle wholly inside the image is gathered from its tiles in one unflipped copy.
    if ((R & image) == R) {
        imaging::copyTileRegion(N, L, R, Vec2i(0, 0), G, O, false, false);
    } else {
        const std::int32_t W = size.x, H = size.y;
        // Finds the image-sized cells the rectangle touches. For W = 100 and x from -30 to 250, x0
        // is -1 and x1 is 3, so columns -1, 0, 1 and 2 are visited.
        const auto x0 = std::int32_t(std::floor(float(R.mins.x) / float(W)));
        const auto x1 = std::int32_t(std::ceil(float(R.maxs.x) / float(W)));
        const auto y0 = std::int32_t(std::floor(float(R.mins.y) / float(H)));
        const auto y1 = std::int32_t(std::ceil(float(R.maxs.y) / float(H)));
        for (std::int32_t cy = y0; cy < y1; ++cy)
            for (std::int32_t cx = x0; cx < x1; ++cx) {
                const Recti cell(Vec2i(cx * W, cy * H), Vec2i(cx * W + W, cy * H + H));
                Recti P = cell & R;
                if (P.empty())
                    continue;
                // The place in the new tile must be taken now, while the piece still has its
                // original coordinates; the steps below move it.
                const Vec2i offset = P.mins - R.mins;
                ORU_ASSERT_MSG(image.contains(P) || (P & image).empty(),
                               "Recti(sourceImageSize).contains(rect) || (rect & Recti(sourceImageSize)).empty()");
                // The mirrored pattern repeats every two image sizes, so shifting by 2 * W or 2 *
                // H keeps the orientation. With W = 100, a piece from 230 to 250 becomes 30 to 50.
                // Afterwards the piece starts at or above -W and below 2 * W, and likewise in y.
                while (P.mins.x < -W)
                    P.mins.x += 2 * W, P.maxs.x += 2 * W;
                while (P.mins.y < -H)
                    P.mins.y += 2 * H, P.maxs.y += 2 * H;
                while (P.mins.x >= 2 * W)
                    P.mins.x -= 2 * W, P.maxs.x -= 2 * W;
                while (P.mins.y >= 2 * H)
                    P.mins.y -= 2 * H, P.maxs.y -= 2 * H;
                // Has to be read between the shifts above and the moves below, since a piece moved
                // into the image no longer shows which cell it came from.
                const bool hflip = P.mins.x < 0 || P.mins.x >= W;
                const bool vflip = P.mins.y < 0 || P.mins.y >= H;
                if (P.maxs.x > W)
                    P.mins.x += W - P.maxs.x, P.maxs.x = W;
                if (P.maxs.y > H)
                    P.mins.y += H - P.maxs.y, P.maxs.y = H;
                if (P.mins.x < 0)
                    P.maxs.x -= P.mins.x, P.mins.x = 0;
                if (P.mins.y < 0)
                    P.maxs.y -= P.mins.y, P.mins.y = 0;
                // Cross-checks the flips against the original cell: odd cells are mirrored. The
                // abs is needed because -1 % 2 is -1 in C++.
                ORU_ASSERT_MSG(hflip == (std::abs(cx % 2) == 1) && vflip == (std::abs(cy % 2) == 1),
                               "hflip == (abs(x % 2) == 1) && vflip == (abs(y % 2) == 1)");
                imaging::copyTileRegion(N, L, P, offset, G, O, hflip, vflip);
            }
    }
    // An older tile never replaces a newer one: with version 7 cached and version 5 requested, the
    // tile is built and returned but not stored.
    if (useCache && (!cachedFound || cachedVersion < V))
        imaging::TileCache::insert(N, source.get(), R, V);
    ORU_ASSERT_MSG(N->valid(), "tile->valid()");
    return N;
}

} // namespace oru::jobs
