/*
 * Shows an original and a filtered image in two clipping containers that share one zoom and one
 * pan. Gestures and the orientation button write to the controller's values, and the handlers
 * connected in the constructor bring the change back to the pane. From there computeLayout asks
 * the preview mode for two views, placeHalves positions containers and images from that stored
 * layout, and the split line follows the result. These steps share _layout, _zoom and _pan without
 * refreshing them for each other, so computeLayout has to run before the rest. A _zoom of 0 means
 * fitted and is worked out anew on each query.
 */
#include "plugin/common/gui/PluginEditPane.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gui/Canvas.h"
#include "gui/Style.h"
#include "gui/WidgetAnimation.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/HorizontalToVerticalButton.h"
#include "plugin/common/gui/PreviewMode.h"
#include "plugin/common/gui/SplitLineWidget.h"
#include "plugin/common/gui/TwinWidget.h"
#include "plugin/common/gui/overlay/OICContainer.h"
#include "plugin/common/gui/overlay/OICInterface.h"
#include "plugin/common/gui/overlay/Overlay.h"
#include "plugin/common/gui/zoomandpan/ZoomAndPanControl.h"
#include "plugin/common/gui/zoomandpan/ZoomAndPanControlButtonInterface.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace oru::plugin_common {

using gui::GuiRect;
using gui::GuiVec2;
using Vec2 = math::GenVec<double, 2>;
using Rect = math::GenRect<double>;

namespace {

// Both halves' animations use this one duration. The image's offset is computed against the
// container's origin at the same moment, so different durations would make the picture slide
// inside its clip.
constexpr double AnimationSeconds = 0.3;
// The margin a fitted image keeps from the view's edges, in pane units.
constexpr double FitMargin = 80.0;
// Below this the fit zoom would vanish or turn negative in a tiny pane.
constexpr double MinimumZoom = 1e-4;

// Zero or negative extent on either axis counts as empty, which is how a view that the mode leaves
// out is recognised throughout the layout code.
bool isEmpty(const Rect& r)
{
    return r.maxs.x <= r.mins.x || r.maxs.y <= r.mins.y;
}

// Halves go towards positive infinity on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
// std::round would give -3 there, so edges left and right of the origin would round in different
// directions.
double roundHalfUp(double v)
{
    return std::floor(v + 0.5);
}

Rect lerp(const Rect& a, const Rect& b, double u)
{
    return Rect(Vec2(a.mins.x + (b.mins.x - a.mins.x) * u, a.mins.y + (b.mins.y - a.mins.y) * u),
                Vec2(a.maxs.x + (b.maxs.x - a.maxs.x) * u, a.maxs.y + (b.maxs.y - a.maxs.y) * u));
}

// Both halves animate between four rectangles in pane units: the container's old geometry G and
// new view V, the image's old rectangle O and new rectangle N. The container is always the
// intersection of the moving image and the moving view, so no pixel is drawn outside its view.
class HalfAnimation : public gui::LinearFadeAnimation
{
public:
    HalfAnimation(const Rect& g, const Rect& v, const Rect& o, const Rect& n)
        : gui::LinearFadeAnimation(AnimationSeconds), _g(g), _v(v), _o(o), _n(n)
    {
    }

    // The base class blends the remaining state first; place then overwrites the geometry. The
    // order matters, because the base result would otherwise replace the clipped rectangles. Time
    // is clamped to 0..1 of the duration, so a late tick cannot overshoot the new layout.
    gui::WidgetState& interpolate(gui::WidgetState& out, double t, const gui::WidgetState& from,
                                  const gui::WidgetState& to) const final
    {
        gui::LinearFadeAnimation::interpolate(out, t, from, to);
        const double u = std::clamp(t / _duration, 0.0, 1.0);
        place(out, lerp(_o, _n, u), lerp(_g, _v, u));
        return out;
    }

protected:
    // Sets the half's geometry for the image and view rectangles of this moment.
    virtual void place(gui::WidgetState& out, const Rect& image, const Rect& view) const = 0;

