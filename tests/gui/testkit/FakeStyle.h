#pragma once
// A style sheet that knows every part: drawing one records "drawPart <part> <state> <device rect>"
// on a recording canvas (and in its own list on any canvas).

#include "gui/Style.h"

#include <string>
#include <vector>

namespace oru::gui::testkit {

class FakeStyle : public Style
{
public:
    void drawPart(Canvas& canvas, const GuiRect& rect, const text::FastString& part,
                  const text::FastString& state, const text::FastString& text) override;

    std::vector<std::string> drawn;
};

} // namespace oru::gui::testkit
