#pragma once
// Tile requests of image sources become tasks. Equal requests that have not started share one
// task; tasks of all mergers run one at a time on a process-wide sequentializer, the tile jobs
// inside a task in parallel. Each client holds a handle that receives tile notices and one end
// notice, and through which it can cancel its interest.

#include <cstdint>
#include <map>
#include <set>

#include "imaging/ImageSource.h"
#include "imaging/ImagingException.h"
#include "imaging/TileGrid.h"
#include "imaging/TileLayout.h"
#include "text/FastString.h"
#include "thread/IThreadPool.h"
#include "thread/JobScoreFunction.h"
#include "sync/Mutex.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

namespace oru::thread {
class Sequentializer;
}

namespace oru::imaging {

struct ComputedTileInfo {
    enum Kind : std::int32_t { TileComputed = 0, RequestFinished = 1 };
    enum Status : std::int32_t { Success = 0, Cancelled = 1, OutOfDate = 2, Failed = 3 };

    std::int32_t kind = TileComputed;
    std::int32_t status = Success;
    util::SharedPtr<ImageSource> source;
    ImageTile::Ptr tile;
    math::Vec2i pos{-1, -1};
    std::int32_t errorCode = 0;
    text::FastString errorMessage;
};

class RequestHandle {
public:
    virtual ~RequestHandle() = default;
    virtual bool isCancelled() = 0;
    virtual void cancel() = 0;
    // Whether the request, still running, brings all of these tiles of that source at that version.
    virtual bool covers(const util::SharedPtr<ImageSource>& source, const TileIndexSet& tiles, std::uint64_t version) = 0;
    virtual util::SharedPtr<ImageSource> source() = 0;
    // The pool's task that must run for the request to end, while it has not started (the
    // request's own, or the one it waits behind): a thread that waits for the request may run it
    // itself. Empty when nothing is left to start.
    virtual thread::TaskPtr pendingWork() { return thread::TaskPtr(); }
};

class TileRequestExecutor {
public:
    virtual ~TileRequestExecutor() = default;
    // Blocks until the request has ended; throws ImagingException when it failed.
    virtual void requestTiles(const util::SharedPtr<ImageSource>& source, const TileIndexSet& tiles,
                              const util::SharedPtr<thread::JobScoreFunction>& scoreFunction,
                              const RequestHandleCallback& onHandle, ImageTileGrid* computedTiles,
                              TileVersionGrid* versions) = 0;
    virtual util::SharedPtr<RequestHandle> requestTilesWithCallback(
        const util::SharedPtr<ImageSource>& source, const TileIndexSet& tiles,
        const util::SharedPtr<thread::JobScoreFunction>& scoreFunction, const TileCallback& tileCallback,
        const ProgressCallback& progressCallback) = 0;
    virtual void cancelAll() = 0;
};

class TileRequestTaskMerger : public TileRequestExecutor {
public:
    class Task;
    class Handle;
    using TaskPtr = util::SharedPtr<Task>;

    static util::SharedPtr<TileRequestTaskMerger> create();
    ~TileRequestTaskMerger() override;

    void requestTiles(const util::SharedPtr<ImageSource>& source, const TileIndexSet& tiles,
                      const util::SharedPtr<thread::JobScoreFunction>& scoreFunction,
                      const RequestHandleCallback& onHandle, ImageTileGrid* computedTiles,
                      TileVersionGrid* versions) override;
    util::SharedPtr<RequestHandle> requestTilesWithCallback(const util::SharedPtr<ImageSource>& source,
                                                            const TileIndexSet& tiles,
                                                            const util::SharedPtr<thread::JobScoreFunction>& scoreFunction,
                                                            const TileCallback& tileCallback,
                                                            const ProgressCallback& progressCallback) override;
    // Cancels every task of this merger and waits until none runs. Every client of a task that
    // had not started receives a Cancelled end notice. Must not be called from a tile callback.
    void cancelAll() override;

    // Emitted once for each request that ends failed.
    static util::Signal<ImagingException>& tileRequestFailed();

private:
    struct TaskLess {
        bool operator()(const TaskPtr& a, const TaskPtr& b) const { return std::less<Task*>()(a.get(), b.get()); }
    };
    using TaskMap = std::map<TaskPtr, thread::TaskPtr, TaskLess>;

    TileRequestTaskMerger();
    util::SharedPtr<Handle> mergeRequest(const util::SharedPtr<ImageSource>& source, const TileIndexSet& tiles,
                                         std::uint64_t version,
                                         const util::SharedPtr<thread::JobScoreFunction>& scoreFunction,
                                         const TileCallback& tileCallback, const ProgressCallback& progressCallback);
    void taskStarted(const TaskPtr& task);
    void taskFinished(const TaskPtr& task);
    static void runBody(const TaskPtr& task, const util::SharedPtr<TileRequestTaskMerger>& merger);

    util::WeakPtr<TileRequestTaskMerger> _selfRef;
    sync::Mutex _mutex;
    util::SharedPtr<thread::Sequentializer> _sequentializer;
    TaskMap _startedTasks;
    TaskMap _pendingTasks;
};

} // namespace oru::imaging
