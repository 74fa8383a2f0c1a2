// The Color Filter section: six preset buttons that set the lens filter's hue and strength in one
// undo step, and a Details sub-section with the two sliders.

#include "debug/Log.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterModel.h"
#include "gui/Button.h"
#include "gui/SnapPanel.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/SpecialLayouts.h"
#include "plugin/varnel/filtermodule/ControlHelp.h"
#include "plugin/varnel/filtermodule/FilterUIStickyness.h"
#include "plugin/varnel/filtermodule/ParameterControl.h"
#include "plugin/varnel/filtermodule/SectionPanels.h"
#include "plugin/varnel/filtermodule/UndoGroup.h"
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"
#include "plugin/varnel/filters/ConversionParameters.h"

#include "assert/Assert.h"

namespace oru::varnel {

namespace {

using gui::FrameLayout;

// One row per preset button: the texts its button needs and the values a click writes to the two
// lens filter parameters.
struct ColorFilterPreset
{
    const char* part;
    // Source text with three uses: it is translated for the button's help caption and for the undo
    // description, and it goes untranslated into the help id. "Red" gives
    // "Varnel_ColorFilter_Red", so a changed name here needs the same change in the table of help
    // texts.
    const char* colorName;
    // When false, the hue field is ignored and the hue parameter keeps its value. Neutral relies
    // on this: it only takes the strength to 0.
    bool setsHue;
    float hue;
    float strength;
};

// The row number is the index that a button carries to its click handler, and the row order is the
// order in which the buttons are added. Hues are degrees on the usual colour circle: red 0, yellow
// 60, green 120, blue 240.
constexpr ColorFilterPreset colorFilterPresets[] = {
    {"ColorFilterButtonNeutral", i18n::translatable("Neutral"), false, 0.0f, 0.0f},
    {"ColorFilterButtonRed", i18n::translatable("Red"), true, 0.0f, 66.0f},
    {"ColorFilterButtonOrange", i18n::translatable("Orange"), true, 30.0f, 50.0f},
    {"ColorFilterButtonYellow", i18n::translatable("Yellow"), true, 60.0f, 50.0f},
    {"ColorFilterButtonGreen", i18n::translatable("Green"), true, 120.0f, 100.0f},
    {"ColorFilterButtonBlue", i18n::translatable("Blue"), true, 240.0f, 100.0f},
};
constexpr int colorFilterPresetCount = int(sizeof(colorFilterPresets) / sizeof(colorFilterPresets[0]));

// Writes straight to the parameter's typed value and opens no undo step of its own, so the caller
// must hold an UndoGroup if several writes are to be undone together.
void setFloatParameter(filtermodule::ParameterModel& model, const char* name, float value)
{
    auto* p = filtermodule::parameterCast<float>(model.findParameter(text::FastString(name)));
    if (!p) {
        ORU_LOG(debug::LogError, "Parameter not found: %*") % name;
        ORU_ASSERT(p);
        // Keeps the null pointer from being used below when the assertion does not stop the
        // program.
        return;
    }
    p->typedValue().set(value);
}

} // namespace

// Builds from the inside out: the buttons, the Details header with its slider panel, the column
// that stacks them, and last the collapsible section panel around it.
gui::SnapPanel* VarnelFilterModule::createColorFilterSection()
{
    const filtermodule::ParameterModel& model = *parameterModel();

    auto* buttons = new FrameLayout();
    buttons->setAutoSize(true);
    buttons->setMargins(22, 15, 0, 17);
    for (int i = 0; i < colorFilterPresetCount; ++i)
        buttons->addOwned(createColorFilterButton(i, text::FastString(colorFilterPresets[i].part)), FrameLayout::Left,
                          0, 17, 0, 0, 1);

    SubSectionHeader header = createSubSectionHeader(text::FastString("Details"));
    placeSubSectionHeader(header, 6, 0, 0, 0, 0);

    gui::SnapPanel* details = createSubSectionPanel(*this);
    auto* column = new plugin_common::KeyboardFocusChangeLayout();
    column->setAutoSize(true);
    column->setMargins(25, 20, 10, 17);
    // The sliders come from the same cluster that resetColorFilter resets, so a parameter added to
    // the cluster gets both a slider and a reset.
    for (const char* name : conversionCluster(ParameterCluster::ColorFilter))
        column->addOwned(createParameterControl(text::FastString(name), model), FrameLayout::Top);
    details->setClientLayout(column);
    bindSubSection(*this, details, header, FilterUIStickyness::CollapseColorFilterDetails);

    auto* content = new plugin_common::ShadowsFrameLayout(plugin_common::ShadowTop | plugin_common::ShadowBottom,
                                                          text::FastString("SidePanelShadow"),
                                                          text::FastString("SidePanelShadowBottom"),
                                                          text::FastString(), text::FastString());
    content->setAutoSize(true);
    content->addOwned(buttons, FrameLayout::Top);
    content->addOwned(header.strip, FrameLayout::Top);
    content->addOwned(details, FrameLayout::Top);
    content->setMargins(0, 0, 20, 6);

    filtermodule::ParameterBase* enable =
        filtermodule::parameterCast<int>(model.findParameter(text::FastString("colorFilterSectionEnabled")));
    FilterUIStickyness* sticky = _stickyness;
    // Without a stickyness object the section starts open, which agrees with the default of its
    // flag in the flag table.
    const bool collapsed = sticky && sticky->flag(FilterUIStickyness::CollapseColorFilter);
    gui::SnapPanel* panel =
        createSectionPanel(*this, i18n::translate(text::FastString("Color Filter")).toUpper(), enable,
                           util::Function0<void>([this] { resetColorFilter(); }), !collapsed);
    // Connected after the panel got its starting state, so only later changes are stored. The flag
    // means "collapsed", hence the negation. The handler keeps a raw pointer, so the stickyness
    // object must outlive the panel's signal.
    panel->OnExpandedChanged.connect([sticky](bool expanded) {
        if (sticky)
            sticky->setFlag(FilterUIStickyness::CollapseColorFilter, !expanded);
    });
    panel->setClientLayout(content);
    return panel;
}

gui::Pusher* VarnelFilterModule::createColorFilterButton(int index, const text::FastString& part)
{
    auto* button = new gui::Pusher(text::FastString::fromInt(index, 10), part, text::FastString("Button"), true);
    button->setAutoSize(false);
    // The sheet's least button size is for captioned buttons; the six swatches must fit the panel.
    button->setMinimumSize(gui::GuiVec2(18, 18));
    button->resize(18, 18);
    // The signal's own argument is ignored; the captured index chooses the preset.
    button->OnClick.connect([this, index](int) { applyColorFilterPreset(index); });
    // A button with an index outside the table is still returned, but it gets no help text, and
    // its click changes no parameter.
    if (index >= 0 && index < colorFilterPresetCount) {
        const char* colour = colorFilterPresets[index].colorName;
        registerControlHelp(button, text::FastString("Varnel_ColorFilter_") + colour,
                            i18n::translate(text::FastString(colour)));
    }
    return button;
}

void VarnelFilterModule::applyColorFilterPreset(int index)
{
    const bool known = index >= 0 && index < colorFilterPresetCount;
    // The description has three parts divided by tabs: section, control and value. Untranslated,
    // the red button gives "COLOR FILTER", "Filter" and "Red".
    text::FastString description = i18n::translate(text::FastString("Color Filter")).toUpper() +
                                   text::FastString("\t") + i18n::translate(text::FastString("Filter")) +
                                   text::FastString("\t");
    if (known)
        description = description + i18n::translate(text::FastString(colorFilterPresets[index].colorName));
    // A following slider move on the same parameter starts a new step.
    UndoGroup group(description, false, true);
    if (!known)
        return;
    filtermodule::ParameterModel& model = *parameterModel();
    const ColorFilterPreset& preset = colorFilterPresets[index];
    // Orange writes hue 30 and strength 50. Neutral clicked after it writes strength 0 alone, so
    // the hue stays at 30 and raising the strength slider brings the orange filter back.
    if (preset.setsHue)
        setFloatParameter(model, "colorFilterHue", preset.hue);
    setFloatParameter(model, "colorFilterStrength", preset.strength);
}

void VarnelFilterModule::resetColorFilter()
{
    const std::vector<const char*> names = conversionCluster(ParameterCluster::ColorFilter);
    resetParameters("Color Filter", names.data(), int(names.size()));
}

} // namespace oru::varnel
