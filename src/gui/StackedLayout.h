#pragma once
// A layout that shows exactly one of its children (the current page) over its whole rectangle minus
// four margins; switching pages may be animated by the viewport.

#include "gui/Widget.h"

#include <vector>

namespace oru::gui {

class WidgetAnimation;

class StackedLayout : public Layout
{
public:
    StackedLayout();
    // Deletes the pages handed over with addPage.
    ~StackedLayout() override;

    // Takes the page over; it stays hidden until it is made current.
    void addPage(Widget* page);
    // Position of the current page among the children in the order they were added, or -1.
    int currentIndex() const;
    // An index beyond the children selects the last child added. Takes the animation over.
    void setCurrentIndex(int index, WidgetAnimation* animation = nullptr);
    // Takes the animation over.
    void setCurrentWidget(Widget* page, WidgetAnimation* animation = nullptr);
    Widget* currentWidget() const { return _current; }
    void setMargins(double left, double right, double top, double bottom);
    // The children in the order they were added.
    const std::vector<Widget*>& pagesInOrder() const { return _children; }

    GuiVec2 sizeHint() override;
    void childAdded(Widget* child) override;
    void childRemoved(Widget* child) override;
    void arrange(Widget* cause) override;

private:
    void placeCurrent();

    Widget* _current = nullptr;
    double _leftMargin = 0.0;
    double _topMargin = 0.0;
    double _rightMargin = 0.0;
    double _bottomMargin = 0.0;
    std::vector<Widget*> _pages;
    std::vector<Widget*> _children;
};

} // namespace oru::gui
