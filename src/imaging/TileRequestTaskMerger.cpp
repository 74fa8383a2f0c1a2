/*
 * Runs tile requests as tasks on one shared sequentializer and joins equal requests that have not
 * started into one task. Each client has a handle with its callbacks; the task computes the tiles
 * once, passes each finished tile to its handles and closes with an end notice that carries the
 * status. Cancelling a handle detaches one client, and the computation stops when the last one is
 * gone. The blocking request is built on the same path: it submits a task and waits until its own
 * callback has seen the end notice. Callbacks can run while a task's mutex is held, so cancels
 * arriving then are put off until the delivery is over.
 */
#include "imaging/TileRequestTaskMerger.h"

#include <atomic>
#include <new>
#include <vector>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "imaging/ImageSourceJobs.h"
#include "imaging/TileJobCreation.h"
#include "thread/Condition.h"
#include "thread/DependentJobExecutor.h"
#include "thread/JobDispatcher.h"
#include "thread/Sequentializer.h"
#include "thread/ThreadPool.h"

namespace oru::imaging {

using util::SharedPtr;

namespace {

ComputedTileInfo endNotice(const SharedPtr<ImageSource>& source, std::int32_t status)
{
    ComputedTileInfo info;
    info.kind = ComputedTileInfo::RequestFinished;
    info.status = status;
    info.source = source;
    return info;
}

// Guards one call of a client callback during the final delivery: the delivery goes on.
template <class F> void guarded(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogError, "tile callback threw an exception: %*") % e.what();
        ORU_ASSERT(false);
    }
}

sync::Mutex& sharedSequentializerMutex()
{
    // Allocated once and not deleted, so it can still be used while other static objects are being
    // destroyed at exit.
    static sync::Mutex* m = new sync::Mutex;
    return *m;
}

util::WeakPtr<thread::Sequentializer>& sharedSequentializerRef()
{
    // A weak reference: the mergers own the sequentializer, and it goes away with the last owner.
    static auto* ref = new util::WeakPtr<thread::Sequentializer>;
    return *ref;
}

