#pragma once
// Shows one logical image scaled into the widget (stretched, fitted or filling), repaints exactly
// the part of itself that a changed image region covers, and keeps the image's per-widget tile
// cache only while the widget stays at the same place on the screen and visible.

#include "gui/GuiGeometry.h"
#include "gui/Widget.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <vector>

namespace oru::gui {
class LogicalImage;
class RequestTracker;
} // namespace oru::gui

namespace oru::guiext {

class ImageWidget : public gui::Widget
{
public:
    enum FitMode : int
    {
        FitStretch = 0,
        FitInside = 1,
        FitFill = 2,
    };

    ImageWidget(bool focusable, bool acceptsMouse, bool detailedDrawing);
    ~ImageWidget() override;

    void setImage(const util::SharedPtr<gui::LogicalImage>& image);
    const util::SharedPtr<gui::LogicalImage>& image() const { return _image; }
    void setFitMode(int mode);
    int fitMode() const { return _fitMode; }
    void setImageQuality(int quality) { _imageQuality = quality; }
    int imageQuality() const { return _imageQuality; }
    // Empty: the whole draw rectangle; else the image is drawn only inside this polygon.
    void setClipPolygon(const std::vector<gui::GuiVec2>& polygon);

    // Where the image lands in the widget for the current fit mode.
    gui::GuiRect drawRect() const;
    // Marks the widget area that shows the given image pixels for repainting.
    void repaintImageRegion(const math::Recti& imageRect);
    const util::SharedPtr<gui::RequestTracker>& drawCache() const { return _drawCache; }

    void paint(gui::Canvas& canvas) override;
    void onResized() override;
    void onMoved() override;
    void shownChanged(bool shown) override;

    util::Signal<> OnGeometryChanged{"OnGeometryChanged"};

private:
    void repaintWholeImage();

    util::SharedPtr<gui::LogicalImage> _image;
    std::vector<util::ScopedConnection> _connections;
    int _imageQuality = 3;
    int _fitMode = FitStretch;
    bool _detailedDrawing;
    util::SharedPtr<gui::RequestTracker> _drawCache;
    double _lastScreenRect[4] = {0.0, 0.0, 0.0, 0.0};
    std::vector<gui::GuiVec2> _clipPolygon;
};

} // namespace oru::guiext
