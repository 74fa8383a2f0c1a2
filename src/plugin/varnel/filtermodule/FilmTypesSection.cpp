// The Film Types section: the film-type combo box, grain and sensitivity sliders and the film's
// levels-and-curves editor bound to "lacdata".

#include "filtering/LevelsAndCurvesData.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterModel.h"
#include "gui/SnapPanel.h"
#include "guiext/LevelAndCurvesWidget.h"
#include "i18n/Translate.h"
#include "plugin/common/filtering/LacDataValue.h"
#include "plugin/common/gui/SpecialLayouts.h"
#include "plugin/varnel/filtermodule/ControlHelp.h"
#include "plugin/varnel/filtermodule/FilterUIStickyness.h"
#include "plugin/varnel/filtermodule/ParameterControl.h"
#include "plugin/varnel/filtermodule/SectionPanels.h"
#include "plugin/varnel/filtermodule/UndoGroup.h"
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"
#include "plugin/varnel/filters/ConversionParameters.h"

#include <vector>

namespace oru::varnel {

namespace {

using gui::FrameLayout;

// The curve panel's layout, which holds the curve binding's connection into the model.
class CurveLayout : public FrameLayout
{
public:
    CurveLayout() : FrameLayout(false, false) {}
    // Drops the connections before the base class is torn down, so a change of the model's value
    // cannot reach the curve data while the layout is going.
    ~CurveLayout() override { connections.clear(); }
    std::vector<util::ScopedConnection> connections;
};

// The editor shows a shared copy of the curve; each side copies the other's changes, and an equal
// curve ends the echo.
void bindCurve(guiext::LevelAndCurvesWidget* editor, CurveLayout* holder,
               const util::SharedPtr<filtermodule::ParameterModel>& model)
{
    util::SharedPtr<filtering::LevelsAndCurvesData> data(new filtering::LevelsAndCurvesData());
    editor->setData(0, data);

    const text::FastString name("lacdata");
    filtermodule::ParameterBase* parameter = model->findParameter(name);
    const util::WeakPtr<filtermodule::ParameterModel> weakModel(model);
    // A drag is one edit of "lacdata" for the undo history.
    editor->OnDragStarted.connect([weakModel] {
        if (auto m = weakModel.lock())
            m->editBegin.emit();
    });
    editor->OnDragFinished.connect([weakModel, parameter] {
        if (auto m = weakModel.lock())
            m->editFinished.emit(parameter);
    });

    // Without a curve value of this type the editor keeps its fresh default curve and is not tied
    // to the model; only the drag signals above stay connected.
    auto* value = dynamic_cast<pluginfilter::LacDataValue*>(model->findValue(name));
    if (!value)
        return;
    // The handlers take a raw pointer on purpose: a shared pointer stored in the data's own signal
    // would make the data keep itself alive.
    filtering::LevelsAndCurvesData* raw = data.get();
    data->changed().connect([weakModel, value, raw] {
        if (auto m = weakModel.lock())
            value->set(*raw);
    });
    // Held by the layout that also takes the editor, so this direction of the binding ends with
    // the panel and not with the model.
    holder->connections.emplace_back(
        value->OnChange.connect([value, raw] { raw->assignAndNotify(value->data()); }), model);
    // Loads the model's curve once. Without this the editor would show the default curve until the
    // value next changed.
    data->assignAndNotify(value->data());
}

// A sub-section of sliders under its header row.
gui::SnapPanel* sliderSubSection(VarnelFilterModule& module, const SubSectionHeader& header,
                                 const char* const* names, int count, int bottomMargin, int flag)
{
    const filtermodule::ParameterModel& model = *module.parameterModel();
    gui::SnapPanel* panel = createSubSectionPanel(module);
    auto* sliders = new FrameLayout(false, false);
    sliders->setAutoSize(true);
    sliders->setMargins(25, 20, 7, bottomMargin);
    // The names array must hold at least count entries. It is read only during this call, as each
    // name is copied into a string.
    for (int i = 0; i < count; ++i)
        sliders->addOwned(createParameterControl(text::FastString(names[i]), model), FrameLayout::Top);
    panel->setClientLayout(sliders);
    bindSubSection(module, panel, header, flag);
    return panel;
}

// Gives the three headers of this section the same placement.
SubSectionHeader filmHeader(const char* title)
{
    SubSectionHeader h = createSubSectionHeader(text::FastString(title));
    placeSubSectionHeader(h, 6, 0, 0, 0, 0);
    return h;
}

// The count for this array is written as 2 where it is used, and resetFilmTypes lists the same
// names itself, so another grain slider needs a change in all three places.
constexpr const char* grainNames[] = {"grainSliderStrength", "grainSliderSoftness"};

} // namespace

// Builds the film list and three collapsible groups (grain, sensitivity, curve), stacks them in
// one body and puts the section panel around it. Each group is a header and a panel joined by
// bindSubSection, which also receives the flag that belongs to the group.
gui::SnapPanel* VarnelFilterModule::createFilmTypesSection()
{
    auto model = parameterModel();

    auto* presetRow = new FrameLayout(false, false);
    presetRow->setAutoSize(true);
    // When no control is created, the row stays in the layout but empty.
    if (gui::Widget* combo = createParameterControl(text::FastString("filmTypesPresets"), *model)) {
        combo->setStyleName(text::FastString("ZuComboBoxDark"));
        combo->setMinimumSize(gui::GuiVec2(150, 18));
        presetRow->setOwnedClient(combo, 0, 0, 0, 8, 15);
    }

    SubSectionHeader grainHeader = filmHeader("Grain");
    gui::SnapPanel* grainPanel =
        sliderSubSection(*this, grainHeader, grainNames, 2, 10, FilterUIStickyness::CollapseFilmTypesGrain);
    SubSectionHeader sensHeader = filmHeader("Sensitivity");
    // A named vector, because the call below takes a pointer into it; it has to live until that
    // call returns.
    const std::vector<const char*> sensitivityNames = conversionCluster(ParameterCluster::Sensitivity);
    gui::SnapPanel* sensPanel =
        sliderSubSection(*this, sensHeader, sensitivityNames.data(), int(sensitivityNames.size()), 12,
                         FilterUIStickyness::CollapseFilmTypesSensitivity);

    SubSectionHeader lacHeader = filmHeader("Levels and Curves");
    gui::SnapPanel* lacPanel = createSubSectionPanel(*this);
    auto* editor = new guiext::LevelAndCurvesWidget(text::FastString("LAC"));
    registerControlHelp(editor, text::FastString("Varnel_LevelsAndCurves"),
                        i18n::translate(text::FastString("Levels and Curves")));
    auto* lacLayout = new CurveLayout();
    // Comes after the layout is created, because the layout stores the connection from the model
    // to the editor.
    bindCurve(editor, lacLayout, model);
    lacLayout->setAutoSize(true);
    lacLayout->setMargins(0, 0, 10, 0);
    lacLayout->setOwnedClient(editor);
    lacPanel->setClientLayout(lacLayout);
    bindSubSection(*this, lacPanel, lacHeader, FilterUIStickyness::CollapseFilmTypesLAC);

    auto* body = new plugin_common::ShadowsFrameLayout(plugin_common::ShadowTop | plugin_common::ShadowBottom,
                                                       text::FastString("SidePanelShadow"),
                                                       text::FastString("SidePanelShadowBottom"), text::FastString(),
                                                       text::FastString());
    body->setAutoSize(true);
    // The order of these calls is the order from top to bottom, so each header strip must come
    // directly before its panel.
    body->addOwned(presetRow, FrameLayout::Top);
    body->addOwned(grainHeader.strip, FrameLayout::Top, 0, 0, 2, 5);
    body->addOwned(grainPanel, FrameLayout::Top);
    body->addOwned(sensHeader.strip, FrameLayout::Top, 0, 0, 2, 5);
    body->addOwned(sensPanel, FrameLayout::Top);
    body->addOwned(lacHeader.strip, FrameLayout::Top, 0, 0, 2, 9);
    body->addOwned(lacPanel, FrameLayout::Top, 0, 0, 0, 0, 15);
    body->setMargins(0, 0, 20, 12);

    auto* focus = new plugin_common::KeyboardFocusChangeLayout();
    focus->setAutoSize(true);
    focus->setOwnedClient(body);

    filtermodule::ParameterBase* enable =
        filtermodule::parameterCast<int>(model->findParameter(text::FastString("filmTypesSectionEnabled")));
    FilterUIStickyness* sticky = _stickyness;
    // Without a stickyness object this section starts closed, the opposite of the Color Filter
    // section. Each choice agrees with that section's default in the flag table.
    const bool collapsed = !sticky || sticky->flag(FilterUIStickyness::CollapseFilmTypes);
    gui::SnapPanel* panel =
        createSectionPanel(*this, i18n::translate(text::FastString("Film Types")).toUpper(), enable,
                           util::Function0<void>([this] { resetFilmTypes(); }), !collapsed);
    // Connected once the starting state is set, so building the panel does not itself write the
    // flag through this handler.
    panel->OnExpandedChanged.connect([sticky](bool expanded) {
        if (sticky)
            sticky->setFlag(FilterUIStickyness::CollapseFilmTypes, !expanded);
    });
    panel->setClientLayout(focus);
    return panel;
}

// Resets the film, the grain, the sensitivities and the curve inside one UndoGroup, so that they
// form a single undo step.
void VarnelFilterModule::resetFilmTypes()
{
    UndoGroup group(sectionDescription("Film Types", "Reset"), false);
    // The film type first: what it applies is then overwritten by the parameters' own defaults.
    for (const char* name : {"filmTypesPresets", "grainSliderStrength", "grainSliderSoftness"})
        resetParameter(text::FastString(name));
    for (const char* name : conversionCluster(ParameterCluster::Sensitivity))
        resetParameter(text::FastString(name));
    // The curve is set back through its value object and not by resetParameter. The editor follows
    // through the connection made in bindCurve. If the model has no such value, this part is
    // skipped.
    if (auto* value = dynamic_cast<pluginfilter::LacDataValue*>(parameterModel()->findValue(text::FastString("lacdata"))))
        value->setDefault();
}

} // namespace oru::varnel
