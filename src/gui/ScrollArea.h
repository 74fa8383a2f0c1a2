#pragma once
// Shows one client widget through a view rectangle, with a horizontal and a vertical scroll bar that
// appear only while the client is larger than the view. Keeps the bars' range and page in step with
// the client and the view, scrolls on the wheel, brings rectangles and nested widgets into view, and
// lets the owner put fixed children over the view.

#include "gui/Style.h"
#include "gui/Widget.h"
#include "text/FastString.h"
#include "util/Signal.h"

#include <set>

namespace oru::gui {

class ScrollBar;

class ScrollArea : public Control
{
public:
    // The clipping parent of the client; the client sits in it at minus the scroll position.
    class ClientView : public Widget
    {
    public:
        ClientView() : Widget(false, true) {}
        void childResized(Widget* child) override;

        util::Signal<> OnChildResized;
    };

    struct BarsShown
    {
        bool horizontal = false;
        bool vertical = false;
    };

    // Bits of ensureVisibleWithFlags: x in bits 0-3, y in bits 4-7.
    enum VisibleFlag : int
    {
        AlignStartX = 0x01,
        CenterX = 0x02,
        AlignEndX = 0x04,
        AlwaysX = 0x08,
        AlignStartY = 0x10,
        CenterY = 0x20,
        AlignEndY = 0x40,
        AlwaysY = 0x80,
    };

    // The eleven names are those of a ScrollBar: its metrics name and its ten parts.
    ScrollArea(bool acceptsFocus = false, bool animateScrolling = false,
               const text::FastString& metricsName = "ScrollBar",
               const text::FastString& vDownButton = "VScrollBarButtonDown",
               const text::FastString& vUpButton = "VScrollBarButtonUp",
               const text::FastString& vTrack = "VScrollBarBack",
               const text::FastString& vThumb = "VScrollBarThumb",
               const text::FastString& vBackground = "VScrollBarBackground",
               const text::FastString& hRightButton = "HScrollBarButtonRight",
               const text::FastString& hLeftButton = "HScrollBarButtonLeft",
               const text::FastString& hTrack = "HScrollBarBack",
               const text::FastString& hThumb = "HScrollBarThumb",
               const text::FastString& hBackground = "HScrollBarBackground");
    ~ScrollArea() override;

    void setClient(Widget* client);
    // Like setClient, and the area deletes the client it owned before and owns this one.
    void setOwnedClient(Widget* client);
    Widget* client() const { return _client; }
    ClientView* clientView() const { return _clientView; }
    void setMargins(double left, double right, double top, double bottom);
    Margins margins() const { return _margins; }
    void setStretchClient(bool width, bool height);
    // When off, shown bars lie over the view's edge instead of shrinking it.
    void setReserveBarSpace(bool on);

    ScrollBar* horizontalScrollBar() const { return _scrollBars[0]; }
    ScrollBar* verticalScrollBar() const { return _scrollBars[1]; }
    // The area takes the bar over; it must not be null.
    void setHorizontalScrollBar(ScrollBar* bar);
    void setVerticalScrollBar(ScrollBar* bar);
    bool isHorizontalBarShown() const { return _barShown[0]; }
    bool isVerticalBarShown() const { return _barShown[1]; }

    GuiVec2 scrollPosition() const;
    // Where a running scroll animation ends.
    GuiVec2 targetScrollPosition() const;
    void setScrollPosition(GuiVec2 position, bool animate = false);
    void setVerticalScrollPosition(double y, bool animate = false);
    // Shown or not.
    void setVerticalValue(double y);
    void scrollBy(GuiVec2 delta);
    void ensureVisible(const GuiRect& rect, bool animate = false, bool alignStart = false);
    // The rectangle is in the client's coordinates.
    void ensureVisibleWithFlags(const GuiRect& rect, int flags, bool animate = false);
    // Scrolls every scroll area among the widget's ancestors so that the widget shows; true when at
    // least one was met and each one met had a client.
    static bool scrollWidgetIntoView(Widget* widget, int flags = 0);
    void addNonScrollingChild(Widget* w);

    // The view rectangle in the area's coordinates, without the margins and the space of shown bars.
    // (Widget::visibleRect, the part the ancestors leave visible, is another thing.)
    GuiRect visibleRect() const;

    GuiVec2 sizeHintFor(GuiVec2 available) override;
    GuiVec2 sizeHint() override;
    void onResized() override;
    bool mouseWheel(MouseWheelEvent& e) override;
    void childAdded(Widget* child) override;
    void childRemoved(Widget* child) override;
    void childResized(Widget* child) override;

    util::Signal<double> OnScroll;
    util::Signal<double> OnVerticalScroll;
    util::Signal<double> OnHorizontalScroll;
    util::Signal<> OnClientResized;
    util::Signal<BarsShown> OnScrollBarsShownChanged;

protected:
    void updateGeometry();
    void barValueChanged(int index, double value);
    void placeClient();
    void connectBar(int index);
    void replaceBar(int index, ScrollBar* bar);
    void addOwnChild(Widget* w);

    ScrollBar* _scrollBars[2] = {nullptr, nullptr};
    util::Connection _barConnections[2];
    bool _barShown[2] = {false, false};
    bool _animateScrolling;
    bool _childrenModAllowed = false;
    ClientView* _clientView = nullptr;
    Widget* _client = nullptr;
    Widget* _ownedClient = nullptr;
    bool _stretchWidth = true;
    bool _stretchHeight = false;
    bool _reserveBarSpace = true;
    Margins _margins;
    bool _updating = false;
    std::set<Widget*> _nonScrollingChildren;
};

} // namespace oru::gui
