#include "assert/Assert.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/helpsystem/HelpIds.h"
#include "plugin/common/gui/helpsystem/UserInfoProvider.h"
#include "text/Format.h"

namespace oru::plugin_common {

using text::FastString;

namespace {

struct HelpText
{
    const char* id;
    const char* caption;
    const char* body;
};

const char PanelDisplayBody[] = "Hides or shows the side panels, so the photograph can fill the window. Click again "
                                "to bring the panels back.";
const char LoupeBody[] = "Shows the part of the photograph under the pointer at 100 %, so fine detail and grain can be "
                         "judged. The pin button, or a right click on the image, keeps the loupe on one spot.";
const char HistogramBody[] = "Shows how the tones of the result are spread from black to white. Click the histogram "
                             "to step through its display modes.";

// Source texts, translated when entered. "%1" is the product name.
const HelpText CommonHelpTexts[] = {
    {helpids::CommonCompareButton, "Compare Button (Shortcut P)",
     "Switches between the original colour photograph and the black-and-white result while the button is held."},
    {helpids::CommonBackgroundSelector, "Background Selector",
     "Changes the grey around the photograph: light, medium or dark. A neutral surround keeps the judgement of tones "
     "honest."},
    {helpids::CommonPanelDisplayLeft, "Panel Display", PanelDisplayBody},
    {helpids::CommonPanelDisplayRight, "Panel Display", PanelDisplayBody},
    {helpids::CommonZoomView, "Zoom View",
     "Zooms into the photograph. While zoomed in, the navigator shows the whole image; drag its frame to move "
     "around."},
    {helpids::CommonSingleImageView, "Single Image View", "Shows the result alone."},
    {helpids::CommonSplitPreview, "Split Preview",
     "Shows the photograph split by a line: the original on one side and the result on the other. Drag the line to "
     "move it."},
    {helpids::CommonSideBySideView, "Side-by-Side View", "Shows the original and the result next to each other."},
    {helpids::CommonZoomPanControl, "Zoom and Pan",
     "Select one of the available zoom levels here and switch between zoom mode and fit to screen. While zoomed in, "
     "press and hold the 'Space' key to pan the image by dragging it with the mouse."},
    {helpids::CommonOkButton, "Save/Save All Button", "Applies the black-and-white conversion and closes the editor."},
    {helpids::CommonCancelButton, "Cancel Button", "Closes the editor and leaves the image unchanged."},
    {helpids::CommonBrushButton, "Brush Button",
     "Returns the result on a layer with a mask, so the conversion can be painted in where it is wanted."},
    {helpids::CommonHelpButton, "Help Button", "Opens the online help of %1."},
    {helpids::CommonSettingsButton, "Settings",
     "Opens the settings of %1: language, default preview, graphics card use and usage statistics."},
    {helpids::CommonInstantHelpPanel, "Instant Help",
     "Move the pointer over a control of %1 to read here what it does."},
    {helpids::CommonCustomPresetBrowser, "Custom Preset Browser", "Holds the presets you saved yourself."},
    {helpids::CommonImportedPresetBrowser, "Imported Preset Browser",
     "Holds the presets you imported from files."},
    {helpids::CommonAddPreset, "Add Preset", "Saves the current settings as a new preset of your own."},
    {helpids::CommonImportPreset, "Import Preset", "Imports presets from preset files."},
    {helpids::CommonExportCustomPresets, "Export Custom Presets", "Writes all your own presets to files."},
    {helpids::CommonExportImportedPresets, "Export Imported Presets", "Writes all imported presets to files."},
    {helpids::CommonHistoryListArea, "History Browser",
     "Lists every change of this session. Click an entry to go back to that state."},
    {helpids::CommonHistoryCompareSlider, "History Compare Slider",
     "Chooses which earlier state the compare, split and side-by-side views show as the before image."},
    {helpids::CommonLoupeArea, "Loupe display", LoupeBody},
    {helpids::CommonHistogramArea, "Histogram display", HistogramBody},
    {helpids::CommonLoupeButton, "Loupe display", LoupeBody},
    {helpids::CommonHistogramButton, "Histogram display", HistogramBody},
    {helpids::CommonShowClippedHighlights, "Show Clipped Highlights",
     "Marks the areas of the result that are pure white."},
    {helpids::CommonShowClippedShadows, "Show Clipped Shadows", "Marks the areas of the result that are pure black."},
    {helpids::CommonSplitLineOrientation, "Split Line Orientation",
     "Turns the split line between vertical and horizontal. Drag the line to move it."},
    {helpids::CommonSidBySideOrientation, "Side-by-Side Orientation",
     "Places the result beside or below the original."},
};

FastString withProductName(const FastString& body, const FastString& productName)
{
    if (body.find(FastString("%1")) == FastString::npos)
        return body;
    return (text::FormatStream(body.c_str()) % productName).str();
}

} // namespace

void addCommonHelpContent(UserInfoProvider* provider, const FastString& productName)
{
    ORU_ASSERT_MSG(provider, "info_provider");
    if (!provider)
        return;
    for (const HelpText& row : CommonHelpTexts) {
        const FastString id(row.id);
        // The zoom-and-pan text is shown as written in every language.
        if (id == FastString(helpids::CommonZoomPanControl)) {
            addInfoText(provider, id, FastString(row.caption).toUpper(), FastString(row.body));
            continue;
        }
        const FastString caption = i18n::translate(FastString(row.caption)).toUpper();
        const FastString body = withProductName(i18n::translate(FastString(row.body)), productName);
        addInfoText(provider, id, caption, body);
    }
}

} // namespace oru::plugin_common
