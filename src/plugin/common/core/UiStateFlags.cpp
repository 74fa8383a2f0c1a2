/*
 * Turns a layout record into a block of text framed by a begin and an end line. A small lambda
 * appends each field to one growing string, and yesNo() words the switches.
 */
#include "plugin/common/core/UiStateFlags.h"

#include <string>

namespace oru::plugin_common {

namespace {

const char* yesNo(bool on)
{
    return on ? "yes" : "no";
}

} // namespace

text::FastString toText(const UiStateFlags& flags)
{
    std::string text = "= Begin UI State Flags =";
    // The line break goes in front of the label, so the begin line needs none and the end line
    // brings its own.
    auto line = [&text](const char* label, const std::string& value) {
        text += "\n";
        text += label;
        text += value;
    };
    line("collapse left panel: ", yesNo(flags.collapseLeftPanel));
    line("collapse right panel: ", yesNo(flags.collapseRightPanel));
    line("selected left panel index: ", std::to_string(flags.selectedLeftPanelIndex));
    line("selected filter category: ", flags.selectedFilterCategory.toStdString());
    line("selected preset tag index: ", std::to_string(flags.selectedPresetTagIndex));
    // A record left at its defaults prints -1 here.
    line("zoom factor: ", std::to_string(flags.zoomFactor));
    line("show help panel: ", yesNo(flags.showHelpPanel));
    line("collapse loupe: ", yesNo(flags.collapseLoupe));
    line("preview mode: ", std::to_string(flags.previewMode));
    line("background color mode: ", std::to_string(flags.backgroundColorMode));
    // Any nonzero value counts as the histogram; only 0 prints "show loupe".
    line("loup histogram mode: ", flags.loupeHistogramMode ? "show histogram" : "show loupe");
    line("active histogram channel: ", std::to_string(flags.activeHistogramChannel));
    line("show preset category page: ", yesNo(flags.showPresetCategoryPage));
    // This field is an integer, so any nonzero value prints "yes".
    line("corvid camera kit active: ", yesNo(flags.corvidCameraKitActive != 0));
    text += "\n= End UI State Flags=";
    return text::FastString(text);
}

} // namespace oru::plugin_common
