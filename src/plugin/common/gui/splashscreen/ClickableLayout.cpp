/*
 * Lays one button over a frame layout and keeps it at full size and in front as the layout is
 * resized or filled.
 */
#include "plugin/common/gui/splashscreen/ClickableLayout.h"

#include "gui/Pusher.h"

namespace oru::plugin_common {

using text::FastString;

ClickableLayout::ClickableLayout(const FastString& stylePart)
    : _pusher(new gui::Pusher(FastString(), stylePart, FastString("Button"), false))
{
    _pusher->setAutoSize(false);
    addChild(_pusher.get());
}

// The pusher belongs to the unique_ptr, which is destroyed before the base class, so it is
// detached first.
ClickableLayout::~ClickableLayout()
{
    if (_pusher && _pusher->parent() == this)
        removeChild(_pusher.get());
}

util::Connection ClickableLayout::connectClicked(const util::Function1<void, const int&>& slot)
{
    return _pusher->OnClick.connect(slot);
}

void ClickableLayout::onResized()
{
    gui::FrameLayout::onResized();
    if (_pusher)
        _pusher->resize(size());
}

void ClickableLayout::childAdded(gui::Widget* child)
{
    gui::FrameLayout::childAdded(child);
    if (_pusher && child != _pusher.get() && _pusher->parent() == this)
        _pusher->raise();
}

} // namespace oru::plugin_common
