#pragma once
// The jobs that compute, deliver and cache the tiles of image sources, with the failure capture
// that every image job shares.

#include <cstdint>
#include <vector>

#include "imaging/ImageTile.h"
#include "imaging/TileGrid.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "text/FastString.h"
#include "thread/DependentJob.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

namespace oru::imaging {

class ImageSource;

// Marks the calling thread as doing tile-request work (a task body, a job, a tile callback) while
// it lives. A blocking tile request made from such a thread would wait for itself.
class TileWorkScope {
public:
    TileWorkScope();
    ~TileWorkScope();
    TileWorkScope(const TileWorkScope&) = delete;
    TileWorkScope& operator=(const TileWorkScope&) = delete;
    static bool active();
};

struct FinishedTileInfo {
    util::SharedPtr<ImageSource> source;
    ImageTile::Ptr tile;
    math::Vec2i pos;
};

class TileFinishInterface {
public:
    virtual void tileFinished(std::vector<FinishedTileInfo>& tiles) = 0;
    virtual ~TileFinishInterface() = default;
};

// The failure kind's text in logs: 1 "IO", 2 "GPU error", 3 "Rendering error", 4 "Out of memory".
const char* failureKindText(std::int32_t kind);

class ImageSourceJob : public thread::DependentJob {
public:
    ImageSourceJob() = default;
    ImageSourceJob(const ImageSourceJob& other) = default;
    ~ImageSourceJob() override;

    // Runs compute and records what it throws, then lets go of the inputs; never lets an exception
    // out.
    bool performComputation() override;
    virtual void compute() = 0;
    // Drops what the job held only to compute (its inputs' suppliers, which hold the jobs before it),
    // so that a finished part of the graph is freed by the worker that finished its last dependent
    // rather than all at once by the thread that runs the request.
    virtual void releaseInputs() {}

    util::SharedPtr<ImageSource> requestingImage;
    util::SharedPtr<ImageSource> targetImage;
    std::uint64_t version = ~std::uint64_t(0);
    bool failed = false;
    std::int32_t failureKind = 0;
    text::FastString message;

protected:
    // Class rank, target address and version; 0 when those agree.
    std::int32_t compareBase(const thread::DependentJob& other, int rank, int otherRank) const;
    text::FastString describe(const char* format, bool withRect, const math::Recti& rect,
                              const math::Vec2i& pos) const;
};

class TileComputationJob : public ImageSourceJob {
public:
    using ComputeFunction = util::Function1<ImageTile::Ptr, const math::Vec2i&>;

    TileComputationJob();
    TileComputationJob(const TileComputationJob& other) = default;

    std::int32_t compare(const thread::DependentJob& other) const override;
    thread::DependentJob* clone() const override { return new TileComputationJob(*this); }
    std::int32_t precondition() override { return 3; }
    std::uint64_t resultMemorySize() const override;
    text::FastString description() const override;
    void compute() override;

    ImageTile::Ptr getResult() const;

    ComputeFunction computeTileFunction;
    math::Vec2i pos{-1, -1};
    ImageTile::Ptr result;
};

class TileNotifyJob : public ImageSourceJob, public TileFinishInterface {
public:
    TileNotifyJob();
    TileNotifyJob(const TileNotifyJob& other) = default;

    std::int32_t compare(const thread::DependentJob& other) const override;
    thread::DependentJob* clone() const override { return new TileNotifyJob(*this); }
    std::int32_t precondition() override { return 3; }
    std::uint64_t resultMemorySize() const override;
    text::FastString description() const override;
    void compute() override;
    void releaseInputs() override { supplier = TileSupplier(); }
    void tileFinished(std::vector<FinishedTileInfo>& tiles) override;

    ImageTile::Ptr getTile() const { return tile; }

    math::Vec2i pos{-1, -1};
    TileSupplier supplier;
    ImageTile::Ptr tile;
};

class TileCacheJob : public TileNotifyJob {
public:
    TileCacheJob();
    TileCacheJob(const TileCacheJob& other) = default;

    std::int32_t compare(const thread::DependentJob& other) const override;
    thread::DependentJob* clone() const override { return new TileCacheJob(*this); }
    text::FastString description() const override;
    void compute() override;

    math::Recti rect;
};

// A placeholder job that a request may carry; its end is ignored.
class TerminatorJob : public thread::DependentJob {
public:
    std::int32_t compare(const thread::DependentJob& other) const override;
    thread::DependentJob* clone() const override { return new TerminatorJob(*this); }
    std::int32_t precondition() override { return 1; }
    text::FastString description() const override { return "Terminator"; }
    bool performComputation() override { return true; }
};

} // namespace oru::imaging
