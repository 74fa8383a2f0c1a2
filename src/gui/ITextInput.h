#pragma once
// What a widget that edits text offers to an input method: composed text arrives here, first as a
// composition that may still change, then as committed text; the input method asks where a
// character is drawn so that its candidate window sits beside it.

#include "gui/GuiGeometry.h"
#include "text/FastString.h"

#include <cstdint>
#include <vector>

namespace oru::gui {

// One clause of a composition, in text order; indices count characters of the composition text.
struct CompositionClause
{
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    bool decorated = true;
    ColorRGBAf color{0.0f, 0.0f, 0.0f, 1.0f};

    bool operator==(const CompositionClause& o) const
    {
        return start == o.start && length == o.length && decorated == o.decorated && color == o.color;
    }
};

using CompositionClauses = std::vector<CompositionClause>;

class ITextInput
{
public:
    virtual ~ITextInput();
    // The composition is final: the text replaces whatever composition the widget shows.
    virtual void commitText(const text::FastString32& text) = 0;
    // Shows a composition that is not final yet, with the caret at `cursor` (an index into the
    // text); an empty text without clauses and cursor 0 removes it.
    virtual void setComposition(const text::FastString32& text, const CompositionClauses& clauses,
                                std::size_t cursor) = 0;
    // In the widget's coordinates: the rectangle over `count` characters from `index` (counted from
    // the start of the composition); count 0 gives the caret rectangle at that index.
    virtual GuiRect characterRect(std::size_t index, std::size_t count) = 0;
};

} // namespace oru::gui
