#include "plugin/common/gui/overlay/Overlay.h"

#include "assert/Assert.h"
#include "plugin/common/gui/TwinWidget.h"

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
    ORU_ASSERT_MSG(secondImageOverlay.get() != filteredImageOverlay.get(),
                   "origOverlay.get() != filteredOverlay.get()");
    _overlayWidgets[0] = secondImageOverlay;
    _overlayWidgets[1] = filteredImageOverlay;
    for (int i = 0; i < 2; ++i) {
        _holders[i] = makeHolder();
        if (_overlayWidgets[i])
            _holders[i]->addChild(_overlayWidgets[i].get());
        addChild(_holders[i].get());
    }
}

FullOverlay::~FullOverlay()
{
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
    // The holder follows the half's clipping container, the overlay widget the image in it.
    if (auto twin = twinWidget.lock())
        twin->setTwin(_holders[index]);
    _twinWidgets[index] = twinWidget;
    if (imageWidget)
        imageWidget->setTwin(_overlayWidgets[index]);
    _imageWidgets[index] = imageWidget;
}

void FullOverlay::detach()
{
    // A follower that another overlay installed in the meantime stays.
    for (int i = 0; i < 2; ++i) {
        if (auto twin = _twinWidgets[i].lock()) {
            if (_holders[i] && twin->twin() == _holders[i])
                twin->setTwin(util::SharedPtr<gui::Widget>());
        }
        if (_imageWidgets[i] && _overlayWidgets[i] && _imageWidgets[i]->twin() == _overlayWidgets[i])
            _imageWidgets[i]->setTwin(util::SharedPtr<gui::Widget>());
    }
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
    if (auto twin = twinWidget.lock())
        twin->setTwin(_holder);
    _twinWidget = twinWidget;
    if (imageWidget)
        imageWidget->setTwin(_wrappedOverlay);
    _imageWidget = imageWidget;
}

void FilteredOverlayWrapper::detach()
{
    if (auto twin = _twinWidget.lock()) {
        if (twin->twin() == _holder)
            twin->setTwin(util::SharedPtr<gui::Widget>());
    }
    if (_imageWidget && _imageWidget->twin() == _wrappedOverlay)
        _imageWidget->setTwin(util::SharedPtr<gui::Widget>());
    _imageWidget.reset();
}

} // namespace oru::plugin_common