    Rect _g, _v, _o, _n;
};

class ContainerAnimation final : public HalfAnimation
{
public:
    using HalfAnimation::HalfAnimation;
    gui::WidgetAnimation* clone() const override { return new ContainerAnimation(_g, _v, _o, _n); }

protected:
    // Intersects image and view. An image from -50 to 250 in a view from 0 to 200 gives origin 0
    // and width 200. When the two do not overlap, the size is held at 0 instead of going negative.
    void place(gui::WidgetState& out, const Rect& image, const Rect& view) const override
    {
        const Vec2 origin(std::max(image.mins.x, view.mins.x), std::max(image.mins.y, view.mins.y));
        out.transform.setTranslation(origin);
        out.size = Vec2(std::max(0.0, std::min(image.maxs.x, view.maxs.x) - origin.x),
                        std::max(0.0, std::min(image.maxs.y, view.maxs.y) - origin.y));
    }
};

class ImageAnimation final : public HalfAnimation
{
public:
    using HalfAnimation::HalfAnimation;
    gui::WidgetAnimation* clone() const override { return new ImageAnimation(_g, _v, _o, _n); }

protected:
    // The image is a child of the container, so its translation is relative to the origin that
    // ContainerAnimation computes with the same max. With the image at -50 and the view at 0 it is
    // -50; with the image at 40 inside the view, the container itself starts at 40 and the
    // translation is 0. Changing one formula without the other shifts the picture during the
    // animation.
    void place(gui::WidgetState& out, const Rect& image, const Rect& view) const override
    {
        out.transform.setTranslation(Vec2(image.mins.x - std::max(image.mins.x, view.mins.x),
                                          image.mins.y - std::max(image.mins.y, view.mins.y)));
    }
};

// Size in image pixels, or 0 by 0 without an image, which callers test with "less than 1".
Vec2 imagePixelSize(const guiext::ImageWidget& widget)
{
    const auto& image = widget.image();
    if (!image)
        return Vec2(0.0, 0.0);
    const math::Vec2i s = image->size();
    return Vec2(double(s.x), double(s.y));
}

// The rectangle the widget will have once a running animation ends, in its parent's units. It
// combines translation and scale only, so a rotated widget would not be described correctly.
Rect targetRect(const gui::Widget& w)
{
    const gui::WidgetState& t = w.targetState();
    const Vec2 a0 = t.transform.translation();
    const Vec2 scale = t.transform.scale();
    return Rect(a0, Vec2(a0.x + scale.x * t.size.x, a0.y + scale.y * t.size.y));
}

Rect unite(const Rect& a, const Rect& b)
{
    return Rect(Vec2(std::min(a.mins.x, b.mins.x), std::min(a.mins.y, b.mins.y)),
                Vec2(std::max(a.maxs.x, b.maxs.x), std::max(a.maxs.y, b.maxs.y)));
}

// Half-open: the left and top edges belong to the rectangle, the right and bottom ones do not. Two
// halves that touch therefore never both claim a point, and a half resized to 0 by 0 contains
// none.
bool inside(const Rect& r, const Vec2& p)
{
    return p.x >= r.mins.x && p.x < r.maxs.x && p.y >= r.mins.y && p.y < r.maxs.y;
}

} // namespace

PluginEditPane::PluginEditPane(const util::SharedPtr<ApplicationController>& owner)
    : gui::Widget(false, true), _visibleImageRect(Rect(Vec2(0.0, 0.0), Vec2(0.0, 0.0))), _appController(owner),
      _originalContainer(new Container), _filteredContainer(new Container),
      _orientationButton(new HorizontalToVerticalButton(owner)), _splitLine(new SplitLineWidget),
      _layout(new PreviewLayout), _originalImage(new TwinImageWidget), _filteredImage(new TwinImageWidget)
{
    // The controller is held weakly, so each method locks it for its own duration and has to cope
    // with an empty result.
    auto controller = appController();
    if (controller) {
        util::SharedPtr<PreviewMode> mode = controller->previewMode.get();
        if (!mode)
            mode = PreviewMode::makeSinglePreviewMode();
        if (mode) {
            // The mode from the controller is replaced by one that knows this pane's split line
            // and button. It is stored before the connections below exist, so this set does not
            // call the pane's own handler while the children are still missing.
            _previewMode = mode->withWidgets(PreviewMode::SplitLinePtr(_splitLine),
                                             PreviewMode::ButtonPtr(util::SharedPtr<gui::Widget>(_orientationButton)));
            controller->previewMode.set(_previewMode);
        }
        _controllerConnections.emplace_back(controller->previewMode.OnChange.connect([this] { onPreviewModeChanged(); }));
        _controllerConnections.emplace_back(controller->showOriginal.OnChange.connect([this] { onCompareChanged(); }));
        _controllerConnections.emplace_back(controller->zoomFactor.OnChange.connect([this] { onZoomChanged(); }));
        _controllerConnections.emplace_back(controller->zoomCenter.OnChange.connect([this] { centerOn(false); }));
        _controllerConnections.emplace_back(controller->imageHandler.OnChange.connect([this] { onImageChanged(); }));
        // Size signals of the outgoing images are disconnected before the handler is replaced, so
        // they cannot start a relayout in the middle of the switch. onImageChanged connects the
        // new images.
        _controllerConnections.emplace_back(controller->imageHandler.OnBeforeChange.connect([this] {
            _originalImageConnections.clear();
            _filteredImageConnections.clear();
        }));
    }

    _originalImage->setImageQuality(3);
    _filteredImage->setImageQuality(3);
    _originalImage->update();
    _filteredImage->update();

    addChild(_splitLine.get());
    _originalContainer->addChild(_originalImage.get());
    _filteredContainer->addChild(_filteredImage.get());
    addChild(_originalContainer.get());
    addChild(_filteredContainer.get());
    _orientationButton->resize(30.0, 20.0);
    addChild(_orientationButton.get());
    _orientationButton->hide();

    // Lasts as long as the split line, which the pane owns.
    _splitLine->moved.connect([this] { onSplitLineMoved(); });
    _orientationClick = _orientationButton->OnClick.connect([this](int) { onOrientationClicked(); });
    _splitLine->setLineStart(0);

    // No change signal has fired for the values already in the controller, so both handlers are
    // run by hand. They need the children added above; without an image their relayout returns at
    // once.
    onPreviewModeChanged();
    onCompareChanged();
}

