#pragma once
// The gallery's widget tree: every widget of the library in its states, in three columns under
// captions, on the window background.

#include "gui/GuiGeometry.h"
#include "text/FastString.h"

#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace oru::gui {
class Icon;
class PopupDialog;
class Widget;
} // namespace oru::gui

namespace oru::gallery {

class Gallery
{
public:
    static constexpr double Width = 980;
    static constexpr double Height = 700;

    // Builds the tree on the page, a plain widget of the viewport's.
    explicit Gallery(gui::Widget* page);
    ~Gallery();
    Gallery(const Gallery&) = delete;
    Gallery& operator=(const Gallery&) = delete;

    // Puts the states that need the viewport (focus) in place; call after the style is set.
    void applyStates();
    // The first two icons of the icon row that overlap, as "a/b"; empty when none does.
    std::string overlappingIcons() const;

private:
    template <class W, class... A> W* make(gui::Widget* parent, gui::GuiRect r, A&&... args);
    void caption(gui::Widget* parent, double x, double y, const text::FastString& text);
    void buildButtons(gui::Widget* root);
    void buildValues(gui::Widget* root);
    void buildLists(gui::Widget* root);
    void buildMenusAndLayouts(gui::Widget* root);

    // Children after their parents, released in reverse.
    std::vector<std::unique_ptr<gui::Widget>> _widgets;
    std::vector<gui::Widget*> _focusLater;
    std::vector<std::pair<gui::Widget*, gui::GuiRect>> _placeAgain;
    std::vector<gui::Widget*> _openLater;
    // The icon row: its left end, and the icons, which know their size only once the style is set.
    double _iconsX = 0;
    std::vector<gui::Icon*> _icons;
    gui::PopupDialog* _dialog = nullptr;
};

} // namespace oru::gallery
