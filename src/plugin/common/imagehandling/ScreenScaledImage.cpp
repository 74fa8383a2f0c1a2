/*
 * Shows a list of images of one picture through a tiled, colour-managed layer image and tells the
 * views what changed. Changing the list or a colour profile only drops the layers; the next draw
 * builds them again in prepareLayers(). Draws collect tile requests, which are sent off once the
 * application has finished painting, and arriving tiles come back as area changes. The first image
 * of the list decides the size and the alpha state. Pausing works per image source, so the sources
 * held back are remembered until resume().
 */
#include "plugin/common/imagehandling/ScreenScaledImage.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filtering/Filter.h"
#include "filters/ColorManagementFilter.h"
#include "gui/Application.h"
#include "gui/Canvas.h"
#include "gui/LazyMultiLayeredImage.h"
#include "imaging/ImageSource.h"
#include "plugin/common/core/ApplicationController.h"

#include <algorithm>

namespace oru::plugin_common {

using gui::GuiVec2;
using imaging::Image;

namespace {

const gui::ColorRGBAf OpaqueBlack(0.0f, 0.0f, 0.0f, 1.0f);

// Alpha is flagged by bit 18 of the format: 0x40000 has it, 0x20000 does not.
bool formatHasAlpha(std::uint32_t pf)
{
    return ((pf >> 18) & 1u) != 0;
}

bool imageHasAlpha(const Image::Ptr& image)
{
    return image && image->source() && formatHasAlpha(image->source()->pixelFormat());
}

// Null without a controller; makeScreenColorManagementFilter() then yields no filter.
icc::ColorProfile::Ptr displayProfile()
{
    auto controller = ApplicationController::instance();
    return controller ? controller->screenColorProfile.get() : icc::ColorProfile::Ptr();
}

} // namespace

// The layer image reports derived images through this callback. They are collected in
// _derivedImages because firstSources() needs the first of them to pause or cancel its work.
ScreenScaledImage::ScreenScaledImage()
    : _multiImage(gui::LogicalImage::makeShared(new guiext::FilteredLazyLogicalImage(
          math::Vec2i(0, 0), false,
          guiext::FilteredLazyLogicalImage::PostProcessFunction(
              [this](const Image::Ptr& derived) { _derivedImages.push_back(derived); }))))
{
    util::WeakPtr<gui::LogicalImage> weakMulti(_multiImage);
    // An arrived tile reaches the views as the change of its area only: as a change of the whole
    // content it would make them redraw and present the whole picture for every tile.
    _connections.emplace_back(_multiImage->_onChanged.connect(util::Function0<void>([this] {
        if (!_multiImage->isReportingTile())
            _onChanged.emit();
    })));
    _connections.emplace_back(_multiImage->_onAreaChanged.connect(
        util::Function1<void, const math::Recti&>([this](const math::Recti& r) { _onAreaChanged.emit(r); })));
    _connections.emplace_back(_multiImage->_onComputeStarted.connect(
        util::Function1<void, const SourcePtr&>([this](const SourcePtr& s) { onComputationStarted(s); })));
    _connections.emplace_back(_multiImage->_onComputeFinished.connect(
        util::Function1<void, const SourcePtr&>([this](const SourcePtr& s) { onComputationFinished(s); })));
    // Tiles are requested once a frame is on screen: the draws of that frame collected them.
    if (gui::hasApplication()) {
        // Held weakly: a shared pointer inside the application's signal would be a second owner
        // and break the uniqueness that the destructor asserts.
        util::WeakPtr<gui::LazyMultiLayeredImage> weak(_multiImage);
        _connections.emplace_back(gui::application()->OnPaintFinished.connect(util::Function0<void>([weak] {
            if (auto multi = weak.lock())
                multi->_requestTrigger.emit();
        })));
    }
    auto apctl = ApplicationController::instance();
    ORU_ASSERT(apctl);
    if (apctl)
        _connections.emplace_back(apctl->screenColorProfile.OnChange.connect(util::Function0<void>([this] {
            // The current filter was built for the previous display profile. Dropping the layers
            // makes the next draw build a filter for the new one.
            removeLayers(true);
        })));
}

ScreenScaledImage::~ScreenScaledImage()
{
    // The callbacks capture this, so they are disconnected before any member goes away. The
    // post-process function captures it too, which is why nobody else may still own _multiImage
    // afterwards.
    _connections.clear();
    ORU_ASSERT(_multiImage.unique());
}

ScreenScaledImage::Ptr ScreenScaledImage::create()
{
    return makeShared(new ScreenScaledImage);
}

ScreenScaledImage::Ptr ScreenScaledImage::create(const Image::Ptr& image)
{
    Ptr screen = create();
    screen->addImage(image, true);
    return screen;
}

math::Vec2i ScreenScaledImage::size() const
{
    // An empty list counts as 1x1, so setting a first image of exactly that size emits no size
    // change.
    return _images.empty() ? math::Vec2i(1, 1) : _images.front()->size();
}

bool ScreenScaledImage::hasAlpha() const
{
    return !_images.empty() && imageHasAlpha(_images.front());
}

// Replaces the whole list and returns how many images were kept. Null entries are dropped here and
// in addImage(), so _images never holds one and firstSources() can use its front unchecked.
std::size_t ScreenScaledImage::setImages(const ImageList& images)
{
    if (images == _images)
        return images.size();
    // Size and alpha are derived from _images, so both must be read before the list is cleared.
    const math::Vec2i oldSize = size();
    const bool hadAlpha = hasAlpha();
    if (!_images.empty()) {
        // Silent, because the views are told once the new list is in place.
        removeLayers(false);
        _images.clear();
    }
    _images.reserve(images.size());
    for (const Image::Ptr& img : images) {
        ORU_ASSERT(img);
        if (img)
            _images.push_back(img);
    }
    if (size() != oldSize)
        _onSizeChanged.emit();
    emitWholeArea();
    emitAlphaChange(hadAlpha);
    return _images.size();
}

void ScreenScaledImage::addImage(const Image::Ptr& img, bool notify)
{
    ORU_ASSERT(img);
    if (!img)
        return;
    const math::Vec2i oldSize = size();
    _images.push_back(img);
    if (!notify)
        return;
    // Only the first image can change size or alpha. Later ones leave the front alone, and the
    // next draw notices the longer list and rebuilds the layers.
    if (_images.size() == 1 && size() != oldSize)
        _onSizeChanged.emit();
    emitWholeArea();
    if (_images.size() == 1 && hasAlpha())
        alphaChanged.emit();
}

void ScreenScaledImage::clear(bool notify)
{
    if (_images.empty())
        return;
    const bool hadAlpha = hasAlpha();
    removeLayers(false);
    _images.clear();
    if (!notify)
        return;
    _onSizeChanged.emit();
    emitWholeArea();
    if (hadAlpha)
        alphaChanged.emit();
}

void ScreenScaledImage::setColorProfile(const icc::ColorProfile::Ptr& profile)
{
    // Takes effect at the next draw, when the filter is built again. A null profile means sRGB.
    _sourceProfile = profile;
    removeLayers(true);
}

// Reads the size at the time of the call, so the new list must already be set. After clear() the
// area is 1x1.
void ScreenScaledImage::emitWholeArea()
{
    _onChanged.emit();
    const math::Vec2i s = size();
    _onAreaChanged.emit(math::Recti(0, 0, s.x, s.y));
}

void ScreenScaledImage::emitAlphaChange(bool hadAlpha)
{
    if (hasAlpha() != hadAlpha)
        alphaChanged.emit();
}

// With no layers left, prepareLayers() finds a layer count other than 2 and rebuilds, even for an
// unchanged list.
void ScreenScaledImage::removeLayers(bool notify)
{
    _multiImage->clearLayers(notify);
    _layerImages.clear();
    _derivedImages.clear();
    _screenFilter.reset();
}

std::vector<ScreenScaledImage::SourcePtr> ScreenScaledImage::firstSources() const
{
    std::vector<SourcePtr> sources;
    if (!_images.empty())
        sources.push_back(_images.front()->source());
    if (!_derivedImages.empty() && _derivedImages.front())
        sources.push_back(_derivedImages.front()->source());
    return sources;
}

void ScreenScaledImage::pause()
{
    ORU_ASSERT(oru::gui::isGuiThread());
    if (!_active)
        return;
    _active = false;
    // Remembered rather than computed again in resume(), since the list may be replaced during the
    // pause and the same sources must be released.
    _pausedSources = firstSources();
    // Discards what was noted before this pause, so that resume() learns only of requests dropped
    // during it.
    _multiImage->takeRequestsSkippedWhileSuspended();
    _tilesCancelledByPause = false;
    for (const SourcePtr& source : _pausedSources) {
        // Has to be asked before the cancelling below. Once one source was computing the others
        // are no longer asked, but they are still suspended and cancelled.
        _tilesCancelledByPause = _tilesCancelledByPause || _multiImage->isComputing(source);
        _multiImage->suspendRequests(source);
        _multiImage->cancelRequestsFor(source);
    }
}

void ScreenScaledImage::resume()
{
    ORU_ASSERT(oru::gui::isGuiThread());
    if (_active)
        return;
    _active = true;
    for (const SourcePtr& source : _pausedSources)
        _multiImage->resumeRequests(source);
    _pausedSources.clear();
    // Views draw again only when the pause cost them tiles (computations cancelled, requests
    // dropped): a complete picture is not drawn and presented once more for nothing.
    const bool skipped = _multiImage->takeRequestsSkippedWhileSuspended();
    if (_tilesCancelledByPause || skipped)
        emitWholeArea();
}

// A switch for the whole layer image, independent of pause(): neither _active nor _pausedSources
// is touched.
void ScreenScaledImage::suspendRequests()
{
    _multiImage->setRequestsEnabled(false);
}

void ScreenScaledImage::resumeRequests()
{
    _multiImage->setRequestsEnabled(true);
}

// Reaches only the first input image and the first derived image, whereas cancelRequests() names
// no source.
void ScreenScaledImage::cancelPendingRequests()
{
    for (const SourcePtr& source : firstSources())
        _multiImage->cancelRequestsFor(source);
}

void ScreenScaledImage::cancelRequests()
{
    _multiImage->cancelRequests();
}

// Runs the function at once, inside this call, when nothing is computing. Otherwise it runs a
// single time, when the last running source finishes, or not at all if this object is destroyed
// first.
void ScreenScaledImage::callWhenIdle(const util::Function0<void>& function)
{
    if (_runningSources.empty()) {
        if (function)
            function();
        return;
    }
    _idleWaiters.push_back(function);
}

// Joins overlapping computations into one busy period: when A starts, B starts, A finishes and B
// finishes, computationStarted is emitted at A's start and computationFinished at B's end. A
// source that is already listed is ignored.
void ScreenScaledImage::onComputationStarted(const SourcePtr& source)
{
    if (std::find(_runningSources.begin(), _runningSources.end(), source) != _runningSources.end())
        return;
    const bool wasIdle = _runningSources.empty();
    _runningSources.push_back(source);
    if (wasIdle)
        computationStarted.emit();
}

void ScreenScaledImage::onComputationFinished(const SourcePtr& source)
{
    auto it = std::find(_runningSources.begin(), _runningSources.end(), source);
    if (it == _runningSources.end())
        return;
    _runningSources.erase(it);
    if (!_runningSources.empty())
        return;
    std::vector<util::Function0<void>> waiters;
    // Swapped out first, because a waiter may call callWhenIdle() again and growing the list would
    // invalidate the loop over it.
    waiters.swap(_idleWaiters);
    for (const auto& waiter : waiters)
        if (waiter)
            waiter();
    computationFinished.emit();
}

bool ScreenScaledImage::prepareLayers(double scale)
{
    const ImageList images = _images;
    if (images.empty() || !images.front())
        return false;
    const math::Vec2i first = images.front()->size();
    // Also keeps the divisions below from dividing by zero.
    if (first.x < 2 || first.y < 2)
        return false;
    // Integer arithmetic on purpose: photographs above 150 pixels get no limit at all.
    const std::int32_t f = first.x / first.y <= 1 ? 150 / first.y : 150 / first.x;
    // At scale 1, a 50x40 image gives f = 150 / 40 = 3 and a limit of 150x120; a 3000x2000 one
    // gives f = 150 / 2000 = 0 and a limit of 0x0.
    const math::Vec2i limit(static_cast<std::int32_t>(first.x * f * scale),
                            static_cast<std::int32_t>(first.y * f * scale));
    // Redrawing the same list keeps its layers; 2 is the number that rebuildLayers() adds.
    if (_multiImage->layerCount() != 2 || _layerImages != images)
        rebuildLayers(images, limit);
    return true;
}

void ScreenScaledImage::rebuildLayers(const ImageList& images, const math::Vec2i& limit)
{
    _multiImage->clearLayers(false);
    // Emptied before the new layers are added, so that its front cannot be an image derived from
    // the old ones.
    _derivedImages.clear();
    const icc::ColorProfile::Ptr display = displayProfile();
    _screenFilter =
        makeScreenColorManagementFilter(images.front()->source()->pixelFormat(), display, _sourceProfile);
    _multiImage->setFilter(_screenFilter);
    _multiImage->setSize(size());
    // The same images go in twice, with a different matching strategy for each layer.
    _multiImage->addLayer(images, util::SharedPtr<gui::TileMatchingStrategy>(new gui::VersionMatchingStrategy(limit)),
                          false);
    _multiImage->addLayer(images,
                          util::SharedPtr<gui::TileMatchingStrategy>(new gui::ClosestVersionMatchingStrategy(limit)),
                          false);
    _layerImages = images;
    // Layers built during a pause bring sources that pause() did not see. They are suspended here
    // as well and added to the list, so that resume() releases them with the rest.
    if (!_active) {
        for (const SourcePtr& source : firstSources())
            if (std::find(_pausedSources.begin(), _pausedSources.end(), source) == _pausedSources.end()) {
                _pausedSources.push_back(source);
                _multiImage->suspendRequests(source);
            }
    }
}

void ScreenScaledImage::draw(gui::Canvas* canvas, const gui::GuiRect& rect, const gui::CornerColors* colors,
                             unsigned edgeFlags, const util::SharedPtr<gui::RequestTracker>& tracker)
{
    // Corner order: from the minimum corner along the mins.y edge, then around. The hooks thus get
    // the same kind of point list as in drawPolygon().
    const std::vector<GuiVec2> corners{GuiVec2(rect.mins.x, rect.mins.y), GuiVec2(rect.maxs.x, rect.mins.y),
                                       GuiVec2(rect.maxs.x, rect.maxs.y), GuiVec2(rect.mins.x, rect.maxs.y)};
    const gui::GuiTransform identity;
    if (_preDrawHook)
        _preDrawHook(canvas, corners, identity);
    // The hooks run on either path, so overlays are also called when there is no drawable image
    // and black is filled in.
    if (prepareLayers(canvas->resolutionScale()))
        _multiImage->draw(canvas, rect, colors, edgeFlags, tracker);
    else
        canvas->fillRect(rect, gui::CornerColors(OpaqueBlack));
    if (_postDrawHook)
        _postDrawHook(canvas, corners, identity);
}

void ScreenScaledImage::drawPolygon(gui::Canvas* canvas, const std::vector<GuiVec2>& points,
                                    const gui::GuiTransform& imageTransform, bool antialiased,
                                    const util::SharedPtr<gui::RequestTracker>& tracker)
{
    if (_preDrawHook)
        _preDrawHook(canvas, points, imageTransform);
    if (prepareLayers(canvas->resolutionScale()))
        _multiImage->drawPolygon(canvas, points, imageTransform, antialiased, tracker);
    else
        canvas->fillPolygon(points, OpaqueBlack);
    if (_postDrawHook)
        _postDrawHook(canvas, points, imageTransform);
}

filtering::FilterReference makeScreenColorManagementFilter(imaging::PixelFormat format,
                                                           const icc::ColorProfile::Ptr& displayProfile,
                                                           const icc::ColorProfile::Ptr& sourceProfile)
{
    if (!displayProfile)
        return {};
    const icc::ColorProfile::Ptr from =
        sourceProfile ? sourceProfile : icc::ColorProfile::fromStandard(icc::StandardColorProfile::SRGB);
    std::int32_t selector = 0;
    // Bits 4 to 11 hold the sample depth, the lowest four the sample type and bits 12 to 14 the
    // channel count. 0x4100 reads as depth 16 with 4 channels, which leads to PfRGBA8 and selector
    // 1.
    const std::uint32_t bits = (static_cast<std::uint32_t>(format) >> 4) & 0xFFu;
    const std::uint32_t sampleType = static_cast<std::uint32_t>(format) & 0xFu;
    if (bits > 8 || sampleType == 2) {
        const std::uint32_t channels = (static_cast<std::uint32_t>(format) >> 12) & 0x7u;
        // Every channel count other than 4 takes the RGB target and selector 3. Formats of up to 8
        // bits whose sample type is not 2 skip this block and keep selector 0.
        const imaging::PixelFormat target = channels == 4 ? imaging::PfRGBA8 : imaging::PfRGB8;
        ORU_LOG(debug::LogDebug, "To be screen color managed image is %*. Explicitly converting to %*.") %
            imaging::pixelFormatToString(format) % imaging::pixelFormatToString(target);
        selector = channels == 4 ? 1 : 3;
    }
    return (new filtering::ColorManagementFilter(from, displayProfile, false, true, selector))->sharedFromThis();
}

} // namespace oru::plugin_common