PluginEditPane::~PluginEditPane()
{
    // The overlay is detached while both halves still exist, since it was attached to their images
    // and containers.
    detachOverlay();
    _originalImageConnections.clear();
    _filteredImageConnections.clear();
    _helpRegistrations.removeAll();
    // The display widget was obtained from the on-image container, so it leaves the child list
    // before that container is deleted.
    if (_oicDisplayWidget && _oicDisplayWidget->parent() == this)
        removeChild(_oicDisplayWidget);
    delete _oicContainer;
    _oicContainer = nullptr;
    _controllerConnections.clear();
    _orientationClick = util::ScopedConnection();
    removeAllChildren();
    delete _layout;
}

// Children

PluginEditPane::Container* PluginEditPane::originalContainer() const { return _originalContainer.get(); }
PluginEditPane::Container* PluginEditPane::filteredContainer() const { return _filteredContainer.get(); }
TwinImageWidget* PluginEditPane::originalImageWidget() const { return _originalImage.get(); }
TwinImageWidget* PluginEditPane::filteredImageWidget() const { return _filteredImage.get(); }
HorizontalToVerticalButton* PluginEditPane::orientationButton() const { return _orientationButton.get(); }
SplitLineWidget* PluginEditPane::splitLine() const { return _splitLine.get(); }

// Siblings added later would cover the split line and the orientation button, so this runs after
// each insertion of an overlay or a display widget.
void PluginEditPane::raiseFurniture()
{
    _splitLine->raise();
    _orientationButton->raise();
}

void PluginEditPane::setOICContainer(OICContainer* container)
{
    ORU_ASSERT(container);
    if (!container)
        return;
    // Handing in the current container again must stop here: the code below deletes the old
    // container and would then go on to use the deleted object.
    if (container == _oicContainer)
        return;
    if (_oicDisplayWidget && _oicDisplayWidget->parent() == this)
        removeChild(_oicDisplayWidget);
    // Cleared before the old container goes, because the widget came from it. addOnImageControls
    // fetches the new container's display widget when controls are next added.
    _oicDisplayWidget = nullptr;
    delete _oicContainer;
    _oicContainer = container;
    _oicContainer->setFilteredImage(_filteredImage.get());
    _oicContainer->setOriginalImage(_originalImage.get());
    _oicContainer->setFilteredContainer(_filteredContainer.get());
    _oicContainer->setOriginalContainer(_originalContainer.get());
}

// Leaves _overlay itself set, so that setOverlay can replace it afterwards. The parent check
// covers an overlay that has meanwhile been moved to another widget, which must not be removed
// from here.
void PluginEditPane::detachOverlay()
{
    if (!_overlay)
        return;
    if (auto* overlay = dynamic_cast<Overlay*>(_overlay.get()))
        overlay->detach();
    if (_overlay->parent() == this)
        removeChild(_overlay.get());
}

void PluginEditPane::setOverlay(const util::SharedPtr<gui::Widget>& overlay)
{
    // Has to precede the assignment, since detachOverlay works on the old value of _overlay.
    detachOverlay();
    _overlay = overlay;
    if (!_overlay)
        return;
    _overlay->resize(size());
    addChild(_overlay.get());
    raiseFurniture();
    if (auto* full = dynamic_cast<Overlay*>(_overlay.get())) {
        // For the overlay, the original is the second image and the filtered one the main image.
        // The containers are passed as weak pointers, so the overlay does not extend their
        // lifetime.
        full->attachToSecondImage(_originalImage, util::WeakPtr<OverlayTwinWidget>(_originalContainer));
        full->attachToFilteredImage(_filteredImage, util::WeakPtr<OverlayTwinWidget>(_filteredContainer));
    }
}

void PluginEditPane::addOnImageControls(const ControlList& controls)
{
    ORU_ASSERT(_oicContainer);
    if (!_oicContainer) {
        ORU_LOG(debug::LogError,
                "Unable to add on-image controls to edit pane: no on-image control container has been set yet.");
        return;
    }
    gui::Widget* display = _oicContainer->displayWidget();
    ORU_ASSERT(_oicDisplayWidget || display);
    // The container may hand out a different display widget than last time, so the previous one is
    // exchanged here; an unchanged one stays in place and is not added twice.
    if (display != _oicDisplayWidget) {
        if (_oicDisplayWidget && _oicDisplayWidget->parent() == this)
            removeChild(_oicDisplayWidget);
        _oicDisplayWidget = display;
        if (_oicDisplayWidget)
            addChild(_oicDisplayWidget);
    }
    OICContainer::ControlList list;
    // dynamic_cast turns a null entry into null, so null controls drop out by the same test as
    // foreign ones.
    for (guiext::IOnImageControl* control : controls) {
        // Controls of the pane speak the plug-in's control interface; anything else counts as none.
        if (auto* oic = dynamic_cast<OICInterface*>(control))
            list.push_back(oic);
    }
    for (OICInterface* control : list) {
        if (control->autoHides())
            control->setVisible(false);
    }
    _oicContainer->addControls(list);
    _oicContainer->hideAutoHideControls();
    if (_oicDisplayWidget) {
        _oicDisplayWidget->resize(size());
        _oicDisplayWidget->show();
    }
    raiseFurniture();
}

