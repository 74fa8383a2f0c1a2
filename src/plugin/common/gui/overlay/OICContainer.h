#pragma once
// The holder through which the edit pane shows on-image controls: one display widget over the whole
// pane holds the controls' widgets as a chain (each control's widget is the child of the one added
// before it), so the active control is drawn on top and an event a control leaves unhandled falls
// to the one below it. It tells the controls when the halves or the image move, hides auto-hiding
// controls while the pointer is away from the preview, and maps image pixels to control
// coordinates. It owns neither controls nor widgets.

#include "gui/Widget.h"
#include "guiext/IOnImageControl.h"
#include "util/Signal.h"

#include <vector>

namespace oru::plugin_common {

class OICInterface;

class OICContainerInterface : public guiext::IOnImageControlContainer
{
public:
    using ControlList = std::vector<OICInterface*>;

    // The same five queries under the names the pane's controls speak.
    virtual gui::GuiVec2 filteredImageSize() = 0;
    virtual gui::GuiRect controlArea() = 0;
    virtual gui::GuiRect originalArea() = 0;
    virtual gui::GuiTransform filteredImageToControl(guiext::IOnImageControl* control) = 0;
    virtual gui::GuiTransform originalImageToControl(guiext::IOnImageControl* control) = 0;

    virtual void addControls(const ControlList& controls) = 0;
    virtual gui::Widget* displayWidget() = 0;
    virtual void hideAutoHideControls() = 0;
    virtual void showAutoHideControls() = 0;
    virtual void setSuppressed(bool suppressed) = 0;
    virtual void setFilteredImage(gui::Widget* widget) = 0;
    virtual void setOriginalImage(gui::Widget* widget) = 0;
    virtual void setFilteredContainer(gui::Widget* widget) = 0;
    virtual void setOriginalContainer(gui::Widget* widget) = 0;

    gui::GuiVec2 imageSize() override { return filteredImageSize(); }
    gui::GuiRect visibleImageRect() override { return controlArea(); }
    gui::GuiRect viewRect() override { return originalArea(); }
    gui::GuiTransform imageToControlTransform(guiext::IOnImageControl* control) override
    {
        return filteredImageToControl(control);
    }
    gui::GuiTransform unfilteredImageToControlTransform(guiext::IOnImageControl* control) override
    {
        return originalImageToControl(control);
    }
};

class OICContainer : public OICContainerInterface
{
public:
    // Covers the pane above both halves; reports pointer movement and the pointer leaving, handles
    // nothing, and keeps the control widgets at its own size.
    class ControlContainer : public gui::Widget
    {
    public:
        ControlContainer();
        ~ControlContainer() override;

        void add(gui::Widget* control);
        void clearControls() { control_widgets_.clear(); }
        const std::vector<gui::Widget*>& controlWidgets() const { return control_widgets_; }

        void onResized() override;
        void onMoved() override;
        bool mouseMove(gui::MouseEvent& e) override;
        void mouseLeave() override;
        void parentChanged(gui::Widget* newParent) override;

        util::Signal<> mouse_left_;
        util::Signal<gui::MouseEvent> mouse_moved_;
        util::Signal<> geometry_changed_;
        util::Signal<> attached_;

    private:
        std::vector<gui::Widget*> control_widgets_;
    };

    OICContainer();
    ~OICContainer() override;

    gui::GuiVec2 filteredImageSize() override;
    gui::GuiRect controlArea() override;
    gui::GuiRect originalArea() override;
    gui::GuiTransform filteredImageToControl(guiext::IOnImageControl* control) override;
    gui::GuiTransform originalImageToControl(guiext::IOnImageControl* control) override;

    void addControls(const ControlList& controls) override;
    gui::Widget* displayWidget() override;
    void hideAutoHideControls() override;
    void showAutoHideControls() override;
    void setSuppressed(bool suppressed) override;
    void setFilteredImage(gui::Widget* widget) override;
    void setOriginalImage(gui::Widget* widget) override;
    void setFilteredContainer(gui::Widget* widget) override;
    void setOriginalContainer(gui::Widget* widget) override;

    bool isSuppressed() const { return suppressed_; }
    const ControlList& controls() const { return controls_; }
    // The control widgets from bottom to top.
    const std::vector<gui::Widget*>& zOrder() const { return z_order_; }

private:
    void renewConnections();
    void updateAllGeometry();
    void activate(OICInterface* control);
    void moveToTop(gui::Widget* widget);
    gui::GuiTransform imageToControl(gui::Widget* image, guiext::IOnImageControl* control);

    ControlList controls_;
    gui::Widget* filtered_image_ = nullptr;
    gui::Widget* original_image_ = nullptr;
    gui::Widget* filtered_container_ = nullptr;
    gui::Widget* original_container_ = nullptr;
    ControlContainer control_container_;
    bool suppressed_ = false;
    std::vector<gui::Widget*> z_order_;
    std::vector<util::ScopedConnection> connections_;
    // Kept so that a control cannot reach this container after it is gone or after the control
    // was replaced.
    std::vector<util::ScopedConnection> activation_connections_;
    std::vector<util::ScopedConnection> lifetime_connections_;
};

} // namespace oru::plugin_common
