/*
 * Gives the side panel's controls their help texts. A ControlHelpScope makes one registration
 * current while it lives; registerControlHelp then looks an id up in the fixed table, passes the
 * translated text to the info provider if that has none for the id, and adds the widget to the
 * current registration. The lookup in the table needs no scope, so hasControlHelp can be asked at
 * any time. The current registration is a single static pointer, so scopes must nest and end in
 * the reverse order of their start.
 */
#include "plugin/varnel/filtermodule/ControlHelp.h"

#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/helpsystem/UserInfoProvider.h"
#include "plugin/common/gui/helpsystem/WidgetRegistration.h"

#include <cstring>

namespace oru::varnel {

using text::FastString;

namespace {

// The controls are built on the GUI thread only.
plugin_common::WidgetRegistration* s_registration = nullptr;

// Pairs a help id with its text. Both pointers refer to string literals, so nothing here is owned
// or freed.
struct ControlText
{
    // Compared character by character, with case and blanks: "Varnel_Group_Levels and Curves"
    // contains blanks because its group title does. An id built differently by a caller finds no
    // row, and its control goes without help.
    const char* id;
    // The text in the source language, marked for translation but not yet translated. Translation
    // waits until registerControlHelp passes the text on.
    const char* body;
};

// One text serves the rows for the left, top, right and bottom edge, so a change of wording here
// reaches all four strength sliders. These shared texts stand above the table because its rows
// name them.
const char* const EdgeStrength =
    i18n::translatable("Darkens (to the right) or lightens (to the left) the chosen edge of the photograph.");
// Shared by the four "Varnel_beSize" rows.
const char* const EdgeSize = i18n::translatable("How far the burned edge reaches into the photograph.");
// Shared by the four "Varnel_beTransition" rows.
const char* const EdgeTransition =
    i18n::translatable("How softly the burned edge fades into the rest of the photograph.");
// Shared by the "Varnel_Details_" rows of brightness, contrast and structure. The parameter's name
// follows that prefix, which keeps the header's id apart from the id of the slider itself:
// "Varnel_Details_globalContrast" beside "Varnel_globalContrast".
const char* const DetailsSwitch =
    i18n::translatable("Opens or closes the finer sliders of this adjustment, which set it apart for the "
                       "highlights, the midtones and the shadows.");
// Shared by the "Varnel_Group_" rows. Their ids end in the group's title in the source language,
// so a renamed group needs its row renamed too.
const char* const GroupSwitch = i18n::translatable("Opens or closes this group of controls.");
// Shared by the "Varnel_Effect_" rows of toning, vignette, burned edges and image borders. Each id
// ends in the name of the parameter behind the effect's list, which has a row of its own without
// "Effect_".
const char* const EffectSwitch = i18n::translatable(
    "Opens or closes the controls of this effect. The list on the right chooses a ready-made "
    "setting for it.");
// Shared by the "Varnel_Section_" rows, whose ids end in the name of the parameter that switches
// the section on or off.
const char* const SectionSwitch = i18n::translatable(
    "Switches the whole section on or off, to compare the photograph with and without it. "
    "The arrow opens and closes the section; the reset button sets all its controls back.");

// Source texts, translated when first shown. Ids without a "Varnel_" parameter prefix name buttons.
const ControlText ControlTexts[] = {
    // Global adjustments
    {"Varnel_globalBrightness",
     i18n::translatable(
         "Lightens or darkens the whole photograph. Open the details to set highlights, midtones "
         "and shadows apart.")},
    {"Varnel_hiBrightness", i18n::translatable("Lightens or darkens the brightest tones only.")},
    {"Varnel_medBrightness",
     i18n::translatable("Lightens or darkens the middle tones only; black and white stay where they are.")},
    {"Varnel_loBrightness", i18n::translatable("Lightens or darkens the darkest tones only.")},
    {"Varnel_adaptiveBrightness",
     i18n::translatable("Lightens dark areas and darkens bright ones, each by its surroundings, so that "
                        "detail appears in both without flattening the whole.")},
    {"Varnel_globalContrast",
     i18n::translatable("Spreads the tones apart (to the right) or draws them together (to the left).")},
    {"Varnel_softContrast",
     i18n::translatable("A gentle contrast that leaves the deepest shadows and brightest highlights alone.")},
    {"Varnel_adaptiveWP",
     i18n::translatable("Brings the lightest tones up towards white without clipping them.")},
    {"Varnel_adaptiveBP",
     i18n::translatable("Takes the darkest tones down towards black without clipping them.")},
    {"Varnel_globalStructure",
     i18n::translatable(
         "Brings out the texture and fine detail of the photograph (to the right) or softens it "
         "(to the left). Open the details to set it per tonal range.")},
    {"Varnel_hiStructure", i18n::translatable("Structure in the brightest tones only.")},
    {"Varnel_medStructure", i18n::translatable("Structure in the middle tones only.")},
    {"Varnel_loStructure", i18n::translatable("Structure in the darkest tones only.")},
    {"Varnel_fineStructure",
     i18n::translatable("Sharpens or softens the finest detail, such as hair, grass or grain of stone.")},
    {"Varnel_protectShadows",
     i18n::translatable("Keeps the darkest tones from going fully black while other controls darken them.")},
    {"Varnel_protectHighlights",
     i18n::translatable("Keeps the brightest tones from going fully white while other controls lighten "
                        "them.")},
    // Selective adjustments
    {"Varnel_AddControlPoint",
     i18n::translatable("Arms adding a control point: click into the photograph where a change of "
                        "brightness, contrast or structure should apply. Its sliders appear on the image.")},
    {"Varnel_ControlPointList",
     i18n::translatable("Lists the control points of the photograph. Select one to change it, use its box to "
                        "switch it off for a moment, or group several to move them together.")},
    // Colour filter
    {"Varnel_ColorFilter_Neutral",
     i18n::translatable("Removes the colour filter: every colour turns into its plain brightness.")},
    {"Varnel_ColorFilter_Red",
     i18n::translatable("A red filter: red and orange turn light, a blue sky turns dramatically dark.")},
    {"Varnel_ColorFilter_Orange",
     i18n::translatable("An orange filter: lighter skin, darker sky, a classic choice for portraits.")},
    {"Varnel_ColorFilter_Yellow",
     i18n::translatable("A yellow filter: a slightly darker sky and more contrast in clouds.")},
    {"Varnel_ColorFilter_Green",
     i18n::translatable("A green filter: lighter foliage and darker reds, often used for landscapes.")},
    {"Varnel_ColorFilter_Blue",
     i18n::translatable("A blue filter: lighter sky and water, darker reds and yellows, more haze.")},
    {"Varnel_colorFilterHue",
     i18n::translatable("The colour of the filter placed in front of the lens: colours near it turn lighter, "
                        "the opposite colours darker.")},
    {"Varnel_colorFilterStrength",
     i18n::translatable("How strongly the colour filter lightens and darkens the colours.")},
    // Film types
    {"Varnel_filmTypesPresets",
     i18n::translatable("Chooses a film: its grain, its sensitivity to each colour and its tone curve. The "
                        "sliders below then show and change what the film set.")},
    {"Varnel_grainSliderStrength",
     i18n::translatable("The size of the grain: few large grains to the left, many fine grains to the "
                        "right. At the right end there is no grain.")},
    {"Varnel_grainSliderSoftness",
     i18n::translatable("From soft, blurred grain (left) to hard, crisp grain (right).")},
    {"Varnel_sensR", i18n::translatable("How bright red parts of the photograph turn.")},
    {"Varnel_sensYe", i18n::translatable("How bright yellow parts of the photograph turn.")},
    {"Varnel_sensG", i18n::translatable("How bright green parts of the photograph turn.")},
    {"Varnel_sensCy", i18n::translatable("How bright cyan parts of the photograph turn.")},
    {"Varnel_sensB", i18n::translatable("How bright blue parts of the photograph turn.")},
    {"Varnel_sensMg", i18n::translatable("How bright violet and magenta parts of the photograph turn.")},
    {"Varnel_LevelsAndCurves",
     i18n::translatable("The film's tone curve: drag the curve to change how the tones are mapped, or the "
                        "small triangles to set the black and white points.")},
    // Finishing: toning
    {"Varnel_toningPresets", i18n::translatable("Chooses a toning, as of a print toned in the darkroom.")},
    {"Varnel_toningStrength", i18n::translatable("How strong the chosen toning is, from none to full.")},
    {"Varnel_toneHueLow",
     i18n::translatable("The colour given to the dark tones, where the silver of the print is.")},
    {"Varnel_toneStrengthLow", i18n::translatable("How strongly the dark tones take the silver colour.")},
    {"Varnel_toneHueBalance",
     i18n::translatable("Moves the border between the silver and the paper toning towards the shadows or the "
                        "highlights.")},
    {"Varnel_toneHueHigh", i18n::translatable("The colour of the paper, seen in the bright tones.")},
    {"Varnel_toneStrengthHigh", i18n::translatable("How strongly the bright tones take the paper colour.")},
    // Finishing: vignette
    {"Varnel_vignettePresets",
     i18n::translatable(
         "Chooses a vignette: a darkening or lightening of the photograph towards its edges.")},
    {"Varnel_vigStrength",
     i18n::translatable("Darkens the edges (to the left) or lightens them (to the right).")},
    {"Varnel_vigShape",
     i18n::translatable(
         "From a round vignette (left) to one that follows the rectangle of the frame (right).")},
    {"Varnel_vigSize",
     i18n::translatable("The size of the area in the middle that the vignette leaves alone.")},
    {"Varnel_VignetteCenter",
     i18n::translatable(
         "Arms placing the vignette's centre: the next click into the photograph puts it there.")},
    // Finishing: burn edges
    {"Varnel_burnEdgesPresets",
     i18n::translatable("Chooses burned edges: a darkening of single edges, as done by hand when printing.")},
    {"Varnel_BurnEdgesSelector",
     i18n::translatable("Chooses the edge that the sliders below change: left, top, right or bottom.")},
    {"Varnel_beStrengthLeft", EdgeStrength},
    {"Varnel_beStrengthTop", EdgeStrength},
    {"Varnel_beStrengthRight", EdgeStrength},
    {"Varnel_beStrengthBottom", EdgeStrength},
    {"Varnel_beSizeLeft", EdgeSize},
    {"Varnel_beSizeTop", EdgeSize},
    {"Varnel_beSizeRight", EdgeSize},
    {"Varnel_beSizeBottom", EdgeSize},
    {"Varnel_beTransitionLeft", EdgeTransition},
    {"Varnel_beTransitionTop", EdgeTransition},
    {"Varnel_beTransitionRight", EdgeTransition},
    {"Varnel_beTransitionBottom", EdgeTransition},
    // Finishing: image borders
    {"Varnel_borderType",
     i18n::translatable("Chooses a border around the photograph, such as the edge of a film negative.")},
    {"Varnel_borderSize", i18n::translatable("How far the border reaches into the photograph.")},
    {"Varnel_borderSpread", i18n::translatable("How wide the border's uneven edge is.")},
    {"Varnel_borderGrunge", i18n::translatable("From a clean border to a rough, stained one.")},
    {"Varnel_borderRandom",
     i18n::translatable(
         "The number behind the border's irregular pattern: another number gives another pattern.")},
    {"Varnel_BorderVary", i18n::translatable("Picks another pattern for the border's irregular edge.")},
    // Headers of groups
    {"Varnel_Details_globalBrightness", DetailsSwitch},
    {"Varnel_Details_globalContrast", DetailsSwitch},
    {"Varnel_Details_globalStructure", DetailsSwitch},
    {"Varnel_Group_Details", GroupSwitch},
    {"Varnel_Group_Grain", GroupSwitch},
    {"Varnel_Group_Sensitivity", GroupSwitch},
    {"Varnel_Group_Levels and Curves", GroupSwitch},
    {"Varnel_Group_Control Points", GroupSwitch},
    {"Varnel_Effect_toningPresets", EffectSwitch},
    {"Varnel_Effect_vignettePresets", EffectSwitch},
    {"Varnel_Effect_burnEdgesPresets", EffectSwitch},
    {"Varnel_Effect_borderType", EffectSwitch},
    // Section headers
    {"Varnel_Section_mainControlsEnabled", SectionSwitch},
    {"Varnel_Section_controlPointListEnabled", SectionSwitch},
    {"Varnel_Section_colorFilterSectionEnabled", SectionSwitch},
    {"Varnel_Section_filmTypesSectionEnabled", SectionSwitch},
    {"Varnel_Section_stylizingSectionEnabled", SectionSwitch},
};

// The returned row belongs to the static table, so the pointer stays valid and must not be freed.
// An unknown id gives null, which the callers treat as "no help" and not as an error.
const ControlText* find(const FastString& id)
{
    // Searches from the top and stops at the first match, so a second row with the same id would
    // never be used. The order of the rows has no other effect.
    for (const ControlText& row : ControlTexts)
        if (std::strcmp(row.id, id.c_str()) == 0)
            return &row;
    return nullptr;
}

} // namespace

// The member is initialised before the body runs, so it still receives the registration of the
// enclosing scope, or null when there is none.
ControlHelpScope::ControlHelpScope(plugin_common::WidgetRegistration& registration)
    : _previous(s_registration)
{
    // Only the address is kept: the registration must live at least as long as the scope.
    s_registration = &registration;
}

ControlHelpScope::~ControlHelpScope()
{
    // Puts back the earlier registration and not simply null, so that an inner scope can end while
    // an outer one goes on. With scope B opened inside scope A, controls built after B ends are
    // registered with A again.
    s_registration = _previous;
}

// Only joins the prefix and the name: "borderSize" becomes "Varnel_borderSize". It does not check
// that the table has such a row; hasControlHelp does that.
FastString parameterHelpId(const FastString& parameterName)
{
    return FastString("Varnel_") + parameterName;
}

// Looks only at the table. True does not promise that registerControlHelp will succeed, as that
// also needs a widget, an open scope and an info provider.
bool hasControlHelp(const FastString& id)
{
    return find(id) != nullptr;
}

// Works in two steps after its checks: the text goes to the provider, then the widget goes to the
// current registration. Each early return comes before both steps, so a refused call leaves the
// provider and the registration as they were. A caller may ignore the result where help is a mere
// extra, as the colour filter buttons do.
bool registerControlHelp(gui::Widget* widget, const FastString& id, const FastString& caption)
{
    const ControlText* row = find(id);
    // A control built outside a scope, or one whose id has no text, is an ordinary case: it is
    // refused quietly, without a log entry.
    if (!widget || !s_registration || !row)
        return false;
    auto controller = plugin_common::ApplicationController::instance();
    // The provider is fetched anew on each call and not stored, so no pointer to it is left behind
    // here. With no controller, or a controller without a provider, the call ends with false.
    plugin_common::UserInfoProvider* provider = controller ? controller->userInfoProvider.get() : nullptr;
    if (!provider)
        return false;
    // The first registration of an id decides its caption and text. When a panel is built again,
    // or another widget uses the same id, the stored text stays and the new caption goes unused.
    // The caption is expected already translated and is put in capitals here; the body is
    // translated at this point.
    if (!provider->info(id))
        plugin_common::addInfoText(provider, id, caption.toUpper(), i18n::translate(FastString(row->body)));
    // Runs for a known text as well, since each widget needs its own entry even when the id has
    // been seen before. The registration can still refuse, and its answer becomes the result.
    return s_registration->add(widget, id);
}

} // namespace oru::varnel
