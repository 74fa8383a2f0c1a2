/*
 * Connects a loupe to the application controller and lays a cross-hair over its image. Changes of
 * the image handler, the pin tool state and the pointer's whereabouts arrive through connections
 * made in the constructor. The connection to the pointer position is kept apart, in a member of
 * its own, because it exists only while the pointer is over one of the two views. Positions
 * received there become the loupe's target, and any change of target or position moves the
 * cross-hair.
 */
#include "plugin/common/gui/AppControlledLoupe.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/Style.h"
#include "guiext/ImageWidget.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"

#include <cmath>

namespace oru::plugin_common {

namespace {

using text::FastString;

const char* const kCrossHairImage = "cursor-control-point";

// A small widget that draws the cross-hair icon in its middle, or two crossed lines when there is
// no style. It shows and hides itself with the controller's crossHairVisible value.
class CrossHair : public gui::Widget
{
public:
    explicit CrossHair(const util::SharedPtr<ApplicationController>& appCtrl) : gui::Widget(false, false)
    {
        setAutoSize(true);
        ORU_ASSERT(appCtrl);
        if (!appCtrl)
            return;
        _connections.emplace_back(
            appCtrl->crossHairVisible.OnValueChange.connect([this](const bool& visible) {
                if (visible)
                    show();
                else
                    hide();
            }));
        // The connection reports later changes only, so the present value has to be applied once
        // by hand.
        if (appCtrl->crossHairVisible.value())
            show();
        else
            hide();
    }
    // The callback captures this, so it is cut off before the widget goes away.
    ~CrossHair() override { _connections.clear(); }

    gui::GuiVec2 sizeHint() override
    {
        if (gui::Style* s = style()) {
            const math::Vec2i size = s->iconSize(FastString(kCrossHairImage));
            return gui::GuiVec2(size.x, size.y);
        }
        // Just fits the fallback drawing in paint(), whose lines reach 3 units from the centre to
        // either side.
        return gui::GuiVec2(6, 6);
    }

    void paint(gui::Canvas& canvas) override
    {
        if (gui::Style* s = style()) {
            const math::Vec2i image = s->iconSize(FastString(kCrossHairImage));
            // Rounds to whole units so that the icon is not drawn between pixels. With a width of
            // 20 and an icon 15 wide, 10 - 7.5 + 0.5 gives 3 instead of 2.5.
            const gui::GuiVec2 at(std::floor(width() / 2 - image.x / 2.0 + 0.5),
                                  std::floor(height() / 2 - image.y / 2.0 + 0.5));
            s->drawIcon(canvas, at, FastString(kCrossHairImage));
            return;
        }
        const gui::GuiVec2 c(width() / 2, height() / 2);
        const gui::LineStyle line(gui::ColorRGBAf(1.0f, 1.0f, 1.0f, 0.9f), 2.0);
        canvas.drawLine(c + gui::GuiVec2(-3, -3), c + gui::GuiVec2(3, 3), line);
        canvas.drawLine(c + gui::GuiVec2(-3, 3), c + gui::GuiVec2(3, -3), line);
    }

    void styleChanged() override
    {
        gui::Widget::styleChanged();
        // The size hint comes from the style's icon, so a new style can call for another size.
        updateAutoSize();
    }

private:
    std::vector<util::ScopedConnection> _connections;
};

} // namespace

AppControlledLoupe::AppControlledLoupe(const util::SharedPtr<ApplicationController>& appCtrl)
    : LoupeBase(false, true), _appController(appCtrl), _crossHair(new CrossHair(appCtrl))
{
    ORU_ASSERT(appCtrl);
    if (appCtrl) {
        // The callback below captures this plain pointer; a shared one would keep the controller
        // alive for as long as the loupe holds the connection.
        ApplicationController* controller = appCtrl.get();
        _connections.emplace_back(controller->crossHairVisible.OnChange.connect([this] { update(); }));
        _connections.emplace_back(controller->imageHandler.OnChange.connect([this, controller] {
            const util::SharedPtr<BaseImageHandler>& handler = controller->imageHandler.value();
            // Without a handler the loupe is given an empty image, so it does not hold on to the
            // previous one.
            setImage(handler ? util::SharedPtr<gui::LogicalImage>(handler->getScreenScaledImage())
                             : util::SharedPtr<gui::LogicalImage>());
        }));
        _connections.emplace_back(controller->mouseOverState.OnValueChange.connect(
            [this](const ApplicationController::MouseOverState& state) {
                onPointerOverImageChanged(state);
            }));
        _connections.emplace_back(controller->pinToolState.OnValueChange.connect(
            [this](const ApplicationController::PinToolState& state) { onPinToolStateChanged(state); }));
        // Applies the state that was set before the loupe existed, since the signal tells of
        // changes only.
        onPinToolStateChanged(controller->pinToolState.value());
    }
    _connections.emplace_back(target().OnChange.connect([this] { placeCrossHair(); }));
    _connections.emplace_back(position().OnChange.connect([this] { placeCrossHair(); }));
    addChild(_crossHair.get());
    // The cross-hair must lie over the image to be seen. Stacking is done only if the image widget
    // is a direct child, and so a sibling of the cross-hair.
    if (imageWidget() && imageWidget()->parent() == this)
        _crossHair->stackAbove(imageWidget());
}

AppControlledLoupe::~AppControlledLoupe()
{
    // Callbacks go first, because they use this and the cross-hair. The cross-hair is owned by the
    // unique pointer, so it is taken out of the child list before that member deletes it.
    _tracking = util::ScopedConnection();
    _connections.clear();
    removeChild(_crossHair.get());
}

void AppControlledLoupe::onPointerOverImageChanged(int state)
{
    if (state != ApplicationController::OverFirstView && state != ApplicationController::OverSecondView) {
        // Dropping the connection leaves the target at the last point received.
        _tracking = util::ScopedConnection();
        return;
    }
    // One live connection is enough when the pointer moves from one image to the other.
    if (_tracking.connected())
        return;
    auto appCtrl = _appController.lock();
    if (!appCtrl)
        return;
    // The target moves with the next change of the pointer position, not at the moment of
    // connecting.
    _tracking = util::ScopedConnection(appCtrl->pointerImagePosition.OnValueChange.connect(
        [this](const math::GenVec<double, 2>& p) { setTarget(p); }));
}

void AppControlledLoupe::onPinToolStateChanged(int state)
{
    setPinToolState(state);
}

void AppControlledLoupe::placeCrossHair()
{
    // Centres the cross-hair, then shifts it by the distance from position to target. In a loupe
    // 200 wide with a cross-hair 20 wide the centred x is 90; a target of 105 at position 100
    // moves it to 95.
    const gui::GuiVec2 centre((width() - _crossHair->width()) / 2, (height() - _crossHair->height()) / 2);
    const Point offset = target().value() - position().value();
    _crossHair->setTransform(gui::GuiTransform::makeTranslation(centre + gui::GuiVec2(offset.x, offset.y)));
}

} // namespace oru::plugin_common
