/*
 * Renders preset thumbnails of the current photograph one at a time on a worker queue and hands
 * each to its preset on the GUI thread. A request waits in a list owned by the GUI thread until a
 * posted pump finds no preview busy and submits it. The job copies the shared input under the
 * mutex, renders and crops it, then posts the delivery followed by a completion call that starts
 * the next pump. A preview that starts computing cancels the running thumbnail's tiles, and the
 * completion call puts that preset back at the head. Stopping is final: a flag under the same
 * mutex ends jobs at their next check.
 */
#include "plugin/common/stylebrowser/PresetImageCalculator.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/MainThreadCaller.h"
#include "gui/Application.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/ImagingException.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileRequestTaskMerger.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/filtering/WorkingColorSpaceManager.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"
#include "plugin/common/stylebrowser/Preset.h"
#include "thread/Sequentializer.h"
#include "thread/ThreadPool.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <thread>

namespace oru::plugin_common {

using math::GenVec;

namespace {

// Box limits at scale 1; boxSize multiplies all three by the resolution scale. At scale 2 the box
// is 252 high and between 206 and 420 wide.
constexpr double BoxHeight = 126.0;
constexpr double MinBoxWidth = 103.0;
constexpr double MaxBoxWidth = 210.0;
// The pool's out-of-band priority: thumbnails never hold up the preview's tiles.
constexpr int32_t ThumbnailPriority = 51;

// Queues the call for the GUI thread, through the application if there is one and otherwise
// through the MainThreadCaller queue. The destructor of PresetImageCalculator has to serve both
// while it waits. The handle lets the poster cancel the call.
util::SharedPtr<eos::CallHandle> post(const util::Function0<void>& call)
{
    if (gui::hasApplication())
        return gui::application()->callOnMainThread(call);
    return eos::MainThreadCaller::instance().postCall(call);
}

// The computed tile's pixels as an image of its own; half floats become RGBA8 for the display.
imaging::Image::Ptr displayImage(const imaging::ImageTile::Ptr& tile)
{
    // An empty image is the answer for a tile without storage or without a view in the wanted
    // format; run then delivers nothing.
    auto storage = tile->getRawImageStorage();
    if (!storage)
        return {};
    const math::Recti whole(tile->size());
    auto copy = [&whole](const auto& view) {
        using Data = typename std::decay_t<decltype(view)>::element_type;
        // The clone covers the whole tile and belongs to the new image, so the thumbnail does not
        // depend on the tile's storage.
        return view ? imaging::Image::fromImageData(util::SharedPtr<Data>(view->cloneRect(whole)))
                    : imaging::Image::Ptr();
    };
    switch (tile->pixelFormat()) {
    case imaging::PfRGB8: return copy(storage->getDataRGB8());
    case imaging::PfRGB16: return copy(storage->getDataRGB16());
    case imaging::PfRGBA16: return copy(storage->getDataRGBA16());
    case imaging::PfRGBA8:
    case imaging::PfRGB16F:
    case imaging::PfRGBA16F: return copy(storage->getDataRGBA8());
    default:
        ORU_ASSERT_MSG(false, "The pixel formats PfRGB16, PfRGBA16, PfRGB8 and PfRGBA8 are "
                              "supported by the PresetImageCalculator only.");
        return {};
    }
}

// Reads the current photograph from the application's image handler.
PresetThumbnailInput inputFromImageHandler()
{
    // Leaves early with whatever is filled in so far. An empty miniImage tells updateMiniImage
    // that there is no photograph.
    PresetThumbnailInput input;
    auto app = ApplicationController::instance();
    auto handler = app ? app->imageHandler.get() : BaseImageHandler::Ptr();
    if (!handler)
        return input;
    input.miniImage = handler->getPresetImage();
    if (!input.miniImage)
        return input;
    const math::Vec2i size = input.miniImage->size();
    // The pyramid and the image data are matched to the mini image by exact size. Without a match
    // the field stays empty; a missing pyramid makes run give up. If several pyramids match, the
    // last one wins.
    for (const auto& pyramid : handler->getInputPyramids()) {
        if (pyramid && pyramid->getLevel(0) && pyramid->getLevel(0)->size() == size)
            input.inputPyramid = pyramid;
    }
    const auto data = handler->getInputImageData();
    if (auto it = data.find(size); it != data.end())
        input.imageDataMap = it->second;
    if (auto manager = WorkingColorSpaceManager::instance().lock())
        input.outputProfile = manager->outputColorProfile();
    input.previewImages.push_back(handler->getScreenScaledImage());
    input.previewImages.push_back(handler->getOtherScreenScaledImage());
    return input;
}

} // namespace

// State shared by the GUI thread and the jobs. Posted calls and queued jobs keep only weak
// pointers to it, and a job takes a strong one while it runs, which is what the owner's destructor
// counts.
struct PresetImageCalculator::Impl
{
    // A scale of zero or less becomes 1, because updateMiniImage divides by it.
    explicit Impl(const util::SharedPtr<IPresetImageProvider>& p, double s)
        : queue(std::make_unique<thread::Sequentializer>()), provider(p), scale(s > 0 ? s : 1.0)
    {
    }
    ~Impl()
    {
        connection = util::ScopedConnection();
        previewConnections.clear();
        queue.reset();
    }

