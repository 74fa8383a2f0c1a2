/*
 * Builds the collapsible panels of the side panel and connects their headers, the stored collapse
 * flags and the scrolling. A section panel comes complete with a header that drives it, while a
 * sub-section is put together in steps: panel, header, placing the header, then binding the two.
 * The flags live in the module's FilterUIStickyness and are written when a panel reports that it
 * opened or closed. Panel animations call back into the module's scrollToWidget, so the module has
 * to outlive the panels made here.
 */
#include "plugin/varnel/filtermodule/SectionPanels.h"

#include "assert/Assert.h"
#include "filtermodule/Parameter.h"
#include "gui/Button.h"
#include "gui/ScrollArea.h"
#include "gui/SnapPanel.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/PluginTwirlerButton.h"
#include "plugin/common/gui/SpecialLayouts.h"
#include "plugin/varnel/filtermodule/ControlHelp.h"
#include "plugin/varnel/filtermodule/FilterUIStickyness.h"
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"

namespace oru::varnel {

namespace {

// Colours of the two lines on a sub-section header's strip, the lighter one on top.
const gui::ColorRGBAf upperLineColor{0.92f, 0.92f, 0.92f, 1.0f};
const gui::ColorRGBAf lowerLineColor{0.82f, 0.82f, 0.82f, 1.0f};

// The panel scrolls into view when it has finished expanding.
void bindScrollIntoView(VarnelFilterModule& module, gui::SnapPanel* panel)
{
    // The module is captured by reference and the panel by pointer; the panel owns the signal, so
    // its pointer is good whenever the handler runs. The collapsed state is asked for during the
    // call, so an animation that closes the panel scrolls nothing.
    panel->OnAnimation.connect([&module, panel](const gui::WidgetAnimationEvent&) {
        module.scrollToWidget(panel, util::Function0<bool>([panel] { return panel->isCollapsed(); }));
    });
}

gui::SnapPanel* newSectionSnapPanel()
{
    auto* panel = new gui::SnapPanel(gui::SnapPanel::HeaderTop, text::FastString("ZuSidePanelBG"),
                                     text::FastString("VarnelEditSnapPanelHeader"), text::FastString("SnapPanel"));
    panel->setAutoSize(true);
    return panel;
}

// Steps shared by the section panels: header, its connections, the initial state.
gui::SnapPanel* buildSectionPanel(VarnelFilterModule& module, const text::FastString& caption,
                                  filtermodule::ParameterBase* enableParameter,
                                  util::Function0<void> resetFunction, bool collapsed)
{
    gui::SnapPanel* panel = newSectionSnapPanel();
    const text::FastString background("TwirlerButtonBackground");
    const text::FastString box("ZuCheckboxFlat");
    const int lines = plugin_common::PluginTwirlerButton::TopLine | plugin_common::PluginTwirlerButton::BottomLine;
    // A section whose switch is missing gets a header without the on/off box rather than none.
    auto* header = enableParameter
                       ? new plugin_common::PluginTwirlerButton(enableParameter, caption, collapsed, true, background,
                                                                text::FastString(), text::FastString(), box,
                                                                text::FastString(), true, lines)
                       : new plugin_common::PluginTwirlerButton(caption, collapsed, false, true, background,
                                                                text::FastString(), text::FastString(), box,
                                                                text::FastString(), true, lines);
    // The panel takes the header over, which is why the header's handlers below may keep a plain
    // pointer to the panel.
    panel->setOwnedHeaderWidget(header);
    // The help id is made from the switch's name, so a section without a switch gets no help.
    if (enableParameter)
        registerControlHelp(header, text::FastString("Varnel_Section_") + enableParameter->name(), caption);
    // The header leads and the panel follows: the signal carries an int, and a value other than 0
    // means collapsed.
    header->OnCollapsedChanged.connect([panel](int c) { panel->setCollapsed(c != 0, true); });
    // The function is copied into the handler, so it must not refer to the caller's locals. An
    // empty function is allowed and makes the reset do nothing.
    header->OnReset.connect([resetFunction] {
        if (!resetFunction.empty())
            resetFunction();
    });
    // The header was constructed with the same value, so header and panel start in agreement.
    panel->setCollapsed(collapsed, true);
    bindScrollIntoView(module, panel);
    return panel;
}

} // namespace

// Takes the expanded state and inverts it for the shared builder. It does not store later changes:
// a caller that wants them kept connects OnExpandedChanged itself, as the Global Adjustments
// builder does.
gui::SnapPanel* createSectionPanel(VarnelFilterModule& module, const text::FastString& caption,
                                   filtermodule::ParameterBase* enableParameter, util::Function0<void> resetFunction,
                                   bool expanded)
{
    return buildSectionPanel(module, caption, enableParameter, std::move(resetFunction), !expanded);
}

// Unlike createSectionPanel, this reads the starting state from its own sticky flag and also
// stores later changes. Without a sticky object the section starts open.
gui::SnapPanel* VarnelFilterModule::createControlPointSectionPanel(const text::FastString& caption,
                                                                   filtermodule::ParameterBase* enableParameter,
                                                                   util::Function0<void> resetFunction)
{
    const bool collapsed = _stickyness && _stickyness->flag(FilterUIStickyness::CollapseControlPoint);
    gui::SnapPanel* panel = buildSectionPanel(*this, caption, enableParameter, std::move(resetFunction), collapsed);
    FilterUIStickyness* sticky = _stickyness;
    panel->OnExpandedChanged.connect([sticky](bool expanded) {
        if (sticky)
            sticky->setFlag(FilterUIStickyness::CollapseControlPoint, !expanded);
    });
    return panel;
}

// Returns a panel without content and without a restored state. The caller sets the client layout
// and either calls bindSubSection or restores and stores the collapse flag itself.
gui::SnapPanel* createSubSectionPanel(VarnelFilterModule& module)
{
    auto* panel = new gui::SnapPanel(gui::SnapPanel::HeaderTop, text::FastString("ZuSidePanelBG"),
                                     text::FastString("EditSnapPanelHeader"),
                                     text::FastString("SnapPanelWithoutButton"));
    bindScrollIntoView(module, panel);
    return panel;
}

// Makes the three widgets and links them, but does not yet put the twirler and label into the
// strip. Until placeSubSectionHeader does so, they have no owner.
SubSectionHeader createSubSectionHeader(const text::FastString& title)
{
    SubSectionHeader h;
    h.twirler = new gui::ToggleButton(text::FastString(), text::FastString("SimpleTwirlerButtonLeft"),
                                      text::FastString("TwirlerButton"), true);
    h.label = new gui::Pusher(i18n::translate(title), text::FastString("TwirlerLabel"),
                              text::FastString("TwirlerLabelButton"), false);
    h.strip = new plugin_common::CenteredDoubleLinedFrameLayout(upperLineColor, lowerLineColor, false, true);
    h.twirler->setAutoSize(true);
    h.label->setAutoSize(true);
    // Setting the metrics name again makes the label read its style metrics.
    h.label->setMetricsName(text::FastString("TwirlerLabelButton"));
    h.strip->setAutoSize(true);
    h.strip->setStyleName(text::FastString("TwirlerButtonSeparator"));
    // The handler captures this pointer and not the struct, which is a local returned by value.
    gui::ToggleButton* twirler = h.twirler;
    // A click on the label toggles the twirler, so it takes the same path to the panel as a click
    // on the twirler itself.
    h.label->OnClick.connect([twirler](int) { twirler->toggle(); });
    // The id uses the untranslated title, so it stays the same in every language; only the
    // displayed title is translated.
    registerControlHelp(h.strip, text::FastString("Varnel_Group_") + title, i18n::translate(title));
    return h;
}

// Hands the twirler and label over to the strip, so it must be called just once for a header. The
// caller still has to place the strip itself.
void placeSubSectionHeader(const SubSectionHeader& header, int twirlerLeft, int twirlerTop, int twirlerBottom,
                           int labelTop, int labelBottom)
{
    header.strip->addOwned(header.twirler, gui::FrameLayout::Left, twirlerLeft, 0, twirlerTop, twirlerBottom);
    header.strip->addOwned(header.label, gui::FrameLayout::Left, 0, 0, labelTop, labelBottom, 12);
}

// Restores the panel first, then copies its state to the twirler, and connects each signal only
// after the matching state is set. In the other order the restoring itself could write the flag or
// drive the panel.
void bindSubSection(VarnelFilterModule& module, gui::SnapPanel* panel, const SubSectionHeader& header, int flag)
{
    FilterUIStickyness* sticky = module.stickyness();
    // The cast does not check the range; the value must be below FlagCount because it indexes the
    // flag array.
    const auto f = static_cast<FilterUIStickyness::Flag>(flag);
    // Without a sticky object the sub-section starts collapsed.
    panel->setCollapsed(sticky ? sticky->flag(f) : true, true);
    panel->OnExpandedChanged.connect([sticky, f](bool expanded) {
        if (sticky)
            sticky->setFlag(f, !expanded);
    });
    header.twirler->setChecked(!panel->isCollapsed());
    // Only the twirler drives the panel here, so later changes should be made through the twirler
    // to keep the two in step.
    header.twirler->OnCheckedChanged.connect([panel](bool checked) { panel->setCollapsed(!checked, true); });
}

// Scrolls the upper area until the widget is visible, unless the given function returns true at
// the time of the call.
void VarnelFilterModule::scrollToWidget(gui::Widget* widgetToShow, const util::Function0<bool>& doNothingFunc)
{
    // Both conditions are tested again below, so where assertions are compiled out a bad call
    // returns without scrolling.
    ORU_ASSERT(widgetToShow);
    ORU_ASSERT(!doNothingFunc.empty());
    // Sections animate open while they are built, before the side panel has handed over its scroll
    // area: there is nothing to scroll yet.
    if (!_upperScrollArea || !widgetToShow || doNothingFunc.empty() || doNothingFunc())
        return;
    // The area takes rectangles in its client's coordinates, which are the scrolled content's.
    gui::Widget* content = _upperScrollArea->client();
    if (!content)
        content = _upperScrollArea->clientView();
    // Both corners go through global coordinates because the widget may sit several layouts deep.
    // With the content's origin at global (100, -300), a widget at (100, 200) of size 250 by 80
    // gives the rectangle from (0, 500) to (250, 580).
    const gui::GuiVec2 topLeft = content->mapFromGlobal(widgetToShow->globalPosition());
    const gui::GuiVec2 bottomRight = content->mapFromGlobal(widgetToShow->mapToGlobal(widgetToShow->size()));
    _upperScrollArea->ensureVisibleWithFlags(gui::GuiRect(topLeft, bottomRight), gui::ScrollArea::AlignStartY, true);
}

} // namespace oru::varnel
