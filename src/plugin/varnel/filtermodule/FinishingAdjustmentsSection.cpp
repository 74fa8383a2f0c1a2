// The Finishing Adjustments section: Toning, Vignette (with the centre placed on the image), Burn
// Edges (one page of sliders per edge) and Image Borders (with the seed field).

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterModel.h"
#include "gui/Button.h"
#include "gui/Label.h"
#include "gui/SnapPanel.h"
#include "gui/StackedLayout.h"
#include "gui/ToggleButtonGroup.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/DeactivateOnNextClickToggleButton.h"
#include "plugin/common/gui/SpecialLayouts.h"
#include "plugin/varnel/filtermodule/ControlHelp.h"
#include "plugin/varnel/filtermodule/BorderControls.h"
#include "plugin/varnel/filtermodule/BorderRandomEdit.h"
#include "plugin/varnel/filtermodule/FilterUIStickyness.h"
#include "plugin/varnel/filtermodule/ParameterControl.h"
#include "plugin/varnel/filtermodule/SectionPanels.h"
#include "plugin/varnel/filtermodule/StyleSection.h"
#include "plugin/varnel/filtermodule/UndoGroup.h"
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"
#include "plugin/varnel/filters/ConversionParameters.h"

#include <iterator>
#include <vector>

namespace oru::varnel {

namespace {

using gui::FrameLayout;

// Besides the toning values this list holds the header parameters of the other three groups
// (vignettePresets, burnEdgesPresets, borderType). It also holds the two relative strengths, which
// get no slider in this section and are reached here only by the reset.
constexpr const char* toningResetNames[] = {
    "toningPresets",     "vignettePresets",  "burnEdgesPresets",  "borderType",       "toneHueLow",
    "toneHueBalance",    "toneHueHigh",      "toneStrengthLow",   "toneStrengthHigh", "toneStrengthHighRelative",
    "toneStrengthLowRelative", "toningStrength"};
// The border values without borderType, which toningResetNames already covers.
// resetFinishingAdjustments appends them last.
constexpr const char* borderResetNames[] = {"borderSize", "borderSpread", "borderGrunge", "borderRandom"};

// The pages in the order of the burned edges' rows: three sliders each.
struct EdgePage
{
    // Name of the overlay part drawn on this edge's selector button.
    const char* icon;
    // Only marked for translation here; the text is translated when the selector is built.
    const char* toolTip;
};

// The position ties an entry to its sliders: entry i takes names i * 3 to i * 3 + 2 of the
// BurnEdges cluster, so the right edge, entry 2, takes names 6, 7 and 8. Reordering the entries
// without the cluster would put sliders under the wrong edge.
constexpr EdgePage edgePages[] = {
    {"LeftEdgeButtonIcon", i18n::translatable("Adjust the left edge")},
    {"TopEdgeButtonIcon", i18n::translatable("Adjust the top edge")},
    {"RightEdgeButtonIcon", i18n::translatable("Adjust the right edge")},
    {"BottomEdgeButtonIcon", i18n::translatable("Adjust the bottom edge")},
};
// With four entries in edgePages the cluster has to supply 12 names, which the builder asserts.
constexpr std::size_t kSlidersPerEdge = 3;

// Narrows the value to float and sets it through the parameter's typed value. A name that is
// missing or belongs to a parameter of another type is logged and asserted; the return keeps the
// null pointer from being used where assertions are compiled out.
void setFloatParameter(filtermodule::ParameterModel& model, const char* name, double value)
{
    auto* p = filtermodule::parameterCast<float>(model.findParameter(text::FastString(name)));
    if (!p) {
        ORU_LOG(debug::LogError, "Parameter not found: %*") % name;
        ORU_ASSERT(p);
        return;
    }
    p->typedValue().set(static_cast<float>(value));
}

} // namespace

// Builds from the inside out: four StyleSections are filled with sliders and extra controls,
// stacked in a shadow layout, wrapped in a focus layout and set as the client of the section
// panel. The sliders come from createParameterControl, so each one is bound to its parameter by
// name alone.
gui::SnapPanel* VarnelFilterModule::createFinishingAdjustmentsSection()
{
    auto model = parameterModel();
    // Copied to a local so that the handlers below capture the pointer itself. They keep it for as
    // long as the panels live, so the sticky object has to outlive them.
    FilterUIStickyness* sticky = _stickyness;

    // A sub-section panel as the Finishing builder makes it: collapsed as stored, storing changes.
    auto stylePanel = [this, sticky](FilterUIStickyness::Flag flag) {
        gui::SnapPanel* panel = createSubSectionPanel(*this);
        // Set before the handler below is connected, so the initial state cannot be written back
        // as a user's change. Without a sticky object the group starts collapsed.
        panel->setCollapsed(!sticky || sticky->flag(flag), true);
        panel->OnExpandedChanged.connect([sticky, flag](bool expanded) {
            if (sticky)
                sticky->setFlag(flag, !expanded);
        });
        return panel;
    };
    // Takes the model pointer by reference, so it may be used only while this method runs and must
    // not be captured by a signal handler.
    auto slider = [&model](const char* name) { return createParameterControl(text::FastString(name), *model); };

    // Toning.
    auto* toning = new StyleSection(model, stylePanel(FilterUIStickyness::CollapseStylizingToning),
                                    text::FastString("toningPresets"), i18n::translate(text::FastString("Toning")));
    // The extra 15 below the overall strength, and around the balance slider further down, set the
    // low and high hue and strength pairs apart.
    toning->content()->addOwned(slider("toningStrength"), FrameLayout::Top, 0, 0, 0, 15);
    toning->content()->addOwned(slider("toneHueLow"), FrameLayout::Top);
    toning->content()->addOwned(slider("toneStrengthLow"), FrameLayout::Top);
    toning->content()->addOwned(slider("toneHueBalance"), FrameLayout::Top, 0, 0, 15, 15);
    toning->content()->addOwned(slider("toneHueHigh"), FrameLayout::Top);
    toning->content()->addOwned(slider("toneStrengthHigh"), FrameLayout::Top);

    // Vignette, with the button that arms placing the centre on the image.
    auto* vignette = new StyleSection(model, stylePanel(FilterUIStickyness::CollapseStylizingVignette),
                                      text::FastString("vignettePresets"),
                                      i18n::translate(text::FastString("Vignette")));
    // The cluster decides both which sliders appear, in its order, and which parameters
    // resetFinishingAdjustments resets, so a name added there is covered in both places.
    for (const char* name : conversionCluster(ParameterCluster::Vignette))
        vignette->content()->addOwned(slider(name), FrameLayout::Top);
    // Released by Escape or by the next press elsewhere, such as the click that places the centre.
    auto* placeButton = new plugin_common::DeactivateOnNextClickToggleButton();
    placeButton->changeStyleName(text::FastString("VignetteCenterButton"));
    placeButton->resize(20, 20);
    placeButton->setAutoSize(false);
    // Unchecked before the handler is connected, so building the panel does not call
    // showVignetteOverlay.
    placeButton->setChecked(false);
    placeButton->setToolTip(i18n::translate(text::FastString("Select the center of the effect in the image preview")));
    // Both states are passed on, so a release by Escape or by a press elsewhere reaches the
    // overlay code just as a click on the button does. The handler uses the module and must not
    // outlive it.
    placeButton->OnCheckedChanged.connect([this](bool checked) { showVignetteOverlay(checked); });
    registerControlHelp(placeButton, text::FastString("Varnel_VignetteCenter"),
                        i18n::translate(text::FastString("Place Center")));
    auto* placeLabel = new gui::Label(text::FastString("Bold"), gui::ColorRGBAf{0.62f, 0.62f, 0.62f, 1.0f}, 14);
    placeLabel->setCaption(i18n::translate(text::FastString("Place Center")));
    auto* centerRow = new FrameLayout();
    centerRow->setAutoSize(true);
    centerRow->addOwned(placeButton, FrameLayout::Right, 4, 0, 15, 0, 12);
    centerRow->addOwned(placeLabel, FrameLayout::Right, 0, 0, 15, 0, 12);
    vignette->content()->addOwned(centerRow, FrameLayout::Top);

    // Burn Edges: an edge selector over one page of sliders per edge.
    auto* burn = new StyleSection(model, stylePanel(FilterUIStickyness::CollapseStylizingBurningEdges),
                                  text::FastString("burnEdgesPresets"), i18n::translate(text::FastString("Burn Edges")));
    // The button count has to equal the number of entries in edgePages, because the loop below
    // addresses button i for entry i.
    auto* selector = new gui::MultiToggleButtonGroup(4, text::FastString("TopBarToggleGroupButton"), true,
                                                     text::FastString("Button"));
    selector->resize(108, 18);
    registerControlHelp(selector, text::FastString("Varnel_BurnEdgesSelector"),
                        i18n::translate(text::FastString("Burn Edges")));
    auto* pages = new gui::StackedLayout();
    pages->setAutoSize(true);
    const std::vector<const char*> edgeSliders = conversionCluster(ParameterCluster::BurnEdges);
    // Four pages of three sliders need exactly 12 names.
    ORU_ASSERT(edgeSliders.size() == std::size(edgePages) * kSlidersPerEdge);
    for (std::size_t i = 0; i < std::size(edgePages); ++i) {
        selector->setOverlayPart(text::FastString(edgePages[i].icon), i);
        selector->setToolTip(i18n::translate(text::FastString(edgePages[i].toolTip)), i);
        auto* page = new FrameLayout();
        page->setAutoSize(true);
        // The second condition stops at the end of a list that is too short when the assertion is
        // compiled out. With 10 names the last page would get name 9 only, since 3 * 3 + 1 = 10 is
        // already out of range.
        for (std::size_t k = 0; k < kSlidersPerEdge && i * kSlidersPerEdge + k < edgeSliders.size(); ++k)
            page->addOwned(slider(edgeSliders[i * kSlidersPerEdge + k]), FrameLayout::Top);
        // Pages are added in the same order as the buttons are set up, so a button's index is also
        // its page's index.
        pages->addPage(page);
    }
    burn->content()->addOwned(selector, FrameLayout::Top, 40, 40, 22, 8);
    burn->content()->addOwned(pages, FrameLayout::Top);
    selector->currentChanged.connect([pages](std::size_t index) { pages->setCurrentIndex(static_cast<int>(index)); });
    // The page is set directly as well, so the left edge is shown first whether or not selecting
    // button 0 emits currentChanged.
    pages->setCurrentIndex(0);
    selector->setCurrent(0);

    // Image Borders: the border type in the header; the seed field and its vary button.
    auto* borders = new StyleSection(model, stylePanel(FilterUIStickyness::CollapseStylizingImageBorders),
                                     text::FastString("borderType"), i18n::translate(text::FastString("Image Borders ")));
    gui::Widget* sizeSlider = slider("borderSize");
    gui::Widget* spreadSlider = slider("borderSpread");
    gui::Widget* grungeSlider = slider("borderGrunge");
    // Null when the model has no seed parameter. The seed field and vary button are still made,
    // with an empty caption and no help for the field.
    filtermodule::ParameterBase* seedParameter = model->findParameter(text::FastString("borderRandom"));
    auto* seedEdit = new BorderRandomEdit(seedParameter);
    auto* vary = new gui::Pusher(seedParameter ? seedParameter->displayName() : text::FastString(),
                                 text::FastString("IconicButton"), text::FastString("Button"), false);
    vary->setAutoSize(true);
    vary->setToolTip(i18n::translate(text::FastString("Click to vary the border automatically")));
    // The button does not touch the parameter itself; the seed field picks the new seed. The
    // captured field is placed in the same row as the button, so the two share a lifetime.
    vary->OnClick.connect([seedEdit](int) { seedEdit->pickRandomSeed(); });
    if (seedParameter)
        registerControlHelp(seedEdit, parameterHelpId(seedParameter->name()), seedParameter->displayName());
    registerControlHelp(vary, text::FastString("Varnel_BorderVary"), vary->caption());
    seedEdit->setMaximumSize(gui::GuiVec2(35, 16));
    seedEdit->resize(35, 16);
    // Plain pointers, copied by value into the handler below. Ownership goes to the layouts
    // further down, so this struct must never delete them.
    const BorderControls borderControls{sizeSlider, spreadSlider, grungeSlider, seedEdit, vary};
    if (auto* borderType = filtermodule::parameterCast<int>(model->findParameter(text::FastString("borderType")))) {
        // The signal belongs to a parameter of the model and not to a widget of this panel, so the
        // connection is stored with the section together with the model. The handler holds raw
        // widget pointers and must not run once the panel is gone.
        borders->connections().emplace_back(
            borderType->typedValue().OnValueChange.connect(
                [borderControls](const int& type) { enableBorderControls(type, borderControls); }),
            model);
        // The panel may be rebuilt while a border is on, so the controls start from the current type.
        enableBorderControls(borderType->typedValue().value(), borderControls);
    } else {
        // Without a border type parameter the controls take the state they have for type 0.
        enableBorderControls(0, borderControls);
    }
    borders->content()->addOwned(sizeSlider, FrameLayout::Top);
    borders->content()->addOwned(spreadSlider, FrameLayout::Top);
    borders->content()->addOwned(grungeSlider, FrameLayout::Top);
    auto* seedRow = new FrameLayout();
    seedRow->setAutoSize(true);
    seedRow->addOwned(vary, FrameLayout::Right, 6, 0, 10, 0);
    seedRow->addOwned(seedEdit, FrameLayout::Right, 0, 0, 10, 0, 12);
    borders->content()->addOwned(seedRow, FrameLayout::Top);

    auto* shadows = new plugin_common::ShadowsFrameLayout(plugin_common::ShadowTop | plugin_common::ShadowBottom,
                                                          text::FastString("SidePanelShadow"),
                                                          text::FastString("SidePanelShadowBottom"),
                                                          text::FastString(), text::FastString());
    shadows->setAutoSize(true);
    shadows->addOwned(toning, FrameLayout::Top);
    shadows->addOwned(vignette, FrameLayout::Top);
    shadows->addOwned(burn, FrameLayout::Top);
    shadows->addOwned(borders, FrameLayout::Top);
    shadows->setMargins(0, 0, 18, 22);
    auto* focus = new plugin_common::KeyboardFocusChangeLayout();
    focus->setAutoSize(true);
    focus->setOwnedClient(shadows);

    // The cast gives null for a missing parameter and for one that is not an int.
    // createSectionPanel then makes a header without the on/off box.
    filtermodule::ParameterBase* enable =
        filtermodule::parameterCast<int>(model->findParameter(text::FastString("stylizingSectionEnabled")));
    // Without a sticky object this section starts collapsed, whereas Global Adjustments starts
    // open.
    const bool collapsed = !sticky || sticky->flag(FilterUIStickyness::CollapseStylizing);
    gui::SnapPanel* panel =
        createSectionPanel(*this, i18n::translate(text::FastString("Finishing Adjustments")).toUpper(), enable,
                           util::Function0<void>([this] { resetFinishingAdjustments(); }), !collapsed);
    // The stored flag means collapsed, so the expanded state is inverted: opening the section
    // stores false.
    panel->OnExpandedChanged.connect([sticky](bool expanded) {
        if (sticky)
            sticky->setFlag(FilterUIStickyness::CollapseStylizing, !expanded);
    });
    panel->setClientLayout(focus);
    return panel;
}

// The point becomes the two centre parameters, changed under one description. If one of them is
// missing, the other is still set.
void VarnelFilterModule::setVignetteCenter(const math::GenVec<double, 2>& point)
{
    // Has to stay a named local: it lives to the end of the method, so both writes below fall
    // inside the group.
    UndoGroup group(sectionDescription("Finishing Adjustments", "Set Vignette Center"), false);
    filtermodule::ParameterModel& model = *parameterModel();
    setFloatParameter(model, "vignetteCenterX", point.x);
    setFloatParameter(model, "vignetteCenterY", point.y);
}

// Joins the fixed toning names, the two clusters and the border names into one list, so the whole
// section is reset by a single resetParameters call. The clusters are read anew on each call and
// need no second list here.
void VarnelFilterModule::resetFinishingAdjustments()
{
    std::vector<const char*> names(std::begin(toningResetNames), std::end(toningResetNames));
    for (ParameterCluster c : {ParameterCluster::Vignette, ParameterCluster::BurnEdges})
        for (const char* name : conversionCluster(c))
            names.push_back(name);
    names.insert(names.end(), std::begin(borderResetNames), std::end(borderResetNames));
    // The array belongs to the local vector and is valid only until this method returns.
    resetParameters("Finishing Adjustments", names.data(), int(names.size()));
}

} // namespace oru::varnel