    std::unique_ptr<thread::Sequentializer> queue;
    std::vector<util::SharedPtr<imaging::RequestHandle>> pendingRequests;
    // In scaled pixels; zero until the first photograph has been read.
    GenVec<double, 2> box{0.0, 0.0};
    bool stopped = false;
    // The running thumbnail gave its tile requests up to a preview that started computing.
    bool yielded = false;
    // Guards stopped, the pending requests, the deliveries and the input snapshot with its box.
    std::mutex mutex;
    // Handles of the posted thumbnails, kept so that stop can cancel those that have not run yet.
    std::vector<util::SharedPtr<eos::CallHandle>> deliveries;
    std::vector<thread::TaskPtr> tasks;
    util::SharedPtr<IPresetImageProvider> provider;
    util::Signal<GenVec<double, 2>> sizeSignal;
    util::ScopedConnection connection;
    InputSource source;
    PresetThumbnailInput input;
    double scale;
    // GUI thread only: the requests not yet handed to the queue, whether one is on the queue, and
    // whether a preview has been asked to call back when it is idle.
    std::deque<util::WeakPtr<Preset>> held;
    bool inFlight = false;
    bool pumpPosted = false;
    bool waitingForIdle = false;
    // The preset in flight, remembered so that finished can queue it again after a yield.
    util::WeakPtr<Preset> current;
    std::vector<util::ScopedConnection> previewConnections;

    static void run(const util::WeakPtr<Impl>& weakImpl, const util::WeakPtr<Preset>& weakPreset);
    static void schedulePump(const util::SharedPtr<Impl>& impl);
    static void pump(const util::SharedPtr<Impl>& impl);
    static void yieldToPreview(const util::SharedPtr<Impl>& impl);
    static void finished(const util::SharedPtr<Impl>& impl);
};

// A preview started computing while a thumbnail runs: the thumbnail's tiles are cancelled, not the
// preview's, and the thumbnail is taken up again once the preview is idle.
void PresetImageCalculator::Impl::yieldToPreview(const util::SharedPtr<Impl>& impl)
{
    // With nothing in flight there is nothing to give up; pump itself looks for busy previews
    // before the next start.
    if (!impl->inFlight)
        return;
    std::vector<util::SharedPtr<imaging::RequestHandle>> requests;
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        if (impl->yielded)
            return;
        // Set in the same locked step that takes the requests. A handle that arrives later meets
        // the flag in run's callback and is cancelled there, so none slips between the two.
        impl->yielded = true;
        requests.swap(impl->pendingRequests);
    }
    for (const auto& request : requests) {
        try {
            if (request && !request->isCancelled())
                request->cancel();
        } catch (const std::exception& e) {
            ORU_LOG(debug::LogError, "Exception occured: %*") % e.what();
        }
    }
}

void PresetImageCalculator::Impl::finished(const util::SharedPtr<Impl>& impl)
{
    // Runs on the GUI thread after each job, however it ended. Only a yielded thumbnail is taken
    // up again; one that failed for another reason is dropped until it is requested anew.
    impl->inFlight = false;
    bool yielded = false;
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        // Reads and clears the flag in one step, so the next thumbnail does not start out as
        // yielded.
        std::swap(yielded, impl->yielded);
    }
    // Its delivery, posted before this, has arrived by now if the thumbnail was finished.
    const auto preset = impl->current.lock();
    impl->current.reset();
    if (yielded && preset && !preset->isThumbnailReady())
        impl->held.push_front(preset);
    schedulePump(impl);
}

