#include "plugin/common/gui/FilterNamePanel.h"

namespace oru::plugin_common {

FilterNamePanel::FilterNamePanel() : gui::Widget(false, true)
{
    setStyleName(text::FastString("FilternamePanel"));
    setAutoSize(true);
}

FilterNamePanel::~FilterNamePanel() = default;

gui::GuiVec2 FilterNamePanel::sizeHint()
{
    return gui::GuiVec2(255, 71);
}

} // namespace oru::plugin_common
