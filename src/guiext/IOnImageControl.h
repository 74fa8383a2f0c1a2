#pragma once
// The seam between controls dragged on the preview image and the widget that hosts them over it:
// a control learns its container when added and asks it for the image-to-widget transformations.

#include "gui/GuiGeometry.h"
#include "gui/GuiTransform.h"
#include "util/SharedPtr.h"

namespace oru::gui {
class Widget;
}

namespace oru::guiext {

class IOnImageControlContainer;

class IOnImageControl
{
public:
    IOnImageControl() = default;
    IOnImageControl(const IOnImageControl&) = delete;
    IOnImageControl& operator=(const IOnImageControl&) = delete;
    virtual ~IOnImageControl() = default;

    virtual void setContainer(IOnImageControlContainer* container);
    virtual void refresh() {}
    virtual void setVisible(bool) {}
    virtual bool isVisible() const { return false; }
    virtual void containerChanged(IOnImageControlContainer*) {}
    // The widget the container's transformations map into.
    virtual gui::Widget* widget() { return nullptr; }
    // The widget the container places in its control layer.
    virtual gui::Widget* controlWidget() { return nullptr; }
    // Only controls that take shared data override this; the default refuses it.
    virtual void setSharedData(util::SharedPtr<void> data);

    IOnImageControlContainer* container() const { return _container; }

private:
    IOnImageControlContainer* _container = nullptr;
};

class IOnImageControlContainer
{
public:
    IOnImageControlContainer() = default;
    IOnImageControlContainer(const IOnImageControlContainer&) = delete;
    IOnImageControlContainer& operator=(const IOnImageControlContainer&) = delete;
    virtual ~IOnImageControlContainer() = default;

    // Size of the widget that shows the filtered image.
    virtual gui::GuiVec2 imageSize() = 0;
    // Where the image area and the view overlap; empty when they do not.
    virtual gui::GuiRect visibleImageRect() = 0;
    virtual gui::GuiRect viewRect() = 0;
    virtual gui::GuiTransform imageToControlTransform(IOnImageControl* control) = 0;
    virtual gui::GuiTransform unfilteredImageToControlTransform(IOnImageControl* control) = 0;
};

} // namespace oru::guiext