void PresetImageCalculator::Impl::schedulePump(const util::SharedPtr<Impl>& impl)
{
    // Merges requests: twenty made in one turn of the GUI loop post a single pump. The flag is
    // cleared before pump runs, so a request made from then on posts a new one.
    if (impl->pumpPosted)
        return;
    impl->pumpPosted = true;
    const util::WeakPtr<Impl> weakImpl = impl;
    post(util::Function0<void>([weakImpl] {
        if (auto owner = weakImpl.lock()) {
            owner->pumpPosted = false;
            pump(owner);
        }
    }));
}

// Thumbnails yield to the preview: the next one is queued only while no preview computes tiles, and
// none is paused or cancelled for it. One at a time, so that a preview starting meanwhile shares the
// workers with one thumbnail at most. Runs a turn of the GUI loop after a request, by which time a
// preview that the same change asks for is computing.
void PresetImageCalculator::Impl::pump(const util::SharedPtr<Impl>& impl)
{
    if (impl->inFlight || impl->waitingForIdle || impl->held.empty())
        return;
    std::vector<util::WeakPtr<ScreenScaledImage>> previews;
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        // This check also keeps the submit below from reaching the queue after the destructor has
        // taken it away, since calls posted earlier may still run during the destructor's wait.
        if (impl->stopped) {
            impl->held.clear();
            return;
        }
        previews = impl->input.previewImages;
    }
    const util::WeakPtr<Impl> weakImpl = impl;
    for (const auto& weak : previews) {
        auto image = weak.lock();
        if (!image || !image->isBusy())
            continue;
        // Set before the callback is registered, so that a callback coming at once would not have
        // its reset overwritten. One busy preview is enough to wait for; the pump that follows
        // looks at all of them again.
        impl->waitingForIdle = true;
        image->callWhenIdle(util::Function0<void>([weakImpl] {
            if (auto owner = weakImpl.lock()) {
                owner->waitingForIdle = false;
                schedulePump(owner);
            }
        }));
        return;
    }
    const util::WeakPtr<Preset> next = impl->held.front();
    impl->held.pop_front();
    impl->inFlight = true;
    impl->current = next;
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->tasks.push_back(impl->queue->submit(util::Function0<void>([weakImpl, next] {
                                                  // The next request is taken up however this one ends.
                                                  struct Done
                                                  {
                                                      util::WeakPtr<Impl> impl;
                                                      ~Done()
                                                      {
                                                          // Posted from a destructor so that early returns and
                                                          // exceptions in run also clear inFlight. Otherwise a
                                                          // single failed job would block all later
                                                          // thumbnails.
                                                          post(util::Function0<void>([weak = impl] {
                                                              if (auto owner = weak.lock())
                                                                  finished(owner);
                                                          }));
                                                      }
                                                  } done{weakImpl};
                                                  // The guard is destroyed after run returns, so
                                                  // finished is posted behind the delivery and can
                                                  // rely on isThumbnailReady.
                                                  run(weakImpl, next);
                                              }),
                                              ThumbnailPriority));
}

