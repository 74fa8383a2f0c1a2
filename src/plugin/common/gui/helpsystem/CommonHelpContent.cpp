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

const char PanelDisplayBody[] = "The Panel Display tool lets you toggle the control palettes on and off in the "
                                "interface. Turning off the control palettes provides an uncluttered working space "
                                "to review your images.";
const char LoupeBody[] = "The Loupe provides a detailed view of your photo at 100% that follows the cursor, enabling a "
                         "fine detail review of the image. Click on the thumbtack button or right-click the image to "
                         "lock the position of the Loupe.";
const char HistogramBody[] = "Clicking on the Histogram button provides access to a histogram that can be used to "
                             "review the distribution of brightness values throughout your photo.";

// Source texts, translated when entered.
const HelpText CommonHelpTexts[] = {
    {helpids::CommonCompareButton, "Compare Button (Shortcut P)",
     "The Compare button enables you to toggle on and off a preview of analog effects applied to the image."},
    {helpids::CommonBackgroundSelector, "Background Selector",
     "The Background Selector tool lets you change the color of the background surrounding the image. The three "
     "choices are light gray, medium gray, and dark gray."},
    {helpids::CommonPanelDisplayLeft, "Panel Display", PanelDisplayBody},
    {helpids::CommonPanelDisplayRight, "Panel Display", PanelDisplayBody},
    {helpids::CommonZoomView, "Zoom View",
     "The Zoom tool enables you to zoom into your photo. After zooming into your photo, the Navigator will be "
     "displayed which enables you to click and pan on a bird's eye view of your photo."},
    {helpids::CommonSingleImageView, "Single Image View", "This view displays the image in its active state."},
    {helpids::CommonSplitPreview, "Split Preview",
     "In this view, the image is displayed with a red line running either vertically or horizontally through it, "
     "with the Before view on one side and the edited After view on the other."},
    {helpids::CommonSideBySideView, "Side-by-Side View", "View your image Before and After, side by side."},
    {helpids::CommonZoomPanControl, "Zoom and Pan",
     "Select one of the available zoom levels here and switch between zoom mode and fit to screen. While zoomed in, "
     "press and hold the 'Space' key to pan the image by dragging it with the mouse."},
    {helpids::CommonOkButton, "Save/Save All Button", "Apply the enhancement by selecting this option."},
    {helpids::CommonCancelButton, "Cancel Button", "Discard the enhancement by selecting this option."},
    {helpids::CommonBrushButton, "Brush Button",
     "Bring the photo into Photoshop with a layer mask so that edits can be applied selectively onto the image."},
    {helpids::CommonHelpButton, "Help Button",
     "Access the Getting Started tour, Instant Help, or online Help Center to learn more about %1."},
    {helpids::CommonSettingsButton, "Settings",
     "Click on Settings to access the plug-in preferences. Configure a default look and functionality, and determine "
     "how %1 interacts with your images."},
    {helpids::CommonInstantHelpPanel, "Instant Help",
     "Use the cursor to explore the functionality of %1 by hovering over selected features."},
    {helpids::CommonCustomPresetBrowser, "Custom Preset Browser",
     "This preset library stores all of your personally created presets."},
    {helpids::CommonImportedPresetBrowser, "Imported Preset Browser",
     "This preset library stores any presets that have been shared with you from an outside source and imported "
     "into the software."},
    {helpids::CommonAddPreset, "Add Preset",
     "Saves the current list of filters as a Custom preset to the Custom preset browser."},
    {helpids::CommonImportPreset, "Import Preset", "Click to import any presets that have been shared with you."},
    {helpids::CommonExportCustomPresets, "Export Custom Presets",
     "Click to export all the presets you have personally created"},
    {helpids::CommonExportImportedPresets, "Export Imported Presets",
     "Click to export all the presets that have been shared with you"},
    {helpids::CommonHistoryListArea, "History Browser",
     "Displays a list of all applied enhancements and changes from the current editing session. Here you may revert "
     "back to any previous step in the editing process."},
    {helpids::CommonHistoryCompareSlider, "History Compare Slider",
     "This slider selects the Before state of your image in Compare, Split, or Side-by-Side views."},
    {helpids::CommonLoupeArea, "Loupe display", LoupeBody},
    {helpids::CommonHistogramArea, "Histogram display", HistogramBody},
    {helpids::CommonLoupeButton, "Loupe display", LoupeBody},
    {helpids::CommonHistogramButton, "Histogram display", HistogramBody},
    {helpids::CommonShowClippedHighlights, "Show Clipped Highlights",
     "Reveals areas on the image where highlights are pure white."},
    {helpids::CommonShowClippedShadows, "Show Clipped Shadows",
     "Reveals areas on the image where shadows are pure black."},
    {helpids::CommonSplitLineOrientation, "Split Line Orientation",
     "Click to change the orientation of the image split to either a vertical or horizontal separation. Click on the "
     "red line to slide it from side to side."},
    {helpids::CommonSidBySideOrientation, "Side-by-Side Orientation",
     "Click to change the layout of the Side-by-Side view, moving the After image beside or below the Before image."},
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
