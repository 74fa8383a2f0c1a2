#pragma once
// The photograph as the preview shows it: a list of levels of one image drawn at screen scale, tile
// by tile, through a lazily computed multi-layered image, converted from the levels' colour profile
// to the display's. Reports when tile computations start and end so that views can show they are
// busy. Lives on the GUI thread.

#include "gui/LogicalImage.h"
#include "guiext/FilteredLazyLogicalImage.h"
#include "icc/ColorProfile.h"
#include "imaging/Image.h"
#include "imaging/PixelFormat.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <functional>
#include <vector>

namespace oru::filtering {
class FilterSelfReference;
}
namespace oru::gui {
class LazyMultiLayeredImage;
}
namespace oru::imaging {
class ImageSource;
}

namespace oru::plugin_common {

class ScreenScaledImage : public gui::LogicalImage
{
public:
    using Ptr = util::SharedPtr<ScreenScaledImage>;
    using ImageList = std::vector<imaging::Image::Ptr>;
    // (canvas, the corner points of the drawn area, the transform of the draw).
    using DrawHook =
        std::function<void(gui::Canvas*, const std::vector<gui::GuiVec2>&, const gui::GuiTransform&)>;

    ~ScreenScaledImage() override;

    static Ptr create();
    static Ptr create(const imaging::Image::Ptr& image);

    // Answers the number of images when the list is already this one (same objects, same order).
    std::size_t setImages(const ImageList& images);
    void addImage(const imaging::Image::Ptr& image, bool notify);
    void clear(bool notify);
    const ImageList& images() const { return _images; }
    // Empty means sRGB.
    void setColorProfile(const icc::ColorProfile::Ptr& profile);
    icc::ColorProfile::Ptr colorProfile() const { return _sourceProfile; }
    bool hasAlpha() const;

    void setPreDrawHook(const DrawHook& hook) { _preDrawHook = hook; }
    void setPostDrawHook(const DrawHook& hook) { _postDrawHook = hook; }

    // GUI thread only.
    void pause();
    void resume();
    // The module list brackets its rebuilds with these; virtual so that it reaches them without
    // linking this layer.
    virtual void suspendRequests();
    virtual void resumeRequests();
    void cancelPendingRequests();
    // At once when idle, else just before computationFinished.
    void callWhenIdle(const util::Function0<void>& function);
    bool isBusy() const { return !_runningSources.empty(); }

    math::Vec2i size() const override;
    void draw(gui::Canvas* canvas, const gui::GuiRect& rect, const gui::CornerColors* colors, unsigned edgeFlags,
              const util::SharedPtr<gui::RequestTracker>& tracker) override;
    void drawPolygon(gui::Canvas* canvas, const std::vector<gui::GuiVec2>& points,
                     const gui::GuiTransform& imageTransform, bool antialiased,
                     const util::SharedPtr<gui::RequestTracker>& tracker) override;
    void cancelRequests() override;

    // The lazy image doing the work; for views and tests that look behind the preview.
    util::SharedPtr<gui::LazyMultiLayeredImage> multiImage() const { return _multiImage; }

    util::Signal<> computationStarted;
    util::Signal<> computationFinished;
    util::Signal<> alphaChanged;

protected:
    // Test doubles derive from it; everybody else calls create.
    ScreenScaledImage();

private:
    using SourcePtr = util::SharedPtr<imaging::ImageSource>;

    // Builds the layers when the list or a profile changed; false when there is nothing to show.
    bool prepareLayers(double scale);
    void rebuildLayers(const ImageList& images, const math::Vec2i& limit);
    void onComputationStarted(const SourcePtr& source);
    void onComputationFinished(const SourcePtr& source);
    void removeLayers(bool notify);
    void emitWholeArea();
    void emitAlphaChange(bool hadAlpha);
    // The first image's source and, when the layers are filtered, its twin's.
    std::vector<SourcePtr> firstSources() const;

    bool _active = true;
    // Passes the layer images through the screen filter; its image queries answer with the sources.
    util::SharedPtr<guiext::FilteredLazyLogicalImage> _multiImage;
    std::vector<util::Function0<void>> _idleWaiters;
    std::vector<SourcePtr> _runningSources;
    ImageList _images;
    // What the layers were built from; differing from _images means they are out of date.
    ImageList _layerImages;
    // Colour-managed twins of the sources, as the lazy image derived them.
    ImageList _derivedImages;
    DrawHook _preDrawHook;
    DrawHook _postDrawHook;
    icc::ColorProfile::Ptr _sourceProfile;
    util::SharedPtr<filtering::FilterSelfReference> _screenFilter;
    // The sources held off while paused: the first image's and its colour-managed twin's.
    std::vector<SourcePtr> _pausedSources;
    // The pause cancelled tile computations of the paused sources.
    bool _tilesCancelledByPause = false;
    std::vector<util::ScopedConnection> _connections;
};

// The filter that brings images of `format` into the display profile, with more than 8 bits per
// channel reduced to 8; empty without a display profile (no colour management on screen).
util::SharedPtr<filtering::FilterSelfReference>
makeScreenColorManagementFilter(imaging::PixelFormat format, const icc::ColorProfile::Ptr& displayProfile,
                                const icc::ColorProfile::Ptr& sourceProfile);

} // namespace oru::plugin_common
