/*
 * Gives filters their locking, their change notifications and a default way to build result
 * pyramids. A FilterSelfReference owns the filter and hands out locked pointers whose release ends
 * the lock. A setter stores the value through FilterData, calls the matching hook at once so that
 * registered image sources get a fresh snapshot, and queues the public signal. Queued signals are
 * emitted when an exclusive lock is released and no other lock is held or awaited, so listeners
 * run with the filter unlocked.
 */
#include "filtering/Filter.h"

#include "assert/Assert.h"
#include "filtering/FilterImageSource.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace oru::filtering {

FilterSelfReference::FilterSelfReference(Filter* filter) : _filter(filter)
{
    // The bare pointer stays valid because this object owns the filter and deletes it in its
    // destructor.
    _onUnlock = util::Function0<void>([filter] { filter->flushSignalQueue(); });
}

FilterSelfReference::~FilterSelfReference()
{
    delete _filter;
    _onUnlock = util::Function0<void>();
}

namespace {

// Threads holding a filter's shared lock, so that one asking for the exclusive lock on top of its
// own shared lock is reported instead of deadlocking silently.
struct SharedHolders
{
    std::mutex mutex;
    // A thread that takes the shared lock twice has two entries, and remove erases one of them, so
    // holds stays true until the second release.
    std::vector<std::pair<const FilterSelfReference*, std::thread::id>> holders;

    void add(const FilterSelfReference* filter, std::thread::id holder)
    {
        std::lock_guard<std::mutex> lock(mutex);
        holders.emplace_back(filter, holder);
    }
    void remove(const FilterSelfReference* filter, std::thread::id holder)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = std::find(holders.begin(), holders.end(), std::make_pair(filter, holder));
        if (it != holders.end())
            holders.erase(it);
    }
    bool holds(const FilterSelfReference* filter, std::thread::id holder)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(holders.begin(), holders.end(), std::make_pair(filter, holder)) != holders.end();
    }
};

SharedHolders& sharedHolders()
{
    // One table serves all filters; entries are told apart by the filter's address and the thread.
    static SharedHolders s;
    return s;
}

} // namespace

// Returns the filter with its exclusive lock held; the deleter of the returned pointer gives the
// lock back, so the lock lasts as long as any copy of that pointer.
util::SharedPtr<Filter> FilterSelfReference::lock()
{
    // Waiting for the exclusive lock while holding a shared one would never end.
    ORU_ASSERT_MSG(!sharedHolders().holds(this, std::this_thread::get_id()),
                   "exclusive filter lock taken on a thread that holds its shared lock");
    // Counted before waiting, so a caller still waiting for the lock keeps the queue from flushing.
    _lockCount.fetch_add(1, std::memory_order_acq_rel);
    _mutex.lock();
    // Captured by the deleter, so the mutex and the filter outlive the lock even if the caller
    // drops every other reference.
    FilterReference keep = _filter->selfReference();
    return util::SharedPtr<Filter>(_filter, util::Function0<void>([keep] {
        FilterSelfReference* self = keep.get();
        // Lowered before the flush, which does nothing while the count is above zero. With one
        // thread holding the exclusive lock and another waiting for it, the count is 2: the first
        // release leaves 1 and flushes nothing, the second leaves 0 and emits the signals of both.
        self->_lockCount.fetch_sub(1, std::memory_order_acq_rel);
        self->_mutex.unlock();
        // Runs after the unlock, so that queued functions may lock the filter again.
        if (self->_onUnlock)
            self->_onUnlock();
    }));
}

util::SharedPtr<Filter> FilterSelfReference::lockShared()
{
    _lockCount.fetch_add(1, std::memory_order_acq_rel);
    _mutex.lockShared();
    const std::thread::id holder = std::this_thread::get_id();
    sharedHolders().add(this, holder);
    FilterReference keep = _filter->selfReference();
    // The lock may be released on another thread: the holder is the thread that took it.
    return util::SharedPtr<Filter>(_filter, util::Function0<void>([keep, holder] {
        FilterSelfReference* self = keep.get();
        sharedHolders().remove(self, holder);
        self->_lockCount.fetch_sub(1, std::memory_order_acq_rel);
        self->_mutex.unlockShared();
    }));
}