// Geometry

double PluginEditPane::globalScale()
{
    // Guards the divisions by this scale: a zero or negative scale is replaced by 1. With a scale
    // of 2, a zoom of 1 makes one image pixel cover 1 / 2 = 0.5 pane units.
    const double g = globalTransform().scale().x;
    return g > 0.0 ? g : 1.0;
}

bool PluginEditPane::hasImage() const
{
    return bool(_originalImage->image()) || bool(_filteredImage->image());
}

// Takes the larger extent per axis, so both halves are laid out in one common pixel grid even if
// the images differ in size or one is absent.
Vec2 PluginEditPane::imageSize() const
{
    const Vec2 a = imagePixelSize(*_originalImage);
    const Vec2 b = imagePixelSize(*_filteredImage);
    return Vec2(std::max(a.x, b.x), std::max(a.y, b.y));
}

double PluginEditPane::fitZoom()
{
    // FitMargin is taken off each dimension once, so it is shared by two opposite edges. For a
    // 3000 x 2000 image in an area of 1580 x 880, 1500 x 800 remain; the image is relatively
    // narrower, so height decides and f = 800 / 2000 = 0.4. At a global scale of 2 the result is
    // 0.8. There is no cap at 1: a 100 x 100 image in 880 x 880 gets 8. Without an image the
    // result is 0.
    const Vec2 s = imageSize();
    if (s.x < 1.0 || s.y < 1.0)
        return 0.0;
    const GuiVec2 view = _previewMode ? _previewMode->imageAreaSize(size()) : GuiVec2(size());
    const Vec2 a(view.x - FitMargin, view.y - FitMargin);
    double f = 0.0;
    if (a.x <= 0.0 || a.y <= 0.0)
        f = 0.0;
    else if (s.x / s.y > a.x / a.y)
        f = a.x / s.x;
    else
        f = a.y / s.y;
    // A pane no larger than the margins would give 0 or a negative factor: keep a tiny positive one.
    f = std::max(f, MinimumZoom);
    return f * globalScale();
}

double PluginEditPane::zoom()
{
    // With 0 stored the fit is recomputed on each call and thus follows the pane's size; another
    // value stays fixed when the pane is resized.
    return _zoom != 0.0 ? _zoom : fitZoom();
}

bool PluginEditPane::isFitZoom()
{
    // Compares values, not the stored mode: an explicit zoom that happens to equal the fit also
    // counts as fitted.
    return zoom() == fitZoom();
}

Vec2 PluginEditPane::zoomedImageSize()
{
    const double k = zoom() / globalScale();
    return imageSize() * k;
}

math::GenVec<int, 2> PluginEditPane::scaledImageSize()
{
    const Vec2 s = imageSize();
    if (s.x < 1.0 || s.y < 1.0)
        return {0, 0};
    // Whole pane units with the proportions kept. For 1001 x 667 at k = 0.1, rounding gives 100 x
    // 67; the image is relatively wider than that, so the width is kept and the height becomes 667
    // * 100 / 1001 = 66.6, rounded to 67.
    const double k = zoom() / globalScale();
    Vec2 v(roundHalfUp(k * s.x), roundHalfUp(k * s.y));
    // Restore the image's aspect ratio along the axis that rounding distorted most.
    if (v.y > 0.0 && s.x / s.y > v.x / v.y)
        v = s * (v.x / s.x);
    else if (s.y > 0.0)
        v = s * (v.y / s.y);
    return {int(roundHalfUp(v.x)), int(roundHalfUp(v.y))};
}

void PluginEditPane::computeLayout()
{
    // Refills the stored layout from the current zoom, pane size and mode; it moves no widget.
    // Views and offsets are rounded to whole units at the end, so that neighbouring halves meet on
    // the same edge. Without a preview mode the views keep their earlier values.
    const math::GenVec<int, 2> scaled = scaledImageSize();
    const Vec2 S(double(scaled.x), double(scaled.y));
    _layout->imageRect = Rect(Vec2(-S.x / 2.0, -S.y / 2.0), Vec2(S.x / 2.0, S.y / 2.0));
    if (_previewMode) {
        PreviewViews views;
        views.imageRect = _layout->imageRect;
        _previewMode->computeViews(views, size(), S);
        _layout->firstView = views.firstArea;
        _layout->firstOffset = views.firstOffset;
        _layout->secondView = views.secondArea;
        _layout->secondOffset = views.secondOffset;
    }
    auto roundRect = [](Rect& r) {
        r = Rect(Vec2(roundHalfUp(r.mins.x), roundHalfUp(r.mins.y)), Vec2(roundHalfUp(r.maxs.x), roundHalfUp(r.maxs.y)));
    };
    roundRect(_layout->firstView);
    roundRect(_layout->secondView);
    _layout->firstOffset = Vec2(roundHalfUp(_layout->firstOffset.x), roundHalfUp(_layout->firstOffset.y));
    _layout->secondOffset = Vec2(roundHalfUp(_layout->secondOffset.x), roundHalfUp(_layout->secondOffset.y));
}

