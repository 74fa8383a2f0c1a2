/*
 * Remembers the last text it was given and rebuilds the content only when a different one arrives.
 */
#include "plugin/common/gui/SimpleHTMLView.h"

#include "gui/FrameLayout.h"

namespace oru::plugin_common {

SimpleHTMLView::SimpleHTMLView() {}
SimpleHTMLView::~SimpleHTMLView() = default;
bool SimpleHTMLView::setText(const text::FastString& text)
{
    if (text == _text)
        return true;
    // rebuild() takes no argument, so the new text has to be in the member before the call.
    _text = text;
    return rebuild();
}
void SimpleHTMLView::setLinkOpener(const LinkOpener&) {}
bool SimpleHTMLView::isOpenableAddress(const text::FastString&) { return false; }
bool SimpleHTMLView::openLink(const text::FastString&) { return false; }
bool SimpleHTMLView::rebuild() { return false; }
bool SimpleHTMLView::buildDocument(gui::FrameLayout*, const text::FastString&) { return false; }

} // namespace oru::plugin_common