Filter::Filter(uint64_t maxHandleCount, bool cacheTiles) : FilterData(maxHandleCount), _cacheTiles(cacheTiles) {}

Filter::~Filter() = default;

FilterReference Filter::sharedFromThis()
{
    // There must be only one owner, since a second FilterSelfReference would delete the filter
    // twice. A repeated call is reported and gets the existing reference.
    if (!ORU_VERIFY(_selfRef.isNull()))
        return _selfRef.lock();
    FilterReference ref(new FilterSelfReference(this));
    // Kept as a weak reference: a strong one would make the filter own its owner, and neither
    // would ever be freed.
    _selfRef = ref;
    return ref;
}

// Calls createImageSource once per level with that level of each source. With no sources, or only
// empty ones, there is still one round, so the result is a single image.
imaging::ImagePyramid::Ptr Filter::createResultImagePyramid(const PyramidList& sources)
{
    int32_t levelCount = 1;
    bool allSingle = true;
    // A source the filter does not use arrives as an empty pyramid: it adds no levels and gives empty images.
    for (const auto& p : sources) {
        if (!p)
            continue;
        levelCount = std::max(levelCount, p->levelCount());
        allSingle = allSingle && p->isSingleImage();
    }
    imaging::ImagePyramid::ImageList levels;
    for (int32_t j = 0; j < levelCount; ++j) {
        ImageList images;
        images.reserve(sources.size());
        for (const auto& p : sources)
            images.push_back(p ? p->getLevel(j) : imaging::Image::Ptr());
        imaging::Image::Ptr result = createImageSource(images);
        // Equal sizes at neighbouring levels mean that the output does not follow the source's
        // scale. If levels 0 and 1 both come out as 512 x 512, level 1 is dropped and the result
        // is a single image; if this happens first at level 2, levels 0 and 1 remain.
        if (j > 0 && result && levels.back() && result->size() == levels.back()->size()) {
            if (j == 1)
                allSingle = true;
            break;
        }
        levels.push_back(result);
    }
    // A filter that refuses its sources gives no pyramid, never one whose image is missing.
    if (!levels.front())
        return {};
    if (allSingle)
        return imaging::ImagePyramid::fromImage(levels.front());
    return imaging::ImagePyramid::fromLevels(levels);
}

// Callers walk a copy, so the mutex is free while sources are notified and a source may register
// or unregister meanwhile.
Filter::SourceSet Filter::copySources() const
{
    sync::ScopedLock lock(_imageSourcesMutex);
    return _imageSources;
}

void Filter::invalidate()
{
    for (const auto& entry : copySources()) {
        if (util::SharedPtr<FilterImageSource> source = entry.second.lock())
            source->invalidate();
    }
}

bool Filter::usesSource(const FilterData&, const std::vector<math::Vec2i>&, int32_t) const
{
    return true;
}

// Hands each living source the new data before the event, so that its handler already sees the
// changed values. All sources share the one snapshot.
template <class Notify>
void Filter::notifySources(const util::SharedPtr<FilterData>& data, const SourceSet& sources, Notify notify)
{
    for (const auto& entry : sources) {
        util::SharedPtr<FilterImageSource> source = entry.second.lock();
        if (!source)
            continue;
        source->setFilterData(data);
        notify(*source);
    }
}

uintptr_t Filter::onHandleAdded(uint64_t id)
{
    SourceSet sources = copySources();
    notifySources(snapshot(), sources, [id](FilterImageSource& s) { s.handleAdded(id); });
    // The returned word is stored by addHandle as the handle's user data and comes back in
    // onHandleRemoved; an override can use it to find what it made for the handle.
    return 0;
}