Vec2 PluginEditPane::clampedPan()
{
    // Limits the pan so that the image keeps covering its views. In a view 400 wide with a scaled
    // image 1000 wide and offset 0, the pan may run from -600 to 0. The second view is applied
    // after the first, so it wins where the two disagree. The result is not written back to _pan:
    // a pan cut short by a small pane returns when the pane grows.
    const Vec2 s = imageSize();
    if (s.x < 1.0 || s.y < 1.0)
        return Vec2(0.0, 0.0);
    const double k = zoom() / globalScale();
    const Vec2 S = s * k;
    Vec2 q = _pan;
    auto clampFor = [&](const Rect& view, const Vec2& offset) {
        const Vec2 viewSize(view.maxs.x - view.mins.x, view.maxs.y - view.mins.y);
        q.x = std::min(q.x, -offset.x);
        q.y = std::min(q.y, -offset.y);
        // Applied last: where the image is smaller than the view, this bound decides.
        q.x = std::max(q.x, viewSize.x - S.x - offset.x);
        q.y = std::max(q.y, viewSize.y - S.y - offset.y);
    };
    clampFor(_layout->firstView, _layout->firstOffset);
    clampFor(_layout->secondView, _layout->secondOffset);
    return q;
}

void PluginEditPane::placeHalf(gui::Widget* container, gui::Widget* image, const Rect& view, const Vec2& offset,
                               bool animate, const Vec2& pan, const Vec2& s, double k)
{
    // A half without a view is hidden and also shrunk to nothing, because hit testing in mouseMove
    // looks at the geometry and not at visibility.
    if (isEmpty(view) || s.x < 1.0 || s.y < 1.0) {
        container->hide();
        container->resize(0.0, 0.0);
        image->resize(0.0, 0.0);
        return;
    }
    // Old geometry, position and scale must be read before the setters below overwrite them; they
    // are the starting rectangles of the animation.
    const Rect g = container->geometry();
    const Vec2 t = image->position();
    const Vec2 scale = image->currentState().transform.scale();
    const Rect o(Vec2(g.mins.x + t.x, g.mins.y + t.y), Vec2(g.mins.x + t.x + scale.x * s.x, g.mins.y + t.y + scale.y * s.y));
    // Rounded up so that the picture never falls short of its computed size and leaves an
    // uncovered strip at the view's edge.
    const Vec2 c(std::ceil(k * s.x), std::ceil(k * s.y));
    const Vec2 n0(view.mins.x + pan.x + offset.x, view.mins.y + pan.y + offset.y);
    const Rect n(n0, Vec2(n0.x + c.x, n0.y + c.y));
    const gui::GuiTransform m(c.x / s.x, 0.0, 0.0, c.y / s.y,
                              Vec2(std::floor(offset.x + pan.x), std::floor(offset.y + pan.y)));

    container->setGeometry(view, animate ? new ContainerAnimation(g, view, o, n) : nullptr);
    // The widget keeps the image's full pixel size and the transform does the scaling. Its local
    // coordinates are therefore image pixels, which mouseMove relies on when it inverts the
    // transform.
    image->resize(s);
    image->setTransform(m, animate ? new ImageAnimation(g, view, o, n) : nullptr);
    container->show();
}

void PluginEditPane::placeHalves(bool animate)
{
    const Vec2 s = imageSize();
    const Vec2 p = clampedPan();
    const double k = zoom() / globalScale();
    // In the single view only the second view has an area, so normally the filtered half shows.
    // Swapping puts the original into that view and leaves the filtered half with the empty one,
    // which hides it.
    if (!_swapHalves) {
        placeHalf(_originalContainer.get(), _originalImage.get(), _layout->firstView, _layout->firstOffset, animate, p, s, k);
        placeHalf(_filteredContainer.get(), _filteredImage.get(), _layout->secondView, _layout->secondOffset, animate, p, s,
                  k);
    } else {
        placeHalf(_filteredContainer.get(), _filteredImage.get(), _layout->firstView, _layout->firstOffset, animate, p, s,
                  k);
        placeHalf(_originalContainer.get(), _originalImage.get(), _layout->secondView, _layout->secondOffset, animate, p, s,
                  k);
    }
    // Set after both halves are placed, because visibleImageRect asks which containers are visible
    // and placeHalf has just decided that.
    _visibleImageRect.set(visibleImageRect());
    update();
}

Rect PluginEditPane::visibleImageRect()
{
    // Inverts the placement to get image pixels: with k = 0.5, offset 0 and pan -100, a view 400
    // wide shows pixels 200 to 1000. The result can reach past the image where the image does not
    // fill the view. A k of 0, as without an image, would divide by zero and yields an empty
    // rectangle.
    const double k = zoom() / globalScale();
    if (k == 0.0)
        return Rect(Vec2(0.0, 0.0), Vec2(0.0, 0.0));
    const Vec2 p = clampedPan();
    auto imageRectOf = [&](const Rect& view, const Vec2& o) {
        const Vec2 a((0.0 - o.x - p.x) / k, (0.0 - o.y - p.y) / k);
        const Vec2 b((view.width() - o.x - p.x) / k, (view.height() - o.y - p.y) / k);
        return Rect(a, b);
    };
    const Rect first = imageRectOf(_layout->firstView, _layout->firstOffset);
    const Rect second = imageRectOf(_layout->secondView, _layout->secondOffset);
    // The container placed in the first view and the one placed in the second.
    gui::Widget* inFirst = _swapHalves ? static_cast<gui::Widget*>(_filteredContainer.get()) : _originalContainer.get();
    gui::Widget* inSecond = _swapHalves ? static_cast<gui::Widget*>(_originalContainer.get()) : _filteredContainer.get();
    // Without a viewport nothing is visible on screen; the pane's own flags then decide.
    auto shown = [this](gui::Widget* w) { return viewport() ? w->visible() : w->currentState().visible; };
    const bool a = shown(inFirst), b = shown(inSecond);
    if (a && b)
        return unite(first, second);
    if (a)
        return first;
    if (b)
        return second;
    return Rect(Vec2(0.0, 0.0), Vec2(0.0, 0.0));
}

