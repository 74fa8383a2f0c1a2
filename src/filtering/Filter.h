#pragma once
// Base of every filter: declarations and values (FilterData), ownership through a self-reference
// record that also serialises access, change signals queued while the filter is locked and emitted
// after the last lock goes, and the image sources the filter has created.

#include "filtering/FilterData.h"
#include "imaging/Image.h"
#include "imaging/ImagePyramid.h"
#include "math/Vec.h"
#include "thread/SharedMutex.h"
#include "sync/Mutex.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace oru::filtering {

class Filter;
class FilterImageSource;

// The record that owns a filter. Only held through shared pointers: the filter reference.
class FilterSelfReference
{
public:
    ~FilterSelfReference();
    FilterSelfReference(const FilterSelfReference&) = delete;
    FilterSelfReference& operator=(const FilterSelfReference&) = delete;

    // Exclusive access; releasing the pointer ends the lock and flushes the filter's signal queue.
    // Neither lock is re-entrant: a waiting writer holds off new readers.
    util::SharedPtr<Filter> lock();
    // Shared access; releasing the pointer ends the lock without flushing.
    util::SharedPtr<Filter> lockShared();
    Filter* unsafeGet() const { return _filter; }
    // Handed-out locks still alive, and callers still waiting for one.
    int32_t lockCount() const { return _lockCount.load(std::memory_order_acquire); }

private:
    friend class Filter;
    explicit FilterSelfReference(Filter* filter);

    thread::SharedMutex _mutex;
    Filter* _filter;
    util::Function0<void> _onUnlock;
    std::atomic<int32_t> _lockCount{0};
};

using FilterReference = util::SharedPtr<FilterSelfReference>;

// The payload of handleParameterChanged.
struct HandleParameterChange
{
    uint64_t handleId;
    int32_t index;
};

class Filter : public FilterData
{
public:
    using ImageList = std::vector<imaging::Image::Ptr>;
    using PyramidList = std::vector<imaging::ImagePyramid::Ptr>;

    Filter(uint64_t maxHandleCount, bool cacheTiles);
    ~Filter() override;
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // Called once, right after construction, by the code that creates the filter.
    FilterReference sharedFromThis();
    // Empty once the owner is gone.
    FilterReference selfReference() const { return _selfRef.lock(); }

    virtual imaging::Image::Ptr createImageSource(const ImageList& sources) = 0;
    virtual imaging::ImagePyramid::Ptr createResultImagePyramid(const PyramidList& sources);
    virtual void invalidate();
    virtual bool usesSource(const FilterData& data, const std::vector<math::Vec2i>& sourceSizes, int32_t i) const;
    virtual uintptr_t onHandleAdded(uint64_t id);
    virtual void onHandleRemoved(uint64_t id, uintptr_t word);
    virtual void onParameterChanged(int32_t i);
    virtual void onHandleParameterChanged(uint64_t id, int32_t pidx);

    // Changes; callers hold the exclusive lock. Each queues its signal.
    bool setParameterValues(int32_t i, int64_t count, const float* values);
    void setParameter(const text::FastString& name, float v0);
    void setParameter(const text::FastString& name, float v0, float v1);
    void setParameter(const text::FastString& name, float v0, float v1, float v2);
    void setParameter(const text::FastString& name, float v0, float v1, float v2, float v3);
    bool setCustomValue(int32_t i, const CustomValue& value);
    bool setCustomValue(const text::FastString& name, const CustomValue& value);
    bool setParameterCustomValue(int32_t i, const CustomValue& value) { return setCustomValue(i, value); }
    bool setHandleParameterValues(uint64_t id, int32_t pidx, int64_t count, const float* values);
    bool setHandleParameter(uint64_t id, const text::FastString& name, float v0);
    bool setHandleParameter(uint64_t id, const text::FastString& name, float v0, float v1);
    bool setHandleParameter(uint64_t id, const text::FastString& name, float v0, float v1, float v2);
    bool setHandleParameter(uint64_t id, const text::FastString& name, float v0, float v1, float v2, float v3);
    uint64_t addHandle();
    void removeHandle(uint64_t id);
    // Makes values and handles equal to those of a filter with the same declarations.
    bool copyParametersFrom(const Filter& other);
    bool copyFrom(const Filter& other) { return copyParametersFrom(other); }

    // Image-source registry, used by FilterImageSource.
    void registerImageSource(const util::WeakPtr<FilterImageSource>& source);
    void unregisterImageSource(const FilterImageSource* source);
    util::SharedPtr<FilterData> snapshot() const;
    bool cacheTiles() const { return _cacheTiles; }

    void queueSignal(util::Function0<void> fn);
    // Runs the queued signals when no lock is held or awaited any more.
    void flushSignalQueue();

    util::Signal<> handlesChanged;
    util::Signal<int32_t> parameterChanged;
    util::Signal<HandleParameterChange> handleParameterChanged;

private:
    using SourceSet = std::map<const FilterImageSource*, util::WeakPtr<FilterImageSource>>;
    SourceSet copySources() const;
    template <class Notify>
    void notifySources(const util::SharedPtr<FilterData>& data, const SourceSet& sources, Notify notify);

    std::deque<util::Function0<void>> _signalQueue;
    util::WeakPtr<FilterSelfReference> _selfRef;
    SourceSet _imageSources;
    mutable sync::Mutex _imageSourcesMutex;
    sync::Mutex _signalQueueMutex;
    bool _cacheTiles;
};

} // namespace oru::filtering
