/*
 * Holds an ordered list of source images and answers size queries from its first entry. The
 * factory functions wrap a new object in a shared pointer, optionally seeded with one image. Work
 * handed to it for an idle moment runs immediately, on the calling thread.
 */
#include "plugin/common/gui/ScreenScaledImage.h"

#include "filtering/Filter.h"
#include "gui/LazyMultiLayeredImage.h"

namespace oru::plugin_common {

ScreenScaledImage::ScreenScaledImage() : _multiImage(gui::LazyMultiLayeredImage::create(math::Vec2i(0, 0))) {}

ScreenScaledImage::~ScreenScaledImage() = default;

ScreenScaledImage::Ptr ScreenScaledImage::create()
{
    return makeShared(new ScreenScaledImage);
}

// A null image is dropped by addImage(), so the result is still a valid object, with an empty list
// and a size of 1 by 1.
ScreenScaledImage::Ptr ScreenScaledImage::create(const imaging::Image::Ptr& image)
{
    Ptr screen = create();
    screen->addImage(image, true);
    return screen;
}

// Replaces the whole list and returns its new length. Entries are taken as given, without the null
// check of addImage(), and size() dereferences the first one, so that one must not be null.
std::size_t ScreenScaledImage::setImages(const ImageList& images)
{
    _images = images;
    return images.size();
}

void ScreenScaledImage::addImage(const imaging::Image::Ptr& image, bool)
{
    if (image)
        _images.push_back(image);
}

void ScreenScaledImage::clear(bool) { _images.clear(); }
void ScreenScaledImage::setColorProfile(const icc::ColorProfile::Ptr& profile) { _sourceProfile = profile; }
bool ScreenScaledImage::hasAlpha() const { return false; }
void ScreenScaledImage::pause() {}
void ScreenScaledImage::resume() {}
void ScreenScaledImage::suspendRequests() {}
void ScreenScaledImage::resumeRequests() {}
void ScreenScaledImage::cancelPendingRequests() {}

// The function has finished by the time this returns, so a caller must not hold a lock the
// function also needs. An empty function is ignored.
void ScreenScaledImage::callWhenIdle(const util::Function0<void>& function)
{
    if (function)
        function();
}

math::Vec2i ScreenScaledImage::size() const
{
    // The fallback of 1 by 1 keeps both sides non-zero for callers that divide by them.
    return _images.empty() ? math::Vec2i(1, 1) : _images[0]->size();
}

void ScreenScaledImage::draw(gui::Canvas*, const gui::GuiRect&, const gui::CornerColors*, unsigned,
                             const util::SharedPtr<gui::RequestTracker>&)
{
}

void ScreenScaledImage::drawPolygon(gui::Canvas*, const std::vector<gui::GuiVec2>&, const gui::GuiTransform&, bool,
                                    const util::SharedPtr<gui::RequestTracker>&)
{
}

void ScreenScaledImage::cancelRequests() {}

bool ScreenScaledImage::prepareLayers(double) { return false; }
void ScreenScaledImage::rebuildLayers(const ImageList&, const math::Vec2i&) {}
void ScreenScaledImage::onComputationStarted(const SourcePtr&) {}
void ScreenScaledImage::onComputationFinished(const SourcePtr&) {}
void ScreenScaledImage::removeLayers(bool) {}
void ScreenScaledImage::emitWholeArea() {}

filtering::FilterReference makeScreenColorManagementFilter(imaging::PixelFormat, const icc::ColorProfile::Ptr&,
                                                           const icc::ColorProfile::Ptr&)
{
    return {};
}

} // namespace oru::plugin_common