void PluginEditPane::centerOn(bool animate)
{
    auto controller = appController();
    if (controller) {
        const Vec2 c = controller->zoomCenter.get();
        const Rect visible = visibleImageRect();
        const Vec2 m((visible.mins.x + visible.maxs.x) / 2.0, (visible.mins.y + visible.maxs.y) / 2.0);
        // A squared distance in image pixels, so differences below about 0.003 pixels are ignored
        // and rounding noise does not move the pan.
        if ((m.x - c.x) * (m.x - c.x) + (m.y - c.y) * (m.y - c.y) > 1e-5) {
            auto half = [](const Rect& v, const Vec2& o) {
                return isEmpty(v) ? Vec2(0.0, 0.0) : Vec2(v.width() / 2.0 - o.x, v.height() / 2.0 - o.y);
            };
            // The pan that would put image pixel 0 at the middle of each view. An empty view
            // yields (0, 0), which the comparisons below read as "has no say".
            const Vec2 h1 = half(_layout->firstView, _layout->firstOffset);
            const Vec2 h2 = half(_layout->secondView, _layout->secondOffset);
            Vec2 h;
            if (h1 == h2)
                h = h1;
            else if (h2 == Vec2(0.0, 0.0))
                h = h1;
            else if (h1 == Vec2(0.0, 0.0))
                h = h2;
            else {
                // If the views ask for different pans, their wishes are averaged by area, so the
                // larger view is centred more closely.
                const double a1 = _layout->firstView.width() * _layout->firstView.height();
                const double a2 = _layout->secondView.width() * _layout->secondView.height();
                h = (h1 * a1 + h2 * a2) * (1.0 / (a1 + a2));
            }
            const double k = zoom() / globalScale();
            // Subtracting the scaled centre moves the wanted pixel to the middle: half width 200,
            // k = 0.5 and centre 600 give 200 - 300 = -100. The limits are applied later, by
            // clampedPan.
            _pan = Vec2(std::floor(h.x - k * c.x), std::floor(h.y - k * c.y));
        }
    }
    placeHalves(animate);
    updateSplitArea(animate);
}

void PluginEditPane::updateImageAreaOrigin()
{
    // Takes the top left corner of the views that have an area, ignoring an empty one, whose zero
    // corner would otherwise pull the origin to 0. The signal goes out on each call, even if the
    // origin stayed the same.
    const Rect& first = _layout->firstView;
    const Rect& second = _layout->secondView;
    if (!isEmpty(first)) {
        _imageAreaOrigin = first.mins;
        if (!isEmpty(second))
            _imageAreaOrigin = Vec2(std::min(first.mins.x, second.mins.x), std::min(first.mins.y, second.mins.y));
    } else {
        _imageAreaOrigin = second.mins;
    }
    _imageAreaMoved.emit();
}

void PluginEditPane::updateSplitArea(bool animate)
{
    // Works on target states, so the split line heads for where the halves will end up and not for
    // a point in mid-animation. It has to follow placeHalves, which sets those targets.
    auto qualifies = [](const gui::Widget& w) { return !isEmpty(targetRect(w)) && w.targetState().visible; };
    Rect r(Vec2(0.0, 0.0), Vec2(0.0, 0.0));
    if (qualifies(*_originalContainer)) {
        r = targetRect(*_originalContainer);
        if (qualifies(*_filteredContainer))
            r = unite(r, targetRect(*_filteredContainer));
    } else if (qualifies(*_filteredContainer)) {
        r = targetRect(*_filteredContainer);
    }
    if (_previewMode) {
        _previewMode->placeSplitLine(r, animate);
        _previewMode->positionRotateButton(size(), animate);
    }
}

void PluginEditPane::relayout()
{
    if (!hasImage())
        return;
    computeLayout();
    placeHalves(false);
    updateImageAreaOrigin();
    updateSplitArea(false);
    // A fitted zoom changes with the pane's size or mode without the controller being involved.
    // Comparing with the last announced value reports such changes once and stays silent when
    // nothing changed.
    if (zoom() != _announcedZoom) {
        _announcedZoom = zoom();
        _zoomChanged.emit();
    }
}

// Controller bindings