// The job itself, on a worker. It holds the state strongly to its end and checks the flags again
// after each long step, since stop or a preview may have come in meanwhile. Each return without a
// delivery leaves the preset without a new thumbnail.
void PresetImageCalculator::Impl::run(const util::WeakPtr<Impl>& weakImpl, const util::WeakPtr<Preset>& weakPreset)
{
    auto impl = weakImpl.lock();
    if (!impl)
        return;
    PresetThumbnailInput input;
    GenVec<double, 2> box;
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        if (impl->stopped || impl->yielded)
            return;
        // Copied under the lock, because updateMiniImage may replace the input and its box while
        // this job renders. The job then keeps a photograph and a box that belong together.
        input = impl->input;
        box = impl->box;
    }
    ORU_ASSERT(input.miniImage);
    if (!input.miniImage || !input.inputPyramid)
        return;

    auto rendered = impl->provider ? impl->provider->renderPreset(weakPreset, input.inputPyramid, input.imageDataMap)
                                   : imaging::ImagePyramid::Ptr();
    imaging::Image::Ptr image = rendered ? rendered->getLevel(0) : imaging::Image::Ptr();
    if (!image) {
        ORU_LOG(debug::LogWarning, "PresetCalculator can not create an image.");
        return;
    }
    // Cropped before the tile is requested, so only the visible part is asked for.
    image = image->subImage(cropRect(image->size(), box));
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        if (impl->stopped)
            return;
    }
    imaging::ImageTile::Ptr tile;
    try {
        // The callback hands over the request's handle, through which stop and yieldToPreview can
        // cancel the computation.
        tile = image->createTileFromRegion(
            math::Recti(image->size()), false,
            imaging::RequestHandleCallback([weakImpl](const util::SharedPtr<imaging::RequestHandle>& handle) {
                auto owner = weakImpl.lock();
                if (!owner || !handle)
                    return;
                std::lock_guard<std::mutex> lock(owner->mutex);
                if (owner->stopped || owner->yielded)
                    handle->cancel();
                else
                    owner->pendingRequests.push_back(handle);
            }));
    } catch (const imaging::ImagingException& e) {
        ORU_LOG(debug::LogWarning, "PresetCalculator got an ImageingException");
        return;
    }
    {
        // A cancelled request leaves the tile incomplete.
        std::lock_guard<std::mutex> lock(impl->mutex);
        if (impl->stopped || impl->yielded || !tile)
            return;
    }
    auto thumbnail = displayImage(tile);
    if (!thumbnail)
        return;
    // The lock is held from the check until the handle is stored. Either this job sees stopped, or
    // stop finds the delivery in the list and cancels it.
    std::lock_guard<std::mutex> lock(impl->mutex);
    if (impl->stopped)
        return;
    const auto profile = input.outputProfile;
    impl->deliveries.push_back(post(util::Function0<void>(
        [weakPreset, thumbnail, profile] { Preset::deliverThumbnail(weakPreset, thumbnail, profile); })));
}

PresetImageCalculator::PresetImageCalculator(const util::SharedPtr<IPresetImageProvider>& provider,
                                             double resolutionScale)
    : _impl(util::makeShared<Impl>(provider, resolutionScale))
{
    // Nothing is read yet: the first input arrives with the image handler's next change or an
    // explicit updateMiniImage.
    _impl->source = InputSource(&inputFromImageHandler);
    _impl->sizeSignal.connect(util::Function1<void, const GenVec<double, 2>&>(
        [this](const GenVec<double, 2>& size) { thumbnailSizeChanged.emit(size); }));
    // Without an application (a benchmark, a tool) the input comes only from setInputSource.
    if (auto app = ApplicationController::instance()) {
        _impl->connection = util::ScopedConnection(app->imageHandler.OnChange.connect(util::Function0<void>([this] {
            updateMiniImage();
        })));
    }
}

PresetImageCalculator::~PresetImageCalculator()
{
    // The order matters: first the flag and the cancellations, then the queue, then the wait for a
    // job still running.
    stop();
    // No job may start once the queue is gone, so none can take the state over and free it on the pool.
    {
        // Moved out under the lock but destroyed outside it. A running job needs the mutex to
        // reach its end, so a queue that waits for its jobs on destruction would otherwise
        // deadlock.
        std::unique_ptr<thread::Sequentializer> queue;
        {
            std::lock_guard<std::mutex> lock(_impl->mutex);
            queue = std::move(_impl->queue);
        }
        queue.reset();
    }
    // A running job holds the state; let it see `stopped` and finish.
    while (_impl.refCount() > 1) {
        ORU_LOG(debug::LogTrace, "~PresetImageCalculator got into active wait");
        if (gui::hasApplication())
            gui::application()->OnIdle.emit();
        eos::MainThreadCaller::instance().processPendingCalls();
        std::this_thread::yield();
    }
    _impl.reset();
}

void PresetImageCalculator::setInputSource(const InputSource& source)
{
    // Takes effect at the next updateMiniImage; the input already held stays in use until then.
    _impl->source = source;
}

// GUI thread only, since the list and the pump flags have no lock. An expired preset is ignored.
// The work starts no earlier than the next pump.
void PresetImageCalculator::requestImage(const util::WeakPtr<Preset>& weak)
{
    auto preset = weak.lock();
    if (!_impl || !preset)
        return;
    preset->markThumbnailRequested();
    _impl->held.push_back(weak);
    Impl::schedulePump(_impl);
}

GenVec<double, 2> PresetImageCalculator::thumbnailSize() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    // In scaled pixels, unlike thumbnailSizeChanged, which reports the size divided by the scale:
    // at scale 2 a box of 420 x 252 is announced as 210 x 126.
    return _impl->box;
}

