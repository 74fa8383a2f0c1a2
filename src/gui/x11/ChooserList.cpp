/*
 * Scrolls the list, moves its current row and finds names by prefix, passing to ListCtrl whatever
 * it does not handle itself. Only typing keeps state between calls: _typed grows with each
 * character and starts afresh after a gap of more than a second.
 */
#include "gui/x11/ChooserList.h"

#include "gui/ScrollBar.h"
#include "text/Utf.h"

namespace oru::gui {

using text::FastString;

ChooserList::ChooserList() : ListCtrl(true, FastString("ListCtrl"), FastString("ToolbarButton")) {}

bool ChooserList::mouseWheel(MouseWheelEvent& e)
{
    if (_barShown[1] && e.delta.y != 0.0) {
        // Counted from the bar's target, not its shown position, so notches that arrive during an
        // animated scroll add up.
        ScrollBar* bar = _scrollBars[1];
        bar->setValue(bar->targetValue() - pane()->rowHeight() * e.delta.y, _animateScrolling);
    }
    if (e.delta.x != 0.0) {
        // The copy has no vertical part, otherwise the base class would get the movement handled
        // above a second time.
        MouseWheelEvent across(e);
        across.delta.y = 0.0;
        ListCtrl::mouseWheel(across);
    }
    return true;
}

bool ChooserList::keyDown(KeyEvent& e)
{
    switch (e.key) {
    case 33: // Page Up
    case 34: // Page Down
    case 35: // End
    case 36: // Home
    case 38: // Up
    case 40: // Down
        // With no current row, the first navigation key picks row 0, even when it is End.
        if (!items().empty() && pane()->currentRow() < 0)
            pane()->setCurrentRow(0);
        else
            pane()->handleKey(e.key);
        return true;
    default:
        return ListCtrl::keyDown(e);
    }
}

bool ChooserList::charInput(std::uint32_t code)
{
    if (code < 0x20 || code == 0x7F)
        return false;
    const auto now = std::chrono::steady_clock::now();
    // A pause starts a new name.
    if (now - _lastTyped > std::chrono::milliseconds(1000))
        _typed.clear();
    _lastTyped = now;
    char utf8[4];
    _typed.append(utf8, text::encodeUtf8(code, utf8));
    // Both sides are upper-cased, so "a" then "b" finds "Abc". Without a match the current row
    // stays and the prefix is kept.
    const std::string wanted = FastString(_typed).toUpper().toStdString();
    const std::vector<ListItem>& rows = items();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].text.toUpper().toStdString().compare(0, wanted.size(), wanted) == 0) {
            if (pane()->currentRow() != std::int64_t(i))
                pane()->setCurrentRow(std::int64_t(i));
            break;
        }
    }
    return true;
}

} // namespace oru::gui