void PluginEditPane::onPreviewModeChanged()
{
    auto controller = appController();
    if (controller && controller->previewMode.get())
        _previewMode = controller->previewMode.get();
    _helpRegistrations.removeAll();
    _orientationHelpId = text::FastString();
    if (_previewMode && _previewMode->family() == PreviewMode::SplitFamily)
        _orientationHelpId = text::FastString("CommonSplitLineOrientation");
    else if (_previewMode && _previewMode->family() == PreviewMode::SideBySideFamily)
        _orientationHelpId = text::FastString("CommonSidBySideOrientation");
    if (!_orientationHelpId.empty())
        _helpRegistrations.add(_orientationButton.get(), _orientationHelpId);
    // May set another mode on the controller, which can bring control back into this method. The
    // relayout below then works with the mode stored last.
    adaptSideBySide();
    relayout();
}

void PluginEditPane::onCompareChanged()
{
    auto controller = appController();
    const bool compare = controller && controller->showOriginal.get();
    // During a comparison the on-image controls are hidden and suppressed, and they return when it
    // ends.
    if (_oicContainer) {
        if (compare)
            _oicContainer->hideAutoHideControls();
        else
            _oicContainer->showAutoHideControls();
        _oicContainer->setSuppressed(compare);
    }
    // Swapping is limited to the single view; the other modes have both halves on screen already.
    _swapHalves = _previewMode && _previewMode->family() == PreviewMode::SingleFamily ? compare : false;
    relayout();
}

void PluginEditPane::onZoomChanged()
{
    auto controller = appController();
    if (!controller)
        return;
    const double z = controller->zoomFactor.get();
    // A value equal to the scale in effect leaves _zoom alone. A pane with _zoom at 0 thus stays
    // fitted when onImageChanged reports the fit as a number, instead of being frozen at it.
    if (z == zoom())
        return;
    _zoom = z;
    computeLayout();
    updateImageAreaOrigin();
    centerOn(true);
    // Recorded before emitting, so the next relayout does not announce the same zoom again.
    _announcedZoom = zoom();
    _zoomChanged.emit();
}

void PluginEditPane::onImageChanged()
{
    auto controller = appController();
    ORU_ASSERT(controller);
    if (!controller)
        return;
    // Without a handler both images are set to empty pointers, which clears the halves.
    const util::SharedPtr<BaseImageHandler> handler = controller->imageHandler.get();

    util::SharedPtr<ScreenScaledImage> original = handler ? handler->getOtherScreenScaledImage() : util::SharedPtr<ScreenScaledImage>();
    if (original)
        _originalImageConnections.emplace_back(original->_onSizeChanged.connect([this] { onImageContentChanged(); }),
                                               original);
    _originalImage->setImage(original);
    if (_oicContainer)
        _oicContainer->setOriginalImage(_originalImage.get());

    util::SharedPtr<ScreenScaledImage> filtered = handler ? handler->getScreenScaledImage() : util::SharedPtr<ScreenScaledImage>();
    if (filtered)
        _filteredImageConnections.emplace_back(filtered->_onSizeChanged.connect([this] { onImageContentChanged(); }),
                                               filtered);
    _filteredImage->setImage(filtered);
    if (_oicContainer)
        _oicContainer->setFilteredImage(_filteredImage.get());

    // Read after both images are set, since size and fit depend on them. The centre becomes the
    // middle pixel: (1500, 1000) for a 3000 x 2000 image.
    const Vec2 s = imageSize();
    controller->zoomCenter.set(s * 0.5);
    controller->zoomFactor.set(fitZoom());
    if (!_originalContainer->isAnimating() && !_filteredContainer->isAnimating() && hasImage())
        relayout();
    // Each new image may choose the side-by-side orientation once more. The flag must be set
    // before the call below, which leads to adaptSideBySide.
    _autoAdaptPending = true;
    onPreviewModeChanged();
}

void PluginEditPane::onImageContentChanged()
{
    if (hasImage())
        relayout();
}

void PluginEditPane::onSplitLineMoved()
{
    if (!_previewMode)
        return;
    // The line's position within the area of both halves becomes the mode's ratio, and the line is
    // then clamped to that area. updateSplitArea is not called, because here the line is the input
    // and placing it again would work against the drag.
    const Rect r = unite(_originalContainer->geometry(), _filteredContainer->geometry());
    _previewMode->updateRatioFromSplitLine(r);
    _previewMode->clampSplitLine(r);
    _previewMode->positionRotateButton(size(), false);
    if (hasImage()) {
        computeLayout();
        placeHalves(false);
        updateImageAreaOrigin();
    }
}

void PluginEditPane::onOrientationClicked()
{
    auto controller = appController();
    // The halves are not touched here; the new mode arrives through onPreviewModeChanged like a
    // change from elsewhere.
    if (controller && _previewMode)
        controller->previewMode.set(_previewMode->rotated());
}

