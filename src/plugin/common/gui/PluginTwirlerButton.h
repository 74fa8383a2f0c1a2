#pragma once
// The header bar of a collapsible section: a small twirler toggle, an optional on/off check box,
// the caption (a toggle spanning the rest of the bar) and an optional reset button. A click on the
// twirler or the caption moves both toggles and reports the new collapsed state once; the header
// collapses nothing itself.

#include "plugin/common/gui/helpsystem/WidgetRegistration.h"
#include "gui/Button.h"
#include "gui/FrameLayout.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <memory>
#include <vector>

namespace oru::filtermodule {
class ParameterBase;
}

namespace oru::gui {
class Checkbox;
class MouseEvent;
} // namespace oru::gui

namespace oru::plugin_common {

class SeparatorLine;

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
    // The on/off box is the check box bound to the parameter, or none when the parameter is not
    // shown as a check box. The parameter must outlive the header.
    PluginTwirlerButton(filtermodule::ParameterBase* parameter, const text::FastString& caption, bool collapsed,
                        bool resetShown, const text::FastString& headerStyle = text::FastString(),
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
    // Top line first; a header with fewer lines colours those it has. No repaint.
    void setLineColors(const gui::ColorRGBAf& top, const gui::ColorRGBAf& bottom);
    const std::vector<util::SharedPtr<SeparatorLine>>& lines() const { return _lines; }
    // Each help id is registered once.
    void registerCheckboxHelp(const text::FastString& helpId);
    void registerResetHelp(const text::FastString& helpId);

    gui::GuiVec2 sizeHint() override;

    gui::ToggleButton* twirler() { return &_twirler; }
    gui::ToggleButton* captionButton() { return &_captionButton; }
    gui::Button* resetButton() { return &_resetButton; }
    gui::Checkbox* checkbox() const { return _checkbox.get(); }

    util::Signal<int> OnCollapsedChanged;
    util::Signal<int> OnCheckedChanged;
    util::Signal<int> OnUserChecked;
    util::Signal<> OnReset;
    util::Signal<gui::MouseEvent> OnDragStart;
    util::Signal<gui::MouseEvent> OnDrag;
    util::Signal<gui::MouseEvent> OnDragFinish;

private:
    void setUp(const text::FastString& headerStyle, const text::FastString& captionStyle,
               const text::FastString& twirlerStyle, const text::FastString& checkboxStyle,
               const text::FastString& resetStyle, int lineFlags);
    void toggled(bool collapsed);
    void registerHelp(gui::Widget* widget, const text::FastString& helpId);

    gui::ToggleButton _twirler;
    std::unique_ptr<gui::Checkbox> _checkbox;
    gui::ToggleButton _captionButton;
    gui::Button _resetButton;
    bool _resetShown;
    bool _twirlerShown;
    bool _collapsed;
    bool _inUpdate = false;
    bool _twirlEnabled = true;
    bool _boxFollowsParameter = false;
    std::vector<util::ScopedConnection> _connections;
    std::vector<util::SharedPtr<SeparatorLine>> _lines;
    double _headerHeight = 30;
    WidgetRegistration _helpRegistration;
};

} // namespace oru::plugin_common
