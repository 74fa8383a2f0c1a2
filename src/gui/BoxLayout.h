#pragma once
// A layout that stacks its children one after another in one of four directions, each at its own
// size hint; a stretched entry spans the layout's whole cross extent.

#include "gui/Widget.h"

#include <cstdint>
#include <vector>

namespace oru::gui {

class BoxLayout : public Layout
{
public:
    enum Direction : std::int32_t
    {
        BottomToTop = 0,
        TopToBottom = 1,
        RightToLeft = 2,
        LeftToRight = 3,
    };

    BoxLayout();
    explicit BoxLayout(std::int32_t direction);

    void add(Widget* widget);
    void addStretched(Widget* widget);
    // Rotate the given entries to the first (front) or last (back) position, then arrange.
    void moveToFront(Widget* widget);
    void moveToFront(const std::vector<Widget*>& widgets);
    void moveToBack(Widget* widget);
    void moveToBack(const std::vector<Widget*>& widgets);

    bool isHorizontal() const { return _direction == RightToLeft || _direction == LeftToRight; }
    std::int32_t direction() const { return _direction; }
    // The stacked widgets in order, for inspection.
    std::vector<Widget*> entries() const;

    GuiVec2 sizeHintFor(GuiVec2 available) override;
    GuiVec2 sizeHint() override;
    void childAdded(Widget* child) override;
    void childRemoved(Widget* child) override;
    void childResized(Widget* child) override;
    void childMoved(Widget* child) override;
    void arrange(Widget* cause) override;

private:
    struct Entry
    {
        Widget* widget;
        bool stretch;
    };

    void append(Widget* widget, bool stretch);
    bool hasEntry(const Widget* widget) const;

    std::vector<Entry> _entries;
    std::int32_t _direction = TopToBottom;
};

} // namespace oru::gui
