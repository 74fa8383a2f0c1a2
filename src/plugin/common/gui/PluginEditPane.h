#pragma once
// The before/after pane in the centre of the editor: the original and the filtered photograph in
// two clipped halves that the current preview mode lays out (single view, split by a movable line,
// side by side), one zoom and one pan for both, animated layout changes, the half and pixel under
// the pointer, the compare swap of the single view, the orientation button, one full-pane overlay
// and the container of the on-image controls.

#include "gui/Widget.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "plugin/common/gui/helpsystem/WidgetRegistration.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"
#include "util/Value.h"

#include <vector>

namespace oru::guiext {
class IOnImageControl;
class ImageWidget;
} // namespace oru::guiext

namespace oru::plugin_common {

class ApplicationController;
class HorizontalToVerticalButton;
class NoFocusNoClickWidget;
class OICContainer;
class Overlay;
class PreviewMode;
class SplitLineWidget;
class TwinImageWidget;
template <class T> class TwinWidget;

// The two views of the preview mode and the scaled image rectangle, in pane units. A view that the
// mode does not show stays empty; the single view leaves the first one empty.
struct PreviewLayout
{
    math::GenRect<double> firstView{{0.0, 0.0}, {0.0, 0.0}};
    math::GenVec<double, 2> firstOffset{0.0, 0.0};
    math::GenRect<double> secondView{{0.0, 0.0}, {0.0, 0.0}};
    math::GenVec<double, 2> secondOffset{0.0, 0.0};
    // (-w/2, -h/2, w/2, h/2) of the scaled image.
    math::GenRect<double> imageRect{{0.0, 0.0}, {0.0, 0.0}};
};

class PluginEditPane : public gui::Widget
{
public:
    using ControlList = std::vector<guiext::IOnImageControl*>;
    using Container = TwinWidget<NoFocusNoClickWidget>;

    // Follows the controller's preview mode, zoom and image without keeping it alive; an empty one
    // leaves the pane in the single view.
    explicit PluginEditPane(const util::SharedPtr<ApplicationController>& controller);
    ~PluginEditPane() override;

    // Takes ownership; null is reported and changes nothing.
    void setOICContainer(OICContainer* container);
    OICContainer* oicContainer() const { return _oicContainer; }
    // A full-pane overlay, attached to both halves when it is an Overlay; empty removes the current
    // one. The caller repaints afterwards.
    void setOverlay(const util::SharedPtr<gui::Widget>& overlay);
    const util::SharedPtr<gui::Widget>& overlay() const { return _overlay; }
    // Null entries are dropped; without a container nothing happens (logged).
    void addOnImageControls(const ControlList& controls);

    // Geometry. g is the x scale of the pane's global transform; one image pixel covers zoom / g
    // pane units.
    bool hasImage() const;
    math::GenVec<double, 2> imageSize() const;
    double fitZoom();
    double zoom();
    bool isFitZoom();
    math::GenVec<double, 2> zoomedImageSize();
    math::GenVec<int, 2> scaledImageSize();
    math::GenVec<double, 2> imageAreaOrigin() const { return _imageAreaOrigin; }
    math::GenVec<double, 2> mouseImagePosition() const { return _mouseImagePosition; }
    math::GenRect<double> visibleImageRect();
    math::GenVec<double, 2> clampedPan();
    const PreviewLayout& layout() const { return *_layout; }
    math::GenVec<double, 2> pan() const { return _pan; }
    bool halvesSwapped() const { return _swapHalves; }

    // The names the preview area and the zoom control use for the same queries.
    double currentZoom() { return zoom(); }
    bool isAtFit() { return isFitZoom(); }
    math::GenVec<double, 2> displayedImageSize() { return zoomedImageSize(); }
    math::GenVec<double, 2> imageOrigin() const { return imageAreaOrigin(); }
    math::GenVec<double, 2> pointerImagePosition() const { return mouseImagePosition(); }
    util::Value<math::GenRect<double>>& visibleArea() { return _visibleImageRect; }
    util::Signal<>& resized() { return _resized; }
    util::Signal<>& imageGeometryChanged() { return _imageAreaMoved; }
    util::Signal<>& zoomChanged() { return _zoomChanged; }
    util::Signal<int>& mouseButtonReleased() { return _mouseReleased; }

