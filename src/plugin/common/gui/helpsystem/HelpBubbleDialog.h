#pragma once
// The one popup that shows the bubbles of a help tour: caption, body, a counter of dots (the
// current one lit) and a Next/Close button. It stands next to the bubble's widget, on its
// preferred side when there is room, points its arrow at the widget's middle and follows the widget
// when the widget or an ancestor moves or changes size. Space (press and release) goes on; the
// small close button or a click outside leaves the tour.

#include "gui/PopupDialog.h"
#include "gui/Style.h"
#include "plugin/common/gui/helpsystem/HelpBubbleDialogInterface.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <memory>
#include <vector>

namespace oru::gui {
class Button;
class FrameLayout;
class ScrollArea;
} // namespace oru::gui

namespace oru::plugin_common {

class ApplicationController;
class UserInfoContainer;

struct HelpBubbleStyle
{
    text::FastString captionStylePart;
    text::FastString textStylePart;
    text::FastString counterDrawPart;
    text::FastString continueButtonDrawPart;
    text::FastString captionFontname;
    text::FastString bodyFontname;
    gui::Margins captionMargins;
    gui::Margins bodyMargins;
    gui::Margins bottombarMargins;
    double counterWidth = 0.0;
    double counterHeight = 0.0;
    double counterHorizontalGap = 0.0;
    double fixedContentWidth = 0.0;
    gui::Margins contentToWindowMargins;
};

class HelpBubbleDialog : public HelpBubbleDialogInterface, public gui::PopupDialog
{
public:
    enum Placement : std::int32_t
    {
        PlaceLeft = 0,
        PlaceRight = 1,
        PlaceAbove = 2,
        PlaceBelow = 3,
    };

    // Finds the bubbles' widgets in the controller's registry and applies their UI states to it,
    // without keeping the controller alive.
    HelpBubbleDialog(const text::FastString& styleName, const util::SharedPtr<ApplicationController>& controller);
    ~HelpBubbleDialog() override;

    bool showBubble(const HelpTourBubble& bubble, std::uint64_t index, std::uint64_t count) override;
    void hide() override;
    void setWindowSize(std::int32_t width, std::int32_t height) override;
    void setParentWidget(gui::Widget* widget) override;

    void onAnimationEvent(const gui::WidgetAnimationEvent& e) override;
    bool keyDown(gui::KeyEvent& e) override;
    bool keyUp(gui::KeyEvent& e) override;
    void styleChanged() override;

    // Viewport coordinates of the bubble's top left on a side of the widget.
    gui::GuiVec2 positionForSide(std::int32_t side, gui::Widget* widget);
    bool fitsOnSide(std::int32_t side, gui::Widget* widget);
    // In the bubble's parent's coordinates.
    gui::GuiVec2 computePosition(const HelpTourBubble& bubble);
    void updatePosition(const HelpTourBubble& bubble);
    void onWidgetGeometryChanged(const HelpTourBubble* bubble, gui::Widget* changed);

    const HelpBubbleStyle& bubbleStyle() const { return _style; }
    gui::Button* continueButton() const { return _continueButton.get(); }
    const std::vector<gui::Widget*>& counterWidgets() const { return _counterWidgets; }
    gui::Widget* captionWidget() const { return _captionWidget; }
    gui::Widget* bodyWidget() const { return _bodyWidget; }
    gui::GuiVec2 pointedPoint() const { return _pointedPoint; }
    bool isSpacePressed() const { return _spacePressed; }
    // Visible and not on its way out.
    bool isShowing() const;

private:
    // What placing the bubble beside a widget measures, in the root widget's global units: the root's
    // and the widget's rectangles, the bubble's size, its content's size and its margins.
    struct SideRoom
    {
        gui::GuiRect root;
        gui::GuiRect widget;
        double bw = 0;
        double bh = 0;
        gui::GuiVec2 content;
        gui::GuiVec2 lo;
        gui::GuiVec2 hi;
    };
    // False without the widget or the root widget.
    bool measureSideRoom(gui::Widget* widget, SideRoom& p);

    gui::Widget* connectedWidget(const HelpTourBubble& bubble) const;
    void setContent(UserInfoContainer* caption, UserInfoContainer* body);
    void updateCounter(std::uint64_t index, std::uint64_t count);
    // Its fixed width and the height its texts need, within its limits.
    void fitToContent();
    void clearCounter();
    void readBubbleStyle();
    void rebuildLayout();
    void onAboutToClose();
    void onContinueClicked();

    std::unique_ptr<gui::Button> _continueButton;
    std::unique_ptr<gui::ScrollArea> _bodyScrollArea;
    std::unique_ptr<gui::FrameLayout> _contentLayout;
    std::unique_ptr<gui::FrameLayout> _captionArea;
    std::unique_ptr<gui::FrameLayout> _bodyLayout;
    std::unique_ptr<gui::FrameLayout> _bottomBar;
    gui::Widget* _captionWidget = nullptr;
    gui::Widget* _bodyWidget = nullptr;
    std::vector<gui::Widget*> _counterWidgets;
    text::FastString _styleName;
    util::WeakPtr<ApplicationController> _appController;
    HelpBubbleStyle _style;
    bool _spacePressed = false;
    std::vector<util::ScopedConnection> _geometryConnections;
    std::vector<util::ScopedConnection> _connections;
    gui::GuiVec2 _pointedPoint{0.0, 0.0};
};

} // namespace oru::plugin_common
