// The Global Adjustments section: brightness, contrast and structure, each a main slider with a
// collapsible group of detail sliders, and the two tonality-protection sliders.

#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterModel.h"
#include "filtermodule/gui/LabeledSlider.h"
#include "gui/Button.h"
#include "gui/Label.h"
#include "gui/SnapPanel.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/SpecialLayouts.h"
#include "plugin/varnel/filtermodule/ControlHelp.h"
#include "plugin/varnel/filtermodule/FilterUIStickyness.h"
#include "plugin/varnel/filtermodule/ParameterControl.h"
#include "plugin/varnel/filtermodule/SectionPanels.h"
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"
#include "plugin/varnel/filters/ConversionParameters.h"

#include <vector>

namespace oru::varnel {

namespace {

using gui::FrameLayout;
using plugin_common::CenteredDoubleLinedFrameLayout;
using plugin_common::KeyboardFocusChangeLayout;
using plugin_common::ShadowsFrameLayout;

// A light line over a slightly darker one, used for the strip above the tonality-protection
// sliders.
const gui::ColorRGBAf upperLineColor{0.92f, 0.92f, 0.92f, 1.0f};
const gui::ColorRGBAf lowerLineColor{0.82f, 0.82f, 0.82f, 1.0f};

} // namespace

// Each group comes from its own builder and is stacked in a focus layout, which becomes the client
// of the shadow layout. The groups have to be complete first, because the section panel takes the
// finished stack as its client at the end.
gui::SnapPanel* VarnelFilterModule::createGlobalAdjustmentsSection()
{
    auto* shadows = new ShadowsFrameLayout(plugin_common::ShadowTop | plugin_common::ShadowBottom,
                                           text::FastString("SidePanelShadow"),
                                           text::FastString("SidePanelShadowBottom"), text::FastString(),
                                           text::FastString());
    shadows->setAutoSize(true);
    auto* column = new KeyboardFocusChangeLayout();
    column->setAutoSize(true);
    column->addOwned(createBrightnessGroup(), FrameLayout::Top);
    column->addOwned(createContrastGroup(), FrameLayout::Top);
    column->addOwned(createStructureGroup(), FrameLayout::Top);
    column->addOwned(createTonalityProtectionGroup(), FrameLayout::Top);
    column->setMargins(0, 0, 12, 0);
    shadows->setOwnedClient(column);

    auto model = parameterModel();
    // Null when the parameter is missing or not an int; the section then gets a header without the
    // on/off box.
    filtermodule::ParameterBase* enable =
        filtermodule::parameterCast<int>(model->findParameter(text::FastString("mainControlsEnabled")));
    FilterUIStickyness* sticky = _stickyness;
    // Without a sticky object the main section starts open, while the detail groups inside it
    // start collapsed.
    const bool collapsed = sticky && sticky->flag(FilterUIStickyness::CollapseMain);
    gui::SnapPanel* panel =
        createSectionPanel(*this, i18n::translate(text::FastString("Global Adjustments")).toUpper(), enable,
                           util::Function0<void>([this] { resetGlobalAdjustments(); }), !collapsed);
    // Connected after createSectionPanel has set the initial state, so only later changes reach
    // the flag.
    panel->OnExpandedChanged.connect([sticky](bool expanded) {
        if (sticky)
            sticky->setFlag(FilterUIStickyness::CollapseMain, !expanded);
    });
    panel->setClientLayout(shadows);
    return panel;
}

gui::FrameLayout* VarnelFilterModule::createBrightnessGroup()
{
    // The flag travels as an int and is cast back to the enumeration in createDetailGroup.
    return createDetailGroup(ParameterCluster::Brightness, FilterUIStickyness::CollapseMainBrightness, 2);
}

gui::FrameLayout* VarnelFilterModule::createContrastGroup()
{
    return createDetailGroup(ParameterCluster::Contrast, FilterUIStickyness::CollapseMainContrast, 2);
}

gui::FrameLayout* VarnelFilterModule::createStructureGroup()
{
    return createDetailGroup(ParameterCluster::Structure, FilterUIStickyness::CollapseMainStructure, 0);
}

// The cluster's first name becomes the slider that is always shown and the rest go into a panel
// that opens below it. A click on the twirler sets the panel's collapsed state, and the panel's
// change signal then stores the flag, so the flag follows the panel and not the button.
gui::FrameLayout* VarnelFilterModule::createDetailGroup(ParameterCluster cluster, int flag, int bottomMargin)
{
    // Row 0 is the main slider, the others its details.
    const std::vector<const char*> names = conversionCluster(cluster);
    // The cluster must hold at least one name, since front() on an empty vector is undefined.
    const char* mainName = names.front();
    const filtermodule::ParameterModel& model = *parameterModel();
    gui::Widget* mainSlider = createParameterControl(text::FastString(mainName), model);
    auto* twirler = new gui::ToggleButton(text::FastString(), text::FastString("SliderTwirlerButtonLeft"),
                                          text::FastString("Button"), true);
    // The help id is built from the parameter's name, for example Varnel_Details_ followed by the
    // cluster's first name. The title is the parameter's display name, so a missing parameter
    // leaves the twirler without help.
    if (auto* parameter = model.findParameter(text::FastString(mainName)))
        registerControlHelp(twirler, text::FastString("Varnel_Details_") + mainName, parameter->displayName());

    auto* head = new FrameLayout();
    head->setMargins(6, 20, 0, 0);
    head->addOwned(twirler, FrameLayout::Left, 0, 0, 0, 12);
    head->setOwnedClient(mainSlider);
    head->setAutoSize(true);

    auto* details = new FrameLayout();
    details->setAutoSize(true);
    // The left margin of 70, against 6 for the head, indents the details under their main slider.
    details->setMargins(70, 20, 6, bottomMargin);
    // Starts at 1 because name 0 is already in the head. A cluster of four names gives three
    // detail sliders, and one of a single name gives an empty panel.
    for (size_t i = 1; i < names.size(); ++i)
        details->addOwned(createParameterControl(text::FastString(names[i]), model), FrameLayout::Top);

    // The sub-section panel, without the scroll-into-view rule.
    auto* panel = new gui::SnapPanel(gui::SnapPanel::HeaderTop, text::FastString("ZuSidePanelBG"),
                                     text::FastString("EditSnapPanelHeader"),
                                     text::FastString("SnapPanelWithoutButton"));
    FilterUIStickyness* sticky = _stickyness;
    // The cast is unchecked and the flag indexes the sticky array directly, so callers must pass a
    // value below FlagCount.
    const auto f = static_cast<FilterUIStickyness::Flag>(flag);
    // Restored before the handler is connected, so the stored flag is not rewritten while the
    // panel is built.
    panel->setCollapsed(sticky ? sticky->flag(f) : true, true);
    panel->setClientLayout(details);
    panel->OnExpandedChanged.connect([sticky, f](bool expanded) {
        if (sticky)
            sticky->setFlag(f, !expanded);
    });
    // Read back from the panel, so the button agrees with the state just restored. It is set
    // before the next connection, so it does not drive the panel in turn.
    twirler->setChecked(!panel->isCollapsed());
    // The link runs from twirler to panel only. Code that opens or closes these details should go
    // through the twirler, as the caption click below does, or the button will show the wrong
    // state.
    twirler->OnCheckedChanged.connect([panel](bool checked) { panel->setCollapsed(!checked, true); });
    // A click on the main slider's caption opens or closes the details.
    if (auto* labeled = dynamic_cast<filtermodule::LabeledSlider*>(mainSlider))
        labeled->_captionClicked.connect([twirler] { twirler->toggle(); });

    auto* group = new FrameLayout();
    group->setAutoSize(true);
    group->addOwned(head, FrameLayout::Top);
    group->addOwned(panel, FrameLayout::Top, 0, 0, 2, 0);
    group->setMargins(0, 0, 6, 0);
    return group;
}

// Unlike the three groups above, this one has no twirler and no sticky flag: its sliders show
// whenever the section is open.
gui::FrameLayout* VarnelFilterModule::createTonalityProtectionGroup()
{
    const filtermodule::ParameterModel& model = *parameterModel();
    auto* title = new gui::Label(text::FastString("ZuSliderLabelFont"), gui::ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    title->setCaption(i18n::translate(text::FastString("Tonality Protection")));
    title->setStyleName(text::FastString("TwirlerLabel"));
    title->setAutoSize(true);

    // The same kind of strip as a sub-section header, but with a plain label in it, as there is
    // nothing to open.
    auto* strip = new CenteredDoubleLinedFrameLayout(upperLineColor, lowerLineColor, false, true);
    strip->setStyleName(text::FastString("TwirlerButtonSeparator"));
    strip->setAutoSize(true);
    strip->addOwned(title, FrameLayout::Left, 15);

    auto* row = new FrameLayout();
    row->setAutoSize(true);
    const std::vector<const char*> names = conversionCluster(ParameterCluster::Protection);
    // Laid out for two sliders side by side; the names and their order come from the Protection
    // cluster.
    for (size_t i = 0; i < names.size(); ++i) {
        gui::Widget* control = createParameterControl(text::FastString(names[i]), model);
        // Too narrow for the value at all times: it shows while the pointer is over the slider.
        if (auto* labeled = dynamic_cast<filtermodule::LabeledSlider*>(control))
            labeled->hideValueUntilHover();
        // createParameterControl can return null, so the size is set only on a control that
        // exists.
        if (control) {
            control->resize(91, 30);
            // Automatic sizing is switched off so that the control keeps the 91 by 30 just given.
            control->setAutoSize(false);
        }
        // The first slider goes to the left and later ones to the right, so two names give a pair
        // at opposite sides of the row.
        if (i == 0)
            row->addOwned(control, FrameLayout::Left, 10);
        else
            row->addOwned(control, FrameLayout::Right);
    }

    auto* group = new FrameLayout();
    group->setAutoSize(true);
    group->addOwned(strip, FrameLayout::Top);
    group->addOwned(row, FrameLayout::Top, 15, 20, 2, 0);
    group->setMargins(0, 0, 27, 7);
    return group;
}

// Collects the same four clusters that the builders above read, main sliders included, and resets
// them in one call. A name added to one of these clusters therefore gets its slider and its reset
// together.
void VarnelFilterModule::resetGlobalAdjustments()
{
    std::vector<const char*> names;
    for (ParameterCluster c : {ParameterCluster::Brightness, ParameterCluster::Contrast, ParameterCluster::Structure,
                               ParameterCluster::Protection})
        for (const char* name : conversionCluster(c))
            names.push_back(name);
    // The array is borrowed from the local vector, so it is valid only for the duration of the
    // call.
    resetParameters("Global Adjustments", names.data(), int(names.size()));
}

} // namespace oru::varnel
