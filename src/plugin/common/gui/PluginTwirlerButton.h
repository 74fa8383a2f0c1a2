#pragma once
// The header bar of a collapsible section: a small twirler toggle, an optional on/off check box,
// the caption (a toggle spanning the rest of the bar) and an optional reset button. A click on the
// twirler or the caption moves both toggles and reports the new collapsed state once; the header
// collapses nothing itself.

#include "gui/Button.h"
#include "gui/FrameLayout.h"
#include "util/Signal.h"

#include <memory>
#include <vector>

namespace oru::gui {
class Checkbox;
}

namespace oru::plugin_common {

class PluginTwirlerButton : public gui::FrameLayout
{
public:
    enum LineFlags
    {
        TopLine = 1,
        BottomLine = 2,
    };

    // An empty style name keeps that part's default look.
    PluginTwirlerButton(const text::FastString& caption, bool collapsed, bool withCheckbox, bool resetShown,
                        const text::FastString& headerStyle = text::FastString(),
                        const text::FastString& captionStyle = text::FastString(),
                        const text::FastString& twirlerStyle = text::FastString(),
                        const text::FastString& checkboxStyle = text::FastString(),
                        const text::FastString& resetStyle = text::FastString(), bool twirlerShown = true,
                        int lineFlags = 0);
    ~PluginTwirlerButton() override;

    bool isCollapsed() const { return _collapsed; }
    // Moves both toggles; reports nothing.
    void setCollapsed(bool collapsed);
    // The on/off box's state; false without a box.
    bool isChecked() const;
    void setChecked(bool checked, bool notify = true);
    // While off, the toggles are disabled and clicks change nothing.
    void setTwirlEnabled(bool enabled);
    bool isTwirlEnabled() const { return _twirlEnabled; }
    void setResetButtonVisible(bool visible);
    text::FastString caption() const;
    // Replaces the height of the size hint when above 0.
    void setHeaderHeight(double height);

    gui::GuiVec2 sizeHint() override;

    gui::ToggleButton* twirler() { return &_twirler; }
    gui::ToggleButton* captionButton() { return &_captionButton; }
    gui::Button* resetButton() { return &_resetButton; }
    gui::Checkbox* checkbox() const { return _checkbox.get(); }

    util::Signal<int> OnCollapsedChanged;
    util::Signal<int> OnCheckedChanged;
    util::Signal<int> OnUserChecked;
    util::Signal<> OnReset;

private:
    void toggled(bool collapsed);

    gui::ToggleButton _twirler;
    std::unique_ptr<gui::Checkbox> _checkbox;
    gui::ToggleButton _captionButton;
    gui::Button _resetButton;
    bool _resetShown;
    bool _twirlerShown;
    bool _collapsed;
    bool _inUpdate = false;
    bool _twirlEnabled = true;
    std::vector<util::ScopedConnection> _connections;
    double _headerHeight = 30;
};

} // namespace oru::plugin_common
