#pragma once
// Keeps the histogram the side panel shows. Not a widget: its owner gives the result to the
// histogram widget and calls requestUpdate while that widget paints. Finished updates of the
// preview mark it dirty; 0.2 s after the last request of a burst, and only while the histogram is
// painted, a 256-bin histogram of a small level of the current result is computed on the pool and
// announced on the GUI thread.

#include "gui/AutoSignal.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace oru::imaging {
struct ComputedTileInfo;
template <class T, int C> class ImageData;
class ImageSource;
class RequestHandle;
} // namespace oru::imaging
namespace oru::thread {
class DelayedExecutor;
}

namespace oru::plugin_common {

class HistogramControl
{
public:
    // 256 x 1 bins of four float channels.
    using Histogram = util::SharedPtr<imaging::ImageData<float, 4>>;

    // Held through a SharedPtr: tile callbacks keep only a weak reference to it.
    static util::SharedPtr<HistogramControl> create();
    ~HistogramControl();
    HistogramControl(const HistogramControl&) = delete;
    HistogramControl& operator=(const HistogramControl&) = delete;

    void connectToImage();
    void disconnectFromImage();
    // Any thread.
    void markDirty();
    // GUI thread, from painting: schedules a computation when something changed.
    void requestUpdate();
    // The name the loupe/histogram area uses.
    void update() { requestUpdate(); }
    // Empty until the first computation ends.
    Histogram histogram() const;
    const Histogram& fallbackHistogram() const { return _fallbackHistogram; }

    // Queued emissions, at most one pending each; the owner's slot clears the flag first
    // (takeHistogramReady / takeUpdateRequested) and then reacts.
    gui::AutoSignal<> histogramReady{gui::AutoSignal<>::Queued};
    std::atomic<std::int32_t> _histogramReadyPending{0};
    gui::AutoSignal<> updateRequested{gui::AutoSignal<>::Queued};
    std::atomic<std::int32_t> _updateRequestedPending{0};
    // Connects a slot that clears the pending flag before it runs; returns its connection.
    util::Connection connectHistogramReady(const util::Function0<void>& slot);
    util::Connection connectUpdateRequested(const util::Function0<void>& slot);

    void computeHistogram();

    // The |sin| pattern shown when nothing could be computed.
    static Histogram makeFallbackHistogram();

private:
    HistogramControl();
    void onTileFinished(const imaging::ComputedTileInfo& info, const util::SharedPtr<imaging::ImageSource>& source);
    void publish(const Histogram& histogram);

    util::WeakPtr<HistogramControl> _self;
    std::unique_ptr<thread::DelayedExecutor> _executor;
    std::mutex _mutex; // guards _histogram, _requests and _sources
    std::vector<util::WeakPtr<imaging::RequestHandle>> _requests;
    std::vector<util::WeakPtr<imaging::ImageSource>> _sources;
    Histogram _fallbackHistogram;
    Histogram _histogram;
    std::atomic<std::int32_t> _dirty{0};
    util::ScopedConnection _imageConnection;
    std::vector<util::Connection> _connections;
};

} // namespace oru::plugin_common
