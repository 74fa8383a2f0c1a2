#pragma once
// A floating panel over the rest of the window: a frame layout with a translucent rounded background
// and a shadow band, an optional arrow on one edge pointing at something, an optional title, a small
// close button and a hidden bottom bar. It can close itself on a press outside it, a window resize or
// a menu-bar menu.

#include "gui/FrameLayout.h"

#include <set>
#include <vector>

namespace oru::gui {

class BottomPanel;
class Button;
class Label;

class PopupDialog : public FrameLayout
{
public:
    enum ArrowPlacement : int
    {
        ArrowLeft = 0,
        ArrowRight = 1,
        ArrowTop = 2,
        ArrowBottom = 3,
        NoArrow = 4,
    };

    // An empty style name gives the built-in look. Created hidden.
    PopupDialog(const text::FastString& title, bool closeOnOutsideEvents, const text::FastString& styleName,
                bool acceptsFocus = false);
    ~PopupDialog() override;

    void setTitle(const text::FastString& text);
    void setArrow(int placement, double offset);
    // Chooses the edge and offset for a point in the parent's coordinates.
    void pointArrowAt(GuiVec2 point);
    int arrowPlacement() const { return _arrowPlacement; }
    double arrowOffset() const { return _arrowOffset; }
    // Takes the animation over; null shows at once.
    void showAt(GuiVec2 position, WidgetAnimation* animation = nullptr);
    // Takes the animation over; null hides at once.
    void close(WidgetAnimation* animation = nullptr);
    // 0 top left, 1 top right, anything else hides the button.
    void setCloseButtonCorner(int corner);
    void addIgnoredWidget(Widget* widget);
    bool removeIgnoredWidget(Widget* widget);
    // The dialog, its descendants, the ignored widgets and their descendants.
    bool contains(const Widget* widget) const;
    GuiVec2 sizeForContent(GuiVec2 contentSize) const;
    bool closesOnOutsideEvents() const { return _closeOnOutsideEvents; }
    void setClosesOnOutsideEvents(bool on) { _closeOnOutsideEvents = on; }
    Button* closeButton() const { return _closeButton; }
    Label* titleLabel() const { return _titleLabel; }
    BottomPanel* bottomBar() const { return _bottomBar; }
    const text::FastString& dialogStyleName() const { return _dialogStyleName; }

    bool hitTest(GuiVec2 p) const override;
    void paint(Canvas& canvas) override;
    void onResized() override;
    bool mouseDown(MouseButtonEvent& e) override;
    bool mouseUp(MouseButtonEvent& e) override;
    void viewportChanged(GenericViewport* viewport) override;
    void styleChanged() override;

    // (shadow left, shadow top, width - shadow right, height - shadow bottom).
    virtual GuiRect contentRect() const;
    virtual void onShown() {}
    virtual void onClosed() {}
    virtual void onOutsidePress(const MouseEvent& e);
    virtual void onWindowResized();
    virtual void onMenuBarMenu();

    util::Signal<> shown;
    util::Signal<> closing;
    util::Signal<> closed;
    util::Signal<> geometryChanged;
    // The widget that took the outside press, or null for a resize or a menu.
    util::Signal<Widget*> closedByOutsideEvent;

protected:
    void applyMinimumSizeForPlacement();
    void placeCloseButton();
    void closeByOutsideEvent(Widget* cause);
    bool insideContentMargins(GuiVec2 p) const;
    void paintStyled(Canvas& canvas);
    void paintBuiltIn(Canvas& canvas);
    void dropEventConnections();

    text::FastString _dialogStyleName;
    int _arrowPlacement = NoArrow;
    double _arrowOffset = 200.0;
    double _minWidth = 100.0;
    double _minWidthWithArrow = 200.0;
    double _minHeight = 100.0;
    double _minHeightWithArrow = 200.0;
    // left, right, top, bottom
    double _margins[4] = {0.0, 0.0, 0.0, 0.0};
    double _contentMargins[4] = {25.0, 25.0, 25.0, 25.0};
    double _edgeArrowOffsets[4] = {0.0, 0.0, 0.0, 0.0};
    // left, top, right, bottom
    double _shadow[4] = {30.0, 30.0, 30.0, 30.0};
    Button* _closeButton = nullptr;
    int _closeButtonCorner = 1;
    text::FastString _titlePart;
    Label* _titleLabel = nullptr;
    BottomPanel* _bottomBar = nullptr;
    bool _closeOnOutsideEvents;
    std::set<const Widget*> _ignoredWidgets;
    std::vector<util::Connection> _eventConnections;
    bool _layoutGuard = false;
};

} // namespace oru::gui