    // Children, for the preview area, the overlays and tests.
    Container* originalContainer() const;
    Container* filteredContainer() const;
    TwinImageWidget* originalImageWidget() const;
    TwinImageWidget* filteredImageWidget() const;
    HorizontalToVerticalButton* orientationButton() const;
    SplitLineWidget* splitLine() const;
    const util::SharedPtr<PreviewMode>& previewMode() const { return _previewMode; }
    // The help id the orientation button carries in the current mode; empty in the single view.
    const text::FastString& orientationHelpId() const { return _orientationHelpId; }

    // Layout steps, public so that the preview area can force them.
    void computeLayout();
    void placeHalves(bool animate);
    void centerOn(bool animate);
    void updateImageAreaOrigin();
    void updateSplitArea(bool animate);
    void relayout();

    void paint(gui::Canvas& canvas) override;
    void onResized() override;
    bool mouseMove(gui::MouseEvent& e) override;
    void mouseLeave() override;
    bool mouseUp(gui::MouseButtonEvent& e) override;
    bool gesture(gui::GestureEvent& e) override;
    void childResized(gui::Widget* child) override;
    void childMoved(gui::Widget* child) override;

    util::Signal<> _resized;
    util::Signal<> _imageAreaMoved;
    util::Signal<> _zoomChanged;
    util::Signal<int> _mouseReleased;
    util::Value<math::GenRect<double>> _visibleImageRect;

private:
    // Empty once the controller is gone.
    util::SharedPtr<ApplicationController> appController() const { return _appController.lock(); }
    void placeHalf(gui::Widget* container, gui::Widget* image, const math::GenRect<double>& view,
                   const math::GenVec<double, 2>& offset, bool animate, const math::GenVec<double, 2>& pan,
                   const math::GenVec<double, 2>& size, double k);
    double globalScale();
    void onPreviewModeChanged();
    void onCompareChanged();
    void onZoomChanged();
    void onImageChanged();
    void onImageContentChanged();
    void onSplitLineMoved();
    void onOrientationClicked();
    void adaptSideBySide();
    void raiseFurniture();
    void detachOverlay();

    util::WeakPtr<ApplicationController> _appController;
    util::SharedPtr<Container> _originalContainer;
    util::SharedPtr<Container> _filteredContainer;
    util::SharedPtr<HorizontalToVerticalButton> _orientationButton;
    util::SharedPtr<SplitLineWidget> _splitLine;
    util::ScopedConnection _orientationClick;
    math::GenVec<double, 2> _mouseImagePosition{-1.0, -1.0};
    bool _autoAdaptPending = true;
    std::vector<util::ScopedConnection> _controllerConnections;
    util::SharedPtr<PreviewMode> _previewMode;
    std::vector<util::ScopedConnection> _originalImageConnections;
    std::vector<util::ScopedConnection> _filteredImageConnections;
    double _zoom = 0.0;
    // The scale the last zoomChanged told of: a fitted view's scale moves with the layout.
    double _announcedZoom = 0.0;
    math::GenVec<double, 2> _pan{0.0, 0.0};
    math::GenVec<double, 2> _imageAreaOrigin{0.0, 0.0};
    PreviewLayout* _layout = nullptr;
    util::SharedPtr<TwinImageWidget> _originalImage;
    util::SharedPtr<TwinImageWidget> _filteredImage;
    util::SharedPtr<gui::Widget> _overlay;
    OICContainer* _oicContainer = nullptr;
    gui::Widget* _oicDisplayWidget = nullptr;
    bool _swapHalves = false;
    // Help ids of the orientation button.
    WidgetRegistration _helpRegistrations;
    text::FastString _orientationHelpId;
};

} // namespace oru::plugin_common