SharedPtr<thread::Sequentializer> sharedSequentializer()
{
    // The lock spans the lookup and the creation, so two mergers constructed at the same time end
    // up with the same sequentializer.
    sync::ScopedLock lock(sharedSequentializerMutex());
    SharedPtr<thread::Sequentializer> s = sharedSequentializerRef().lock();
    if (!s) {
        s = SharedPtr<thread::Sequentializer>(new thread::Sequentializer(thread::defaultThreadPool(), false));
        sharedSequentializerRef() = s;
    }
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------

class TileRequestTaskMerger::Handle : public RequestHandle {
public:
    Handle(const util::WeakPtr<Task>& task, const TileCallback& tileCallback, const ProgressCallback& progressCallback)
        : task(task), tileCallback(tileCallback), progressCallback(progressCallback)
    {
    }

    bool isCancelled() override;
    void cancel() override;
    bool covers(const SharedPtr<ImageSource>& source, const TileIndexSet& tiles, std::uint64_t version) override;
    SharedPtr<ImageSource> source() override;
    thread::TaskPtr pendingWork() override;

    // Weak because the task owns its handles; a strong pointer back would keep both alive for
    // ever.
    util::WeakPtr<Task> task;
    TileCallback tileCallback;
    ProgressCallback progressCallback;
    // Lets cancel hand the task the same shared pointer that its handle set is keyed by.
    util::WeakPtr<Handle> selfRef;
};

// The state of one request and the clients merged into it. Where both locks are needed, mutex is
// taken before notifyMutex; code that starts with notifyMutex releases it before taking mutex.
// Keep to that order, or two threads can block each other.
class TileRequestTaskMerger::Task {
public:
    using HandlePtr = SharedPtr<Handle>;
    struct HandleLess {
        // Handles are ordered by address; std::less gives a total order even for pointers to
        // unrelated objects.
        bool operator()(const HandlePtr& a, const HandlePtr& b) const { return std::less<Handle*>()(a.get(), b.get()); }
    };
    using HandleSet = std::set<HandlePtr, HandleLess>;

    Task(const SharedPtr<ImageSource>& source, const TileIndexSet& tiles, std::uint64_t version,
         const SharedPtr<thread::JobScoreFunction>& score)
        : source(source), tiles(tiles), version(version), scoreFunction(score),
          executor(new thread::DependentJobExecutor)
    {
    }

    bool canMerge(const SharedPtr<ImageSource>& s, const TileIndexSet& t, std::uint64_t v)
    {
        // Equal sizes plus the loop below, which finds each tile of this task in the other set,
        // make the two sets equal. A subset is not enough for a merge.
        if (v != version || s.get() != source.get() || t.size() != tiles.size())
            return false;
        for (const auto& i : tiles)
            if (!t.count(i))
                return false;
        return !isCancelled();
    }

    HandlePtr addHandle(const TileCallback& tc, const ProgressCallback& pc)
    {
        HandlePtr h(new Handle(selfRef, tc, pc));
        ORU_ASSERT(h->selfRef.isNull());
        // Set before the handle is put in the set or returned, since cancel depends on it to
        // identify the handle.
        h->selfRef = h;
        sync::ScopedLock lock(mutex);
        handles.insert(h);
        return h;
    }

    // Whether the tiles of a later request all come with this one's: a part of its tiles that is
    // still missing, once the rest has arrived, is no request of its own.
    bool requests(const SharedPtr<ImageSource>& s, const TileIndexSet& t, std::uint64_t v)
    {
        if (v != version || s.get() != source.get())
            return false;
        for (const auto& i : t)
            if (!tiles.count(i))
                return false;
        // A finished task has already taken its handles out for the final delivery, so it no
        // longer counts as covering anything.
        return !isCancelled() && !isFinished();
    }

    bool isCancelled()
    {
        {
            sync::ScopedLock n(notifyMutex);
            // jobFinished holds mutex while it calls clients, so a callback that asks here must be
            // answered without that lock. False is the right answer: the delivery began with
            // cancelled unset, and the held mutex keeps it so.
            if (notifying)
                return false;
        }
        sync::ScopedLock lock(mutex);
        return cancelled;
    }

    bool isFinished()
    {
        {
            sync::ScopedLock n(notifyMutex);
            // Same rule as in isCancelled: a task that is delivering a tile is still running, and
            // its mutex is taken.
            if (notifying)
                return false;
        }
        sync::ScopedLock lock(mutex);
        return finished;
    }

    void run();
    void jobFinished(const thread::DependentJobPtr& job, thread::DependentJobExecutor& exec,
                     thread::JobSet& finishJobs);
    void cancel(const HandlePtr& handle);
    void processDeferredCancels();
    void notifyOutOfDate();
    void cancelExecution();
    // Takes every handle out and tells it the request was cancelled; for tasks that never ran.
    void dropHandles();

    // Guards cancelled, finished, handles and poolTask. It stays locked during the tile callbacks
    // of jobFinished.
    sync::Mutex mutex;
    // Guards notifying, deferredCancels and cancelRequested. It is held briefly and not across
    // callbacks, so it can be taken from inside one.
    sync::Mutex notifyMutex;
    SharedPtr<ImageSource> source;
    TileIndexSet tiles;
    std::uint64_t version;
    SharedPtr<thread::JobScoreFunction> scoreFunction;
    bool cancelled = false;
    // Set by run before the final delivery; from then on a cancel has no effect.
    bool finished = false;
    util::WeakPtr<Task> selfRef;
    // The pool's task that runs this one, and the sequentializer it waits in, set once submitted.
    thread::TaskPtr poolTask;
    util::WeakPtr<thread::Sequentializer> sequentializer;
    SharedPtr<thread::DependentJobExecutor> executor;
    HandleSet handles;
    // Handles cancelled during a delivery. They stay in handles, whose set is being iterated,
    // until processDeferredCancels removes them.
    HandleSet deferredCancels;
    bool notifying = false;
    // A request to stop the whole task that came in during a delivery, as opposed to a cancel of
    // single handles.
    bool cancelRequested = false;
};

bool TileRequestTaskMerger::Handle::isCancelled()
{
    SharedPtr<Task> t = task.lock();
    // A task that no longer exists reads as cancelled.
    return !t || t->isCancelled();
}

void TileRequestTaskMerger::Handle::cancel()
{
    SharedPtr<Task> t = task.lock();
    if (t && !t->isFinished())
        t->cancel(selfRef.lock());
}

bool TileRequestTaskMerger::Handle::covers(const SharedPtr<ImageSource>& s, const TileIndexSet& tiles,
                                           std::uint64_t version)
{
    SharedPtr<Task> t = task.lock();
    return t && t->requests(s, tiles, version);
}

SharedPtr<ImageSource> TileRequestTaskMerger::Handle::source()
{
    SharedPtr<Task> t = task.lock();
    return t ? t->source : SharedPtr<ImageSource>();
}

thread::TaskPtr TileRequestTaskMerger::Handle::pendingWork()
{
    SharedPtr<Task> t = task.lock();
    if (!t)
        return thread::TaskPtr();
    thread::TaskPtr poolTask;
    {
        // poolTask is copied under the lock because mergeRequest stores it after submitting. The
        // sequentializer is then asked without holding the task's mutex.
        sync::ScopedLock lock(t->mutex);
        if (t->finished)
            return thread::TaskPtr();
        poolTask = t->poolTask;
    }
    SharedPtr<thread::Sequentializer> s = t->sequentializer.lock();
    return s && poolTask ? s->head(poolTask) : thread::TaskPtr();
}

void TileRequestTaskMerger::Task::notifyOutOfDate()
{
    sync::ScopedLock lock(mutex);
    const ComputedTileInfo notice = endNotice(source, ComputedTileInfo::OutOfDate);
    for (const HandlePtr& h : handles)
        if (!h->tileCallback.empty())
            guarded([&] { h->tileCallback(notice); });
}

// Delivers in two stages: computed tiles go out from jobFinished while the executor runs, and
// tiles found in the cache follow at the end, just before the end notice. Failures become the
// status of that notice instead of leaving the function.
void TileRequestTaskMerger::Task::run()
{
    {
        sync::ScopedLock lock(mutex);
        if (cancelled) {
            // dropHandles takes the same mutex, so it has to be released first.
            lock.unlock();
            // A cancel-all took the task before it began: its clients must still hear the end.
            dropHandles();
            return;
        }
    }
    // An early exit for a request that is already outdated. The version can still change after
    // this, which is why createTileJobsForTiles compares it again under the source's locks.
    if (version != source->version()) {
        notifyOutOfDate();
        return;
    }
    ComputedTileInfo end = endNotice(source, ComputedTileInfo::Success);
    std::map<math::Vec2i, ImageTile::Ptr, TileIndexLess> available;
    try {
        const TileLayout layout = source->tileLayout();
        TileIndexSet inside;
        for (const auto& t : tiles)
            if (t.x < layout.tileCount.x && t.y < layout.tileCount.y)
                inside.insert(t);
        ImageTileGrid cached;
        TileVersionGrid cachedVersions;
        getCachedTiles(*source, inside, &cached, &cachedVersions);
        std::vector<math::Vec2i> toCompute;
        for (const auto& t : inside) {
            const bool have = cached.contains(t.x, t.y) && cached(t.x, t.y);
            // A cached tile of another version is computed anew: for a request at version 7, a
            // tile cached at 6 goes to toCompute.
            if (have && cachedVersions(t.x, t.y) == version)
                available.emplace(t, cached(t.x, t.y));
            else
                toCompute.push_back(t);
        }
        if (!toCompute.empty()) {
            thread::JobSet requestJobs;
            // Finish jobs anywhere in the graph, also those of input sources computed on the way.
            thread::JobSet finishJobs;
            // Only the executor and the jobs' dependents may hold jobs while they run: a job and
            // its tile are freed as soon as its last dependent has finished, so a request streams
            // instead of keeping every node's every tile until its end.
            {
                thread::JobQueue::Set existingJobs;
                bool outOfDate = false;
                // The returned suppliers are dropped on purpose: each may hold its job, and with
                // it the tile, while results come back through the finish jobs.
                createTileJobsForTiles(*source, toCompute, requestJobs, existingJobs, version, &outOfDate);
                if (outOfDate) {
                    notifyOutOfDate();
                    return;
                }
                // Listeners receive a pointer to the set itself, so what they do to it is in place
                // before the walk below collects the finish jobs.
                source->jobsCreated().emit(&requestJobs);
                ImageSource::tileJobsCreated().emit(ImageSource::JobsCreated{source.get(), &requestJobs});
                // Walks the graph with an explicit stack, so its depth does not use up the call
                // stack. reach lets a job pass once per walk, which keeps a job shared by several
                // dependents from being visited again.
                const std::uint64_t walk = thread::DependentJob::newWalk();
                // The graph does not change during the walk: pointers to its own links do.
                std::vector<const thread::DependentJobPtr*> stack;
                for (const auto& j : requestJobs)
                    if (j->reach(walk))
                        stack.push_back(&j);
                while (!stack.empty()) {
                    // The reference is to the job pointer in the graph, not to the stack slot, so
                    // it remains valid after pop_back.
                    const thread::DependentJobPtr& j = *stack.back();
                    stack.pop_back();
                    if (dynamic_cast<TileFinishInterface*>(j.get()))
                        finishJobs.insert(j);
                    for (const auto& d : j->dependencies())
                        if (d->reach(walk))
                            stack.push_back(&d);
                }
            }
            // The callback refers to finishJobs in this frame, so it must not be called after
            // execute has returned.
            executor->execute(scoreFunction, requestJobs,
                              [this, &finishJobs](const thread::DependentJobPtr& job, thread::DependentJobExecutor& ex) {
                                  jobFinished(job, ex, finishJobs);
                              });
        }
    } catch (const ImagingException& e) {
        // An ImagingException keeps its own error code; the branches below report 0 with the
        // message.
        end.status = ComputedTileInfo::Failed, end.errorCode = e.code(), end.errorMessage = e.what();
        ORU_LOG(debug::LogError, "ImagingException caught: %*") % e.what();
    } catch (const oru::Exception& e) {
        end.status = ComputedTileInfo::Failed, end.errorCode = 0, end.errorMessage = e.what();
        ORU_LOG(debug::LogError, "oru::Exception caught: %*") % e.what();
    } catch (const std::exception& e) {
        end.status = ComputedTileInfo::Failed, end.errorCode = 0, end.errorMessage = e.what();
        ORU_LOG(debug::LogError, "std::exception caught: %*") % e.what();
    } catch (...) {
        end.status = ComputedTileInfo::Failed, end.errorCode = 0, end.errorMessage = "UNKNOWN ERROR";
        ORU_LOG(debug::LogError, "Unknown exception caught!!");
    }

    sync::ScopedLock lock(mutex);
    // Set under the mutex before the first handle is taken out, so a cancel from now on returns
    // early and its client hears one end notice, not two.
    finished = true;
    // A run stopped by a cancel did not compute everything: it must not report success.
    if (cancelled && end.status == ComputedTileInfo::Success)
        end.status = ComputedTileInfo::Cancelled;
    // Handles are taken out one at a time and called without the lock, because a callback may call
    // back into this task, for example to ask whether it is cancelled.
    while (!handles.empty()) {
        HandlePtr h = *handles.begin();
        handles.erase(handles.begin());
        if (h->tileCallback.empty())
            continue;
        lock.unlock();
        // The cached tiles must go out before the end notice, after which a client expects nothing
        // more.
        for (const auto& a : available) {
            ComputedTileInfo notice;
            notice.source = source;
            notice.tile = a.second;
            notice.pos = a.first;
            guarded([&] { h->tileCallback(notice); });
        }
        guarded([&] { h->tileCallback(end); });
        lock.lock();
    }
    lock.unlock();
    // Raised after the clients have been told and with the mutex released, so listeners can use
    // the merger.
    if (end.status == ComputedTileInfo::Failed)
        tileRequestFailed().emit(ImagingException(end.errorCode, end.errorMessage.toStdString()));
}

// Called by the executor for a job that is done. It reports progress and tiles to the clients with
// mutex held throughout, so the handle set cannot change under the loop, and then deals with the
// cancels that came in meanwhile.
void TileRequestTaskMerger::Task::jobFinished(const thread::DependentJobPtr& job, thread::DependentJobExecutor& exec,
                                              thread::JobSet& finishJobs)
{
    auto* isj = dynamic_cast<ImageSourceJob*>(job.get());
    if (!isj) {
        ORU_ASSERT(isj || dynamic_cast<TerminatorJob*>(job.get()));
        return;
    }
    // The exception carries the job's failure kind, so that run can put it into the end notice as
    // the error code.
    if (isj->failed)
        throw ImagingException(isj->failureKind, isj->message.toStdString());
    // Reported once; the set lets go of the job (and its tile) now.
    if (!finishJobs.erase(job))
        return;
    auto* finish = dynamic_cast<TileFinishInterface*>(job.get());
    if (!ORU_VERIFY(finish))
        return;
    std::uint64_t total = 0, executed = 0, cancelledJobs = 0;
    exec.getJobCounts(total, executed, cancelledJobs);
    // Cancelled jobs count as done, so progress can still reach 1: with 40 jobs, 9 executed and 1
    // cancelled give 0.25. A total of zero counts as complete.
    const double progress = total ? double(executed + cancelledJobs) / double(total) : 1.0;
    std::vector<FinishedTileInfo> finishedTiles;
    finish->tileFinished(finishedTiles);
    {
        sync::ScopedLock lock(mutex);
        if (cancelled)
            return;
        {
            sync::ScopedLock n(notifyMutex);
            notifying = true;
        }
        // Clears the flag in a destructor so that a throwing callback clears it too. Being
        // declared after lock, it is destroyed first, while mutex is still held.
        struct ClearNotifying {
            Task* t;
            ~ClearNotifying()
            {
                sync::ScopedLock n(t->notifyMutex);
                t->notifying = false;
            }
        } clear{this};
        for (const FinishedTileInfo& f : finishedTiles) {
            ComputedTileInfo notice;
            notice.source = f.source;
            notice.tile = f.tile;
            notice.pos = f.pos;
            for (const HandlePtr& h : handles) {
                if (!h->tileCallback.empty())
                    h->tileCallback(notice);
                if (!h->progressCallback.empty())
                    h->progressCallback(progress);
            }
        }
    }
    // Called after the block above has released mutex, which this function takes itself.
    processDeferredCancels();
}

// Detaches one client. With two merged clients, the first cancel ends just that client's notices;
// the second also stops the executor.
void TileRequestTaskMerger::Task::cancel(const HandlePtr& handle)
{
    {
        sync::ScopedLock n(notifyMutex);
        // A delivery is under way, possibly on this very thread, so taking mutex here could block
        // for ever. The handle is noted and removed once the delivery is over.
        if (notifying) {
            deferredCancels.insert(handle);
            return;
        }
    }
    bool cancelExecutor = false;
    {
        sync::ScopedLock lock(mutex);
        if (finished || cancelled)
            return;
        if (!handles.count(handle)) {
            ORU_ASSERT(handles.find(handle) != handles.end());
            ORU_ASSERT_MSG(false, "Apparently there is a race concerning the handles in a Task!");
            ORU_LOG(debug::LogInfo, "TileRequestTaskMerger::Task::cancel canceling a handle that does not exist");
            return;
        }
        handles.erase(handle);
        // The flag is set in the same locked step that removes the last handle, so no other thread
        // sees an empty task that still looks wanted.
        if (handles.empty())
            cancelled = cancelExecutor = true;
    }
    // Called without mutex, since jobFinished needs that lock when the executor calls it.
    if (cancelExecutor)
        executor->cancel();
    // The handle is already out of the set, so this is its one end notice: run will not find it
    // again.
    if (!handle->tileCallback.empty())
        handle->tileCallback(endNotice(source, ComputedTileInfo::Cancelled));
}

// Does for the noted handles what cancel does for one. Both locks are held while the sets change,
// and the executor and the callbacks are called after they are released.
void TileRequestTaskMerger::Task::processDeferredCancels()
{
    std::vector<HandlePtr> done;
    bool setCancelled = false;
    {
        sync::ScopedLock lock(mutex);
        if (finished || cancelled)
            return;
        sync::ScopedLock n(notifyMutex);
        for (const HandlePtr& h : deferredCancels) {
            if (!handles.count(h)) {
                ORU_ASSERT(handles.find(h) != handles.end());
                ORU_ASSERT_MSG(false, "Apparently there is a race concerning the handles in a Task!");
                ORU_LOG(debug::LogInfo, "TileRequestTaskMerger::Task::cancel canceling a handle that does not exist");
                continue;
            }
            done.push_back(h);
            handles.erase(h);
            if (handles.empty())
                cancelled = setCancelled = true;
        }
        deferredCancels.clear();
    }
    if (setCancelled)
        executor->cancel();
    for (const HandlePtr& h : done)
        if (!h->tileCallback.empty())
            h->tileCallback(endNotice(source, ComputedTileInfo::Cancelled));
    // If the last handle has just gone, the executor is already stopped. Otherwise a put-off
    // cancelExecution takes effect here, and the handles that remain hear of it from the end of
    // run.
    if (!setCancelled) {
        bool requested;
        {
            sync::ScopedLock n(notifyMutex);
            requested = cancelRequested;
        }
        if (requested) {
            {
                sync::ScopedLock lock(mutex);
                cancelled = true;
            }
            executor->cancel();
        }
    }
}

// Stops the whole task but keeps its handles. Their end notice comes from run if it is under way,
// or from dropHandles if the task had not begun.
void TileRequestTaskMerger::Task::cancelExecution()
{
    {
        sync::ScopedLock n(notifyMutex);
        if (notifying) {
            cancelRequested = true;
            return;
        }
    }
    bool doCancel = false;
    {
        sync::ScopedLock lock(mutex);
        if (!cancelled)
            cancelled = doCancel = true;
    }
    if (doCancel)
        executor->cancel();
}

void TileRequestTaskMerger::Task::dropHandles()
{
    HandleSet taken;
    {
        sync::ScopedLock lock(mutex);
        if (finished)
            return;
        // Swapping under the lock gives this call sole hold of the handles: a second call finds an
        // empty set, and the callbacks run without the mutex.
        taken.swap(handles);
    }
    const ComputedTileInfo notice = endNotice(source, ComputedTileInfo::Cancelled);
    for (const HandlePtr& h : taken)
        if (!h->tileCallback.empty())
            guarded([&] { h->tileCallback(notice); });
}

// ---------------------------------------------------------------------------------------------

TileRequestTaskMerger::TileRequestTaskMerger() : _sequentializer(sharedSequentializer()) {}

SharedPtr<TileRequestTaskMerger> TileRequestTaskMerger::create()
{
    SharedPtr<TileRequestTaskMerger> m(new TileRequestTaskMerger);
    ORU_ASSERT(m->_selfRef.isNull());
    // mergeRequest turns this into the strong reference that a submitted function carries, so a
    // merger has to be made through create.
    m->_selfRef = m;
    return m;
}

TileRequestTaskMerger::~TileRequestTaskMerger() { cancelAll(); }

util::Signal<ImagingException>& TileRequestTaskMerger::tileRequestFailed()
{
    static auto* s = new util::Signal<ImagingException>;
    return *s;
}

// Joins a request to a waiting task or submits a new one. Started tasks are not considered,
// because they may already have delivered tiles that a late client would miss. A request that
// joins takes over the task's order; its own scoreFunction is not used.
SharedPtr<TileRequestTaskMerger::Handle> TileRequestTaskMerger::mergeRequest(
    const SharedPtr<ImageSource>& source, const TileIndexSet& tiles, std::uint64_t version,
    const SharedPtr<thread::JobScoreFunction>& scoreFunction, const TileCallback& tileCallback,
    const ProgressCallback& progressCallback)
{
    // Held until the function returns. The new task may begin at once on another thread, but
    // taskStarted needs this lock, so the task is listed and has its first handle before its run
    // starts.
    sync::ScopedLock lock(_mutex);
    for (const auto& p : _pendingTasks)
        if (p.first->canMerge(source, tiles, version))
            return p.first->addHandle(tileCallback, progressCallback);
    TaskPtr task(new Task(source, tiles, version,
                          scoreFunction ? scoreFunction : SharedPtr<thread::JobScoreFunction>(new thread::DFSOrderScoreFunction)));
    // Must precede addHandle, which copies this reference into the handle.
    task->selfRef = task;
    SharedPtr<TileRequestTaskMerger> self = _selfRef.lock();
    const thread::TaskPtr poolTask =
        _sequentializer->submit(util::Function0<void>([task, self]() { runBody(task, self); }), thread::Task::OOB);
    {
        sync::ScopedLock taskLock(task->mutex);
        task->poolTask = poolTask;
        task->sequentializer = _sequentializer;
    }
    _pendingTasks.emplace(task, poolTask);
    return task->addHandle(tileCallback, progressCallback);
}

void TileRequestTaskMerger::runBody(const TaskPtr& task, const SharedPtr<TileRequestTaskMerger>& merger)
{
    if (!merger || !task) {
        ORU_ASSERT((bool)merger && (bool)task);
        return;
    }
    // Marks this thread as doing tile work for as long as the body runs; requestTiles checks this
    // to refuse a blocking request from inside.
    TileWorkScope scope;
    merger->taskStarted(task);
    task->run();
    merger->taskFinished(task);
}

void TileRequestTaskMerger::taskStarted(const TaskPtr& task)
{
    sync::ScopedLock lock(_mutex);
    ORU_ASSERT(_startedTasks.find(task) == _startedTasks.end());
    auto it = _pendingTasks.find(task);
    // A cancel-all may have taken the lists meanwhile; the task then finds itself cancelled.
    if (it == _pendingTasks.end())
        return;
    // The pool task is carried over to the new list because cancelAll needs it to wait for tasks
    // that are already running.
    _startedTasks.emplace(it->first, it->second);
    _pendingTasks.erase(it);
}

void TileRequestTaskMerger::taskFinished(const TaskPtr& task)
{
    sync::ScopedLock lock(_mutex);
    // Does nothing if cancelAll has already taken the lists.
    _startedTasks.erase(task);
}

SharedPtr<RequestHandle> TileRequestTaskMerger::requestTilesWithCallback(
    const SharedPtr<ImageSource>& source, const TileIndexSet& tiles,
    const SharedPtr<thread::JobScoreFunction>& scoreFunction, const TileCallback& tileCallback,
    const ProgressCallback& progressCallback)
{
    // The version is read at the moment of the request; if the source changes before the task
    // runs, the clients get an OutOfDate notice.
    return mergeRequest(source, tiles, source->version(), scoreFunction, tileCallback, progressCallback);
}

// Empties both lists, asks each task to stop, then waits for them.
void TileRequestTaskMerger::cancelAll()
{
    TaskMap pending, started;
    {
        // The lists are swapped out so that the waiting happens without this lock: tasks need it
        // in taskStarted and taskFinished, and would otherwise never end.
        sync::ScopedLock lock(_mutex);
        pending.swap(_pendingTasks);
        started.swap(_startedTasks);
    }
    for (TaskMap* list : {&pending, &started})
        for (const auto& p : *list) {
            // The task is marked before the sequentializer is asked to drop it, so one that begins
            // in between finds itself cancelled. Cancelling the whole lot before the first wait
            // keeps later tasks from doing work meanwhile.
            p.first->cancelExecution();
            _sequentializer->cancel(p.second);
        }
    for (TaskMap* list : {&pending, &started})
        for (const auto& p : *list)
            _sequentializer->wait(p.second, 0);
    // Clients of tasks that never ran would otherwise wait for ever.
    for (const auto& p : pending)
        p.first->dropHandles();
}

// ---------------------------------------------------------------------------------------------
// The blocking request.

namespace {

// Shared by the waiting thread and the callback, and owned by both, so a late notice still finds
// it. The grids belong to the caller and are pointed to without ownership.
struct TileNotifyData {
    SharedPtr<ImageSource> source;
    std::uint64_t version = 0;
    sync::Mutex mutex;
    thread::Condition condition;
    bool done = false;
    bool failed = false;
    std::int32_t status = ComputedTileInfo::Success;
    std::int32_t errorCode = 0;
    text::FastString errorMessage;
    TileIndexSet requestedTiles;
    ImageTileGrid* computedTiles = nullptr;
    TileVersionGrid* versions = nullptr;
};

// The callback of a blocking request: stores arriving tiles in the caller's grid and wakes the
// waiting thread on the end notice.
void onBlockingNotice(const SharedPtr<TileNotifyData>& d, const ComputedTileInfo& info)
{
    if (info.kind == ComputedTileInfo::RequestFinished) {
        sync::ScopedLock lock(d->mutex);
        d->done = true;
        d->failed = info.status == ComputedTileInfo::Failed;
        d->status = info.status;
        d->errorCode = info.errorCode;
        d->errorMessage = info.errorMessage;
        d->condition.notifyAll();
        return;
    }
    if (info.kind != ComputedTileInfo::TileComputed)
        return;
    ORU_ASSERT(ComputedTileInfo::Success == info.status);
    // Tiles of input sources computed on the way are reported too; their positions belong to
    // another grid.
    if (info.source.get() != d->source.get())
        return;
    const bool ok = info.tile && info.tile->valid() && d->requestedTiles.count(info.pos) > 0;
    ORU_ASSERT(info.tile && info.tile->valid() && d->requestedTiles.count(info.pos) > 0);
    if (!ok)
        return;
    sync::ScopedLock lock(d->mutex);
    // Once done is set the caller may have returned and its grids may be gone, so nothing is
    // written after that.
    if (d->done || !d->computedTiles->contains(info.pos.x, info.pos.y))
        return;
    (*d->computedTiles)(info.pos.x, info.pos.y) = info.tile;
    if (d->versions)
        (*d->versions)(info.pos.x, info.pos.y) = d->version;
}

} // namespace

void TileRequestTaskMerger::requestTiles(const SharedPtr<ImageSource>& source, const TileIndexSet& tiles,
                                         const SharedPtr<thread::JobScoreFunction>& scoreFunction,
                                         const RequestHandleCallback& onHandle, ImageTileGrid* computedTiles,
                                         TileVersionGrid* versions)
{
    // Read before the cache lookup, so a change of the source in between shows up as an outdated
    // request rather than as tiles labelled with the wrong version.
    const std::uint64_t version = source->version();
    ORU_ASSERT_MSG(computedTiles, "Requested synchronous tiles computation without specifying a valid result tiles array.");
    if (!computedTiles)
        return;
    // Only one task runs at a time: a request made from inside a task would wait for itself.
    if (TileWorkScope::active()) {
        ORU_ASSERT_MSG(!TileWorkScope::active(), "blocking tile request from inside a tile request");
        ORU_LOG(debug::LogError, "Blocking tile request made from a tile job or callback; refused.");
        throw ImagingException(0, "A blocking tile request cannot be made from inside a running tile request.");
    }
    TileVersionGrid localVersions;
    TileVersionGrid* vgrid = versions ? versions : &localVersions;
    getCachedTiles(*source, tiles, computedTiles, vgrid);

    SharedPtr<TileNotifyData> d(new TileNotifyData);
    d->source = source;
    d->version = version;
    d->computedTiles = computedTiles;
    d->versions = versions ? versions : nullptr;
    for (const auto& t : tiles) {
        if (!computedTiles->contains(t.x, t.y))
            continue;
        // Cached tiles older than this version are cleared and requested again: with version 7, a
        // tile cached at 6 is dropped while one at 7 stays.
        if (!(*computedTiles)(t.x, t.y) || (*vgrid)(t.x, t.y) < version) {
            (*computedTiles)(t.x, t.y).reset();
            (*vgrid)(t.x, t.y) = 0;
            d->requestedTiles.insert(t);
        }
    }
    d->versions = vgrid;

    // The request is sent even if the cache supplied everything; run then has nothing to compute
    // and just sends the end notice that the wait below needs.
    SharedPtr<Handle> handle = mergeRequest(
        source, d->requestedTiles, version, scoreFunction,
        TileCallback([d](const ComputedTileInfo& info) { onBlockingNotice(d, info); }), ProgressCallback());
    // Called before the wait begins, so the caller can pass the handle on and have the request
    // cancelled from elsewhere.
    if (!onHandle.empty())
        onHandle(handle);

    SharedPtr<thread::JobDispatcher> dispatcher = thread::defaultJobDispatcher();
    // Jobs bound to the GL thread could not run while that thread sleeps here, so it processes
    // them itself during the wait.
    const bool glThread = dispatcher && dispatcher->isGLThread();
    util::Connection glWork;
    if (glThread) {
        TileNotifyData* raw = d.get();
        glWork = dispatcher->onGLJobsPending.connect(util::Function0<void>([raw]() {
            // Taking the mutex before notifying keeps the wake-up from falling between the
            // waiter's check of done and its sleep.
            sync::ScopedLock lock(raw->mutex);
            raw->condition.notifyAll();
        }));
    }
    // Too few workers (the system refused some): the tiles this thread waits for may have no
    // thread to compute them but this one.
    const bool shortOfThreads = thread::defaultThreadPoolIsShort();
    {
        sync::ScopedLock lock(d->mutex);
        while (!d->done) {
            if (shortOfThreads) {
                // The request itself first, while no worker has taken it: this thread would wait
                // for it anyway; else a tile job.
                lock.unlock();
                // The lock is released because the work done here may be the request itself, whose
                // notices arrive in onBlockingNotice on this thread and take the same mutex.
                const bool helped = thread::helpDefaultThreadPool(handle->pendingWork());
                lock.lock();
                if (helped)
                    continue;
            }
            // The timeout bounds how long work can go unnoticed: 5 ms when this thread must help
            // out, 100 ms on the GL thread, otherwise one second. The loop checks done again after
            // each wake-up.
            d->condition.timedWait(lock, shortOfThreads ? 0.005 : glThread ? 0.1 : 1.0);
            if (glThread && !d->done) {
                // GL jobs run without the lock, so that tiles can be delivered in the meantime.
                lock.unlock();
                dispatcher->processGLJobs(20);
                lock.lock();
            }
        }
    }
    if (glThread)
        glWork.disconnect();
    // The failure recorded by the callback is raised again here, on the thread that made the
    // request.
    if (d->failed)
        throw ImagingException(d->errorCode, d->errorMessage.toStdString());
    // A cancelled or outdated request leaves its tiles empty for the caller to see; a finished one may not.
    if (d->status == ComputedTileInfo::Success)
        for (const auto& t : d->requestedTiles)
            ORU_ASSERT_MSG(computedTiles->contains(t.x, t.y) && (*computedTiles)(t.x, t.y),
                           "A finished blocking tile request left a tile empty.");
}

} // namespace oru::imaging
