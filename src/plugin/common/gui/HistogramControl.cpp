#include "plugin/common/gui/HistogramControl.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filters/HistogramFilter.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileJobOrder.h"
#include "imaging/TileRequestTaskMerger.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"
#include "thread/DelayedExecutor.h"
#include "thread/Task.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace oru::plugin_common {

namespace {

constexpr int Bins = 256;

util::SharedPtr<ApplicationController> controller()
{
    auto c = ApplicationController::instance();
    ORU_ASSERT_MSG(c, "appCtrl");
    return c;
}

} // namespace

util::SharedPtr<HistogramControl> HistogramControl::create()
{
    util::SharedPtr<HistogramControl> control(new HistogramControl);
    control->_self = control;
    return control;
}

HistogramControl::HistogramControl()
{
    _executor.reset(new thread::DelayedExecutor(util::Function0<void>([this] { computeHistogram(); }), 0.2,
                                                thread::Task::OOB, 0.0));
    _fallbackHistogram = makeFallbackHistogram();
    auto c = controller();
    if (!c)
        return;
    _connections.push_back(c->imageAvailable.OnValueChange.connect([this](const bool& available) {
        if (available)
            connectToImage();
        else
            disconnectFromImage();
    }));
    if (c->imageAvailable.get())
        connectToImage();
    else
        disconnectFromImage();
}

HistogramControl::~HistogramControl()
{
    for (auto& connection : _connections)
        if (connection.connected())
            connection.disconnect();
    // No run starts after this, and a running one has ended.
    _executor->stop();
    disconnectFromImage();
    std::vector<util::WeakPtr<imaging::RequestHandle>> requests;
    std::vector<util::WeakPtr<imaging::ImageSource>> sources;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        requests.swap(_requests);
        sources.swap(_sources);
    }
    for (const auto& weak : requests) {
        if (auto request = weak.lock()) {
            try {
                if (!request->isCancelled())
                    request->cancel();
            } catch (const std::exception& e) {
                ORU_LOG(debug::LogError, "Exception occured: %*") % e.what();
            }
        }
    }
    for (const auto& weak : sources)
        if (auto source = weak.lock())
            source->cancelAllTileRequests();
    _connections.clear();
    _histogram.reset();
    _fallbackHistogram.reset();
    _executor.reset();
}

HistogramControl::Histogram HistogramControl::makeFallbackHistogram()
{
    auto data = imaging::ImageData<float, 4>::create(Bins, 1);
    float* row = data->line(0);
    for (int j = 0; j < Bins; ++j)
        for (int c = 0; c < 4; ++c)
            row[j * 4 + c] = std::fabs(std::sin(float(j * (c + 1)) * float(M_PI) * 0.020408163f));
    return data;
}

void HistogramControl::connectToImage()
{
    auto c = controller();
    if (!c || !c->imageHandler.get())
        return;
    disconnectFromImage();
    const auto image = c->imageHandler.get()->getScreenScaledImage();
    if (!image)
        return;
    // Tracked: the preview image may go before the control does.
    _imageConnection = util::ScopedConnection(image->computationFinished.connect([this] { markDirty(); }), image);
}

void HistogramControl::disconnectFromImage()
{
    _imageConnection = util::ScopedConnection();
}

void HistogramControl::markDirty()
{
    _dirty.exchange(1);
    if (_updateRequestedPending.exchange(1) != 1)
        updateRequested.emit();
}

void HistogramControl::requestUpdate()
{
    if (_dirty.exchange(0) == 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(_executor->mutex());
    _executor->trigger(false);
}

HistogramControl::Histogram HistogramControl::histogram() const
{
    std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(_mutex));
    return _histogram;
}

util::Connection HistogramControl::connectHistogramReady(const util::Function0<void>& slot)
{
    return histogramReady.connect(util::Function0<void>([this, slot] {
        _histogramReadyPending.exchange(0);
        slot();
    }));
}

util::Connection HistogramControl::connectUpdateRequested(const util::Function0<void>& slot)
{
    return updateRequested.connect(util::Function0<void>([this, slot] {
        _updateRequestedPending.exchange(0);
        slot();
    }));
}

void HistogramControl::publish(const Histogram& histogram)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _histogram = histogram;
    }
    if (_histogramReadyPending.exchange(1) != 1)
        histogramReady.emit();
}

void HistogramControl::computeHistogram()
{
    auto c = ApplicationController::instance();
    if (!c)
        return;
    try {
        // The image may have been closed since the run was scheduled: that is no image.
        const util::SharedPtr<BaseImageHandler> handler = c->imageHandler.get();
        if (!handler)
            throw std::runtime_error("no image");
        const imaging::Image::Ptr image = handler->getResultImageForSize(100.0, 100.0, BaseImageHandler::SmallestCovering);
        if (!image)
            throw std::runtime_error("no image level");
        filtering::FilterReference filter = (new filtering::HistogramFilter())->sharedFromThis();
        filter->lock()->setParameter("histogramWidth", float(Bins));
        const imaging::Image::Ptr result = filter->lock()->createImageSource({image});
        if (!result || !result->source())
            throw std::runtime_error("no histogram image");
        const util::SharedPtr<imaging::ImageSource> source = result->source();
        imaging::TileIndexSet tiles;
        tiles.insert(math::Vec2i(0, 0));
        // Tile notices arrive on workers: they reach the control only while it lives.
        const util::WeakPtr<HistogramControl> weak = _self;
        const util::WeakPtr<imaging::ImageSource> boundSource(source);
        const auto request = source->requestTilesWithCallback(
            tiles, util::SharedPtr<thread::JobScoreFunction>(new imaging::DFSCenteredScoreFunction()),
            imaging::TileCallback([weak, boundSource](const imaging::ComputedTileInfo& info) {
                if (auto self = weak.lock())
                    self->onTileFinished(info, boundSource.lock());
            }));
        std::lock_guard<std::mutex> lock(_mutex);
        _requests.push_back(util::WeakPtr<imaging::RequestHandle>(request));
        _sources.push_back(util::WeakPtr<imaging::ImageSource>(source));
    } catch (const std::exception& e) {
        // Shown as the fallback pattern; logged so a failing histogram is not mistaken for data.
        ORU_LOG(debug::LogInfo, "Histogram not computed, showing the fallback: %*") % e.what();
        publish(_fallbackHistogram);
    }
}

void HistogramControl::onTileFinished(const imaging::ComputedTileInfo& info,
                                      const util::SharedPtr<imaging::ImageSource>& source)
{
    if (info.kind != imaging::ComputedTileInfo::TileComputed || info.status != imaging::ComputedTileInfo::Success ||
        info.errorCode != 0 || !info.tile)
        return;
    if (!source || info.source != source)
        return;
    const auto storage = info.tile->getRawImageStorage();
    if (!storage)
        return;
    const auto data = storage->getData<imaging::PfRGBA32F>();
    if (!data)
        return;
    auto copy = imaging::ImageData<float, 4>::create(Bins, 1);
    ORU_ASSERT(data->width() >= Bins && data->height() >= 1);
    if (data->width() < Bins || data->height() < 1)
        return;
    std::memcpy(copy->line(0), data->line(0), sizeof(float) * 4 * size_t(Bins));
    publish(copy);
}

} // namespace oru::plugin_common