// Takes over the current photograph and lets the held requests continue with it. Without a
// photograph the previous input and box remain.
void PresetImageCalculator::updateMiniImage()
{
    PresetThumbnailInput input = _impl->source ? _impl->source() : PresetThumbnailInput();
    if (!input.miniImage)
        return;
    const math::Vec2i size = input.miniImage->size();
    const double s = _impl->scale;
    const GenVec<double, 2> box = boxSize(size.x, size.y, s);
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        _impl->input = input;
        _impl->box = box;
    }
    // A wait on the previous photograph's preview would never end if that preview went away.
    _impl->waitingForIdle = false;
    // Previews of the previous photograph must no longer interrupt thumbnails.
    _impl->previewConnections.clear();
    const util::WeakPtr<Impl> weakImpl = _impl;
    for (const auto& weak : input.previewImages)
        if (auto image = weak.lock())
            _impl->previewConnections.emplace_back(image->computationStarted.connect(util::Function0<void>([weakImpl] {
                                                       if (auto owner = weakImpl.lock())
                                                           Impl::yieldToPreview(owner);
                                                   })),
                                                   image);
    Impl::schedulePump(_impl);
    // Emitted last and without the lock, because a listener may call thumbnailSize, which takes
    // the same mutex.
    _impl->sizeSignal.emit(GenVec<double, 2>(box.x / s, box.y / s));
}

// Ends all work for good, as nothing resets the flag. May be called before destruction; the
// destructor calls it again and finds the task and delivery lists empty.
void PresetImageCalculator::stop()
{
    std::vector<util::SharedPtr<eos::CallHandle>> deliveries;
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        _impl->stopped = true;
        for (const auto& task : _impl->tasks)
            _impl->queue->cancel(task);
        _impl->tasks.clear();
        for (const auto& request : _impl->pendingRequests) {
            try {
                if (request && !request->isCancelled())
                    request->cancel();
            } catch (const std::exception& e) {
                ORU_LOG(debug::LogError, "Exception occured: %*") % e.what();
            }
        }
        deliveries.swap(_impl->deliveries);
    }
    // Waited for outside the lock, so that a job needing the mutex is not held up meanwhile.
    for (const auto& delivery : deliveries) {
        try {
            if (delivery) {
                delivery->cancel();
                delivery->wait();
            }
        } catch (const std::exception& e) {
            ORU_LOG(debug::LogError, "Exception occured: %*") % e.what();
        }
    }
}

// The box for a photograph of w x h. The height is fixed and the width follows the photograph
// within the limits. At scale 1, 300 x 200 gives 210 x 126, and 150 x 300 gives 150 x 126.
GenVec<double, 2> PresetImageCalculator::boxSize(double w, double h, double s)
{
    const double minW = MinBoxWidth * s, maxW = MaxBoxWidth * s, boxH = BoxHeight * s;
    auto clampWidth = [&](double width) { return std::clamp(width, minW, maxW); };
    GenVec<double, 2> box(clampWidth(w), boxH);
    if (w >= box.x && h >= boxH)
        return box;
    // An empty size cannot be scaled; it gets the box of minimum width and avoids the divisions
    // below.
    if (w <= 0 || h <= 0)
        return box;
    // A photograph too small for its box is enlarged in thought until it covers the minimum box.
    // 90 x 60 is wide (1.5 against 0.82), so the height decides: factor 2.1, width 189. 60 x 120
    // is narrow, so the width decides and becomes 103.
    const double factor = w / h > minW / boxH ? boxH / h : minW / w;
    return GenVec<double, 2>(clampWidth(w * factor), boxH);
}

math::Recti PresetImageCalculator::cropRect(const math::Vec2i& imageSize, const GenVec<double, 2>& box)
{
    const double W = imageSize.x, H = imageSize.y;
    // An image smaller than the box in either direction is used whole rather than cropped in the
    // other.
    if (W < box.x || H < box.y)
        return math::Recti(imageSize);
    // Centres the box; the second point is the far corner, not a size. For 300 x 200 and a box of
    // 210 x 126 the offsets are 45 and 37, giving (45, 37) to (255, 163). Fractions are cut off.
    const double ox = (W - box.x) / 2.0, oy = (H - box.y) / 2.0;
    return math::Recti(math::Vec2i(static_cast<int32_t>(ox), static_cast<int32_t>(oy)),
                       math::Vec2i(static_cast<int32_t>(box.x + ox), static_cast<int32_t>(box.y + oy)));
}

} // namespace oru::plugin_common
