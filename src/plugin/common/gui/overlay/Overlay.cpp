/*
 * Puts each overlay widget inside a holder widget that is itself a child of the overlay.
 * Construction builds this tree; attaching later only records the image widget and twin widget for
 * an index, and detaching drops the image widgets again. The tree stays as built through both.
 */
#include "plugin/common/gui/overlay/Overlay.h"

#include "assert/Assert.h"

namespace oru::plugin_common {

namespace {

util::SharedPtr<gui::Widget> makeHolder()
{
    return util::SharedPtr<gui::Widget>(new gui::Widget(false, false));
}

} // namespace

// Takes part in the search for the widget under the pointer, never takes the focus on a click.
Overlay::Overlay() : gui::Widget(false, true) {}

Overlay::~Overlay() = default;

FullOverlay::FullOverlay() = default;

FullOverlay::FullOverlay(const util::SharedPtr<gui::Widget>& secondImageOverlay,
                         const util::SharedPtr<gui::Widget>& filteredImageOverlay)
{
    // Two null pointers compare equal as well, so at least one overlay has to be given.
    ORU_ASSERT_MSG(secondImageOverlay.get() != filteredImageOverlay.get(),
                   "origOverlay.get() != filteredOverlay.get()");
    _overlayWidgets[0] = secondImageOverlay;
    _overlayWidgets[1] = filteredImageOverlay;
    for (int i = 0; i < 2; ++i) {
        _holders[i] = makeHolder();
        // A null overlay still gets its holder, left empty, so both holder slots are filled.
        if (_overlayWidgets[i])
            _holders[i]->addChild(_overlayWidgets[i].get());
        addChild(_holders[i].get());
    }
}

FullOverlay::~FullOverlay()
{
    // During destruction this call runs FullOverlay's own detach, never an override in a derived
    // class.
    detach();
}

void FullOverlay::attachToSecondImage(const util::SharedPtr<OverlayImageWidget>& imageWidget,
                                      const util::WeakPtr<OverlayTwinWidget>& twinWidget)
{
    attach(0, imageWidget, twinWidget);
}

void FullOverlay::attachToFilteredImage(const util::SharedPtr<OverlayImageWidget>& imageWidget,
                                        const util::WeakPtr<OverlayTwinWidget>& twinWidget)
{
    attach(1, imageWidget, twinWidget);
}

void FullOverlay::attach(int index, const util::SharedPtr<OverlayImageWidget>& imageWidget,
                         const util::WeakPtr<OverlayTwinWidget>& twinWidget)
{
    // The twin widgets' follower slots are wired in once the edit pane's twin widgets exist.
    _twinWidgets[index] = twinWidget;
    // The shared pointer keeps the image widget alive until detach or the next attach for this
    // index; the twin is held weakly and may go away earlier.
    _imageWidgets[index] = imageWidget;
}

// The weak twin pointers stay set; a later attach overwrites them.
void FullOverlay::detach()
{
    for (auto& w : _imageWidgets)
        w.reset();
}

FilteredOverlayWrapper::FilteredOverlayWrapper(const util::SharedPtr<gui::Widget>& overlay)
    : _wrappedOverlay(overlay), _holder(makeHolder())
{
    if (_wrappedOverlay)
        _holder->addChild(_wrappedOverlay.get());
    addChild(_holder.get());
}

FilteredOverlayWrapper::~FilteredOverlayWrapper()
{
    detach();
}

void FilteredOverlayWrapper::attachToFilteredImage(const util::SharedPtr<OverlayImageWidget>& imageWidget,
                                                   const util::WeakPtr<OverlayTwinWidget>& twinWidget)
{
    _twinWidget = twinWidget;
    _imageWidget = imageWidget;
}

void FilteredOverlayWrapper::detach()
{
    _imageWidget.reset();
}

} // namespace oru::plugin_common
