#pragma once
// The style sheet as widgets see it: named parts drawn in named states, and metrics, strings,
// margins, fonts, icons and colours looked up by name. XmlStyle loads one from the style files.

#include "gui/GuiGeometry.h"
#include "math/Vec.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <vector>

namespace oru::imaging {
class Image;
}

namespace oru::gui {

class Canvas;
class Font;

struct Margins
{
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    friend bool operator==(const Margins&, const Margins&) = default;
};

using StyleNameList = util::SharedPtr<std::vector<text::FastString>>;

class Style
{
public:
    Style() = default;
    Style(const Style&) = delete;
    Style& operator=(const Style&) = delete;
    virtual ~Style();

    // Draws the named part in the named state into the rectangle; a missing part or state is drawn
    // as an opaque red rectangle.
    virtual void drawPart(Canvas& canvas, const GuiRect& rect, const text::FastString& part,
                          const text::FastString& state, const text::FastString& text) = 0;
    // The size the part needs for the text within the available size.
    virtual GuiVec2 partSize(const text::FastString& part, const GuiVec2& available,
                             const text::FastString& text) const = 0;
    virtual double metric(const text::FastString& widget, const text::FastString& key, double defaultValue) const = 0;
    virtual Margins margins(const text::FastString& widget, const text::FastString& key,
                            const Margins& defaultValue) const = 0;
    // Empty when missing.
    virtual text::FastString string(const text::FastString& widget, const text::FastString& key) const = 0;
    // Null when missing.
    virtual util::SharedPtr<Font> font(const text::FastString& name) const = 0;
    // The factor-1 picture of the icon; null when missing.
    virtual util::SharedPtr<imaging::Image> icon(const text::FastString& name) const = 0;
    // Pixel size of the factor-1 picture; (0, 0) when there is none.
    virtual math::Vec2i iconSize(const text::FastString& name) const = 0;
    // Draws the icon with its top-left corner at the position.
    virtual void drawIcon(Canvas& canvas, const GuiVec2& position, const text::FastString& name) = 0;
    // (0, 0, 0, 0) when missing.
    virtual ColorRGBAf color(const text::FastString& name) const = 0;
    virtual void setResolutionScale(double scale) = 0;

    virtual StyleNameList widgetNames() const = 0;
    virtual StyleNameList fontNames() const = 0;
    virtual StyleNameList partNames() const = 0;
    virtual StyleNameList imageNames() const = 0;
    virtual StyleNameList iconNames() const = 0;
    virtual StyleNameList colorNames() const = 0;

    // Reports the missing part and fills the rectangle opaque red so that it cannot go unnoticed.
    static void drawMissingPart(Canvas& canvas, const GuiRect& rect);
};

} // namespace oru::gui
