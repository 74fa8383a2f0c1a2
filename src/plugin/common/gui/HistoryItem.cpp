#include "plugin/common/gui/HistoryItem.h"

#include "gui/Font.h"

namespace oru::plugin_common {

HistoryItem::HistoryItem(const text::FastString& caption, int row, bool isState, const text::FastString& fontStyle,
                         const gui::ColorRGBAf& baseColour)
    : _row(row), _text(caption), _isState(isState), _fontStyle(fontStyle), _colour(baseColour), _baseColour(baseColour)
{
}
HistoryItem::~HistoryItem() = default;
void HistoryItem::paint(gui::Canvas&) {}
void HistoryItem::mouseEnter(gui::MouseEvent&) {}
void HistoryItem::mouseLeave() {}
bool HistoryItem::mouseDown(gui::MouseButtonEvent&) { return false; }
void HistoryItem::styleChanged() {}
void HistoryItem::setCurrent(bool current) { _current = current; }
void HistoryItem::setGreyed(bool greyed) { _greyed = greyed; }
void HistoryItem::fitTexts(double, double&, double&) {}

} // namespace oru::plugin_common
