#include "gui/Icon.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/Style.h"
#include "imaging/Image.h"

#include <cmath>

namespace oru::gui {

Icon::Icon(const text::FastString& iconName) : Widget(false, false), _iconName(iconName) {}

Icon::~Icon() = default;

void Icon::setIconName(const text::FastString& name)
{
    _iconName = name;
    readStyle();
    update();
}

void Icon::setImage(const util::SharedPtr<imaging::Image>& image)
{
    const bool iconImage = bool(image);
    ORU_ASSERT(iconImage);
    _image = image;
    updateAutoSize();
}

GuiVec2 Icon::sizeHint() { return _iconSize; }

void Icon::paint(Canvas& canvas)
{
    const double w = width();
    const double h = height();
    if (_image) {
        // Nothing in the program sets an image; reaching this is worth a report, then it is drawn.
        ORU_ASSERT(0);
        const math::Vec2i extent = _image->size();
        const GuiVec2 topLeft(std::floor(w / 2 - extent.x / 2.0 + 0.5), std::floor(h / 2 - extent.y / 2.0 + 0.5));
        canvas.drawImage(GuiRect(topLeft.x, topLeft.y, extent.x, extent.y), CornerColors(), 0, _image, true, 0);
        return;
    }
    if (_iconName.empty())
        return;
    if (Style* s = style()) {
        // The style draws an icon at its own size; a widget larger than that shows it centred.
        const math::Vec2i extent = s->iconSize(_iconName);
        s->drawIcon(canvas,
                    GuiVec2(std::floor((w - extent.x) / 2 + 0.5), std::floor((h - extent.y) / 2 + 0.5)), _iconName);
    }
}

void Icon::styleChanged() { readStyle(); }

void Icon::readStyle()
{
    if (Style* s = style(); s && !_iconName.empty()) {
        const math::Vec2i extent = s->iconSize(_iconName);
        _iconSize = GuiVec2(extent.x, extent.y);
    }
    updateAutoSize();
}

} // namespace oru::gui
