#pragma once
// Widgets the edit pane lays over its preview. An overlay is told which image widgets the pane
// uses and rides on them as their follower, so its parts stay on the image while it is zoomed,
// panned or moved.

#include "gui/Widget.h"
#include "util/SharedPtr.h"

namespace oru::guiext {
class ImageWidget;
}

namespace oru::plugin_common {

template <class T>
class TwinWidget;
class NoFocusNoClickWidget;

using OverlayImageWidget = TwinWidget<guiext::ImageWidget>;
using OverlayTwinWidget = TwinWidget<NoFocusNoClickWidget>;

class Overlay : public gui::Widget
{
public:
    Overlay();
    ~Overlay() override;

    // Forget the image widgets attached to.
    virtual void detach() {}
    virtual void attachToFilteredImage(const util::SharedPtr<OverlayImageWidget>& imageWidget,
                                       const util::WeakPtr<OverlayTwinWidget>& twinWidget)
    {
        (void)imageWidget;
        (void)twinWidget;
    }
    virtual void attachToSecondImage(const util::SharedPtr<OverlayImageWidget>& imageWidget,
                                     const util::WeakPtr<OverlayTwinWidget>& twinWidget)
    {
        (void)imageWidget;
        (void)twinWidget;
    }
};

// One overlay widget per image; index 0 is the second image, 1 the filtered image.
class FullOverlay : public Overlay
{
public:
    FullOverlay();
    FullOverlay(const util::SharedPtr<gui::Widget>& secondImageOverlay,
                const util::SharedPtr<gui::Widget>& filteredImageOverlay);
    ~FullOverlay() override;

    void detach() override;
    void attachToFilteredImage(const util::SharedPtr<OverlayImageWidget>& imageWidget,
                               const util::WeakPtr<OverlayTwinWidget>& twinWidget) override;
    void attachToSecondImage(const util::SharedPtr<OverlayImageWidget>& imageWidget,
                             const util::WeakPtr<OverlayTwinWidget>& twinWidget) override;

    const util::SharedPtr<gui::Widget>& overlayWidget(int index) const { return _overlayWidgets[index]; }
    const util::SharedPtr<gui::Widget>& holder(int index) const { return _holders[index]; }

protected:
    // Derived overlays may fill the overlay and holder slots themselves, wired as the two-widget
    // constructor wires them.
    void attach(int index, const util::SharedPtr<OverlayImageWidget>& imageWidget,
                const util::WeakPtr<OverlayTwinWidget>& twinWidget);

    util::SharedPtr<OverlayImageWidget> _imageWidgets[2];
    util::WeakPtr<OverlayTwinWidget> _twinWidgets[2];
    util::SharedPtr<gui::Widget> _overlayWidgets[2];
    util::SharedPtr<gui::Widget> _holders[2];
};

// Shows one overlay widget over the filtered image only.
class FilteredOverlayWrapper : public Overlay
{
public:
    explicit FilteredOverlayWrapper(const util::SharedPtr<gui::Widget>& overlay);
    ~FilteredOverlayWrapper() override;

    void detach() override;
    void attachToFilteredImage(const util::SharedPtr<OverlayImageWidget>& imageWidget,
                               const util::WeakPtr<OverlayTwinWidget>& twinWidget) override;

    const util::SharedPtr<gui::Widget>& wrappedOverlay() const { return _wrappedOverlay; }
    const util::SharedPtr<gui::Widget>& holder() const { return _holder; }

private:
    util::SharedPtr<OverlayImageWidget> _imageWidget;
    util::WeakPtr<OverlayTwinWidget> _twinWidget;
    util::SharedPtr<gui::Widget> _wrappedOverlay;
    util::SharedPtr<gui::Widget> _holder;
};

} // namespace oru::plugin_common