void Filter::onHandleRemoved(uint64_t id, uintptr_t word)
{
    SourceSet sources = copySources();
    notifySources(snapshot(), sources, [id, word](FilterImageSource& s) { s.handleRemoved(id, word); });
}

void Filter::onParameterChanged(int32_t i)
{
    SourceSet sources = copySources();
    // Spares the copy of all parameter data that snapshot makes.
    if (sources.empty())
        return;
    notifySources(snapshot(), sources, [i, this](FilterImageSource& s) { s.parameterChanged(i, this); });
}

void Filter::onHandleParameterChanged(uint64_t id, int32_t pidx)
{
    SourceSet sources = copySources();
    notifySources(snapshot(), sources,
                  [id, pidx, this](FilterImageSource& s) { s.handleParameterChanged(id, pidx, this); });
}

// A value that FilterData refuses causes neither hook nor signal. The hook runs at once, under the
// caller's lock, while the signal waits in the queue.
bool Filter::setParameterValues(int32_t i, int64_t count, const float* values)
{
    if (!FilterData::setParameterValues(i, count, values))
        return false;
    onParameterChanged(i);
    queueSignal(util::Function0<void>([this, i] { parameterChanged.emit(i); }));
    return true;
}

void Filter::setParameter(const text::FastString& name, float v0)
{
    const float v[1] = {v0};
    setParameterValues(parameterIndex(name), 1, v);
}

void Filter::setParameter(const text::FastString& name, float v0, float v1)
{
    const float v[2] = {v0, v1};
    setParameterValues(parameterIndex(name), 2, v);
}

void Filter::setParameter(const text::FastString& name, float v0, float v1, float v2)
{
    const float v[3] = {v0, v1, v2};
    setParameterValues(parameterIndex(name), 3, v);
}

void Filter::setParameter(const text::FastString& name, float v0, float v1, float v2, float v3)
{
    const float v[4] = {v0, v1, v2, v3};
    setParameterValues(parameterIndex(name), 4, v);
}

bool Filter::setCustomValue(int32_t i, const CustomValue& value)
{
    if (!FilterData::setCustomValue(i, value))
        return false;
    onParameterChanged(i);
    queueSignal(util::Function0<void>([this, i] { parameterChanged.emit(i); }));
    return true;
}

bool Filter::setCustomValue(const text::FastString& name, const CustomValue& value)
{
    return setCustomValue(parameterIndex(name), value);
}

bool Filter::setHandleParameterValues(uint64_t id, int32_t pidx, int64_t count, const float* values)
{
    if (!FilterData::setHandleParameterValues(id, pidx, count, values))
        return false;
    onHandleParameterChanged(id, pidx);
    queueSignal(util::Function0<void>(
        [this, id, pidx] { handleParameterChanged.emit(HandleParameterChange{id, pidx}); }));
    return true;
}

bool Filter::setHandleParameter(uint64_t id, const text::FastString& name, float v0)
{
    const float v[1] = {v0};
    return setHandleParameterValues(id, handleParameterIndex(name), 1, v);
}

bool Filter::setHandleParameter(uint64_t id, const text::FastString& name, float v0, float v1)
{
    const float v[2] = {v0, v1};
    return setHandleParameterValues(id, handleParameterIndex(name), 2, v);
}

bool Filter::setHandleParameter(uint64_t id, const text::FastString& name, float v0, float v1, float v2)
{
    const float v[3] = {v0, v1, v2};
    return setHandleParameterValues(id, handleParameterIndex(name), 3, v);
}

bool Filter::setHandleParameter(uint64_t id, const text::FastString& name, float v0, float v1, float v2, float v3)
{
    const float v[4] = {v0, v1, v2, v3};
    return setHandleParameterValues(id, handleParameterIndex(name), 4, v);
}

