/*
 * Holds the help captions and texts for the common controls in one table and enters them into an
 * info provider. addCommonHelpContent walks the table once; each row is translated, its caption is
 * put in capitals and the product name is filled into its body before addInfoText receives it. The
 * zoom-and-pan row skips translation, and the OK button's caption depends on whether the program
 * runs as a host plugin. The table itself keeps the source texts, so the language in force at the
 * time of the call decides what is entered.
 */
#include "assert/Assert.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/helpsystem/HelpIds.h"
#include "plugin/common/gui/helpsystem/UserInfoProvider.h"
#include "text/Format.h"

namespace oru::plugin_common {

using text::FastString;

namespace {

// One table row. The pointers refer to string constants, so a row owns nothing and copying it is
// cheap. The id is the key under which the provider gets the text.
struct HelpText
{
    const char* id;
    const char* caption;
    const char* body;
};

// Shared by the rows of the left and right panel toggles, so both read the same and need just one
// translation. The shared bodies have to stand above the table, which uses them in its
// initializer.
const char* const PanelDisplayBody =
    i18n::translatable("Hides or shows the side panels, so the photograph can fill the window. Click again "
                       "to bring the panels back.");
// Shared by the loupe area and the loupe button. The percent sign in "100 %" is plain text: no "1"
// follows it, so withProductName does not take it for the placeholder.
const char* const LoupeBody = i18n::translatable(
    "Shows the part of the photograph under the pointer at 100 %, so fine detail and grain can be "
    "judged. The pin button, or a right click on the image, keeps the loupe on one spot.");
// Serves both the histogram area and the button that opens it, like the loupe text above.
const char* const HistogramBody = i18n::translatable(
    "Shows how the tones of the result are spread from black to white. Click the histogram "
    "to step through its display modes.");

// Source texts, translated when entered. "%1" is the product name.
const HelpText CommonHelpTexts[] = {
    {helpids::CommonCompareButton, i18n::translatable("Compare Button (Shortcut P)"),
     i18n::translatable("Switches between the original colour photograph and the black-and-white result "
                        "while the button is held.")},
    {helpids::CommonBackgroundSelector, i18n::translatable("Background Selector"),
     i18n::translatable("Changes the grey around the photograph: light, medium or dark. A neutral surround "
                        "keeps the judgement of tones "
                        "honest.")},
    {helpids::CommonPanelDisplayLeft, i18n::translatable("Panel Display"), PanelDisplayBody},
    {helpids::CommonPanelDisplayRight, i18n::translatable("Panel Display"), PanelDisplayBody},
    {helpids::CommonZoomView, i18n::translatable("Zoom View"),
     i18n::translatable("Zooms into the photograph. While zoomed in, the navigator shows the whole image; "
                        "drag its frame to move "
                        "around.")},
    {helpids::CommonSingleImageView, i18n::translatable("Single Image View"),
     i18n::translatable("Shows the result alone.")},
    {helpids::CommonSplitPreview, i18n::translatable("Split Preview"),
     i18n::translatable("Shows the photograph split by a line: the original on one side and the result on "
                        "the other. Drag the line to "
                        "move it.")},
    {helpids::CommonSideBySideView, i18n::translatable("Side-by-Side View"),
     i18n::translatable("Shows the original and the result next to each other.")},
    // Shown as written in every language.
    {helpids::CommonZoomPanControl, "Zoom and Pan",
     "Select one of the available zoom levels here and switch between zoom mode and fit to screen. While "
     "zoomed in, "
     "press and hold the 'Space' key to pan the image by dragging it with the mouse."},
    {helpids::CommonOkButton, i18n::translatable("Save/Save All Button"),
     i18n::translatable("Applies the black-and-white conversion and closes the editor.")},
    {helpids::CommonCancelButton, i18n::translatable("Cancel Button"),
     i18n::translatable("Closes the editor and leaves the image unchanged.")},
    {helpids::CommonBrushButton, i18n::translatable("Brush Button"),
     i18n::translatable("Returns the result on a layer with a mask, so the conversion can be painted in "
                        "where it is wanted.")},
    {helpids::CommonHelpButton, i18n::translatable("Help Button"),
     i18n::translatable("Opens the online help of %1.")},
    {helpids::CommonSettingsButton, i18n::translatable("Settings"),
     i18n::translatable(
         "Opens the settings of %1: language, default preview, graphics card use and usage statistics.")},
    {helpids::CommonInstantHelpPanel, i18n::translatable("Instant Help"),
     i18n::translatable("Move the pointer over a control of %1 to read here what it does.")},
    {helpids::CommonCustomPresetBrowser, i18n::translatable("Custom Preset Browser"),
     i18n::translatable("Holds the presets you saved yourself.")},
    {helpids::CommonImportedPresetBrowser, i18n::translatable("Imported Preset Browser"),
     i18n::translatable("Holds the presets you imported from files.")},
    {helpids::CommonAddPreset, i18n::translatable("Add Preset"),
     i18n::translatable("Saves the current settings as a new preset of your own.")},
    {helpids::CommonImportPreset, i18n::translatable("Import Preset"),
     i18n::translatable("Imports presets from preset files.")},
    {helpids::CommonExportCustomPresets, i18n::translatable("Export Custom Presets"),
     i18n::translatable("Writes all your own presets to files.")},
    {helpids::CommonExportImportedPresets, i18n::translatable("Export Imported Presets"),
     i18n::translatable("Writes all imported presets to files.")},
    {helpids::CommonHistoryListArea, i18n::translatable("History Browser"),
     i18n::translatable("Lists every change of this session. Click an entry to go back to that state.")},
    {helpids::CommonHistoryCompareSlider, i18n::translatable("History Compare Slider"),
     i18n::translatable(
         "Chooses which earlier state the compare, split and side-by-side views show as the before image.")},
    {helpids::CommonLoupeArea, i18n::translatable("Loupe display"), LoupeBody},
    {helpids::CommonHistogramArea, i18n::translatable("Histogram display"), HistogramBody},
    {helpids::CommonLoupeButton, i18n::translatable("Loupe display"), LoupeBody},
    {helpids::CommonHistogramButton, i18n::translatable("Histogram display"), HistogramBody},
    {helpids::CommonShowClippedHighlights, i18n::translatable("Show Clipped Highlights"),
     i18n::translatable("Marks the areas of the result that are pure white.")},
    {helpids::CommonShowClippedShadows, i18n::translatable("Show Clipped Shadows"),
     i18n::translatable("Marks the areas of the result that are pure black.")},
    {helpids::CommonSplitLineOrientation, i18n::translatable("Split Line Orientation"),
     i18n::translatable("Turns the split line between vertical and horizontal. Drag the line to move it.")},
    {helpids::CommonSidBySideOrientation, i18n::translatable("Side-by-Side Orientation"),
     i18n::translatable("Places the result beside or below the original.")},
};

// Fills the product name into a body that has been translated already. With the name "Foo", "Opens
// the online help of %1." becomes "Opens the online help of Foo."; a body without "%1" comes back
// unchanged.
FastString withProductName(const FastString& body, const FastString& productName)
{
    // Keeps texts without the placeholder away from the formatter, which would read a literal
    // percent sign, as in the loupe text, as the start of a directive.
    if (body.find(FastString("%1")) == FastString::npos)
        return body;
    return (text::FormatStream(body.c_str()) % productName).str();
}

} // namespace

// Enters one text for each table row. A new control needs its row in the table and an id in
// helpids; code here changes only when its text depends on the circumstances, as it does for the
// OK button.
void addCommonHelpContent(UserInfoProvider* provider, const FastString& productName, bool hostPlugin)
{
    // A null provider trips the assertion; where assertions do not stop the program, the function
    // returns and enters nothing.
    ORU_ASSERT_MSG(provider, "info_provider");
    if (!provider)
        return;
    for (const HelpText& row : CommonHelpTexts) {
        // The ids are compared as FastString values, since comparing the char pointers would test
        // addresses and not the text.
        const FastString id(row.id);
        // The zoom-and-pan text is shown as written in every language.
        if (id == FastString(helpids::CommonZoomPanControl)) {
            // The caption is still put in capitals, so "Zoom and Pan" is entered as "ZOOM AND
            // PAN"; the body goes in untouched.
            addInfoText(provider, id, FastString(row.caption).toUpper(), FastString(row.body));
            continue;
        }
        const char* source = row.caption;
        // A host plugin shows "OK Button" in place of "Save/Save All Button". The choice is made
        // before translation, so the replacement is translated too, and the body stays that of the
        // row.
        if (hostPlugin && id == FastString(helpids::CommonOkButton))
            source = i18n::translatable("OK Button");
        // Capitals come after the translation: the lookup needs the source text exactly as written
        // in the table, and the translated caption is the one to be shown in capitals.
        const FastString caption = i18n::translate(FastString(source)).toUpper();
        // The name is inserted last for the same reason: the text to look up contains "%1", not a
        // product name. A translator can thus place "%1" anywhere in the sentence.
        const FastString body = withProductName(i18n::translate(FastString(row.body)), productName);
        addInfoText(provider, id, caption, body);
    }
}

} // namespace oru::plugin_common
