#pragma once
// One collapsible stage of the Finishing Adjustments section (Toning, Vignette, Burn Edges, Image
// Borders): a header row with twirler, clickable caption and the stage's preset combo box, the
// panel below it, and the content layout inside the panel that the owner fills.

#include "gui/Button.h"
#include "gui/FrameLayout.h"
#include "plugin/common/gui/SpecialLayouts.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <vector>

namespace oru::filtermodule {
class ParameterModel;
}

namespace oru::gui {
class SnapPanel;
}

namespace oru::varnel {

class StyleSection : public gui::FrameLayout
{
public:
    // Takes over the panel, whose collapsed state the owner has set already.
    StyleSection(const util::SharedPtr<filtermodule::ParameterModel>& parameterModel, gui::SnapPanel* panel,
                 const text::FastString& presetParameterName, const text::FastString& caption);
    ~StyleSection() override;

    // The owner adds the stage's controls here (owned, top side).
    gui::FrameLayout* content() const { return _content; }
    gui::SnapPanel* panel() const { return _panel; }
    gui::ToggleButton* twirler() { return &_twirler; }
    gui::Pusher* captionButton() { return &_captionButton; }
    // The preset parameter's combo box; null when the parameter made none.
    gui::Widget* presetControl() const { return _presetControl; }
    // Connections that must end with the section.
    std::vector<util::ScopedConnection>& connections() { return _connections; }

private:
    gui::ToggleButton _twirler;
    gui::Pusher _captionButton;
    plugin_common::CenteredDoubleLinedFrameLayout _header;
    gui::SnapPanel* _panel;
    // Owned by the panel (its client layout); the section only keeps the pointer.
    gui::FrameLayout* _content;
    gui::Widget* _presetControl = nullptr;
    std::vector<util::ScopedConnection> _connections;
};

} // namespace oru::varnel
