#pragma once
// A snapshot of the editor's visible layout, which help tours take and restore.

#include "text/FastString.h"

#include <cstdint>

namespace oru::plugin_common {

struct UiStateFlags
{
    bool collapseLeftPanel = false;
    bool collapseRightPanel = false;
    uint64_t selectedLeftPanelIndex = 0;
    text::FastString selectedFilterCategory;
    uint64_t selectedPresetTagIndex = 0;
    int32_t zoomFactor = -1;
    bool showHelpPanel = false;
    bool collapseLoupe = false;
    // 0 single view, 1 split view, 2 side by side.
    int32_t previewMode = 0;
    // 0 white, 1 grey, 2 black.
    int32_t backgroundColorMode = 0;
    // 0 the loupe tab, else the histogram tab.
    uint64_t loupeHistogramMode = 0;
    int32_t activeHistogramChannel = 0;
    bool showPresetCategoryPage = false;
    uint64_t corvidCameraKitActive = 0;
};

// The record as text for the log, one labelled field a line.
text::FastString toText(const UiStateFlags& flags);

} // namespace oru::plugin_common