void PluginEditPane::adaptSideBySide()
{
    // The early returns below leave the flag set, so the choice is made later, once the
    // side-by-side mode is active and both images are present.
    if (!_autoAdaptPending)
        return;
    auto controller = appController();
    ORU_ASSERT(controller);
    if (!controller || !_previewMode || _previewMode->family() != PreviewMode::SideBySideFamily)
        return;
    if (!_originalImage->image() || !_filteredImage->image())
        return;
    const Vec2 s = imageSize();
    const double aspectRatio = s.x / s.y;
    // Written as a negated comparison so that NaN, from 0 / 0, is caught as well; isfinite catches
    // a zero height.
    if (!(aspectRatio > 0.0) || !std::isfinite(aspectRatio)) {
        ORU_ASSERT(aspectRatio > 0);
        ORU_LOG(debug::LogError,
                "Trying to auto adapt side by side view: filtered or original image has invalid size");
        return;
    }
    // Cleared before the mode is set, because that set can lead back here and would otherwise
    // choose again. A ratio of exactly 1 also uses up the choice and keeps the mode.
    _autoAdaptPending = false;
    if (aspectRatio > 1.0)
        controller->previewMode.set(PreviewMode::create(*_previewMode, 4));
    else if (aspectRatio < 1.0)
        controller->previewMode.set(PreviewMode::create(*_previewMode, 3));
}

// Events and drawing

void PluginEditPane::paint(gui::Canvas& canvas)
{
    gui::Style* s = style();
    if (!s)
        return;
    // The halves paint themselves as children; the pane adds only the shadows around them and the
    // frame shadow over its whole area.
    if (_previewMode)
        _previewMode->drawShadows(canvas, stateName(), *s, _originalContainer.get(), _filteredContainer.get());
    s->drawPart(canvas, GuiRect(Vec2(0.0, 0.0), Vec2(width(), height())), text::FastString("InnerShadow"), stateName(),
                text::FastString());
}

void PluginEditPane::onResized()
{
    // Overlay and display widget cover the full pane and are resized even without an image, when
    // relayout is skipped.
    if (_overlay)
        _overlay->resize(size());
    if (_oicDisplayWidget)
        _oicDisplayWidget->resize(size());
    if (hasImage())
        relayout();
    _resized.emit();
}

bool PluginEditPane::mouseMove(gui::MouseEvent& e)
{
    auto controller = appController();
    ApplicationController::MouseOverState over = ApplicationController::OverPane;
    auto mapThrough = [&](const Container& c, const TwinImageWidget& w) {
        // Undoes the container's transform, then the image's. With the container at 100, the image
        // at -50 and scale 0.5, a pointer at 300 becomes 200 in the container and (200 + 50) / 0.5
        // = 500 in image pixels.
        const Vec2 inContainer = c.currentState().transform.inverted().map(e.position);
        return w.currentState().transform.inverted().map(inContainer);
    };
    if (inside(_filteredContainer->geometry(), e.position)) {
        _mouseImagePosition = mapThrough(*_filteredContainer, *_filteredImage);
        // The reported state depends on the image and not on the layout: the filtered half is
        // OverFirstView and the original OverSecondView, even when the halves are swapped.
        over = ApplicationController::OverFirstView;
    } else if (inside(_originalContainer->geometry(), e.position)) {
        _mouseImagePosition = mapThrough(*_originalContainer, *_originalImage);
        over = ApplicationController::OverSecondView;
    } else {
        // Marks "over no image"; the pane's margins still count as OverPane.
        _mouseImagePosition = Vec2(-1.0, -1.0);
    }
    if (controller) {
        controller->mouseOverState.set(over);
        controller->pointerImagePosition.set(_mouseImagePosition);
    }
    return false;
}

void PluginEditPane::mouseLeave()
{
    auto controller = appController();
    if (controller && controller->mouseOverState.get() != ApplicationController::Outside)
        controller->mouseOverState.set(ApplicationController::Outside);
}

bool PluginEditPane::mouseUp(gui::MouseButtonEvent& e)
{
    _mouseReleased.emit(e.button);
    return false;
}

bool PluginEditPane::gesture(gui::GestureEvent& e)
{
    auto controller = appController();
    if (!controller)
        return false;
    // The event carries the bits of floats in its value fields, so they are reinterpreted; a
    // numeric conversion would give meaningless amounts.
    const float a = std::bit_cast<float>(e.value[0]);
    const float b = std::bit_cast<float>(e.value[1]);
    if (e.type == gui::GestureEvent::Zoom) {
        auto control = ZoomAndPanControl::instance();
        if (!control)
            return false;
        if (a > 0.0f) {
            if (auto buttons = control->buttons())
                controller->zoomFactor.set(buttons->currentStageFactor());
        } else if (a < 0.0f) {
            // Zooming out goes straight back to the fitted view, for which 0 stands.
            controller->zoomFactor.set(0.0);
        }
        return true;
    }
    if (e.type == gui::GestureEvent::Pan) {
        // A fitted view is not panned; the gesture is left unhandled.
        if (controller->zoomFactor.get() == 0.0)
            return false;
        Vec2 d(a, b);
        if (e.flag)
            d = d * -1.0;
        // The step is counted in image pixels, so d = (5, 0) moves the centre by 20 pixels at any
        // zoom. The pane follows through the zoomCenter connection.
        controller->zoomCenter.set(controller->zoomCenter.get() + d * 4.0);
        return true;
    }
    return false;
}

void PluginEditPane::childResized(gui::Widget* child)
{
    gui::Widget::childResized(child);
    // The shadows drawn in paint depend on where the halves are, so they must be redrawn with each
    // step of a moving or resizing child.
    update();
}

void PluginEditPane::childMoved(gui::Widget* child)
{
    gui::Widget::childMoved(child);
    update();
}

} // namespace oru::plugin_common