uint64_t Filter::addHandle()
{
    const uint64_t id = FilterData::addHandle();
    if (id == NoHandle)
        return id;
    setHandleUserData(id, onHandleAdded(id));
    // The values are announced although nobody has set them, so that overrides such as
    // CombinedFilter's can pass the initial ones on. This must follow onHandleAdded, which
    // prepares the handle.
    for (int32_t k = 0; k < getHandleParameterCount(); ++k)
        onHandleParameterChanged(id, k);
    queueSignal(util::Function0<void>([this] { handlesChanged.emit(); }));
    return id;
}

void Filter::removeHandle(uint64_t id)
{
    if (!hasHandle(id))
        return;
    // The word has to be read before the handle's data is gone. The hook runs after the removal,
    // so the snapshot it sends no longer contains the handle.
    const uintptr_t word = handleUserData(id);
    FilterData::removeHandle(id);
    onHandleRemoved(id, word);
    queueSignal(util::Function0<void>([this] { handlesChanged.emit(); }));
}

bool Filter::copyParametersFrom(const Filter& other)
{
    // Checked before anything changes, so a refusal leaves this filter as it was. The adding loop
    // below also ends only if every addHandle succeeds.
    if (other.handleCount() > maxHandleCount())
        return false;
    while (handleCount() > other.handleCount())
        removeHandle(*handleIds().begin());
    while (handleCount() < other.handleCount())
        addHandle();
    for (int32_t i = 0; i < other.getParameterCount(); ++i) {
        const ParameterInfo* info = other.parameterInfo(i);
        // Custom parameters have no float components; they keep their value.
        if (info->components == 0)
            continue;
        setParameterValues(parameterIndex(info->name), info->components, info->value);
    }
    // Ids may differ between the two filters, so handles are paired by their order. Their
    // parameters are matched by index, not by name as above, so both filters need the same handle
    // parameters in the same order.
    auto mine = handleIds().begin();
    for (auto theirs = other.handleIds().begin(); theirs != other.handleIds().end(); ++theirs, ++mine) {
        for (int32_t k = 0; k < other.getHandleParameterCount(); ++k) {
            const HandleParameterValue* v = other.handleParameterValues(*theirs, k);
            if (v)
                setHandleParameterValues(*mine, k, other.handleParameterInfo(k)->components, v->values);
        }
    }
    return true;
}

void Filter::registerImageSource(const util::WeakPtr<FilterImageSource>& source)
{
    util::SharedPtr<FilterImageSource> strong = source.lock();
    if (!strong)
        return;
    sync::ScopedLock lock(_imageSourcesMutex);
    // The address is only a key; access goes through the weak reference, so registering does not
    // keep the source alive.
    _imageSources[strong.get()] = source;
}

void Filter::unregisterImageSource(const FilterImageSource* source)
{
    sync::ScopedLock lock(_imageSourcesMutex);
    _imageSources.erase(source);
}

util::SharedPtr<FilterData> Filter::snapshot() const
{
    // Copies just the FilterData part of the filter, so sources can read the values without
    // holding its lock.
    return util::SharedPtr<FilterData>(new FilterData(*this));
}

void Filter::queueSignal(util::Function0<void> fn)
{
    sync::ScopedLock lock(_signalQueueMutex);
    _signalQueue.push_back(std::move(fn));
}

void Filter::flushSignalQueue()
{
    // Besides giving the lock count, this reference keeps the filter alive if a listener drops the
    // last outside one.
    FilterReference self = selfReference();
    if (self && self->lockCount() > 0)
        return;
    std::deque<util::Function0<void>> pending;
    {
        sync::ScopedLock lock(_signalQueueMutex);
        // The queue is emptied in one step and its mutex released before the calls, because a
        // called function may queue new signals. Those wait for the next flush.
        pending.swap(_signalQueue);
        ORU_ASSERT(_signalQueue.empty());
    }
    while (!pending.empty()) {
        util::Function0<void> fn = std::move(pending.front());
        pending.pop_front();
        fn();
    }
}

} // namespace oru::filtering
