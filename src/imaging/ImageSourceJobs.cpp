/*
 * Runs tile work as jobs and turns what it throws into recorded failures. performComputation is
 * the common frame: it calls the subclass's compute, stores the failure kind and text, then drops
 * the inputs. Notify and cache jobs pull their tile from a supplier; tileFinished then hands it
 * on, and the cache job also offers it to TileCache. The compare methods order jobs by class rank
 * first, so that the cast to the other job's class happens only between jobs of equal rank.
 */
#include "imaging/ImageSourceJobs.h"

#include <new>
#include <stdexcept>
#include <typeinfo>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "imaging/ImageSource.h"
#include "imaging/ImagingException.h"
#include "imaging/TileCache.h"
#include "text/Format.h"
#include "thread/JobClassMemo.h"

namespace oru::imaging {

namespace {

// A count and not a flag, because scopes nest: two open scopes make 2, and closing the inner one
// leaves 1, so active() stays true.
thread_local int t_tileWorkDepth = 0;

// Fixed ranks give the job classes a total order in compare.
enum ClassRank { RankComputation = 1, RankNotify = 2, RankCache = 3, RankTerminator = 4 };

int rankOf(const thread::DependentJob& job)
{
    thread_local thread::JobClassMemo<int> memo;
    // typeid of a reference gives the dynamic class, so a TileCacheJob ranks 3 although it is also
    // a TileNotifyJob.
    const std::type_info& t = typeid(job);
    return memo.get(t, [&t] {
        if (t == typeid(TileComputationJob))
            return int(RankComputation);
        if (t == typeid(TileNotifyJob))
            return int(RankNotify);
        if (t == typeid(TileCacheJob))
            return int(RankCache);
        if (t == typeid(TerminatorJob))
            return int(RankTerminator);
        return 100;
    });
}

// Compares instead of subtracting, since a - b can overflow, as it would for -2000000000 and
// 2000000000.
std::int32_t compareInts(std::int32_t a, std::int32_t b) { return a == b ? 0 : (a < b ? -1 : 1); }

std::int32_t comparePos(const math::Vec2i& a, const math::Vec2i& b)
{
    if (a.x != b.x)
        return a.x < b.x ? -1 : 1;
    return compareInts(a.y, b.y);
}

} // namespace

TileWorkScope::TileWorkScope() { ++t_tileWorkDepth; }
TileWorkScope::~TileWorkScope() { --t_tileWorkDepth; }
bool TileWorkScope::active() { return t_tileWorkDepth > 0; }

const char* failureKindText(std::int32_t kind)
{
    switch (kind) {
    case 1: return "IO";
    case 2: return "GPU error";
    case 3: return "Rendering error";
    case 4: return "Out of memory";
    default: return "Unknown";
    }
}

ImageSourceJob::~ImageSourceJob() = default;

bool ImageSourceJob::performComputation()
{
    TileWorkScope scope;
    // Handlers are tried in order: bad_alloc must stand before std::exception, its base, or its
    // kind 4 would be lost to kind 0.
    try {
        compute();
    } catch (const ImagingException& e) {
        failed = true, failureKind = e.code(), message = e.what();
    } catch (const std::bad_alloc& e) {
        failed = true, failureKind = 4, message = e.what();
    } catch (const oru::Exception& e) {
        failed = true, failureKind = 0, message = e.what();
    } catch (const std::exception& e) {
        failed = true, failureKind = 0, message = e.what();
    } catch (...) {
        ORU_ASSERT(false);
        failed = true, failureKind = 0, message = "exception handling on the elipsis ...";
    }
    // Runs after a failure too, but not before compute has ended, which still needs the suppliers.
    releaseInputs();
    if (!failed)
        return true;
    ORU_LOG(debug::LogError, "ImageSourceJob::performComputation() exception occurred: type = '%*' message = '%*'.") %
        failureKindText(failureKind) % message;
    return false;
}

std::int32_t ImageSourceJob::compareBase(const thread::DependentJob& other, int rank, int otherRank) const
{
    if (rank != otherRank)
        return rank < otherRank ? -1 : 1;
    const auto& o = static_cast<const ImageSourceJob&>(other);
    // std::less orders unrelated pointers, for which plain < promises no consistent order.
    if (targetImage.get() != o.targetImage.get())
        return std::less<const ImageSource*>()(targetImage.get(), o.targetImage.get()) ? -1 : 1;
    if (version != o.version)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(version - o.version));
    return 0;
}

// The format must take the id, target type, target address and version, then x, y, width and
// height with withRect or just x and y without it: eight or six values.
text::FastString ImageSourceJob::describe(const char* format, bool withRect, const math::Recti& rect,
                                          const math::Vec2i& pos) const
{
    text::FormatStream f = text::makeStringBufferFormat(format);
    const ImageSource* target = targetImage.get();
    // typeid of a dereferenced null pointer throws, so a job without a target prints an empty type
    // name.
    f = f % id() % (target ? typeid(*target).name() : "") % target % static_cast<unsigned long long>(version);
    if (withRect)
        f = f % rect.mins.x % rect.mins.y % rect.width() % rect.height();
    else
        f = f % pos.x % pos.y;
    return f.str();
}

