/*
 * Builds the dialog's bottom line with its two buttons and passes their clicks on to whoever
 * connects. The frame creates the buttons and keeps ownership, while the line only places them.
 * The line's fixed height is also what contentHeight() subtracts to tell how much room the
 * sections have.
 */
#include "plugin/common/gui/optionsdialog/OptionsFrame.h"

#include "gui/Pusher.h"
#include "i18n/Translate.h"

namespace oru::plugin_common {

using text::FastString;

namespace {

constexpr std::int32_t CentredVertically = 4 | 8;

} // namespace

OptionsFrame::ButtonLine::ButtonLine(gui::Pusher* ok, gui::Pusher* cancel)
{
    setStyleName(FastString("BottomBarBGNoSizeBtn"));
    resize(500, ButtonLineHeight);
    // Keeps the line at ButtonLineHeight; if it grew with its buttons, contentHeight() would be
    // wrong.
    setAutoSize(false);
    // OK is added first and so takes the right edge, with CANCEL to its left.
    add(ok, Right, 0, 3, 0, 0, CentredVertically);
    add(cancel, Right, 0, 1, 0, 0, CentredVertically);
}

OptionsFrame::ButtonLine::~ButtonLine() = default;

// The line's constructor uses both buttons, so _ok and _cancel must stay declared before
// _buttonLine in the class.
OptionsFrame::OptionsFrame()
    : _ok(new gui::Pusher(i18n::translate(FastString("OK")), FastString("BottomBarButtonFocus"),
                          FastString("Button"), true)),
      _cancel(new gui::Pusher(i18n::translate(FastString("CANCEL")), FastString("BottomBarButton"),
                              FastString("Button"), true)),
      _buttonLine(new ButtonLine(_ok, _cancel))
{
    for (gui::Pusher* button : {_ok, _cancel}) {
        button->resize(87, 25);
        button->setAutoSize(false);
    }
    setAutoSize(true);
    add(_buttonLine, Bottom);
}

OptionsFrame::~OptionsFrame()
{
    // The buttons sit in the line but belong to the frame: free them once the line has let go.
    removeChild(_buttonLine);
    delete _buttonLine;
    delete _ok;
    delete _cancel;
    _buttonLine = nullptr;
}

util::Connection OptionsFrame::connectOk(util::Signal<int>::Slot slot)
{
    return _ok->OnClick.connect(std::move(slot));
}

util::Connection OptionsFrame::connectCancel(util::Signal<int>::Slot slot)
{
    return _cancel->OnClick.connect(std::move(slot));
}

double OptionsFrame::contentHeight() const
{
    // A frame 400 high leaves 366 for the sections.
    return height() - ButtonLineHeight;
}

} // namespace oru::plugin_common
