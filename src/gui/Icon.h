#pragma once
// A named icon of the style sheet shown at the icon's own size; presses pass through to the widget
// below.

#include "gui/Widget.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

namespace oru::imaging {
class Image;
}

namespace oru::gui {

class Icon : public Widget
{
public:
    explicit Icon(const text::FastString& iconName);
    ~Icon() override;

    void setIconName(const text::FastString& name);
    const text::FastString& iconName() const { return _iconName; }
    // Drawn instead of the named icon; the program itself never sets one.
    void setImage(const util::SharedPtr<imaging::Image>& image);

    GuiVec2 sizeHint() override;
    void paint(Canvas& canvas) override;
    void styleChanged() override;
    void readStyle();

private:
    text::FastString _iconName;
    util::SharedPtr<imaging::Image> _image;
    GuiVec2 _iconSize{0.0, 0.0};
};

} // namespace oru::gui