TileComputationJob::TileComputationJob() { setTag(text::FastString("TComp", text::FastString::Borrow)); }

std::int32_t TileComputationJob::compare(const thread::DependentJob& other) const
{
    if (std::int32_t c = compareBase(other, RankComputation, rankOf(other)))
        return c;
    // The compute function is not compared: two jobs for the same position, target and version
    // count as equal whatever they would call.
    return comparePos(pos, static_cast<const TileComputationJob&>(other).pos);
}

std::uint64_t TileComputationJob::resultMemorySize() const { return result ? result->memorySize() : 0; }

text::FastString TileComputationJob::description() const
{
    return describe("Compute tile data: (jobId:%*)((%*)%*,%*) (%*, %*)", false, math::Recti(), pos);
}

void TileComputationJob::compute()
{
    ORU_ASSERT(!result && computeTileFunction);
    // An empty function leaves result empty; the throw below then ends up in performComputation as
    // a failure of kind 0.
    if (!computeTileFunction.empty())
        result = computeTileFunction(pos);
    const bool ok = result && result->valid();
    ORU_ASSERT(result && result->valid());
    if (!ok)
        throw std::runtime_error("TileComputationJob::compute() invalid result tile!");
}

ImageTile::Ptr TileComputationJob::getResult() const
{
    ORU_ASSERT(result);
    return result;
}

TileNotifyJob::TileNotifyJob()
{
    setTag(text::FastString("TNotif", text::FastString::Borrow));
    setTrivial(true);
}

std::int32_t TileNotifyJob::compare(const thread::DependentJob& other) const
{
    if (std::int32_t c = compareBase(other, rankOf(*this), rankOf(other)))
        return c;
    return comparePos(pos, static_cast<const TileNotifyJob&>(other).pos);
}

std::uint64_t TileNotifyJob::resultMemorySize() const { return tile ? tile->memorySize() : 0; }

text::FastString TileNotifyJob::description() const
{
    return describe("Notify tile: (jobId:%*)((%*)%*,%*) (%*, %*)", false, math::Recti(), pos);
}

void TileNotifyJob::compute()
{
    tile = supplier.empty() ? ImageTile::Ptr() : supplier();
    ORU_ASSERT(tile && tile->valid());
}

// Needs compute to have filled tile; appends one entry and keeps those already in the vector.
void TileNotifyJob::tileFinished(std::vector<FinishedTileInfo>& tiles)
{
    FinishedTileInfo info{targetImage, tile, pos};
    ORU_ASSERT(info.tile && info.tile->valid());
    tiles.push_back(std::move(info));
}

// The base constructor has already set its own tag and the trivial mark; the tag is replaced here,
// the mark stays.
TileCacheJob::TileCacheJob() { setTag(text::FastString("TCache", text::FastString::Borrow)); }

std::int32_t TileCacheJob::compare(const thread::DependentJob& other) const
{
    if (std::int32_t c = compareBase(other, RankCache, rankOf(other)))
        return c;
    const math::Recti& o = static_cast<const TileCacheJob&>(other).rect;
    if (std::int32_t c = compareInts(rect.mins.x, o.mins.x))
        return c;
    if (std::int32_t c = compareInts(rect.mins.y, o.mins.y))
        return c;
    if (std::int32_t c = compareInts(rect.maxs.x, o.maxs.x))
        return c;
    return compareInts(rect.maxs.y, o.maxs.y);
}

text::FastString TileCacheJob::description() const
{
    return describe("Cache tile: (jobId:%*)((%*)%*,%*) (%*, %*, %*, %*)", true, rect, pos);
}

void TileCacheJob::compute()
{
    tile = supplier.empty() ? ImageTile::Ptr() : supplier();
    const bool ok = tile && tile->valid();
    ORU_ASSERT(tile && tile->valid());
    if (!ok)
        throw std::runtime_error("TileCacheJob::compute() invalid input tile!");
    std::uint64_t held = 0;
    // With version 7 in the cache, a job that brings 5 or 7 leaves it alone and one that brings 8
    // inserts. tile stays set either way, so tileFinished works after a skipped insert.
    if (TileCache::findAnyVersion(targetImage.get(), rect, &held) && held >= version)
        return;
    TileCache::insert(tile, targetImage.get(), rect, version);
}

std::int32_t TerminatorJob::compare(const thread::DependentJob& other) const
{
    const int a = RankTerminator, b = rankOf(other);
    if (a != b)
        return a < b ? -1 : 1;
    // A terminator equals only itself, so its clone sorts as a different job.
    return std::less<const void*>()(this, &other) ? -1 : (this == &other ? 0 : 1);
}

} // namespace oru::imaging
