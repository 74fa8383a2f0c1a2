/*
 * Assembles a collapsible stage from a header row and a panel that the caller supplies, and keeps
 * the two in step. A click on the caption toggles the twirler, and the twirler's change signal
 * collapses or expands the panel, so both ways of clicking take one path. The panel must be
 * non-null and already in its starting state, because the constructor reads that state.
 * Destruction follows a fixed order, since the header is a member while the panel is on the heap.
 */
#include "plugin/varnel/filtermodule/ControlHelp.h"
#include "plugin/varnel/filtermodule/StyleSection.h"

#include "filtermodule/ParameterModel.h"
#include "gui/SnapPanel.h"
#include "plugin/varnel/filtermodule/ParameterControl.h"

namespace oru::varnel {

namespace {

const gui::ColorRGBAf upperLineColor{0.92f, 0.92f, 0.92f, 1.0f};
const gui::ColorRGBAf lowerLineColor{0.82f, 0.82f, 0.82f, 1.0f};

} // namespace

StyleSection::StyleSection(const util::SharedPtr<filtermodule::ParameterModel>& parameterModel, gui::SnapPanel* panel,
                           const text::FastString& presetParameterName, const text::FastString& caption)
    : gui::FrameLayout(false, false),
      _twirler(text::FastString(), text::FastString("SimpleTwirlerButtonLeft"), text::FastString("TwirlerButton"),
               true),
      _captionButton(caption, text::FastString("TwirlerLabel"), text::FastString("TwirlerLabelButton"), false),
      _header(upperLineColor, lowerLineColor, false, false), _panel(panel), _content(new gui::FrameLayout())
{
    setAutoSize(true);
    _twirler.setAutoSize(true);
    _captionButton.setAutoSize(true);
    _header.setAutoSize(true);

    _header.setStyleName(text::FastString("TwirlerButtonSeparator"));
    _header.add(&_twirler, Left, 6, 0, 2, 2);
    _header.add(&_captionButton, Left, 0, 0, 2, 2, 12);

    // Without a model the control stays null, and the header then consists of twirler and caption
    // alone.
    if (parameterModel)
        _presetControl = createParameterControl(presetParameterName, *parameterModel);
    if (_presetControl) {
        _presetControl->setStyleName(text::FastString("ZuComboBoxDark"));
        _presetControl->setMinimumSize(gui::GuiVec2(95, 18));
        _presetControl->setMaximumSize(gui::GuiVec2(95, 18));
        _header.addOwned(_presetControl, Right, 0, 14, 8, 8);
    }

    registerControlHelp(&_header, text::FastString("Varnel_Effect_") + presetParameterName, caption);
    gui::ToggleButton* twirler = &_twirler;
    _captionButton.OnClick.connect([twirler](int) { twirler->toggle(); });
    // Set before the handler below is connected, so showing the initial state does not itself
    // drive the panel. Checked means expanded: a collapsed panel gives an unchecked twirler.
    _twirler.setChecked(!_panel->isCollapsed());
    gui::SnapPanel* p = _panel;
    _twirler.OnCheckedChanged.connect([p](bool checked) { p->setCollapsed(!checked, true); });

    _content->setMargins(24, 20, 0, 14);
    _content->setAutoSize(true);
    // The panel owns the content layout; the section keeps a plain pointer to it.
    _panel->setClientLayout(_content);

    // Added without ownership: the header is a member, and the destructor deletes the panel
    // itself.
    add(&_header, Top);
    add(_panel, Top);
}

StyleSection::~StyleSection()
{
    // Connections go first, so none of them can call into the section during teardown. The
    // children are then detached before the panel is deleted, leaving the layout no pointer to a
    // dead widget.
    _connections.clear();
    // Deleting the panel deletes its client, the content layout.
    removeAllChildren();
    delete _panel;
    _panel = nullptr;
    _content = nullptr;
}

} // namespace oru::varnel
