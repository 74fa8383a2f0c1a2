#pragma once
// Text in a rectangle: split into lines at line feeds, each line wrapped or shortened with an
// ellipsis by the wrap mode, and every resulting line given its own rectangle by the alignment.
// Only measures (through the style's font); the caller draws each line, aligned left and top in
// its rectangle.

#include "gui/GuiGeometry.h"
#include "text/FastString.h"
#include <functional>
#include <utility>
#include <vector>

namespace oru::gui {

struct TextStyle;

// The numbers of the style sheet's "wrapmode" words; any other value wraps nothing.
enum WrapMode : int
{
    WrapNone = 0,
    WrapChar = 1,
    WrapWord = 2,
    WrapFrontEllipsis = 3,
    WrapBackEllipsis = 4,
    WrapCenterEllipsis = 5,
    WrapPathEllipsis = 6,
    WrapWordEllipsis = 7,
};

using TextLine = std::pair<GuiRect, text::FastString>;
using TextLine32 = std::pair<GuiRect, text::FastString32>;
using TextLineSink = std::function<void(const GuiRect&, const text::FastString32&)>;

// The style must carry a font. Lines are appended to `lines` in order.
void layoutText(const GuiRect& rect, const text::FastString& text, const TextStyle& style, int wrapMode,
                std::vector<TextLine>& lines);
void layoutText(const GuiRect& rect, const text::FastString32& text, const TextStyle& style, int wrapMode,
                std::vector<TextLine32>& lines);
// Delivers each line to the function instead.
void layoutText(const GuiRect& rect, const text::FastString32& text, const TextStyle& style, int wrapMode,
                const TextLineSink& deliver);

} // namespace oru::gui
