#pragma once
// The layout most panels, bars and dialogs are built on: children in bands along the four edges,
// in the order they were added, and at most one client widget that takes the space that remains.
// Its size hint follows from its children's, so nested frame layouts with auto-size on size
// themselves to their content.

#include "gui/Widget.h"

#include <cstdint>
#include <vector>

namespace oru::gui {

// Alignment flags (32-bit, the values of TextAlignment in gui/Font.h): 1 left, 2 right, both
// centred horizontally; 4 top, 8 bottom, both centred vertically. No bit on an axis fills the cell
// along that axis, so 0 stretches a child over its cell and 15 centres it at its own size.

class FrameLayout : public Layout
{
public:
    enum Side : std::int32_t
    {
        Left = 0,
        Right = 1,
        Top = 2,
        Bottom = 3,
        Fill = 4,
    };

    explicit FrameLayout(bool acceptsFocus = false, bool mouseFlag = true);
    // Deletes the owned widgets, last handed over first, whether or not they are still children.
    ~FrameLayout() override;

    // Null is ignored. Side Fill makes the widget the client, the spacings and alignment its own.
    void add(Widget* w, std::int32_t side, std::int32_t leftSpacing = 0, std::int32_t rightSpacing = 0,
             std::int32_t topSpacing = 0, std::int32_t bottomSpacing = 0, std::int32_t alignment = 0);
    // As add, and the layout deletes the widget in its destructor.
    void addOwned(Widget* w, std::int32_t side, std::int32_t leftSpacing = 0, std::int32_t rightSpacing = 0,
                  std::int32_t topSpacing = 0, std::int32_t bottomSpacing = 0, std::int32_t alignment = 0);
    // The child takes its cell but no space, and is raised above its siblings after every arrangement.
    void addOverlapping(Widget* w, std::int32_t side, std::int32_t leftSpacing = 0, std::int32_t rightSpacing = 0,
                        std::int32_t topSpacing = 0, std::int32_t bottomSpacing = 0, std::int32_t alignment = 0);
    void addOverlappingOwned(Widget* w, std::int32_t side, std::int32_t leftSpacing = 0,
                             std::int32_t rightSpacing = 0, std::int32_t topSpacing = 0,
                             std::int32_t bottomSpacing = 0, std::int32_t alignment = 0);
    // Inserts the entry before position index (0 .. itemCount()) of the side children.
    void insert(std::size_t index, Widget* w, std::int32_t side, std::int32_t leftSpacing = 0,
                std::int32_t rightSpacing = 0, std::int32_t topSpacing = 0, std::int32_t bottomSpacing = 0,
                std::int32_t alignment = 0);
    void insertOwned(std::size_t index, Widget* w, std::int32_t side, std::int32_t leftSpacing = 0,
                     std::int32_t rightSpacing = 0, std::int32_t topSpacing = 0, std::int32_t bottomSpacing = 0,
                     std::int32_t alignment = 0);
    void setOverlapping(Widget* w, bool overlapping);

    Widget* setClient(Widget* w, std::int32_t leftSpacing = 0, std::int32_t rightSpacing = 0,
                      std::int32_t topSpacing = 0, std::int32_t bottomSpacing = 0, std::int32_t alignment = 0);
    Widget* setOwnedClient(Widget* w, std::int32_t leftSpacing = 0, std::int32_t rightSpacing = 0,
                           std::int32_t topSpacing = 0, std::int32_t bottomSpacing = 0,
                           std::int32_t alignment = 0);
    Widget* client() const { return _clientWidget; }

    // Note the argument order: left, right, top, bottom.
    void setMargins(std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom);
    // mins = (left, top), maxs = (right, bottom); each truncated toward zero.
    void setMarginsRect(const GuiRect& margins);
    // 0 left, 1 right, 2 top, anything else bottom.
    std::int32_t margin(int index) const;
    void setSpacing(std::int32_t horizontal, std::int32_t vertical);
    std::int32_t horizontalSpacing() const { return _hSpacing; }
    std::int32_t verticalSpacing() const { return _vSpacing; }

    std::size_t itemCount() const { return _items.size(); }
    Widget* itemWidget(std::size_t index) const { return _items[index].widget; }
    std::int32_t itemSide(std::size_t index) const { return _items[index].side; }

    GuiVec2 sizeHintFor(GuiVec2 available) override;
    GuiVec2 sizeHint() override;
    void childRemoved(Widget* child) override;
    void arrange(Widget* cause) override;

    // A child's size as layouts take it: its current size unless it is auto-sized and not
    // animating, then its hint for the space offered; clamped to its minimum and maximum.
    static GuiVec2 measure(Widget* w, GuiVec2 available);
    // Sizes and places w in the cell by the alignment flags; positions rounded as floor(x + 0.5).
    static void placeInCell(Widget* w, const GuiRect& cell, std::int32_t alignment);
    static GuiVec2 alignedSize(Widget* w, const GuiRect& cell, std::int32_t alignment);
    static GuiVec2 alignedPosition(const GuiRect& cell, GuiVec2 size, std::int32_t alignment);

private:
    struct Item
    {
        Widget* widget = nullptr;
        std::int32_t side = Left;
        std::int32_t leftSpacing = 0;
        std::int32_t rightSpacing = 0;
        std::int32_t topSpacing = 0;
        std::int32_t bottomSpacing = 0;
        std::int32_t alignment = 0;
        bool overlapping = false;
    };

    void addEntry(const Item& item, std::size_t index);
    void applyMargins();

    std::vector<Item> _items;
    std::vector<Widget*> _ownedWidgets;
    Widget* _clientWidget = nullptr;
    std::int32_t _clientLeft = 0;
    std::int32_t _clientRight = 0;
    std::int32_t _clientTop = 0;
    std::int32_t _clientBottom = 0;
    std::int32_t _clientAlignment = 0;
    std::int32_t _marginLeft = 0;
    std::int32_t _marginTop = 0;
    std::int32_t _marginRight = 0;
    std::int32_t _marginBottom = 0;
    std::int32_t _hSpacing = 0;
    std::int32_t _vSpacing = 0;
};

} // namespace oru::gui
