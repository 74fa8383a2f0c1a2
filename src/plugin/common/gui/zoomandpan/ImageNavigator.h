#pragma once
// Holds the before/after pane with the floating navigator panel over it: shows the panel while the
// image is larger than the view, keeps its frame on the visible part of the image and turns a drag
// of the frame into a new view centre. It changes only the controller's view centre, never the pane.

#include "gui/GuiGeometry.h"
#include "gui/Widget.h"
#include "util/Signal.h"

#include <memory>
#include <vector>

namespace oru::plugin_common {

class Navigator;
class PluginEditPane;

class ImageNavigator : public gui::Widget
{
public:
    // The pane is not owned: the zoom and pan control keeps it alive.
    explicit ImageNavigator(PluginEditPane* pane);
    ~ImageNavigator() override;

    void onResized() override;
    void updateNavigator();
    bool shouldShowNavigator() const;
    // The pane's visible area in image pixels.
    void onVisibleRectChanged(const gui::GuiRect& rect);
    // The panel's frame, normalised.
    void onNavigatorRectMoved(const gui::GuiRect& rect);
    void onImageHandlerChanged();
    bool isNavigatorShown() const;
    void showNavigator();
    void hideNavigator();
    void placeNavigator();

    Navigator* navigator() const { return _navigator.get(); }
    PluginEditPane* pane() const { return _pane; }

private:
    PluginEditPane* _pane;
    std::unique_ptr<Navigator> _navigator;
    std::vector<util::ScopedConnection> _connections;
    bool _updating = false;
};

} // namespace oru::plugin_common
