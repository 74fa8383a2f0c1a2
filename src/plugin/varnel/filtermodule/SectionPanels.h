#pragma once
// The pieces every section of the conversion editor's side panel is built from: the collapsible
// section with its header (twirler, caption, on/off box, reset), the header-less sub-section panel,
// and the small twirler-and-caption row that opens and closes a sub-section.

#include "text/FastString.h"
#include "util/Function.h"

namespace oru::filtermodule {
class ParameterBase;
}

namespace oru::gui {
class Pusher;
class SnapPanel;
class ToggleButton;
} // namespace oru::gui

namespace oru::plugin_common {
class CenteredDoubleLinedFrameLayout;
}

namespace oru::varnel {

class VarnelFilterModule;

// caption is shown as given (the callers pass the translated, upper-cased section name). Without an
// enable parameter the header has no on/off box.
gui::SnapPanel* createSectionPanel(VarnelFilterModule& module, const text::FastString& caption,
                                   filtermodule::ParameterBase* enableParameter, util::Function0<void> resetFunction,
                                   bool expanded);

// A collapsible panel without a visible header; the caller sets its client and collapsed state.
gui::SnapPanel* createSubSectionPanel(VarnelFilterModule& module);

// The twirler and caption row over a sub-section. The caller places the twirler and the label into
// the strip (margins differ per section); a click on the label toggles the twirler.
struct SubSectionHeader
{
    plugin_common::CenteredDoubleLinedFrameLayout* strip = nullptr;
    gui::ToggleButton* twirler = nullptr;
    gui::Pusher* label = nullptr;
};
// title is translated here. The strip owns nothing yet.
SubSectionHeader createSubSectionHeader(const text::FastString& title);
// Places twirler and label into the strip (owned) with the given twirler and label margins.
void placeSubSectionHeader(const SubSectionHeader& header, int twirlerLeft, int twirlerTop, int twirlerBottom,
                           int labelTop, int labelBottom);

// Wires a sub-section panel to its header row and its sticky flag: the panel starts as the flag
// says, the twirler shows and drives it, and every change is stored back.
void bindSubSection(VarnelFilterModule& module, gui::SnapPanel* panel, const SubSectionHeader& header, int flag);

} // namespace oru::varnel
